// Allocation failure swept through the library's operations: for k = 1, 2, ...
// until an operation completes without meeting its kth allocation, the kth
// HeapAlloc (through the emulation's fault control) or the kth operator new of
// the library (through the replacement below) fails. Trace calls let nothing
// escape, keep the caller's last-error value and leave a whole line or none;
// the error record lets std::bad_alloc through and nothing else; no block,
// handle or console is left behind, and LeakSanitizer sees no leak at exit.
// POSIX only: HeapAlloc failures are injected through the emulation.
#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "api/DaRureDuzezaRur.h"
#include "base/error/error.h"
#include "base/error/message_text.h"
#include "base/trace/trace.h"
#include "common/registry.h"
#include "tests/support/debug_capture.h"
#include "tests/support/file_support.h"
#include "tests/support/module_trace.h"

// ---------------------------------------------------------------- operator new with a countdown

// Only the library's allocations count, not those the emulation makes while
// it serves a call: the emulation is the platform, whose own failures are
// HeapAlloc's. An allocation with a frame of the emulation on its stack is
// the emulation's. The countdown is armed only around an operation.
namespace {

std::atomic<unsigned> g_fail_at{0};  // 0: no failure
std::atomic<unsigned> g_seen{0};     // allocations counted since arming
thread_local bool t_inspecting = false;

const void* EmulationBase() {
    static const void* base = [] {
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(&HeapAlloc), &info);
        return info.dli_fbase;
    }();
    return base;
}

bool ForTheEmulation() {
    void* frames[128];
    const int depth = backtrace(frames, 128);
    for (int i = 0; i < depth; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) != 0 && info.dli_fbase == EmulationBase()) return true;
    }
    return false;
}

bool FailsNow() {
    if (g_fail_at.load() == 0 || t_inspecting) return false;
    t_inspecting = true;  // the unwinder may allocate
    const bool counted = !ForTheEmulation();
    t_inspecting = false;
    return counted && g_seen.fetch_add(1) + 1 == g_fail_at.load();
}

void* Allocate(std::size_t size) {
    if (FailsNow()) return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using HvBase::CHvTrace;
using HvBase::WString;
using test::Dword;

enum class Allocator { kHeapAlloc, kOperatorNew };

WString Decimal(int value) {
    const std::string digits = std::to_string(value);
    return WString(digits.begin(), digits.end());
}

const char* Name(Allocator allocator) {
    return allocator == Allocator::kHeapAlloc ? "HeapAlloc" : "operator new";
}

// Ends the failures before the operation's end, for checks inside it.
void Disarm() {
    g_fail_at.store(0);
    emu::ClearFaults();
}

constexpr unsigned kMostAllocations = 500;  // no operation here comes near it
constexpr DWORD kCallersError = 4242;

// Runs `setup`, then `operation` with the kth allocation failing, then
// `check` with k, for k = 1, 2, ... until the operation no longer meets its
// kth allocation. Returns how many allocations the operation makes.
unsigned Sweep(Allocator allocator, const std::function<void()>& setup,
               const std::function<void()>& operation, const std::function<void(unsigned)>& check) {
    for (unsigned k = 1; k <= kMostAllocations; ++k) {
        setup();
        bool met = false;
        if (allocator == Allocator::kHeapAlloc) {
            const unsigned before = emu::CallCount("HeapAlloc");
            emu::FailCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, k);
            operation();
            emu::ClearFaults();
            met = emu::CallCount("HeapAlloc") - before >= k;
        } else {
            g_seen.store(0);
            g_fail_at.store(k);
            operation();
            g_fail_at.store(0);
            met = g_seen.load() >= k;
        }
        {
            SCOPED_TRACE(std::string(Name(allocator)) + " number " + std::to_string(k) + " fails");
            check(k);
        }
        if (!met) return k - 1;
    }
    ADD_FAILURE() << "still allocating after " << kMostAllocations << " allocations";
    return kMostAllocations;
}

