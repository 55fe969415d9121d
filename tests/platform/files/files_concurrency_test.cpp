// Append-only writes from several threads at once, each line through its own
// open, write and close as the trace does it: every line lands whole and none
// is lost. Checks the emulation only: Wine appends by seek-then-write.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "tests/support/file_support.h"

namespace {

constexpr int kThreads = 4;
constexpr int kLinesPerThread = 150;

// Lines of different lengths, so that a torn write shows as a malformed line.
std::string Line(int thread, int index) {
    return "thread " + std::to_string(thread) + " line " + std::to_string(index) + " " +
           std::string(static_cast<size_t>(1 + (index * 7 + thread) % 90), 'x') + "\r\n";
}

bool AppendLine(const test::WString& path, const std::string& line) {
    const test::Handle file = test::Open(path, SYNCHRONIZE | FILE_APPEND_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    return file.Valid() && test::Write(file, line);
}

TEST(FilesConcurrencyTest, AppendedLinesStayWhole) {
    test::ScratchDirectory scratch;
    const test::WString path = scratch.Path(TEXT("common.log"));
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLinesPerThread; ++i)
                if (!AppendLine(path, Line(t, i))) ++failures[static_cast<size_t>(t)];
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::vector<int>(kThreads, 0), failures);

    // Report what differs, not the whole file: lines lost and lines malformed.
    std::multiset<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLinesPerThread; ++i) expected.insert(Line(t, i));
    const std::string content = test::ReadBytes(path).value_or("");
    std::vector<std::string> unexpected;
    for (size_t start = 0; start < content.size();) {
        const size_t end = content.find("\r\n", start);
        const size_t next = end == std::string::npos ? content.size() : end + 2;
        const std::string line = content.substr(start, next - start);
        const auto match = expected.find(line);
        if (match == expected.end())
            unexpected.push_back(line);
        else
            expected.erase(match);
        start = next;
    }
    EXPECT_TRUE(unexpected.empty())
        << unexpected.size() << " malformed, first: " << unexpected.front();
    EXPECT_TRUE(expected.empty()) << expected.size() << " lost, first: " << *expected.begin();
}

}  // namespace
