// Sixteen threads use the library at once as a host process would: both
// exports on their shared keys, the registry layer on a key of each thread's
// own, and trace calls of every level into one common log file and the
// debugger output, while another thread reloads a configuration whose header
// bits change. No line is torn or lost, every call succeeds, and every final
// value is one that some call wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/DaRureDuzezaRur.h"
#include "base/trace/trace.h"
#include "common/registry.h"
#include "tests/support/debug_capture.h"
#include "tests/support/file_support.h"
#include "tests/support/registry_support.h"

namespace {

using HvBase::WString;
using test::Dword;

constexpr int kThreads = 16;
constexpr int kIterations = 2000;

// Every kind of level: the plain ones, the two with a prefix and the break.
// 0x2 and 0x20 are not enabled.
constexpr DWORD kLevels[] = {
    0x1, 0x2, HvBase::LevelWarning, HvBase::LevelError, HvBase::LevelBreak, 0x20, 0x80000000};
constexpr DWORD kEnableMask = ~DWORD{0x22};
constexpr DWORD kSinks = HvBase::ParamFileSink | HvBase::ParamDebuggerSink;
const DWORD kHeaders[] = {
    0,
    HvBase::ParamDate | HvBase::ParamTime | HvBase::ParamMilliseconds,
    HvBase::ParamSession | HvBase::ParamProcessThread,
    HvBase::ParamDate | HvBase::ParamTime | HvBase::ParamModuleName | HvBase::ParamProcessThread,
};

WString Decimal(int value) {
    const std::string digits = std::to_string(value);
    return WString(digits.begin(), digits.end());
}

DWORD LevelOf(int thread, int iteration) {
    return kLevels[static_cast<size_t>(thread + iteration) % std::size(kLevels)];
}

// What a call writes and its export values: unique per thread and iteration.
DWORD Stamp(int thread, int iteration) {
    return static_cast<DWORD>(thread * kIterations + iteration);
}

WString ThreadKey(int thread) {
    return WString(test::kScratch) + TEXT("\\thread ") + Decimal(thread);
}

WString DumpFile(int thread) { return TEXT("C:\\dump-") + Decimal(thread) + TEXT(".dmp"); }

DWORD DwordOf(const std::optional<test::StoredValue>& value) {
    DWORD number = 0xFFFFFFFF;
    if (value && value->data.size() == 4) std::memcpy(&number, value->data.data(), 4);
    return number;
}

// The calls of one thread; returns how many of them failed.
int RunThread(int t) {
    int failures = 0;
    HvBase::CHvTrace* trace = HvBase::GetModuleTrace();
    const WString own_key = ThreadKey(t);
    const WString dump_file = DumpFile(t);
    for (int i = 0; i < kIterations; ++i) {
        const DWORD stamp = Stamp(t, i);
        const DWORD level = LevelOf(t, i);
        if (i % 2 == 0)
            trace->TraceW(level, TEXT("[%s] thread %d iteration %d"), TEXT("wide"), t, i);
        else
            trace->TraceA(level, "[%s] thread %d iteration %d", "narrow", t, i);

        switch (i % 3) {
            case 0: {
                DeDaduz::Memory::Config memory{};
                memory.DumpFile = dump_file.c_str();
                memory.CrashDumpEnabled = stamp;
                memory.MiniDumps.Count = static_cast<DWORD>(i % 2);  // writes and deletes race
                memory.MiniDumps.Dir = TEXT("C:\\Minidump");
                if (DeDaduz::Memory::Config::Set(memory) != 0) ++failures;
                break;
            }
            case 1: {
                const DeDaduz::UserApps::Config apps{TEXT("C:\\Dumps"), static_cast<DWORD>(i % 2),
                                                     stamp};
                if (DeDaduz::UserApps::Config::Set(apps) != 0) ++failures;
                break;
            }
            default: {
                Registry::Key key(1);
                if (key.CreateSubKey(own_key.c_str(), KEY_SET_VALUE) == Registry::Key::Failed) {
                    ++failures;
                    break;
                }
                Registry::Record record(key);
                if (!record.SetValue_DWORD(TEXT("Stamp"), stamp)) ++failures;
                break;
            }
        }
    }
    return failures;
}

// The thread and iteration a line names.
struct Message {
    int thread, iteration;
    auto operator<=>(const Message&) const = default;
};

// Header (any mix of the configured fields: a line built during a reload may
// combine two configurations), prefix, message.
const std::regex kLine(R"((\d\d\.\d\d\.\d{4} )?(\d\d:\d\d:\d\d)?(\.\d{3})?\[DaRureDuzezaRur\] )"
                       R"((\[[0-9A-F]{8}\] )?(\[[0-9A-F]+:[0-9A-F]+\] )?(E> |W> )?)"
                       R"(\[(wide|narrow)\] thread (\d+) iteration (\d+))");

// Checks each line against the regex and its prefix against its level;
// collects the messages.
void ParseLines(const std::vector<std::string>& lines, std::multiset<Message>* messages) {
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_match(line, m, kLine)) {
            ADD_FAILURE() << "torn or malformed line: " << line;
            continue;
        }
        const Message message{std::stoi(m[8]), std::stoi(m[9])};
        const DWORD level = LevelOf(message.thread, message.iteration);
        const std::string prefix = level == HvBase::LevelError     ? "E> "
                                   : level == HvBase::LevelWarning ? "W> "
                                                                   : "";
        EXPECT_EQ(prefix, m[6].str()) << line;
        EXPECT_EQ(message.iteration % 2 == 0 ? "wide" : "narrow", m[7].str()) << line;
        messages->insert(message);
    }
}