class AllocationFailureTest : public ::testing::TestWithParam<Allocator> {
protected:
    void SetUp() override {
        scratch_.emplace();  // resets the emulated system
        emu::SetHasConsole(false);
        heap_blocks_ = emu::HeapBlockCount();
    }
    void TearDown() override {
        EXPECT_EQ(heap_blocks_, emu::HeapBlockCount()) << "heap blocks left behind";
        EXPECT_EQ(0u, emu::OpenKeyCount());
        EXPECT_EQ(0u, emu::OpenFileCount());
        scratch_.reset();
        emu::Reset();
    }

    void Configure(DWORD enable, DWORD params, const WString& directory) {
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), Dword(enable));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"), Dword(params));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("TracePath"),
                         test::Text(REG_SZ, directory));
    }
    WString Path(const WString& name) const { return scratch_->Path(name); }
    std::string Log() const {
        return test::ReadBytes(Path(TEXT("logs\\DaRureDuzezaRur.log"))).value_or("");
    }

    // A trace call: its whole line reaches the debugger and the file, or it
    // reaches neither; nothing escapes and the last-error value is kept.
    void SweepTraceCall(const std::function<void(CHvTrace&)>& call) {
        Configure(HvBase::LevelError,
                  HvBase::ParamDebuggerSink | HvBase::ParamFileSink | HvBase::ParamKeepLogFile,
                  Path(TEXT("logs")));
        CHvTrace trace(TEXT("DaRureDuzezaRur"));
        test::ClearDebugOutput();
        call(trace);
        const std::string line = test::DebugOutput();
        ASSERT_NE("", line);
        std::string log_before;
        bool escaped = false;
        DWORD error = 0;
        Sweep(
            GetParam(),
            [&] {
                test::ClearDebugOutput();
                log_before = Log();
            },
            [&] {
                SetLastError(kCallersError);
                try {
                    call(trace);
                } catch (...) {
                    escaped = true;
                }
                error = GetLastError();
            },
            [&](unsigned) {
                EXPECT_FALSE(escaped);
                EXPECT_EQ(kCallersError, error);
                const std::string output = test::DebugOutput();
                EXPECT_TRUE(output.empty() || output == line) << output;
                EXPECT_EQ(log_before + output, Log()) << "the file gets what the debugger got";
            });
    }

    std::optional<test::ScratchDirectory> scratch_;
    size_t heap_blocks_ = 0;
};

TEST_P(AllocationFailureTest, TraceInstanceConstruction) {
    const std::string failed = "Exception raised in CHvTrace::CHvTrace()\n";
    std::optional<CHvTrace> trace;
    int run = 0;
    const unsigned allocations = Sweep(
        GetParam(),
        [&] {
            // Missing directories, so that the security descriptor is built too.
            Configure(HvBase::LevelError,
                      HvBase::ParamDebuggerSink | HvBase::ParamFileSink | HvBase::ParamConsoleSink,
                      Path(TEXT("run ") + Decimal(++run) + TEXT("\\logs")));
            test::ClearDebugOutput();
        },
        [&] {
            try {
                trace.emplace(TEXT("DaRureDuzezaRur"));
            } catch (...) {
                ADD_FAILURE() << "the constructor threw";
            }
        },
        [&](unsigned) {
            ASSERT_TRUE(trace.has_value());
            const std::string output = test::DebugOutput();
            if (output.empty()) {
                // Built: configured and writing.
                EXPECT_TRUE(trace->IsEnabled());
                EXPECT_TRUE(emu::HasConsole());
                trace->TraceW(HvBase::LevelError, TEXT("works"));
                EXPECT_EQ("E> works\r\n", test::DebugOutput());
            } else {
                // Not built: reported once, and from then on inert.
                EXPECT_EQ(failed, output);
                trace->TraceW(HvBase::LevelError, TEXT("lost"));
                const BYTE data[4] = {1, 2, 3, 4};
                trace->TraceDump(HvBase::LevelError, TEXT("lost"), data, 4, 0);
                EXPECT_EQ(failed, test::DebugOutput());
                EXPECT_FALSE(trace->Reload());
                EXPECT_FALSE(trace->IsEnabled() || trace->IsLevelEnabled(HvBase::LevelError) ||
                             trace->IsContext(0) || trace->IsTimeEnabled() ||
                             trace->IsMillisecondsEnabled());
            }
            trace.reset();
            EXPECT_FALSE(emu::HasConsole()) << "the console it allocated is freed";
        });
    EXPECT_GT(allocations, 0u);
}

