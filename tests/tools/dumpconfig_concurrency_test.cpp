// dumpconfig runs that share one registry file at the same time: each run
// reads the file, changes one value and saves it, and the lock on the file
// must keep any run from saving over another's change. POSIX only: on
// Windows the registry is the machine's, and the runs serialise on a mutex.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "registry_file.h"
#include "tests/support/registry_support.h"

namespace {

using test::Dword;
using test::kCrashControl;
using test::kLocalDumps;
using test::ReadValue;
using test::Text;
using test::WriteValue;

// The last run decides the expected values. With 25, AutoReboot ends at 25 % 2 = 1 and DumpType at
// 25 % 3 = 1, both different from the 0 they are seeded with, so a lost final save shows up. A
// count divisible by 2 or 3 would end one of them on its seed value.
constexpr int kRuns = 25;  // per process

// One process's value: the arguments that set it to `run`, and what it reads then.
struct Writer {
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    std::vector<std::string> (*arguments)(int run);
    LPCWSTR path;
    // Passed to both the seeding write and the final read, so the two address the same registry
    // view.
    REGSAM view;
    LPCWSTR name;
    test::StoredValue (*value)(int run);
};

// Widens one char at a time, which is correct because decimal digits have the same code in UTF-16.
std::u16string Digits(int run) {
    const std::string text = std::to_string(run);
    return std::u16string(text.begin(), text.end());
}

// clang-format off
const Writer kWriters[] = {
    {[](int r) { return std::vector<std::string>{"kernel", "--type", std::to_string(r)}; },
     kCrashControl, 0, TEXT("CrashDumpEnabled"), [](int r) { return Dword(static_cast<DWORD>(r)); }},
    {[](int r) { return std::vector<std::string>{"kernel", "--minidumps", std::to_string(r)}; },
     kCrashControl, 0, TEXT("MinidumpsCount"), [](int r) { return Dword(static_cast<DWORD>(r)); }},
    {[](int r) { return std::vector<std::string>{"kernel", "--dump-file", "D:\\" + std::to_string(r)}; },
     kCrashControl, 0, TEXT("DumpFile"), [](int r) { return Text(REG_EXPAND_SZ, u"D:\\" + Digits(r)); }},
    {[](int r) { return std::vector<std::string>{"kernel", "--minidump-dir", "M\\" + std::to_string(r)}; },
     kCrashControl, 0, TEXT("MinidumpDir"), [](int r) { return Text(REG_EXPAND_SZ, u"M\\" + Digits(r)); }},
    {[](int r) { return std::vector<std::string>{"kernel", r % 2 ? "--auto-reboot" : "--no-auto-reboot"}; },
     kCrashControl, 0, TEXT("AutoReboot"), [](int r) { return Dword(static_cast<DWORD>(r % 2)); }},
    {[](int r) { return std::vector<std::string>{"apps", "--count", std::to_string(r)}; },
     kLocalDumps, KEY_WOW64_64KEY, TEXT("DumpCount"), [](int r) { return Dword(static_cast<DWORD>(r)); }},
    {[](int r) { return std::vector<std::string>{"apps", "--type", std::to_string(r % 3)}; },
     kLocalDumps, KEY_WOW64_64KEY, TEXT("DumpType"), [](int r) { return Dword(static_cast<DWORD>(r % 3)); }},
    {[](int r) { return std::vector<std::string>{"apps", "--folder", "F\\" + std::to_string(r)}; },
     kLocalDumps, KEY_WOW64_64KEY, TEXT("DumpFolder"), [](int r) { return Text(REG_EXPAND_SZ, u"F\\" + Digits(r)); }},
};
// clang-format on

class DumpconfigConcurrencyTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        emu::Reset();
        // mkdtemp replaces the XXXXXX in place, so the string must be writable and directory_ can
        // take it only after the call. A fresh directory per test means the registry file does not
        // exist yet.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dumpconfig-concurrency-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        directory_ = pattern;
        registry_ = (directory_ / "machine.reg").string();
        // The tool is looked up beside the test binary, so both must be built into the same
        // directory, whatever the working directory is.
        tool_ =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dumpconfig").string();
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // Runs the tool once; its exit status, or -1.
    int Run(const std::vector<std::string>& arguments) const {
        // The list must be complete before argv is filled: argv holds pointers into these strings,
        // and a later insertion could move them.
        std::vector<std::string> all = {tool_, "--registry", registry_};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // Status 127 covers both a failed redirection and a failed exec. _exit skips the exit
            // handlers and stdio buffers copied from the parent, which would otherwise run or be
            // flushed twice.
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
                _exit(127);
            execv(tool_.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        // The fork check must come first, since waitpid(-1) would wait for any child. A run ended
        // by a signal also gives -1, so callers can treat everything but 0 as failure.
        if (child < 0 || waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path directory_;
    std::string registry_, tool_;
};

TEST_P(DumpconfigConcurrencyTest, EveryProcessKeepsItsLastValue) {
    if (GetParam()) {  // an existing file, with every value set by another process
        // No writer touches LogEvent, so it reveals a run that drops values it was not asked to
        // change.
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("LogEvent"), Dword(0));
        for (const Writer& writer : kWriters)
            WriteValue(HKEY_LOCAL_MACHINE, writer.path, writer.name, writer.value(0), writer.view);
        std::string error;
        ASSERT_TRUE(emu::SaveRegistryFile(registry_, &error)) << error;
    }
    // All the processes are started before the first wait, so that their runs can overlap. Within
    // one process the runs are sequential, which makes run 25 its last save.
    std::vector<pid_t> processes;
    for (const Writer& writer : kWriters) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A failed run is counted and the loop goes on, so the other processes keep their
            // competition. The result travels in the exit status because a gtest failure recorded
            // in a forked child would not reach the parent.
            int failed = 0;
            for (int run = 1; run <= kRuns; ++run)
                if (Run(writer.arguments(run)) != 0) ++failed;
            _exit(failed == 0 ? 0 : 1);
        }
        processes.push_back(child);
    }
    // Waiting in start order is fine: a child that ends early keeps its status until it is
    // collected.
    for (const pid_t child : processes) {
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run of the tool failed";
    }
    // Clears the values seeded in this process, so that what is read below comes from the file.
    emu::Reset();
    std::string error;
    ASSERT_TRUE(emu::LoadRegistryFile(registry_, &error)) << error;
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(
            std::string(writer.name, writer.name + std::char_traits<WCHAR>::length(writer.name)));
        EXPECT_EQ(writer.value(kRuns),
                  ReadValue(HKEY_LOCAL_MACHINE, writer.path, writer.name, writer.view));
    }
    if (GetParam()) {
        EXPECT_EQ(Dword(0), ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("LogEvent")))
            << "no process changes it";
    }
}

// Bool() gives false, where the first run finds no file, and true, where the file is seeded
// beforehand.
INSTANTIATE_TEST_SUITE_P(FreshAndExistingFile, DumpconfigConcurrencyTest, ::testing::Bool());

}  // namespace
