// Many threads make the process's first trace call at the same moment: one
// instance is built and the configuration is read once. The configuration
// keeps the module's own log file, so every read of it leaves one separator
// line there: the count of separators is the count of reads on both builds.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "base/trace/trace.h"
#include "tests/support/debug_capture.h"
#include "tests/support/file_support.h"
#include "tests/support/registry_support.h"

namespace {

using HvBase::WString;
using test::Dword;

constexpr int kThreads = 16;
const std::string kSeparator =
    "\r\n********************************************************************\r\n\r\n";

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(FirstUseConcurrencyTest, OneInstanceAndOneConfigurationRead) {
    test::ResetTestRegistry();
    test::ScratchDirectory scratch;
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"),
                     Dword(HvBase::LevelError));
    test::WriteValue(
        HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
        Dword(HvBase::ParamFileSink | HvBase::ParamDebuggerSink | HvBase::ParamKeepLogFile));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("TracePath"),
                     test::Text(REG_SZ, scratch.Path(TEXT(""))));
    test::ClearDebugOutput();
#if !defined(_WIN32)
    const unsigned opens_before = emu::CallCount("RegOpenKeyExW");
#endif

    std::latch start(kThreads);
    std::vector<HvBase::CHvTrace*> instances(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &start, &instances] {
            start.arrive_and_wait();
            HvBase::CHvTrace* trace = HvBase::GetModuleTrace();
            trace->TraceW(HvBase::LevelError, TEXT("first call of thread %d"), t);
            instances[static_cast<size_t>(t)] = trace;
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (HvBase::CHvTrace* instance : instances) EXPECT_EQ(instances[0], instance);
    const std::string log = test::ReadBytes(scratch.Path(TEXT("DaRureDuzezaRur.log"))).value_or("");
    EXPECT_EQ(1u, Occurrences(log, kSeparator)) << "one configuration read";
    const std::string output = test::DebugOutput();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(1u, Occurrences(output, "E> first call of thread " + std::to_string(t) + "\r\n"))
            << output;
#if !defined(_WIN32)
    EXPECT_EQ(2u, emu::CallCount("RegOpenKeyExW") - opens_before)
        << "the configuration key and its module subkey, each once";
#endif
    test::ResetTestRegistry();
}

}  // namespace
