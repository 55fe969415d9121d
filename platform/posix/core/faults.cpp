// Fault injection and call counting for the emulated calls. Both sit on the
// path of every emulated call, many of them on every trace line, and are
// test machinery: while no fault is armed on a call it costs one relaxed
// load for the faults and one increment of a counter that only its own
// thread writes, with no lock and no shared cache line.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/internal.h"
#include "testing.h"

namespace emu {
namespace {

using internal::Call;
using internal::kCallCount;

struct Fault {
    uint8_t call;
    DWORD code;
    unsigned nth;  // 0: every matching use
    std::u16string name;
    unsigned seen = 0;
};

// The uses of each call made by one thread. Only the thread that holds the
// block writes it; the counts are read under the state's lock. A block lives
// as long as the process: when its thread ends it goes to the next new
// thread, and what it counted stays counted.
struct Counters {
    std::atomic<unsigned> uses[kCallCount] = {};
    bool held = true;
};

struct State {
    std::mutex mutex;
    std::vector<Fault> faults;
    std::vector<Counters*> counters;
    unsigned at_reset[kCallCount] = {};  // the sums of the uses at the last Reset
};

// Never destroyed: static objects of other modules make emulated calls at exit.
State& TheState() {
    static State* state = new State;
    return *state;
}

// The faults armed on each call, so that a call with none takes no lock.
std::atomic<unsigned> g_armed[kCallCount];

// Uses counted after the thread's block was given back, while the thread
// ends; shared, so counted with atomic additions.
Counters g_late;

__attribute__((tls_model("initial-exec"))) thread_local Counters* t_counters = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool t_ended = false;

// Gives the thread's block back when the thread ends.
struct GiveBack {
    GiveBack() = default;
    GiveBack(const GiveBack&) = delete;
    GiveBack& operator=(const GiveBack&) = delete;
    ~GiveBack() {
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        t_counters->held = false;
        t_counters = nullptr;
        t_ended = true;
    }
};

void Add(Counters& counters, Call call) {
    std::atomic<unsigned>& uses = counters.uses[call.id()];
    uses.store(uses.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The thread's first use: it takes a free block, or a new one. Out of line,
// as is the search of the armed faults, so that a call's usual path stays
// short.
[[gnu::noinline]] void CountFirstUse(Call call) {
    if (t_ended) {
        g_late.uses[call.id()].fetch_add(1, std::memory_order_relaxed);
        return;
    }
    {
        State& state = TheState();
        std::lock_guard lock(state.mutex);
        for (Counters* counters : state.counters) {
            if (!counters->held) {
                counters->held = true;
                t_counters = counters;
                break;
            }
        }
        if (t_counters == nullptr) {
            state.counters.push_back(new Counters);
            t_counters = state.counters.back();
        }
    }
    static thread_local GiveBack give_back;
    Add(*t_counters, call);
}

void Count(Call call) {
    if (t_counters == nullptr) return CountFirstUse(call);
    Add(*t_counters, call);
}

// All uses of `id` so far; the state is locked.
unsigned SumOfUses(const State& state, size_t id) {
    unsigned sum = g_late.uses[id].load(std::memory_order_relaxed);
    for (const Counters* counters : state.counters)
        sum += counters->uses[id].load(std::memory_order_relaxed);
    return sum;
}

// The number of a test's call name. A name that no emulated call has is a
// fault of the test, which would otherwise inject or count nothing unseen.
uint8_t CallId(const char* call) {
    const auto id = internal::FindCall(call);
    if (!id) {
        (void)std::fprintf(stderr, "win32emu: no emulated call is named \"%s\"\n", call);
        std::abort();
    }
    return *id;
}

[[gnu::noinline]] bool InjectArmed(Call call, const WCHAR* name, DWORD* code) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    for (Fault& fault : state.faults) {
        if (fault.call != call.id()) continue;
        if (!fault.name.empty() &&
            (name == nullptr || internal::CompareNoCase(fault.name, name) != 0))
            continue;
        ++fault.seen;
        if (fault.nth == 0 || fault.nth == fault.seen) {
            *code = fault.code;
            return true;
        }
    }
    return false;
}

// The state is locked.
void ClearFaultsLocked(State& state) {
    state.faults.clear();
    for (auto& armed : g_armed) armed.store(0, std::memory_order_relaxed);
}

}  // namespace

void FailCall(const char* call, DWORD code, unsigned nth, std::u16string_view name) {
    const uint8_t id = CallId(call);
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.faults.push_back(Fault{id, code, nth, std::u16string(name)});
    g_armed[id].fetch_add(1, std::memory_order_relaxed);
}

void ClearFaults() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    ClearFaultsLocked(state);
}

unsigned CallCount(const char* call) {
    const uint8_t id = CallId(call);
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return SumOfUses(state, id) - state.at_reset[id];
}

namespace internal {

void ResetFaults() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    ClearFaultsLocked(state);
    for (size_t id = 0; id < kCallCount; ++id) state.at_reset[id] = SumOfUses(state, id);
}

bool Inject(Call call, const WCHAR* name, DWORD* code) {
    Count(call);
    if (g_armed[call.id()].load(std::memory_order_relaxed) == 0) return false;
    return InjectArmed(call, name, code);
}

bool InjectLastError(Call call, const WCHAR* name) {
    DWORD code = 0;
    if (!Inject(call, name, &code)) return false;
    SetLastError(code);
    return true;
}

void CountCall(Call call) { Count(call); }

}  // namespace internal
}  // namespace emu
