// Lines written from many threads while another thread reloads a changing
// configuration: every line arrives whole, none is lost, and the header of
// each is one of the configured forms. Reloads racing to open the console.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/trace/trace.h"
#include "tests/support/debug_capture.h"
#include "tests/support/file_support.h"
#include "tests/support/registry_support.h"

namespace {

TEST(TraceConcurrencyTest, LinesStayWholeWhileTheConfigurationChanges) {
    test::ResetTestRegistry();
    const auto configure = [](DWORD params) {
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(0xC));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                         test::Dword(params));
    };
    // The sink and the levels stay; the header fields change.
    const DWORD headers[] = {HvBase::ParamDebuggerSink,
                             HvBase::ParamDebuggerSink | HvBase::ParamDate | HvBase::ParamTime,
                             HvBase::ParamDebuggerSink | HvBase::ParamProcessThread |
                                 HvBase::ParamModuleName | HvBase::ParamMilliseconds};
    configure(headers[0]);
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    test::ClearDebugOutput();

    constexpr int kWriters = 6;
    constexpr int kLines = 300;
    std::atomic<bool> done{false};
    std::thread reloader([&] {
        for (unsigned i = 0; !done.load(); ++i) {
            configure(headers[i % 3]);
            trace.Reload();
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&trace, w] {
            for (int i = 0; i < kLines; ++i) {
                if (i % 2 == 0)
                    trace.TraceW(HvBase::LevelError, TEXT("writer %d line %d"), w, i);
                else
                    trace.TraceA(HvBase::LevelWarning, "writer %d line %d", w, i);
            }
        });
    }
    for (auto& t : writers) t.join();
    done.store(true);
    reloader.join();

    // A line built during a reload may combine header bits of two configurations.
    const std::regex line(
        R"((\d\d\.\d\d\.\d{4} )?(\d\d:\d\d:\d\d)?(\.\d{3})?(\[DaRureDuzezaRur\] )?)"
        R"((\[[0-9A-F]+:[0-9A-F]+\] )?(E|W)> writer \d line \d+\r)");
    std::istringstream lines(test::DebugOutput());
    std::string text;
    int count = 0;
    while (std::getline(lines, text)) {
        ++count;
        EXPECT_TRUE(std::regex_match(text, line)) << text;
    }
    EXPECT_EQ(kWriters * kLines, count);
    test::ResetTestRegistry();
}

#if !defined(_WIN32)
// The log file's path swapped back and forth under the writers: each line
// lands whole in one of the two files, exactly once. POSIX only: Wine's
// appends from concurrent handles can overwrite each other.
TEST(TraceConcurrencyTest, LinesStayWholeWhileTheLogPathChanges) {
    test::ResetTestRegistry();  // first: it also resets the emulation's file root
    test::ScratchDirectory scratch;
    const HvBase::WString directories[] = {scratch.Path(TEXT("one")), scratch.Path(TEXT("two"))};
    const auto configure = [&](int which) {
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(0x8));
        // Kept across reloads, so a reload adds a separator instead of emptying the file.
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                         test::Dword(HvBase::ParamFileSink | HvBase::ParamKeepLogFile));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("TracePath"),
                         test::Text(REG_SZ, directories[which]));
    };
    configure(0);
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));

    constexpr int kWriters = 4;
    constexpr int kLines = 200;
    std::atomic<bool> done{false};
    std::thread reloader([&] {
        for (int i = 1; !done.load(); ++i) {
            configure(i % 2);
            trace.Reload();
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&trace, w] {
            for (int i = 0; i < kLines; ++i) trace.TraceA(8, "writer %d line %d", w, i);
        });
    }
    for (auto& t : writers) t.join();
    done.store(true);
    reloader.join();

    std::map<std::string, int> seen;
    for (const HvBase::WString& directory : directories) {
        const std::string content =
            test::ReadBytes(directory + TEXT("\\DaRureDuzezaRur.log")).value_or("");
        std::istringstream lines(content);
        for (std::string text; std::getline(lines, text);) {
            if (text == "\r" || text.find_first_not_of('*') == std::string::npos ||
                text.find_first_not_of("*\r") == std::string::npos)
                continue;  // the separators of the reloads
            ++seen[text];
        }
    }
    std::map<std::string, int> expected;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kLines; ++i)
            ++expected["E> writer " + std::to_string(w) + " line " + std::to_string(i) + "\r"];
    EXPECT_EQ(expected, seen);
}

// Reloads that race to open the console, with the console bit newly set and
// no console yet: all of them may find the console unusable, one AllocConsole
// succeeds, and that decides that the trace owns the console, whatever the
// others store. Destruction then frees it. POSIX only: the console is
// observed through the emulation's controls.
TEST(TraceConcurrencyTest, RacingReloadsKeepTheConsoleTheyAllocated) {
    constexpr int kRounds = 50;
    constexpr int kReloaders = 4;
    const auto configure = [](DWORD params) {
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(0x8));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                         test::Dword(params));
    };
    int leaked = 0;
    for (int round = 0; round < kRounds; ++round) {
        test::ResetTestRegistry();
        emu::SetHasConsole(false);
        configure(HvBase::ParamDebuggerSink);
        {
            HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
            configure(HvBase::ParamDebuggerSink | HvBase::ParamConsoleSink);
            // Every reloader finds no console and calls AllocConsole.
            emu::GatherAllocConsole(kReloaders);
            std::atomic<int> ready{0};
            std::vector<std::thread> reloaders;
            for (int r = 0; r < kReloaders; ++r) {
                reloaders.emplace_back([&] {
                    ready.fetch_add(1);
                    while (ready.load() < kReloaders) std::this_thread::yield();
                    trace.Reload();
                });
            }
            for (auto& t : reloaders) t.join();
            ASSERT_TRUE(emu::HasConsole()) << "round " << round;
        }
        if (emu::HasConsole()) ++leaked;
    }
    EXPECT_EQ(0, leaked) << "rounds whose allocated console outlived the trace";
    test::ResetTestRegistry();
}
#endif

}  // namespace