TEST(SharedUseConcurrencyTest, ExportsAndTraceCallsFromSixteenThreads) {
    test::ScratchDirectory scratch;  // first: it resets the emulated system
    const WString log = scratch.Path(TEXT("common.log"));
    const auto configure = [](DWORD header) {
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                         Dword(kSinks | header));
    };
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), Dword(kEnableMask));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("CommonFileFlag"), Dword(1));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceModuleKey, TEXT("CommonFileName"),
                     test::Text(REG_SZ, log));
    configure(kHeaders[0]);
    HvBase::CHvTrace* trace = HvBase::GetModuleTrace();  // the first use: reads the above
    ASSERT_TRUE(trace->IsEnabled());
    test::ClearDebugOutput();

    std::atomic<bool> done{false};
    std::atomic<int> reloads{0}, failed_reloads{0};
    std::thread reloader([&] {
        for (size_t r = 1; !done.load(); ++r) {
            configure(kHeaders[r % std::size(kHeaders)]);
            if (!trace->Reload()) ++failed_reloads;
            ++reloads;
        }
    });
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] { failures[static_cast<size_t>(t)] = RunThread(t); });
    for (std::thread& thread : threads) thread.join();
    done.store(true);
    reloader.join();

    EXPECT_EQ(std::vector<int>(kThreads, 0), failures) << "every export returns 0";
    EXPECT_EQ(0, failed_reloads.load());
    EXPECT_GT(reloads.load(), 0);

    std::multiset<Message> expected;
    int breaks = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kIterations; ++i) {
            const DWORD level = LevelOf(t, i);
            if ((level & kEnableMask) == 0) continue;
            expected.insert({t, i});
            if (level == HvBase::LevelBreak) ++breaks;
        }

    // The file: exactly the lines that passed the filter, each whole.
    const std::string content = test::ReadBytes(log).value_or("");
    std::vector<std::string> file_lines;
    for (size_t start = 0; start < content.size();) {
        const size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the file does not end with CR LF: " << content.substr(start);
            break;
        }
        file_lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    std::multiset<Message> in_file;
    ParseLines(file_lines, &in_file);
    EXPECT_EQ(expected.size(), file_lines.size());
    EXPECT_TRUE(expected == in_file) << "lines lost or written twice";

    // The debugger output: the same lines, a break line twice, then its note.
    const std::string note = "W> A break is requested after last output, but ommitted in release.";
    std::vector<std::string> debug_lines;
    int notes = 0;
    const std::string output = test::DebugOutput();
    for (size_t start = 0; start < output.size();) {
        const size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "debugger output ends inside a line: " << output.substr(start);
            break;
        }
        std::string piece = output.substr(start, end - start);
        start = end + 1;
        if (piece == note) {
            ++notes;
        } else if (!piece.empty() && piece.back() == '\r') {
            piece.pop_back();
            debug_lines.push_back(piece);
        } else {
            ADD_FAILURE() << "torn debugger line: " << piece;
        }
    }
    EXPECT_EQ(breaks, notes);
    std::multiset<Message> in_debugger;
    ParseLines(debug_lines, &in_debugger);
    std::multiset<Message> expected_debugger = expected;
    for (const Message& m : expected)
        if (LevelOf(m.thread, m.iteration) == HvBase::LevelBreak) expected_debugger.insert(m);
    EXPECT_TRUE(expected_debugger == in_debugger) << "debugger lines lost or doubled";

    // Final values: each one that some call wrote; a thread's own key holds its last.
    std::set<DWORD> memory_stamps, apps_stamps;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kIterations; ++i)
            (i % 3 == 0 ? memory_stamps : apps_stamps).insert(Stamp(t, i));
    EXPECT_EQ(1u, memory_stamps.count(DwordOf(test::ReadValue(
                      HKEY_LOCAL_MACHINE, test::kCrashControl, TEXT("CrashDumpEnabled")))));
    EXPECT_EQ(1u, apps_stamps.count(DwordOf(test::ReadValue(HKEY_LOCAL_MACHINE, test::kLocalDumps,
                                                            TEXT("DumpType"), KEY_WOW64_64KEY))));
    const auto dump_file =
        test::ReadValue(HKEY_LOCAL_MACHINE, test::kCrashControl, TEXT("DumpFile"));
    bool written_by_some_thread = false;
    for (int t = 0; t < kThreads; ++t)
        written_by_some_thread |= dump_file == test::Text(REG_EXPAND_SZ, DumpFile(t));
    EXPECT_TRUE(written_by_some_thread) << (dump_file ? *dump_file : test::StoredValue{});
    for (int t = 0; t < kThreads; ++t) {
        int last = kIterations - 1;
        while (last % 3 != 2) --last;
        EXPECT_EQ(Stamp(t, last),
                  DwordOf(test::ReadValue(HKEY_CURRENT_USER, ThreadKey(t).c_str(), TEXT("Stamp"))))
            << "thread " << t;
    }
    EXPECT_EQ(0u, emu::OpenKeyCount());
    EXPECT_EQ(0u, emu::OpenFileCount());
}

}  // namespace