TEST_P(AllocationFailureTest, NarrowLine) {
    const std::string text(300, 'n');  // beyond the first buffer: a second pass
    SweepTraceCall([&](CHvTrace& trace) {
        trace.TraceA(HvBase::LevelError, "%s %d %ls %.1f", text.c_str(), 42, TEXT("wide"), 1.5);
    });
}

TEST_P(AllocationFailureTest, WideLine) {
    const WString text(300, TEXT('w'));
    SweepTraceCall([&](CHvTrace& trace) {
        trace.TraceW(HvBase::LevelError, TEXT("%s %d %hs"), text.c_str(), 42, "narrow");
    });
}

TEST_P(AllocationFailureTest, DumpOf4KiB) {
    std::vector<BYTE> block(4096);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i * 7);
    SweepTraceCall([&](CHvTrace& trace) {
        trace.TraceDump(HvBase::LevelError, TEXT("block"), block.data(),
                        static_cast<DWORD>(block.size()), HvBase::DumpWords);
    });
}

// A reload either takes the new configuration whole or keeps the old one.
TEST_P(AllocationFailureTest, Reload) {
    const DWORD old_params = HvBase::ParamDebuggerSink | HvBase::ParamFileSink;
    const DWORD new_params = old_params | HvBase::ParamKeepLogFile | HvBase::ParamTime;
    Configure(HvBase::LevelError, old_params, Path(TEXT("old")));
    CHvTrace trace(TEXT("DaRureDuzezaRur"));
    bool escaped = false, reloaded = false;
    DWORD error = 0;
    WString new_directory;
    int run = 0;
    const unsigned allocations = Sweep(
        GetParam(),
        [&] {
            Configure(HvBase::LevelError, old_params, Path(TEXT("old")));
            ASSERT_TRUE(trace.Reload());
            new_directory = Path(TEXT("new ") + Decimal(++run));
            Configure(HvBase::LevelError | HvBase::LevelWarning, new_params, new_directory);
        },
        [&] {
            SetLastError(kCallersError);
            try {
                reloaded = trace.Reload();
            } catch (...) {
                escaped = true;
            }
            error = GetLastError();
        },
        [&](unsigned) {
            EXPECT_FALSE(escaped);
            EXPECT_EQ(kCallersError, error);
            EXPECT_EQ(reloaded, trace.IsLevelEnabled(HvBase::LevelWarning));
            EXPECT_EQ(reloaded, trace.IsTimeEnabled());
            test::ClearDebugOutput();
            trace.TraceA(HvBase::LevelError, "line");
            const std::string line = test::DebugOutput();
            EXPECT_EQ(reloaded ? 17u : 9u, line.size()) << line;  // the time in the header
            const auto log = test::ReadBytes(new_directory + TEXT("\\DaRureDuzezaRur.log"));
            EXPECT_EQ(reloaded, log.has_value() && log->find('*') != std::string::npos)
                << "the separator of the new configuration";
        });
    EXPECT_GT(allocations, 0u);
}

// The export's failing write is traced; whatever the trace meets, the export
// returns the registry's code and stops there.
TEST_P(AllocationFailureTest, ExportCall) {
    DeDaduz::Memory::Config config{};
    config.DumpFile = TEXT("C:\\MEMORY.DMP");
    config.MiniDumps.Count = 1;
    config.MiniDumps.Dir = TEXT("C:\\Minidump");
    DWORD result = 0;
    bool escaped = false;
    Sweep(
        GetParam(),
        [&] {
            emu::FailCall("RegSetValueExW", ERROR_ACCESS_DENIED, 0, u"LogEvent");
            test::ClearDebugOutput();
        },
        [&] {
            try {
                result = DeDaduz::Memory::Config::Set(config);
            } catch (...) {
                escaped = true;
            }
        },
        [&](unsigned) {
            emu::ClearFaults();
            EXPECT_FALSE(escaped);
            EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), result);
            const std::string output = test::DebugOutput();
            EXPECT_TRUE(output.empty() ||
                        output == "E> [Registry::Record::SetValue] RegSetValueEx(), 0x00000005\r\n")
                << output;
            EXPECT_TRUE(
                test::ReadValue(HKEY_LOCAL_MACHINE, test::kCrashControl, TEXT("AutoReboot")));
            EXPECT_FALSE(
                test::ReadValue(HKEY_LOCAL_MACHINE, test::kCrashControl, TEXT("Overwrite")));
            EXPECT_EQ(0u, emu::OpenKeyCount());
        });
}

