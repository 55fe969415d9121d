// Lines written from many threads while another thread reloads a changing
// configuration: every line arrives whole, none is lost, and the header of
// each is one of the configured forms.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/trace/trace.h"
#include "tests/support/debug_capture.h"
#include "tests/support/registry_support.h"

namespace {

TEST(TraceConcurrencyTest, LinesStayWholeWhileTheConfigurationChanges) {
    test::ResetTestRegistry();
    const auto configure = [](DWORD params) {
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(0xC));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"), test::Dword(params));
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

}  // namespace
