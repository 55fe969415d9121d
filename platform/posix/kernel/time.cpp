// The clock: the real one from the C library, or a time fixed by a test.
// A fixed clock has no time-zone offset: GetSystemTime then gives the same
// time as GetLocalTime.
#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>

#include "core/internal.h"
#include "testing.h"

namespace {

std::mutex g_mutex;
std::optional<SYSTEMTIME> g_fixed;
// Whether g_fixed holds a time: the real clock, which every trace line reads,
// takes no lock.
std::atomic<bool> g_is_fixed{false};

SYSTEMTIME FromCalendar(const std::tm& tm, long nanoseconds) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(tm.tm_year + 1900);
    time.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    time.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    time.wDay = static_cast<WORD>(tm.tm_mday);
    time.wHour = static_cast<WORD>(tm.tm_hour);
    time.wMinute = static_cast<WORD>(tm.tm_min);
    time.wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);  // no leap second
    time.wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
    return time;
}

// Reads the fixed clock or the real one, local or universal time.
void ReadClock(emu::internal::Call call, LPSYSTEMTIME out, bool local) {
    emu::internal::CountCall(call);
    if (out == nullptr) return;
    if (g_is_fixed.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_mutex);
        if (g_fixed) {
            *out = *g_fixed;
            return;
        }
    }
    std::timespec now{};
    (void)std::timespec_get(&now, TIME_UTC);
    std::tm tm{};
    if (local) {
        localtime_r(&now.tv_sec, &tm);
    } else {
        gmtime_r(&now.tv_sec, &tm);
    }
    *out = FromCalendar(tm, now.tv_nsec);
}

}  // namespace

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    ReadClock("GetLocalTime", lpSystemTime, true);
}

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    ReadClock("GetSystemTime", lpSystemTime, false);
}

namespace emu {

void SetLocalTime(const SYSTEMTIME& time) {
    std::lock_guard lock(g_mutex);
    g_fixed = time;
    g_is_fixed.store(true, std::memory_order_release);
}

void UseRealClock() { internal::ResetClock(); }

namespace internal {
void ResetClock() {
    std::lock_guard lock(g_mutex);
    g_fixed.reset();
    g_is_fixed.store(false, std::memory_order_release);
}
}  // namespace internal
}  // namespace emu
