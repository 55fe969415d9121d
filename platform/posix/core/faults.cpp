// Fault injection and call counting for the emulated calls.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/internal.h"
#include "testing.h"

namespace emu {
namespace {

struct Fault {
    std::string call;
    DWORD code;
    unsigned nth;  // 0: every matching use
    std::u16string name;
    unsigned seen = 0;
};

// Looked up by the call's name as it comes, without making a string of it:
// every emulated call counts itself, many of them on every trace line.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

std::mutex g_mutex;
std::vector<Fault> g_faults;
std::unordered_map<std::string, unsigned, NameHash, std::equal_to<>> g_counts;

void Count(const char* call) {
    const std::string_view name(call);
    auto it = g_counts.find(name);
    if (it == g_counts.end())
        g_counts.emplace(name, 1);
    else
        ++it->second;
}

}  // namespace

void FailCall(const char* call, DWORD code, unsigned nth, std::u16string_view name) {
    std::lock_guard lock(g_mutex);
    g_faults.push_back(Fault{call, code, nth, std::u16string(name)});
}

void ClearFaults() {
    std::lock_guard lock(g_mutex);
    g_faults.clear();
}

unsigned CallCount(const char* call) {
    std::lock_guard lock(g_mutex);
    auto it = g_counts.find(std::string_view(call));
    return it == g_counts.end() ? 0 : it->second;
}

namespace internal {

void ResetFaults() {
    std::lock_guard lock(g_mutex);
    g_faults.clear();
    g_counts.clear();
}

bool Inject(const char* call, const WCHAR* name, DWORD* code) {
    std::lock_guard lock(g_mutex);
    Count(call);
    for (Fault& fault : g_faults) {
        if (fault.call != call) continue;
        if (!fault.name.empty() && (name == nullptr || CompareNoCase(fault.name, name) != 0))
            continue;
        ++fault.seen;
        if (fault.nth == 0 || fault.nth == fault.seen) {
            *code = fault.code;
            return true;
        }
    }
    return false;
}

bool InjectLastError(const char* call, const WCHAR* name) {
    DWORD code = 0;
    if (!Inject(call, name, &code)) return false;
    SetLastError(code);
    return true;
}

void CountCall(const char* call) {
    std::lock_guard lock(g_mutex);
    Count(call);
}

}  // namespace internal
}  // namespace emu