// The record is built whole and its getters answer, or std::bad_alloc comes
// out; a getter that throws leaves the record whole.
TEST_P(AllocationFailureTest, ErrorRecordAndItsGetters) {
    const auto make = [](std::optional<HvBase::CHvError>& record) {
        record.emplace(HvBase::ErrorCode(ERROR_BADKEY), TEXT("common\\registry"), 225,
                       TEXT("Registry::Record::Record"));
    };
    std::optional<HvBase::CHvError> reference;
    make(reference);
    const WString description = reference->GetDescription();
    const WString debug_info =
        test::MultiString({TEXT("File"), TEXT("common\\registry"), TEXT("Line"), TEXT("225"),
                           TEXT("Function"), TEXT("Registry::Record::Record")});
    EXPECT_EQ(debug_info, WString(reference->GetDebugInfo(), debug_info.size()));
    const WString dump = reference->GetDump();

    std::optional<HvBase::CHvError> record;
    bool bad_alloc = false, other = false;
    DWORD code = 0;
    LPCWSTR got_description = nullptr, got_debug_info = nullptr, got_text = nullptr;
    Sweep(
        GetParam(),
        [&] {
            record.reset();
            got_description = got_debug_info = got_text = nullptr;
            bad_alloc = other = false;
        },
        [&] {
            try {
                make(record);
                code = record->GetCode();
                got_description = record->GetDescription();
                got_debug_info = record->GetDebugInfo();
                got_text = record->GetText();
            } catch (const std::bad_alloc&) {
                bad_alloc = true;
            } catch (...) {
                other = true;
            }
        },
        [&](unsigned) {
            EXPECT_FALSE(other);
            if (!bad_alloc) {
                ASSERT_NE(nullptr, got_text);
                EXPECT_EQ(static_cast<DWORD>(ERROR_BADKEY), code);
                EXPECT_EQ(description, WString(got_description));
                EXPECT_EQ(debug_info, WString(got_debug_info, debug_info.size()));
                EXPECT_EQ(dump, WString(got_text));
            } else if (record) {
                EXPECT_EQ(description, WString(record->GetDescription()));
                EXPECT_EQ(debug_info, WString(record->GetDebugInfo(), debug_info.size()));
                EXPECT_EQ(dump, WString(record->GetDump()));
            }
        });
}

// The registry layer's throw: the record, or std::bad_alloc in its place;
// the caller's last-error value is kept either way.
TEST_P(AllocationFailureTest, RecordOverAClosedKeyThrows) {
    bool thrown_record = false, bad_alloc = false, other = false;
    DWORD code = 0, error = 0;
    Sweep(
        GetParam(), [&] { thrown_record = bad_alloc = other = false; },
        [&] {
            SetLastError(kCallersError);
            try {
                const Registry::Key key(0);
                const Registry::Record record(key);
            } catch (HvBase::IHvErrorW& e) {
                Disarm();  // the getter's own allocation is another sweep's
                thrown_record = true;
                code = e.GetCode();
            } catch (const std::bad_alloc&) {
                bad_alloc = true;
            } catch (...) {
                other = true;
            }
            error = GetLastError();
        },
        [&](unsigned) {
            EXPECT_FALSE(other);
            EXPECT_NE(thrown_record, bad_alloc);
            if (thrown_record) {
                EXPECT_EQ(static_cast<DWORD>(ERROR_BADKEY), code);
            }
            EXPECT_EQ(kCallersError, error);
        });
}

INSTANTIATE_TEST_SUITE_P(, AllocationFailureTest,
                         ::testing::Values(Allocator::kHeapAlloc, Allocator::kOperatorNew),
                         [](const ::testing::TestParamInfo<Allocator>& param) {
                             return param.param == Allocator::kHeapAlloc ? "HeapAlloc"
                                                                         : "OperatorNew";
                         });

}  // namespace
