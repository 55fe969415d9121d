// dumpconfig run as a process, as a person runs it: each option, the errors
// of the command line and of the library, and what ends up in the registry.
// On Windows the registry is the machine's (Wine's); natively it is the
// tool's --registry file, which the test loads into its own emulated
// registry to read it and saves to seed it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/registry_support.h"

#if defined(_WIN32)
#include "tests/support/file_support.h"
#include "tests/support/tool_process.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "registry_file.h"
#endif

namespace {

using test::Dword;
using test::kCrashControl;
using test::kLocalDumps;
using test::ReadValue;
using test::StoredValue;
using test::Text;
using test::WriteValue;
using test::WString;

// LocalDumps lies under SOFTWARE, which Windows splits into a 64-bit and a 32-bit view. The tests
// pass this flag for that key so that a 32-bit test build looks at the same place as a 64-bit one.
// CrashControl is under System, which is not split, so its calls pass view 0.
constexpr REGSAM k64 = KEY_WOW64_64KEY;

// What one run of the tool leaves behind, in the same shape on both platforms. When a native run
// sends standard output to a named file or closes it, out stays empty and the test goes by status
// and err.
struct Result {
    // A native exit status lies between 0 and 255, so -1 cannot be mistaken for one. RunIn also
    // returns it when a signal ended the tool.
    int status = -1;
    std::string out;  // as written, CR LF on Windows
    std::string err;
};

// Drops each CR, so "a\r\nb" becomes "a\nb" and one expected text serves both platforms. Tests
// that check the line endings themselves, such as the export test, compare the raw output instead.
std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Converts with an explicit length in place of a terminator, so the result has no trailing NUL.
// The empty text returns early because WideCharToMultiByte treats a length of 0 as an error.
std::string Utf8(const WString& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call has no buffer and returns the number of bytes needed, the second fills a
    // string of that size. Five Cyrillic letters, for example, are 5 units going in and 10 bytes
    // coming out.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

// "error <code>: <the system's text>", as the tool is to print it.
std::string ErrorLine(DWORD code) {
    WCHAR text[512] = {};
    // The expected text is taken from the system at run time, so it does not depend on the
    // machine's language or on Wine's wording. Without FORMAT_MESSAGE_IGNORE_INSERTS a message
    // containing %1 would ask for arguments that are not passed here.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, 512, nullptr);
    // On failure FormatMessageW returns 0, which gives an empty message and the line "error 87: "
    // for code 87.
    WString message(text, length);
    // System messages normally end in CR LF. All trailing line ends are stripped and a single \n
    // is added below, so the line matches whatever number of them the system appended.
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n'))
        message.pop_back();
    return "error " + std::to_string(code) + ": " + Utf8(message) + "\n";
}

// The names of a key's values; none when the key is missing.
std::vector<std::string> ValueNames(LPCWSTR path, REGSAM view = 0) {
    // A missing key and a key without values both give an empty list. Tests that have to tell the
    // two apart use test::KeyExists.
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return names;
    // The index counts up until the call fails, which is how the end of the list is reported. Any
    // other failure ends the list too, so names have to fit the buffer of 255 characters and a
    // terminator.
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // The size is both input and output: the call replaces the capacity with the length of the
        // name it found, without the terminator. It therefore has to be set to 256 again on each
        // pass, or a short name would leave too little room for a longer one after it.
        DWORD size = 256;
        if (RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(Utf8(WString(name, size)));
    }
    RegCloseKey(key);
    return names;
}

// A plain, case-sensitive substring search. Expected lines are passed with their leading blanks
// and closing \n where the whole line matters, otherwise a longer line would match as well.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs the tool and holds the registry it works on.
class DumpconfigTest : public ::testing::Test {
protected:
#if defined(_WIN32)
    // The real registry outlives the process, so the keys are cleared before the test as well as
    // after it. A run that was broken off halfway would otherwise hand its values to the next one.
    void SetUp() override { ResetKeys(); }
    void TearDown() override { ResetKeys(); }

    // The keys themselves go too: show tells a missing key from an empty one.
    static void ResetKeys() {
        test::ResetTestRegistry();
        // The result is ignored on purpose of the call's use here: a key that does not exist is
        // already in the wanted state.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kCrashControl, 0, 0);
        // Both views are cleared because the tests also assert that the 32-bit view holds nothing.
        // A value left there would fail a later test that did nothing wrong.
        for (const REGSAM view : test::kBothViews) {
            HKEY key = nullptr;
            // RegDeleteTreeW with a null subkey empties the key behind the handle but keeps the
            // key itself, so the key is opened here and removed by a separate call below. When the
            // key is missing there is nothing to empty.
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLocalDumps, 0, KEY_ALL_ACCESS | view, &key) ==
                0) {
                RegDeleteTreeW(key, nullptr);  // the per-application subkeys
                RegCloseKey(key);
            }
            // This comes last for two reasons: RegDeleteKeyExW refuses a key that still has
            // subkeys, and a key with open handles does not vanish until they are closed.
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kLocalDumps, view, 0);
        }
    }

    // The machine's registry is written and read in place.
    void Seed() {}
    void Reload() {}

    // A file for the tool to read, and its path as the tool's argument.
    void WriteInput(const std::string& name, const std::string& bytes) {
        // A failed ASSERT leaves this function and not the test that called it; the test is marked
        // as failed but goes on to its next statement.
        ASSERT_TRUE(test::WriteBytes(scratch_.Path(Widen(name)), bytes));
    }
    // The path is turned back into UTF-8 because Run takes UTF-8 arguments and widens them itself.
    // A path with non-ASCII characters survives the round trip.
    std::string InputPath(const std::string& name) { return Utf8(scratch_.Path(Widen(name))); }

    // Widens each UTF-8 argument, hands the list to RunTool and copies the outcome into the Result
    // that the native half also returns. No reload is needed afterwards, since the tool and the
    // test work on the same registry.
    Result Run(const std::vector<std::string>& arguments) {
        std::vector<WString> wide;
        for (const std::string& argument : arguments) wide.push_back(Widen(argument));
        const test::ToolRun run = test::RunTool(wide, scratch_);
        Result result;
        result.status = run.status;
        result.out = run.out;
        result.err = run.err;
        return result;
    }

    // The reverse of Utf8, in the same two calls. The early return for an empty string matters to
    // the cases that pass "" as an option's value: MultiByteToWideChar fails for length 0, while
    // the tool still has to receive an empty argument.
    static WString Widen(const std::string& utf8) {
        if (utf8.empty()) return {};
        const int size = static_cast<int>(utf8.size());
        const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
        WString wide(static_cast<size_t>(units), 0);
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
        return wide;
    }

    // googletest builds a new fixture object for each test, so input files written here by one
    // test are not seen by another.
    test::ScratchDirectory scratch_;
#else
    // Gives each test an empty emulated registry and a directory of its own. A failed ASSERT here
    // makes googletest skip the test body, so no test runs without its directory.
    void SetUp() override {
        emu::Reset();
        // mkdtemp replaces the six X in place and creates the directory, which is why the path is
        // built as a modifiable string and read again after the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dumpconfig-test-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        directory_ = pattern;
        // The file is named but not created. A test that does not call Seed therefore starts the
        // tool with no registry file at all.
        registry_ = (directory_ / "machine.reg").string();
    }
    // Takes the registry file, the captured output and the inputs along with the directory. A
    // registry file set to mode 0444 goes too, because deleting depends on the directory's
    // permissions and not on the file's.
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // Empties the test's own copy and leaves the tool's file alone. To give the tool an empty
    // registry as well, Seed has to follow, as the export and import test does.
    static void ResetKeys() { emu::Reset(); }

    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // bytes are on disk before the tool starts. Binary mode keeps UTF-16 input and line ends as
    // given.
    void WriteInput(const std::string& name, const std::string& bytes) {
        std::ofstream(directory_ / name, std::ios::binary) << bytes;
    }
    std::string InputPath(const std::string& name) { return (directory_ / name).string(); }

    // What the test wrote into its own registry becomes the tool's.
    void Seed() {
        // Call this after the last WriteValue and before Run. The tool sees the file and not the
        // test's memory, and Run reloads that file afterwards, so values that were not saved would
        // be lost without any message.
        std::string error;
        ASSERT_TRUE(emu::SaveRegistryFile(registry_, &error)) << error;
    }
    // The test's registry becomes what the tool left.
    void Reload() {
        // The reset comes first so that a value the tool deleted cannot survive from the test's
        // earlier state. Runs that write nothing can get here with no file on disk, so the tests
        // rely on a missing file loading as an empty registry.
        emu::Reset();
        std::string error;
        ASSERT_TRUE(emu::LoadRegistryFile(registry_, &error)) << error;
    }

    // Runs the tool on the test's registry file and reloads that file before returning, so a
    // ReadValue placed after Run shows what the tool left. A test whose file cannot be loaded, or
    // which needs another output or a size limit, calls RunIn and reloads for itself where it has
    // to.
    Result Run(const std::vector<std::string>& arguments) {
        // The option goes in front of the command: {"show"} becomes {"--registry",
        // ".../machine.reg", "show"}. An empty list still gets the option, so the case without a
        // command also works on the test's file.
        std::vector<std::string> all = {"--registry", registry_};
        all.insert(all.end(), arguments.begin(), arguments.end());
        Result result = RunIn(directory_, all);
        Reload();
        return result;
    }

    // A marker passed as stdout_file and compared by its text. No file of this name is opened,
    // because RunIn skips the reopening of standard output when it sees it.
    static constexpr const char* kClosedOutput = "(closed)";

    // Runs the tool with exactly `arguments`, from `directory`; its standard
    // output goes to `stdout_file` when one is named (kClosedOutput: closed).
    // With `file_size_limit`, the files it writes are limited to that many
    // bytes (RLIMIT_FSIZE, SIGXFSZ ignored, so a write past it fails).
    Result RunIn(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                 const std::string& stdout_file = {}, rlim_t file_size_limit = RLIM_INFINITY) {
        // The tool is looked for beside the running test binary, so the build has to put both in
        // one directory. /proc/self/exe makes this independent of the directory the test was
        // started from.
        const std::string tool =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dumpconfig").string();
        const std::string out = stdout_file.empty() ? (directory_ / "out").string() : stdout_file;
        const std::string err = (directory_ / "err").string();
        // The array points into tool and into the caller's strings, which all live until the child
        // has replaced itself. The const_cast is there because execv takes char* const[], although
        // it does not change the text.
        std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // Paths and arguments are complete before the fork, so the child has little left to do
        // between fork and execv: set up its directory, streams and limit.
        const pid_t child = fork();
        if (child == 0) {
            // kClosedOutput: standard output closed after standard error is set.
            const bool closed = stdout_file == kClosedOutput;
            // The chain stops at the first step that fails, and 127 is none of the statuses 0, 1
            // and 2 that the tests expect, so a failed setup shows up as a wrong status. An open
            // takes the lowest free descriptor; closing standard output as the last step keeps
            // number 1 free until the tool itself opens something.
            if (chdir(directory.c_str()) != 0 || (!closed && !freopen(out.c_str(), "wb", stdout)) ||
                !freopen(err.c_str(), "wb", stderr) || (closed && close(STDOUT_FILENO) != 0))
                _exit(127);
            // Set after the output files are open. Both the limit and the ignored signal carry
            // over through execv. With SIGXFSZ at its default the first write past the limit would
            // kill the tool, and the test would see a signal instead of how the tool handles a
            // failed write.
            if (file_size_limit != RLIM_INFINITY) {
                const rlimit limit{file_size_limit, file_size_limit};
                signal(SIGXFSZ, SIG_IGN);
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
            }
            execv(tool.c_str(), argv.data());
            // Reached when execv failed. _exit is used because exit would flush the buffers copied
            // from the test process and run its exit handlers a second time.
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        Result result;
        // A tool that crashed gives -1, so a test that expects status 1 for an orderly refusal
        // does not pass on a crash.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read back for the default file alone. A named target such as /dev/full is a device that
        // yields zero bytes without end when read, and a closed output has no file.
        if (stdout_file.empty()) result.out = ReadHostFile(out);
        result.err = ReadHostFile(err);
        return result;
    }

    // Returns the bytes unchanged. A file that cannot be opened gives an empty string, so a
    // comparison with "" does not tell a missing file from an empty one; tests that care ask
    // std::filesystem::exists.
    static std::string ReadHostFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Holds the registry file, its lock file, the inputs and the captured out and err files of the
    // test. A second run overwrites out and err, so each Result carries its own copy of the text.
    std::filesystem::path directory_;
    // The file that Run passes to the tool and that Seed and Reload use. It can be changed during
    // a test: one test points it at a different file and calls Reload to look inside.
    std::string registry_;
#endif

    // Kernel and apps settings as a sample configuration writes them.
    void Configure() {
        // Callers rely on these numbers: type 7, and 50 minidumps, which appears as 0x00000032 in
        // show and as dword:00000032 in an export. The ASSERT leaves only this helper when it
        // fails.
        ASSERT_EQ(
            0, Run({"kernel", "--dump-file", "%SystemRoot%\\MEMORY.DMP", "--minidump-dir",
                    "%SystemRoot%\\Minidump", "--type", "7", "--minidumps", "50", "--auto-reboot"})
                   .status);
        // The Cyrillic folder checks the way of non-ASCII text from the command line into the
        // registry. No count is given, so DumpCount stays absent and a test can put its own in.
        // After this run the test's registry already holds the result, so adding values and
        // calling Seed keeps what was configured.
        ASSERT_EQ(0, Run({"apps", "--folder", "%LOCALAPPDATA%\\Дампы", "--type", "2"}).status);
    }

    // Compares type and data of the listed names; std::nullopt demands that the value is absent. A
    // value that is in the key but not in the map goes unnoticed, so tests that must exclude
    // additions use ValueNames.
    void ExpectValues(LPCWSTR path, REGSAM view,
                      const std::map<WString, std::optional<StoredValue>>& values) {
        for (const auto& [name, value] : values) {
            SCOPED_TRACE(Utf8(name));
            EXPECT_EQ(value, ReadValue(HKEY_LOCAL_MACHINE, path, name.c_str(), view));
        }
    }
};

using Values = std::map<WString, std::optional<StoredValue>>;

// Every value of both keys set, none to its default.
const Values kEveryKernelValue = {
    {TEXT("CrashDumpEnabled"), Dword(2)},
    {TEXT("DumpFile"), Text(REG_EXPAND_SZ, TEXT("D:\\Dumps\\MEMORY.DMP"))},
    {TEXT("MinidumpDir"), Text(REG_EXPAND_SZ, TEXT("D:\\Дампы"))},
    {TEXT("MinidumpsCount"), Dword(25)},
    {TEXT("AlwaysKeepMemoryDump"), Dword(1)},
    {TEXT("AutoReboot"), Dword(0)},
    {TEXT("LogEvent"), Dword(0)},
    {TEXT("Overwrite"), Dword(0)},
    {TEXT("SendAlert"), Dword(1)},
};
// Count 5 and type 2 differ from the system's 10 and 1, so a default written by mistake is
// noticed. Each entry must hold a value, since the tests dereference it when they seed the key.
const Values kEveryAppsValue = {
    {TEXT("DumpFolder"), Text(REG_EXPAND_SZ, TEXT("C:\\Old"))},
    {TEXT("DumpCount"), Dword(5)},
    {TEXT("DumpType"), Dword(2)},
};

// The values with `changed` put over them.
Values With(Values values, const Values& changed) {
    // The base map comes in by value, so the shared constants stay as they are. An entry with
    // std::nullopt replaces the seeded value and thereby expects its removal; a name that the base
    // does not have is added.
    for (const auto& [name, value] : changed) values[name] = value;
    return values;
}

// Starts each case from a full set of values that differ from the defaults. The expected state is
// that set with the case's changes laid over it, so an option that also reset a neighbour to its
// default would be caught.
TEST_F(DumpconfigTest, OneOptionChangesOneValueAndKeepsEveryOther) {
    const struct {
        std::vector<std::string> arguments;
        // An empty map belongs to an option that repeats what is seeded, such as --always-keep
        // over a 1. std::nullopt marks a removal: --minidumps 0 and --count 0 delete the value and
        // do not store a zero.
        Values changed;  // in CrashControl, or in LocalDumps for apps
    } cases[] = {
        // clang-format off
        {{"kernel", "--type", "7"}, {{TEXT("CrashDumpEnabled"), Dword(7)}}},
        {{"kernel", "--type=0x3"}, {{TEXT("CrashDumpEnabled"), Dword(3)}}},
        {{"kernel", "--dump-file", "%SystemRoot%\\MEMORY.DMP"}, {{TEXT("DumpFile"), Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\MEMORY.DMP"))}}},
        {{"kernel", "--minidump-dir=D:\\Mini"}, {{TEXT("MinidumpDir"), Text(REG_EXPAND_SZ, TEXT("D:\\Mini"))}}},
        {{"kernel", "--minidump-dir=--x"}, {{TEXT("MinidumpDir"), Text(REG_EXPAND_SZ, TEXT("--x"))}}},
        {{"kernel", "--minidumps", "0XFFFFFFFF"}, {{TEXT("MinidumpsCount"), Dword(0xFFFFFFFF)}}},
        {{"kernel", "--minidumps", "0"}, {{TEXT("MinidumpsCount"), std::nullopt}}},
        {{"kernel", "--always-keep"}, {}},
        {{"kernel", "--no-always-keep"}, {{TEXT("AlwaysKeepMemoryDump"), Dword(0)}}},
        {{"kernel", "--auto-reboot"}, {{TEXT("AutoReboot"), Dword(1)}}},
        {{"kernel", "--no-auto-reboot"}, {}},
        {{"kernel", "--log-event"}, {{TEXT("LogEvent"), Dword(1)}}},
        {{"kernel", "--no-log-event"}, {}},
        {{"kernel", "--overwrite"}, {{TEXT("Overwrite"), Dword(1)}}},
        {{"kernel", "--no-overwrite"}, {}},
        {{"kernel", "--send-alert"}, {}},
        {{"kernel", "--no-send-alert"}, {{TEXT("SendAlert"), Dword(0)}}},
        {{"kernel", "--log-event", "--no-send-alert", "--type", "1"}, {{TEXT("LogEvent"), Dword(1)}, {TEXT("SendAlert"), Dword(0)}, {TEXT("CrashDumpEnabled"), Dword(1)}}},
        {{"apps", "--folder", "%LOCALAPPDATA%\\Дампы"}, {{TEXT("DumpFolder"), Text(REG_EXPAND_SZ, TEXT("%LOCALAPPDATA%\\Дампы"))}}},
        {{"apps", "--folder", ""}, {{TEXT("DumpFolder"), Text(REG_EXPAND_SZ, TEXT(""))}}},
        {{"apps", "--count", "10"}, {{TEXT("DumpCount"), Dword(10)}}},
        {{"apps", "--count", "0"}, {{TEXT("DumpCount"), std::nullopt}}},
        {{"apps", "--type", "1"}, {{TEXT("DumpType"), Dword(1)}}},
        // clang-format on
    };
    // Both keys are written anew on each pass because the case before changed one of them. That
    // also brings back a value that a count of 0 removed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        for (const auto& [name, value] : kEveryKernelValue)
            WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, name.c_str(), *value);
        for (const auto& [name, value] : kEveryAppsValue)
            WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, name.c_str(), *value, k64);
        // Comes after both loops, so the tool's file holds the full set and the run cannot find a
        // missing value to report.
        Seed();
        const Result result = Run(c.arguments);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("", result.out) << "success is silent";
        EXPECT_EQ("", result.err) << "no value is absent, none of another type";
        // The first argument decides which key takes the changes. The other key is then compared
        // with its untouched seed, which shows that kernel leaves LocalDumps alone and apps leaves
        // CrashControl alone.
        const bool apps = c.arguments.front() == "apps";
        ExpectValues(kCrashControl, 0,
                     apps ? kEveryKernelValue : With(kEveryKernelValue, c.changed));
        ExpectValues(kLocalDumps, k64, apps ? With(kEveryAppsValue, c.changed) : kEveryAppsValue);
        // A write without the 64-bit flag from a 32-bit tool would be redirected into this view,
        // and a 32-bit reader without the flag would still find it. Looking here separately makes
        // such a slip visible.
        EXPECT_TRUE(ValueNames(kLocalDumps, KEY_WOW64_32KEY).empty()) << "the 64-bit view only";
    }
}

TEST_F(DumpconfigTest, AbsentValuesAreWrittenAsTheSystemsDefaultsWithANote) {
    // Nothing is seeded, so CrashControl has no values and the run has to supply the ones that
    // --type does not name.
    Result result = Run({"kernel", "--type", "3"});
    EXPECT_EQ(0, result.status);
    const std::string err = WithoutCarriageReturns(result.err);
    // The notes are searched for one at a time, so their order and any further notes do not matter
    // to this part of the test.
    for (const char* note : {
             "dumpconfig: note: CrashControl has no DumpFile; %SystemRoot%\\MEMORY.DMP, the "
             "system's default, is written (--dump-file sets it)\n",
             "dumpconfig: note: CrashControl has no MinidumpDir; %SystemRoot%\\Minidump, the "
             "system's default, is written (--minidump-dir sets it)\n",
             "dumpconfig: note: CrashControl has no AutoReboot; 0x00000001 (1), the system's "
             "default, is written (--auto-reboot or --no-auto-reboot sets it)\n",
         })
        EXPECT_TRUE(Contains(err, note)) << note << "in:\n" << err;
    EXPECT_FALSE(Contains(err, "CrashDumpEnabled")) << "the option gives it";
    EXPECT_FALSE(Contains(err, "MinidumpsCount")) << "absent stays absent";
    // The full outcome of one option on an empty key: 3 from the command line, the defaults for
    // the others, and no MinidumpsCount.
    ExpectValues(kCrashControl, 0,
                 {{TEXT("CrashDumpEnabled"), Dword(3)},
                  {TEXT("DumpFile"), Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\MEMORY.DMP"))},
                  {TEXT("MinidumpDir"), Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\Minidump"))},
                  {TEXT("MinidumpsCount"), std::nullopt},
                  {TEXT("AlwaysKeepMemoryDump"), Dword(0)},
                  {TEXT("AutoReboot"), Dword(1)},
                  {TEXT("LogEvent"), Dword(1)},
                  {TEXT("Overwrite"), Dword(1)},
                  {TEXT("SendAlert"), Dword(0)}});

    // The first run touched CrashControl alone, so LocalDumps is still missing here. Standard
    // error is compared as a whole, which fixes the order of the two notes and shows that the
    // absent DumpFolder causes none.
    result = Run({"apps", "--count", "4"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(
        "dumpconfig: note: LocalDumps has no DumpType; 0x00000001 (1), the system's default, is "
        "written (--type sets it)\n"
        "dumpconfig: note: LocalDumps does not exist: creating it turns local dumps on for every "
        "application\n",
        WithoutCarriageReturns(result.err));
    ExpectValues(kLocalDumps, k64,
                 {{TEXT("DumpFolder"), std::nullopt},
                  {TEXT("DumpCount"), Dword(4)},
                  {TEXT("DumpType"), Dword(1)}});
}

TEST_F(DumpconfigTest, ValueOfAnotherTypeIsReadAsTheDefaultWithAWarning) {
    // Each case stores one unsuitable value and runs a command that does not mention it.
    // AlwaysKeepMemoryDump at 256 is the subtle one: 0x100 has a low byte of 0, so cutting it down
    // to a byte would turn a setting that is on into off. The expected result is 1.
    const struct {
        LPCWSTR path;
        REGSAM view;
        LPCWSTR name;
        StoredValue stored;
        std::vector<std::string> arguments;
        // What must be in the registry afterwards, with its type. std::nullopt expects the value
        // to be gone, as for a DumpCount held as text, while DumpFolder is expected back as the
        // same REG_SZ.
        std::optional<StoredValue> written;
        std::string warning;
    } cases[] = {
        {kCrashControl,
         0,
         TEXT("AutoReboot"),
         Text(REG_SZ, TEXT("0")),
         {"kernel", "--type", "7"},
         Dword(1),
         "dumpconfig: warning: AutoReboot is REG_SZ, not REG_DWORD; 0x00000001 (1), the system's "
         "default, is written instead (--auto-reboot or --no-auto-reboot sets it)\n"},
        {kCrashControl,
         0,
         TEXT("SendAlert"),
         test::Raw(REG_DWORD, {1, 0}),
         {"kernel", "--type", "7"},
         Dword(0),
         "dumpconfig: warning: SendAlert is REG_DWORD of 2 bytes, not REG_DWORD; 0x00000000 (0), "
         "the system's default, is written instead (--send-alert or --no-send-alert sets it)\n"},
        {kCrashControl,
         0,
         TEXT("AlwaysKeepMemoryDump"),
         Dword(256),
         {"kernel", "--type", "7"},
         Dword(1),
         "dumpconfig: warning: AlwaysKeepMemoryDump holds 0x00000100 (256), more than the "
         "record's flag byte carries; it is on, and 1 is written (--always-keep or "
         "--no-always-keep sets it)\n"},
        {kCrashControl,
         0,
         TEXT("DumpFile"),
         Text(REG_SZ, TEXT("E:\\MEMORY.DMP")),
         {"kernel", "--type", "7"},
         Text(REG_EXPAND_SZ, TEXT("E:\\MEMORY.DMP")),
         "dumpconfig: warning: DumpFile is REG_SZ, not REG_EXPAND_SZ; its text is written back as "
         "REG_EXPAND_SZ (--dump-file sets it)\n"},
        {kCrashControl,
         0,
         TEXT("MinidumpDir"),
         Dword(1),
         {"kernel", "--type", "7"},
         Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\Minidump")),
         "dumpconfig: warning: MinidumpDir is REG_DWORD, not REG_EXPAND_SZ; "
         "%SystemRoot%\\Minidump, "
         "the system's default, is written (--minidump-dir sets it)\n"},
        {kLocalDumps,
         k64,
         TEXT("DumpCount"),
         Text(REG_SZ, TEXT("5")),
         {"apps", "--type", "2"},
         std::nullopt,
         "dumpconfig: warning: DumpCount is REG_SZ, not REG_DWORD; it is removed and the system's "
         "default applies (--count sets it)\n"},
        {kLocalDumps,
         k64,
         TEXT("DumpFolder"),
         Text(REG_SZ, TEXT("C:\\Old")),
         {"apps", "--type", "2"},
         Text(REG_SZ, TEXT("C:\\Old")),
         "dumpconfig: warning: DumpFolder is REG_SZ, not REG_EXPAND_SZ; it is left as it is "
         "(--folder sets it)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        for (const auto& [name, value] : kEveryKernelValue)
            WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, name.c_str(), *value);
        for (const auto& [name, value] : kEveryAppsValue)
            WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, name.c_str(), *value, k64);
        // Written after the full set so that it replaces the good value. The loops at the top of
        // the next pass put the good value back.
        WriteValue(HKEY_LOCAL_MACHINE, c.path, c.name, c.stored, c.view);
        Seed();
        const Result result = Run(c.arguments);
        EXPECT_EQ(0, result.status);
        // Equality and not a search: the remaining values are of the right type, so this warning
        // must be the whole of standard error.
        EXPECT_EQ(c.warning, WithoutCarriageReturns(result.err));
        EXPECT_EQ(c.written, ReadValue(HKEY_LOCAL_MACHINE, c.path, c.name, c.view));
    }
}

TEST_F(DumpconfigTest, DryRunPrintsTheRecordAndWritesNothingVerbosePrintsItAfterWriting) {
    for (const auto& [name, value] : kEveryKernelValue)
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, name.c_str(), *value);
    Seed();
#if !defined(_WIN32)
    // Contents alone would not show a file that was written again with the same bytes, so its
    // metadata is kept for comparison too.
    const std::string before = ReadHostFile(registry_);
    struct stat status_before {};
    ASSERT_EQ(0, stat(registry_.c_str(), &status_before));
#endif
    // Both runs below are compared with this text. Three lines change: type 2 to 7, the seeded 25
    // (0x19) to removed through --minidumps 0, and AutoReboot 0 to 1. The verbose run prints after
    // it has written, so it has to show the old values from before its own write.
    const std::string lines =
        "HKLM\\System\\CurrentControlSet\\Control\\CrashControl\n"
        "  CrashDumpEnabled      0x00000002 (2) → 0x00000007 (7)\n"
        "  DumpFile              \"D:\\Dumps\\MEMORY.DMP\" (unchanged)\n"
        "  MinidumpDir           \"D:\\Дампы\" (unchanged)\n"
        "  MinidumpsCount        0x00000019 (25) → (removed)\n"
        "  AlwaysKeepMemoryDump  0x00000001 (1) (unchanged)\n"
        "  AutoReboot            0x00000000 (0) → 0x00000001 (1)\n"
        "  LogEvent              0x00000000 (0) (unchanged)\n"
        "  Overwrite             0x00000000 (0) (unchanged)\n"
        "  SendAlert             0x00000001 (1) (unchanged)\n";
    // Kept apart from the mode switch so that --dry-run and --verbose are tried with exactly the
    // same change.
    const std::vector<std::string> change = {"kernel",      "--type", "7",
                                             "--minidumps", "0",      "--auto-reboot"};
    std::vector<std::string> arguments = change;
    arguments.push_back("--dry-run");
    Result result = Run(arguments);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(
        "dumpconfig: --dry-run: nothing is written.\n"
        "DeDaduz::Memory::Config::Set would get:\n" +
            lines,
        WithoutCarriageReturns(result.out));
    ExpectValues(kCrashControl, 0, kEveryKernelValue);
#if !defined(_WIN32)
    EXPECT_EQ(before, ReadHostFile(registry_));
    struct stat status_after {};
    ASSERT_EQ(0, stat(registry_.c_str(), &status_after));
    // The same inode rules out a replacement by a new file, the same modification time rules out a
    // rewrite in place.
    EXPECT_EQ(status_before.st_ino, status_after.st_ino);
    EXPECT_EQ(status_before.st_mtim.tv_sec, status_after.st_mtim.tv_sec);
    EXPECT_EQ(status_before.st_mtim.tv_nsec, status_after.st_mtim.tv_nsec);
#endif

    // No new seeding is needed: the dry run left the registry as it was, so this run starts from
    // the same values and must report the same lines.
    arguments = change;
    arguments.push_back("--verbose");
    result = Run(arguments);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("DeDaduz::Memory::Config::Set wrote:\n" + lines, WithoutCarriageReturns(result.out));
    ExpectValues(kCrashControl, 0,
                 With(kEveryKernelValue, {{TEXT("CrashDumpEnabled"), Dword(7)},
                                          {TEXT("MinidumpsCount"), std::nullopt},
                                          {TEXT("AutoReboot"), Dword(1)}}));
}

TEST_F(DumpconfigTest, BadCommandLinesWriteNothing) {
    // Puts "kernel" in front of the listed options, which keeps the table below readable.
    const auto kernel = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = {"kernel"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const struct {
        std::vector<std::string> arguments;
        // Compared as a prefix of the first error line, so a case may stop early and leave the
        // rest of the message open, as the ones ending in "is not a number" do.
        std::string error;
        std::string usage;  // what the usage line names
    } cases[] = {
        // clang-format off
        {kernel({"--type", "4294967296"}), "--type: \"4294967296\" is not a number from 0 to 4294967295", "kernel"},
        {kernel({"--minidumps", "0x100000000"}), "--minidumps: \"0x100000000\" is not a number", "kernel"},
        {kernel({"--type", "-1"}), "--type: \"-1\" is not a number", "kernel"},
        {kernel({"--type", "7x"}), "--type: \"7x\" is not a number", "kernel"},
        {kernel({"--type", ""}), "--type: \"\" is not a number", "kernel"},
        {kernel({"--type"}), "--type: 1 required N missing", "kernel"},
        {kernel({"--bogus"}), "The following argument was not expected: --bogus", "kernel"},
        {kernel({"--dump-file", "--auto-reboot", "--minidump-dir", "C:\\Mini"}), "--dump-file: the value is missing (\"--auto-reboot\" follows it); a value that begins with -- is written --dump-file=--auto-reboot", "[--dump-file PATH]"},
        {kernel({}), "nothing to change: name at least one value to set", "kernel"},
        {kernel({"--dry-run"}), "nothing to change", "kernel"},
        {{"apps"}, "nothing to change: name at least one value to set", "apps"},
        {{"apps", "--off", "--type", "1"}, "--type excludes --off", "apps --off [--all]"},
        {{"apps", "--off", "--verbose"}, "--off excludes --verbose", "apps --off [--all]"},
        {kernel({"--minidump-dir", "--", "x"}), "--minidump-dir: the value is missing (\"--\" follows it)", "kernel"},
        {kernel({"--type", "--log-event"}), "--type: the value is missing (\"--log-event\" follows it)", "kernel"},
        {kernel({"--auto-reboot", "--no-auto-reboot"}), "--auto-reboot excludes --no-auto-reboot", "kernel"},
        {kernel({"--no-send-alert", "--send-alert"}), "--send-alert excludes --no-send-alert", "kernel"},
        {kernel({"--always-keep", "--no-always-keep"}), "--always-keep excludes --no-always-keep", "kernel"},
        {kernel({"--log-event", "--no-log-event"}), "--log-event excludes --no-log-event", "kernel"},
        {kernel({"--overwrite", "--no-overwrite"}), "--overwrite excludes --no-overwrite", "kernel"},
        {kernel({"--auto-reboot=0"}), "--auto-reboot takes no value (\"--auto-reboot=0\"): write --auto-reboot or --no-auto-reboot", "kernel"},
        {kernel({"--no-overwrite=yes"}), "--no-overwrite takes no value (\"--no-overwrite=yes\"): write --overwrite or --no-overwrite", "kernel"},
        {kernel({"--dry-run=1"}), "--dry-run takes no value (\"--dry-run=1\")", "kernel"},
        {{"apps", "--count", "99999999999"}, "--count: \"99999999999\" is not a number", "apps"},
        {{"apps", "--type", "0x"}, "--type: \"0x\" is not a number", "apps"},
        {{"apps", "--folder"}, "--folder: 1 required DIR missing", "apps"},
        {{"apps", "--folder", "--count", "5"}, "--folder: the value is missing (\"--count\" follows it); a value that begins with -- is written --folder=--count", "apps"},
        {{"apps", "stray"}, "The following argument was not expected: stray", "apps"},
        {{"apps", "--off", "--count", "1"}, "--count excludes --off", "apps --off [--all]"},
        {{"apps", "--all"}, "--all requires --off", "apps"},
        {{"show", "--count", "1"}, "The following arguments were not expected: --count 1", "show"},
        {{"show", "--json=yes"}, "--json takes no value (\"--json=yes\")", "show [--json]"},
        {{"import"}, "FILE is required", "import FILE"},
        {{"frobnicate"}, "unknown command \"frobnicate\"; the commands are kernel, apps, show, export, import and trace", "COMMAND"},
        {{"frobnicate", "--type", "1"}, "unknown command \"frobnicate\"", "COMMAND"},
        {{}, "A subcommand is required", "COMMAND"},
        // clang-format on
    };
    // One value in each key is enough. A command line that was partly carried out would change it
    // or add defaults beside it. The seed is not repeated between cases, since none of them may
    // change anything.
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled"), Dword(2));
    WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpCount"), Dword(5), k64);
    Seed();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const Result result = Run(c.arguments);
        // Status 2 is kept for a bad command line; a refusal by the library or the system gives 1.
        EXPECT_EQ(2, result.status);
        EXPECT_EQ("", result.out);
        const std::string err = WithoutCarriageReturns(result.err);
        const size_t end = err.find('\n');
        // 12 is the length of "dumpconfig: ". For the error "nothing to change", 17 characters
        // long, the first 29 characters are compared. The minimum with the end of the line keeps
        // the comparison from running on into the usage text.
        EXPECT_EQ("dumpconfig: " + c.error, err.substr(0, std::min(end, 12 + c.error.size())));
        // Without a newline end is npos, and adding 1 wraps to 0, so the whole text is searched
        // and the check below still prints something useful.
        const std::string rest = err.substr(end + 1);
        EXPECT_EQ(0u, rest.find("Usage: dumpconfig ")) << err;
        // The search stops at the line that begins with "Run", so the usage itself has to name the
        // command or option and a mention further down does not count. If there is no such line,
        // the whole rest is searched.
        EXPECT_NE(std::string::npos, rest.substr(0, rest.find("\nRun")).find(c.usage)) << err;
        // The exact list of names is compared, because a run that filled in defaults would leave
        // CrashDumpEnabled at 2 and still have added values around it.
        EXPECT_EQ(std::vector<std::string>{"CrashDumpEnabled"}, ValueNames(kCrashControl));
        EXPECT_EQ(Dword(2), ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled")));
        EXPECT_EQ(Dword(5), ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpCount"), k64));
    }
}

TEST_F(DumpconfigTest, EmptyPathIsRefusedByTheLibraryAndTheDryRunAndTheErrorNamesItsOption) {
    const struct {
        std::vector<std::string> arguments;
        // The option the second error line has to name. The library reports just an invalid
        // parameter, so the tool must work out for itself which path was empty.
        std::string option;
    } cases[] = {
        {{"kernel", "--dump-file", "", "--minidump-dir", "y"}, "--dump-file"},
        {{"kernel", "--dump-file=", "--minidump-dir", "y"}, "--dump-file"},
        {{"kernel", "--dump-file", "x", "--minidump-dir", "", "--type", "7"}, "--minidump-dir"},
        {{"kernel", "--minidump-dir="}, "--minidump-dir"},
        {{"kernel", "--minidump-dir=", "--dry-run"}, "--minidump-dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const Result result = Run(c.arguments);
        EXPECT_EQ(1, result.status) << "the dry run makes the write's checks";
        const std::string err = WithoutCarriageReturns(result.err);
        // Notes about absent values may come first, since the registry is empty, so the comparison
        // starts at "error 87", the number of ERROR_INVALID_PARAMETER. The minimum turns a missing
        // text into an empty string; substr would throw on npos, and the test would end without
        // showing the difference.
        EXPECT_EQ(ErrorLine(ERROR_INVALID_PARAMETER) + "dumpconfig: " + c.option +
                      " is empty: the library takes no empty path\n",
                  err.substr(std::min(err.size(), err.find("error 87"))));
        EXPECT_EQ("", result.out);
        // No default may have been written either: the refusal comes before the first value is
        // stored.
        EXPECT_TRUE(ValueNames(kCrashControl).empty());
    }
}

TEST_F(DumpconfigTest, UndocumentedNumbersArePassedOnWithAWarning) {
    const struct {
        std::vector<std::string> arguments;
        LPCWSTR path;
        REGSAM view;
        LPCWSTR name;
        DWORD number;
        std::string warning;
    } cases[] = {
        {{"kernel", "--dump-file", "x", "--minidump-dir", "y", "--type", "4"},
         kCrashControl,
         0,
         TEXT("CrashDumpEnabled"),
         4,
         "dumpconfig: warning: CrashDumpEnabled 4 is not a documented value (0 none, 1 complete "
         "memory dump, 2 kernel memory dump, 3 small memory dump, 7 automatic memory dump); it is "
         "written unchanged\n"},
        {{"apps", "--type", "3"},
         kLocalDumps,
         k64,
         TEXT("DumpType"),
         3,
         "dumpconfig: warning: DumpType 3 is not a documented value (0 custom dump, 1 mini dump, "
         "2 full dump); it is written unchanged\n"
         "dumpconfig: note: LocalDumps does not exist: creating it turns local dumps on for every "
         "application\n"},
    };
    // CrashControl is filled so that the kernel case has no absent values to report. LocalDumps is
    // left missing, which is why the apps case expects the note about creating the key after its
    // warning.
    for (const auto& c : cases) {
        for (const auto& [name, value] : kEveryKernelValue)
            WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, name.c_str(), *value);
        Seed();
        const Result result = Run(c.arguments);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ(c.warning, WithoutCarriageReturns(result.err));
        // The number arrives unchanged: the warning informs and does not stop or correct the
        // write.
        EXPECT_EQ(Dword(c.number), ReadValue(HKEY_LOCAL_MACHINE, c.path, c.name, c.view));
    }
}

TEST_F(DumpconfigTest, AppsOffDeletesTheKeyUnlessOthersHaveSubkeysInIt) {
    const Values app_values = {{TEXT("DumpType"), Dword(2)}};
    // Settings for a single program live in a subkey named after its executable. The tool's own
    // values sit directly in LocalDumps.
    const WString app_key = WString(kLocalDumps) + TEXT("\\app.exe");
    for (const auto& [name, value] : kEveryAppsValue)
        WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, name.c_str(), *value, k64);
    WriteValue(HKEY_LOCAL_MACHINE, app_key.c_str(), TEXT("DumpType"), Dword(2), k64);
    Seed();

    // Refused with status 1, since the command line was valid and the state of the registry is the
    // obstacle. The checks after it make sure that neither the key's own values nor the subkey
    // were touched.
    Result result = Run({"apps", "--off"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ(
        "dumpconfig: LocalDumps has per-application settings that others created: "
        "LocalDumps\\app.exe; nothing is deleted (--all deletes them too)\n",
        WithoutCarriageReturns(result.err));
    ExpectValues(kLocalDumps, k64, kEveryAppsValue);
    ExpectValues(app_key.c_str(), k64, app_values);

    // show and export name the subkey and leave it.
    result = Run({"show"});
    EXPECT_TRUE(Contains(WithoutCarriageReturns(result.out),
                         "  LocalDumps\\app.exe  per-application settings, not changed by this "
                         "tool\n"))
        << result.out;

    // With --all the deletion is allowed, so --dry-run has to list what would go, the subkey
    // included, and still leave it in place.
    result = Run({"apps", "--off", "--all", "--dry-run"});
    EXPECT_EQ(0, result.status);
    const std::string listing =
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps (64-bit "
        "view):\n"
        "  DumpFolder            REG_EXPAND_SZ  C:\\Old\n"
        "  DumpCount             REG_DWORD      0x00000005 (5)\n"
        "  DumpType              REG_DWORD      0x00000002 (2)\n"
        "  LocalDumps\\app.exe and everything below it\n";
    const std::string out = WithoutCarriageReturns(result.out);
    // Only the part up to the key's path is compared here; the lines after it are looked up one at
    // a time because their order may differ.
    EXPECT_EQ("dumpconfig: --dry-run: nothing is deleted; --off would delete ",
              out.substr(0, out.find("HKLM")));
    // Wine lists values in its own order.
    for (size_t start = 0; start < listing.size();) {
        // Cuts out one line together with its \n, and the next round starts right behind it. The
        // listing ends in \n, so the search succeeds each time and start finally equals the size,
        // which ends the loop.
        const size_t end = listing.find('\n', start) + 1;
        EXPECT_TRUE(Contains(out, listing.substr(start, end - start))) << out;
        start = end;
    }
    ExpectValues(app_key.c_str(), k64, app_values);

    result = Run({"apps", "--off", "--all"});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("Deleting ", WithoutCarriageReturns(result.out).substr(0, 9));
    EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, kLocalDumps, k64));
    EXPECT_TRUE(test::KeyExists(HKEY_LOCAL_MACHINE,
                                TEXT("SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting"), k64))
        << "its parent stays";

    // Switching off what is off already counts as success, so a script can repeat the command. The
    // message goes to standard output and not to standard error.
    result = Run({"apps", "--off"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps (64-bit view) "
        "does not exist: local dumps are off already\n",
        WithoutCarriageReturns(result.out));

    // Without subkeys --off alone deletes the key.
    WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpType"), Dword(1), k64);
    Seed();
    // The run before deleted the subkey together with the key, so the key made anew has none and
    // --all is not needed.
    EXPECT_EQ(0, Run({"apps", "--off"}).status);
    EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, kLocalDumps, k64));
}

TEST_F(DumpconfigTest, ShowPrintsEveryValueWithItsTypeAndMeaning) {
    // Run on an empty registry. Without stored values the tool alone decides the order of the
    // lines, so the complete output can be compared.
    const Result empty = Run({"show"});
    EXPECT_EQ(0, empty.status);
    EXPECT_EQ(
        "HKLM\\System\\CurrentControlSet\\Control\\CrashControl\n"
        "  (the key does not exist)\n"
        "  CrashDumpEnabled      absent         0x00000007 (7), automatic memory dump, the "
        "system's default\n"
        "  DumpFile              absent         %SystemRoot%\\MEMORY.DMP, the system's default\n"
        "  MinidumpDir           absent         %SystemRoot%\\Minidump, the system's default\n"
        "  MinidumpsCount        absent         the system keeps its own default\n"
        "  AlwaysKeepMemoryDump  absent         0x00000000 (0), off, the system's default\n"
        "  AutoReboot            absent         0x00000001 (1), on, the system's default\n"
        "  LogEvent              absent         0x00000001 (1), on, the system's default\n"
        "  Overwrite             absent         0x00000001 (1), on, the system's default\n"
        "  SendAlert             absent         0x00000000 (0), off, the system's default\n"
        "  FilterPages           absent         CrashDumpEnabled 1 is a complete memory dump\n"
        "\n"
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps (64-bit view)\n"
        "  (the key does not exist: local dumps are off)\n",
        WithoutCarriageReturns(empty.out));

    Configure();
    // A name the tool does not know and a type it does not write: the raw bytes must still be
    // printed, as "01 ab".
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("Extra"), test::Raw(REG_BINARY, {1, 0xAB}));
    // Replaces the 2 from Configure with a number that has no documented meaning. It is marked in
    // the value's own line and must not add a second warning to standard error.
    WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpType"), Dword(3), k64);
    WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpCount"), Text(REG_SZ, TEXT("5")), k64);
    // The three values above exist only in the test's copy until this call saves them together
    // with the configured ones.
    Seed();
    const Result result = Run({"show"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("dumpconfig: warning: DumpCount is REG_SZ; the library writes it as REG_DWORD\n",
              WithoutCarriageReturns(result.err));
    const std::string out = WithoutCarriageReturns(result.out);
    // Wine lists values in its own order; the lines are what count.
    for (const char* line : {
             "HKLM\\System\\CurrentControlSet\\Control\\CrashControl\n",
             "  CrashDumpEnabled      REG_DWORD      0x00000007 (7) automatic memory dump\n",
             "  DumpFile              REG_EXPAND_SZ  %SystemRoot%\\MEMORY.DMP\n",
             "  MinidumpDir           REG_EXPAND_SZ  %SystemRoot%\\Minidump\n",
             "  MinidumpsCount        REG_DWORD      0x00000032 (50)\n",
             "  AlwaysKeepMemoryDump  REG_DWORD      0x00000000 (0) keep the dump when disk space "
             "is low: off\n",
             "  AutoReboot            REG_DWORD      0x00000001 (1) restart after a crash: on\n",
             "  Extra                 REG_BINARY     01 ab\n",
             "  FilterPages           absent         CrashDumpEnabled 1 is a complete memory "
             "dump\n",
             "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps (64-bit "
             "view)\n",
             "  DumpFolder            REG_EXPAND_SZ  %LOCALAPPDATA%\\Дампы\n",
             "  DumpType              REG_DWORD      0x00000003 (3) not a documented value\n",
             "  DumpCount             REG_SZ         5\n",
         })
        EXPECT_TRUE(Contains(out, line)) << line << "in:\n" << out;
    // A stored value must not turn up a second time in the list of absent ones. The blanks are the
    // padding of the name column, so the text matches an absent line exactly.
    EXPECT_FALSE(Contains(out, "MinidumpsCount        absent")) << out;
    // A value of the wrong type is still present: it gets a warning and no absent line.
    EXPECT_FALSE(Contains(out, "DumpCount             absent")) << out;
}

TEST_F(DumpconfigTest, CompleteDumpWithFilterPagesIsTheActiveMemoryDump) {
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled"), Dword(1));
    // CrashDumpEnabled 1 has two meanings that depend on a second value. This first run has no
    // FilterPages and must show the plain complete dump.
    Seed();
    EXPECT_TRUE(Contains(WithoutCarriageReturns(Run({"show"}).out),
                         "  CrashDumpEnabled      REG_DWORD      0x00000001 (1) complete memory "
                         "dump\n"));
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("FilterPages"), Dword(1));
    Seed();
    // CrashDumpEnabled is still 1 from the first step, since Run reloads what it saved. Both lines
    // must point at each other: the dump type names FilterPages, and FilterPages names the dump
    // type.
    const std::string out = WithoutCarriageReturns(Run({"show"}).out);
    EXPECT_TRUE(Contains(out,
                         "  CrashDumpEnabled      REG_DWORD      0x00000001 (1) active memory "
                         "dump (with FilterPages 1)\n"))
        << out;
    EXPECT_TRUE(Contains(out,
                         "  FilterPages           REG_DWORD      0x00000001 (1) with "
                         "CrashDumpEnabled 1: active memory dump\n"))
        << out;

    // Only a REG_DWORD 1 counts; another type is named.
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("FilterPages"), Text(REG_SZ, TEXT("1")));
    Seed();
    // The text "1" looks like the number but is no REG_DWORD, so the meaning goes back to the
    // complete dump and standard error names the type that was found.
    const Result text = Run({"show"});
    EXPECT_TRUE(Contains(WithoutCarriageReturns(text.out),
                         "  CrashDumpEnabled      REG_DWORD      0x00000001 (1) complete memory "
                         "dump\n"));
    EXPECT_EQ("dumpconfig: warning: FilterPages is REG_SZ; its documented type is REG_DWORD\n",
              WithoutCarriageReturns(text.err));
}

TEST_F(DumpconfigTest, ShowJsonParsesBackToTheValues) {
    Configure();
    WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpCount"), Text(REG_SZ, TEXT("5")), k64);
    WriteValue(HKEY_LOCAL_MACHINE, (WString(kLocalDumps) + TEXT("\\app.exe")).c_str(),
               TEXT("DumpType"), Dword(2), k64);
    Seed();
    const Result result = Run({"show", "--json"});
    EXPECT_EQ(0, result.status);
    nlohmann::json json;
    // The raw output is parsed. The CR that Windows adds before each LF does no harm, since JSON
    // counts it as white space between tokens.
    ASSERT_NO_THROW(json = nlohmann::json::parse(result.out)) << result.out;
    ASSERT_EQ(2u, json.at("keys").size());
    // Looks a value up by name, because the order of the list may differ between systems. A name
    // that is not there is recorded as a failure and gives a null object; the .at that follows
    // then throws, which ends the test.
    const auto value = [&](size_t key, const std::string& name) {
        for (const auto& item : json.at("keys").at(key).at("values"))
            if (item.at("name") == name) return item;
        ADD_FAILURE() << name << " is not listed";
        return nlohmann::json();
    };
    const auto& crash = json["keys"][0];
    EXPECT_EQ("CrashControl", crash.at("name"));
    EXPECT_EQ("HKLM\\System\\CurrentControlSet\\Control\\CrashControl", crash.at("path"));
    EXPECT_EQ("default", crash.at("view"));
    EXPECT_EQ(true, crash.at("exists"));
    EXPECT_TRUE(crash.at("subkeys").empty());
    EXPECT_EQ(7, value(0, "CrashDumpEnabled").at("data"));
    EXPECT_EQ("REG_DWORD", value(0, "CrashDumpEnabled").at("type"));
    EXPECT_EQ("automatic memory dump", value(0, "CrashDumpEnabled").at("meaning"));
    // "default" says where the number comes from and not whether it equals the default: 7 is also
    // the system's default, but here it is stored in the key.
    EXPECT_EQ(false, value(0, "CrashDumpEnabled").at("default"));
    EXPECT_EQ(50, value(0, "MinidumpsCount").at("data"));
    EXPECT_EQ("%SystemRoot%\\MEMORY.DMP", value(0, "DumpFile").at("data"));
    EXPECT_EQ("REG_EXPAND_SZ", value(0, "DumpFile").at("type"));
    // FilterPages is not set, so it appears as an entry without type. Its data is null as well,
    // because what applies without it depends on CrashDumpEnabled.
    const auto filter = value(0, "FilterPages");
    EXPECT_TRUE(filter.at("type").is_null());
    EXPECT_TRUE(filter.at("data").is_null()) << "no fixed default";
    EXPECT_EQ(true, filter.at("default"));
    EXPECT_EQ(true, filter.at("documented"));

    const auto& dumps = json["keys"][1];
    EXPECT_EQ("LocalDumps", dumps.at("name"));
    EXPECT_EQ("64-bit", dumps.at("view"));
    EXPECT_EQ(std::vector<std::string>{"app.exe"},
              dumps.at("subkeys").get<std::vector<std::string>>());
    EXPECT_EQ("%LOCALAPPDATA%\\Дампы", value(1, "DumpFolder").at("data"));
    EXPECT_EQ(2, value(1, "DumpType").at("data"));
    EXPECT_EQ("5", value(1, "DumpCount").at("data"));
    // The same sentence that show prints to standard error, here without the "dumpconfig: warning:
    // " in front.
    EXPECT_EQ("DumpCount is REG_SZ; the library writes it as REG_DWORD",
              value(1, "DumpCount").at("warning"));
    EXPECT_FALSE(value(1, "DumpType").contains("warning"));
    // Not set by the test and not written by the library, but listed with the default that
    // applies. JSON has no hexadecimal numbers, so the output holds 289, which is 0x121.
    const auto flags = value(1, "CustomDumpFlags");
    EXPECT_EQ(0x121, flags.at("data"));
    EXPECT_EQ(true, flags.at("default"));
}

// A .reg file's text in the encoding regedit writes.
std::string Utf16File(const std::string& utf8) {
    const WString text = [&] {
        const int size = static_cast<int>(utf8.size());
        const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
        WString wide(static_cast<size_t>(units), 0);
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
        return wide;
    }();
    // The byte order mark for UTF-16 with the low byte first; the loop below writes the units in
    // the same order.
    std::string bytes = "\xFF\xFE";
    for (const WCHAR c : text) {
        // Each LF gets a CR in front, so the text passed in must use a bare \n. The length 2 is
        // needed because the literal would otherwise end at its zero byte. "a\n" becomes 61 00 0D
        // 00 0A 00.
        if (c == '\n') bytes += std::string("\r\0", 2);
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

TEST_F(DumpconfigTest, ImportAppliesTheTwoKeysThroughTheExportsOrRefusesTheWholeFile) {
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    const std::string crash =
        "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\CrashControl]\n";
    // The text ends in "]\n". The case with a per-application subkey cuts off these two characters
    // to extend the path, so the ending must stay as it is.
    const std::string dumps =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps]\n";
    // "D:\M" as hex(2).
    const std::string path = "hex(2):44,00,3a,00,5c,00,4d,00,00,00";
    // Two cases apply, the others are refused. The REGEDIT4 case writes the path as one byte per
    // character, 44,3a,5c,4d,00, and one name in lower case; it must give the same values as the
    // first. The other files hold one thing each that the tool does not accept, several of them
    // after a valid line.
    const struct {
        const char* what;
        std::string text;
        std::string error;  // "" when it applies
    } cases[] = {
        {"values of both keys",
         header + crash + "\"CrashDumpEnabled\"=dword:00000003\n\"MinidumpDir\"=" + path +
             "\n; a comment\n\n" + dumps + "\"DumpCount\"=dword:00000007\n\n",
         ""},
        {"REGEDIT4, narrow hex(2)",
         "REGEDIT4\n\n" + crash +
             "\"CrashDumpEnabled\"=dword:00000003\n\"MinidumpDir\"=hex(2):44,3a,5c,4d,00\n" +
             dumps + "\"dumpcount\"=dword:00000007\n\n",
         ""},
        {"a value of another type",
         header + crash + "\"CrashDumpEnabled\"=dword:00000003\n\"AutoReboot\"=\"1\"\n",
         "line 5: \"AutoReboot\" must be a REG_DWORD, written dword:<8 hex digits>, as the "
         "library writes it"},
        {"a path as REG_SZ", header + crash + "\"DumpFile\"=\"C:\\\\x\"\n",
         "line 4: \"DumpFile\" must be a REG_EXPAND_SZ"},
        {"a foreign key",
         header + crash +
             "\"CrashDumpEnabled\"=dword:00000003\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"x\"="
             "dword:00000001\n",
         "line 6: the key HKEY_LOCAL_MACHINE\\SOFTWARE\\Other is not one the library writes"},
        {"a per-application subkey",
         header + dumps + "\n" + dumps.substr(0, dumps.size() - 2) + "\\app.exe]\n",
         "line 5: the key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\Windows Error "
         "Reporting\\LocalDumps\\app.exe is not one"},
        {"a value the library does not write",
         header + dumps + "\"CustomDumpFlags\"=dword:00000002\n",
         "line 4: \"CustomDumpFlags\" is not a value the library writes in LocalDumps"},
        {"a deleted key", header + "[-" + crash.substr(1), "line 3: [-HKEY_LOCAL_MACHINE"},
        {"not a .reg file", "hello\n", "line 1: not a .reg file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refilled on each pass so that every file meets the same starting point, whether the one
        // before was applied or refused.
        for (const auto& [name, value] : kEveryKernelValue)
            WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, name.c_str(), *value);
        for (const auto& [name, value] : kEveryAppsValue)
            WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, name.c_str(), *value, k64);
        Seed();
        // A file titled REGEDIT4 is written as plain bytes, the others as UTF-16 with a mark. The
        // last case, "hello", is also well encoded, so it is refused for its content and not for
        // its bytes.
        WriteInput("settings.reg", c.text.starts_with("REGEDIT4") ? c.text : Utf16File(c.text));
        const Result result = Run({"import", InputPath("settings.reg")});
        const std::string err = WithoutCarriageReturns(result.err);
        // Both files that apply carry the same settings in different notations, so one expected
        // result serves them: type 3, the path D:\M and count 7 over the seeded values.
        if (c.error.empty()) {
            EXPECT_EQ(0, result.status) << err;
            EXPECT_EQ("", err);
            ExpectValues(kCrashControl, 0,
                         With(kEveryKernelValue,
                              {{TEXT("CrashDumpEnabled"), Dword(3)},
                               {TEXT("MinidumpDir"), Text(REG_EXPAND_SZ, TEXT("D:\\M"))}}));
            ExpectValues(kLocalDumps, k64, With(kEveryAppsValue, {{TEXT("DumpCount"), Dword(7)}}));
            continue;
        }
        EXPECT_EQ(1, result.status);
        // The message begins with the file's path and the line number; the expected text may end
        // before the message does.
        const std::string prefix = "dumpconfig: " + InputPath("settings.reg") + ": " + c.error;
        EXPECT_EQ(prefix, err.substr(0, prefix.size())) << err;
        EXPECT_TRUE(Contains(err, "; nothing is written\n")) << err;
        // Several refused files have CrashDumpEnabled 3 ahead of the bad line. Finding the seeded
        // 2 here shows that the file was checked as a whole before the first value was written.
        ExpectValues(kCrashControl, 0, kEveryKernelValue);
        ExpectValues(kLocalDumps, k64, kEveryAppsValue);
    }
}

TEST_F(DumpconfigTest, ExportThenImportOnAnotherMachineGivesTheSameValues) {
    for (const auto& [name, value] : kEveryKernelValue)
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, name.c_str(), *value);
    for (const auto& [name, value] : kEveryAppsValue)
        WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, name.c_str(), *value, k64);
    // A value of the key that the library does not write, as Windows keeps there.
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("DumpFilters"),
               Text(REG_MULTI_SZ, test::MultiString({TEXT("dumpfve.sys")})));
    // DumpFilters is saved along with the rest, so the export meets a value it has to leave out.
    Seed();
    const Result exported = Run({"export"});
    ASSERT_EQ(0, exported.status);
    // The output is passed on byte for byte. Taking out the CR bytes, as the text comparisons do,
    // would leave their zero bytes behind and shift the rest of the UTF-16 text.
    WriteInput("settings.reg", exported.out);
    ResetKeys();  // another machine
    // Saves the emptied registry over the tool's file; without it the native import would still
    // find the old machine's values.
    Seed();
    Result result = Run({"import", InputPath("settings.reg"), "--dry-run"});
    EXPECT_EQ(0, result.status);
    EXPECT_TRUE(Contains(WithoutCarriageReturns(result.out),
                         "  CrashDumpEnabled      (absent) → 0x00000002 (2)\n"))
        << result.out;
    EXPECT_TRUE(ValueNames(kCrashControl).empty()) << "--dry-run writes nothing";
    result = Run({"import", InputPath("settings.reg")});
    EXPECT_EQ(0, result.status) << result.err;
    // The file brings every value that the library writes, so there are no notes about defaults,
    // only the one about the new key.
    EXPECT_EQ(
        "dumpconfig: note: LocalDumps does not exist: creating it turns local dumps on for every "
        "application\n",
        WithoutCarriageReturns(result.err));
    ExpectValues(kCrashControl, 0, With(kEveryKernelValue, {{TEXT("DumpFilters"), std::nullopt}}));
    ExpectValues(kLocalDumps, k64, kEveryAppsValue);
}

TEST_F(DumpconfigTest, ExportIsARegFileOfBothKeys) {
    Configure();
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("DumpFilters"),
               Text(REG_MULTI_SZ, test::MultiString({TEXT("dumpfve.sys")})));
    // DumpCount as text and the subkey on the next line, together with DumpFilters above, are the
    // three things an export has to mention in a comment and leave out.
    WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpCount"), Text(REG_SZ, TEXT("5")), k64);
    WriteValue(HKEY_LOCAL_MACHINE, (WString(kLocalDumps) + TEXT("\\app.exe")).c_str(),
               TEXT("DumpType"), Dword(2), k64);
    Seed();
    const Result result = Run({"export"});
    EXPECT_EQ(0, result.status);
    ASSERT_EQ("\xFF\xFE", result.out.substr(0, 2)) << "redirected: UTF-16LE with its mark";
    WString text;
    // Starts behind the two bytes of the mark and joins pairs, low byte first: 14 04 becomes
    // 0x0414. The casts to unsigned char keep a byte above 0x7F from becoming negative and
    // spoiling the high half. A single byte left at the end would be passed over.
    for (size_t i = 2; i + 1 < result.out.size(); i += 2)
        text += static_cast<WCHAR>(static_cast<unsigned char>(result.out[i]) |
                                   static_cast<unsigned char>(result.out[i + 1]) << 8);
    const std::string reg = Utf8(text);
    // Most parts start with \r\n so that they match at the beginning of a line, and they end with
    // it so that a longer number cannot pass. dword:00000032 is the configured 50.
    for (const char* part : {
             "Windows Registry Editor Version 5.00\r\n\r\n",
             "\r\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\CrashControl]\r\n",
             "\r\n\"CrashDumpEnabled\"=dword:00000007\r\n",
             "\r\n\"MinidumpsCount\"=dword:00000032\r\n",
             "\r\n\"DumpFile\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,"
             "00,\\\r\n  74,00,25,00,5c,00,4d,00,45,00,4d,00,4f,00,52,00,59,00,2e,00,44,00,4d,"
             "00,50,\\\r\n  00,00,00\r\n",
             "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\Windows Error "
             "Reporting\\LocalDumps]\r\n",
             "\r\n\"DumpType\"=dword:00000002\r\n",
         })
        EXPECT_TRUE(Contains(reg, part)) << part << "in:\n" << reg;
    // What import would refuse is named, not exported.
    for (const char* comment : {
             "\r\n; \"DumpFilters\" (REG_MULTI_SZ) is not a value the library writes; not "
             "exported\r\n",
             "\r\n; \"DumpCount\" (REG_SZ) is not in the form the library writes it; not "
             "exported\r\n",
             "\r\n; app.exe below this key holds per-application settings; not exported\r\n",
         })
        EXPECT_TRUE(Contains(reg, comment)) << comment << "in:\n" << reg;
    // The comment line has a blank after the quoted name, an exported value has an equals sign.
    // Searching with the sign tells the two apart.
    EXPECT_FALSE(Contains(reg, "\"DumpFilters\"=")) << reg;
    EXPECT_FALSE(Contains(reg, "\"DumpCount\"=")) << reg;
    // The bracket marks the end of a key's header line, so the comment that mentions app.exe does
    // not match.
    EXPECT_FALSE(Contains(reg, "app.exe]")) << reg;
#if !defined(_WIN32)
    // It loads back to the same values.
    emu::Reset();
    std::string error;
    // Parsed in the test process straight from the captured bytes, without running the tool again,
    // so an error of the import command cannot hide one of the export.
    ASSERT_TRUE(emu::LoadRegistryBytes(result.out, &error)) << error;
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("%LOCALAPPDATA%\\Дампы")),
              ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpFolder"), k64));
    EXPECT_EQ(Dword(50), ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("MinidumpsCount")));
#endif
}

TEST_F(DumpconfigTest, HelpOfTheToolAndOfEachCommandAndTheVersion) {
    const struct {
        std::vector<std::string> arguments;
        // Fragments that have to appear somewhere in the help. They are searched for separately,
        // so the text around them may be reworded without touching the test.
        std::vector<std::string> parts;
    } cases[] = {
        {{"--help"},
         {"Usage: dumpconfig ", "kernel ", "apps ", "show ", "export ", "import ",
          "Exit status: 0 done", "2 a bad command line", "--help included",
          "Examples:\n  dumpconfig kernel --type"}},
        {{"kernel", "--help"},
         {"Usage: dumpconfig ", "kernel [--type N] [--dump-file PATH] [--minidump-dir DIR]",
          "[--[no-]auto-reboot]", "[--dry-run]", "[--verbose]", "current values first",
          "%SystemRoot%\\MEMORY.DMP and %SystemRoot%\\Minidump", "--no-send-alert",
          "0 removes the value", "--name=--VALUE", "take effect after a restart",
          "Examples:\n  dumpconfig kernel "}},
        {{"apps", "-h"},
         {"Usage: dumpconfig ", "apps [--folder DIR] [--count N] [--type N]", "apps --off [--all]",
          "64-bit view", "per-application subkeys", "0 removes the value", "default of 10",
          "Examples:\n  dumpconfig apps "}},
        {{"show", "--help"},
         {"Usage: dumpconfig ", "show [--json]\n", "0x00000007 (7)", "\"default\": true | false",
          "Examples:\n  dumpconfig show"}},
        {{"export", "--help"},
         {"Usage: dumpconfig ", "export [--trace]\n", "UTF-16LE", "--trace adds the trace key",
          "Examples:\n  dumpconfig export"}},
        {{"trace", "on", "--help"},
         {"Usage: dumpconfig ", "trace on [--module NAME] [--levels LIST | --enable-mask N]",
          "without a view flag", "errors    0x0008  LevelError",
          "module    0x8000  ParamModuleName", "Examples:\n  dumpconfig trace on "}},
        {{"trace", "--help"}, {"Usage: dumpconfig ", "trace show|on|off|log [OPTIONS]"}},
        {{"import", "--help"},
         {"Usage: dumpconfig ", "import FILE [--dry-run] [--verbose]", "by its line number",
          "Examples:\n  dumpconfig import settings.reg"}},
        {{"--version"}, {"dumpconfig " DUMPCONFIG_VERSION "\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const Result result = Run(c.arguments);
        EXPECT_EQ(0, result.status);
        // Help that was asked for goes to standard output with status 0, unlike the usage text
        // after a bad command line, which goes to standard error with status 2.
        EXPECT_EQ("", result.err);
        const std::string out = WithoutCarriageReturns(result.out);
        for (const std::string& part : c.parts)
            EXPECT_TRUE(Contains(out, part)) << part << " in:\n" << out;
        // Asking for help on a writing command must not carry it out.
        EXPECT_TRUE(ValueNames(kCrashControl).empty());
    }
}

#if defined(_WIN32)
// Windows only: natively the runs serialise on the registry file's lock,
// which the concurrency test checks.
TEST_F(DumpconfigTest, WritingRunWaitsForTheMutexAndGivesUpWithNothingWritten) {
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled"), Dword(2));
    // TRUE makes this thread the owner at once, so the tool finds the mutex taken. The name has to
    // be the one the tool uses, or the run would not wait at all.
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, TEXT("Global\\DaRureDuzezaRur.dumpconfig"));
    ASSERT_NE(nullptr, mutex);
    // This run lasts about five seconds, the time the tool waits before it gives up.
    Result result = Run({"kernel", "--type", "7"});
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(Contains(result.err,
                         "another dumpconfig run has held "
                         "Global\\DaRureDuzezaRur.dumpconfig for 5 seconds; nothing "
                         "is written"))
        << result.err;
    EXPECT_EQ(Dword(2), ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled")));
    EXPECT_EQ(0, Run({"show"}).status) << "a run that only reads does not wait";
    // Closing the handle does not give up ownership, so the mutex is released first; the run below
    // can then take it without waiting.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    result = Run({"kernel", "--type", "7"});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(Dword(7), ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled")));
}
#endif

#if !defined(_WIN32)
// The native host's registry file; on Windows the registry is the machine's.

TEST_F(DumpconfigTest, TraceLineReachesTheConsole) {
    // In the tool's help for trace, 0x0008 is the level for errors and 0x8000 the parameter that
    // adds the module name, which is the first bracket of the expected line.
    WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), Dword(8));
    WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"), Dword(0x8010));
    for (const auto& [name, value] : kEveryKernelValue)
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, name.c_str(), *value);
    Seed();
    // The other CrashControl values are all seeded, so no note about a default comes before the
    // error and both streams can be compared as a whole.
    const Result result = Run({"kernel", "--dump-file", ""});
    EXPECT_EQ(1, result.status);
    // The trace line ends in CR LF on the native host too, so the output is compared as it is,
    // without removing the CR.
    EXPECT_EQ(
        "[DaRureDuzezaRur] E> [DeDaduz::Memory::Config::Set] Config.DumpFile: NULL or "
        "EMPTY\r\n",
        result.out);
    EXPECT_EQ(ErrorLine(ERROR_INVALID_PARAMETER) +
                  "dumpconfig: --dump-file is empty: the library takes no empty path\n",
              result.err);
}

TEST_F(DumpconfigTest, MalformedRegistryFileIsRefusedAndKept) {
    const std::string malformed =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"v\"=dword:xyz\n";
    // Written directly and not through Seed, which saves a registry and so cannot produce a broken
    // file.
    std::ofstream(registry_, std::ios::binary) << malformed;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"kernel", "--dump-file", "x", "--minidump-dir", "y"},
          std::vector<std::string>{"show"}}) {
        // RunIn in place of Run, because the Reload in Run would fail on this file. The lambda
        // puts the registry option in front, as Run does.
        const Result result = RunIn(directory_, [&] {
            std::vector<std::string> all = {"--registry", registry_};
            all.insert(all.end(), arguments.begin(), arguments.end());
            return all;
        }());
        EXPECT_EQ(1, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ(
            "dumpconfig: " + registry_ +
                ": line 4: dword: takes 8 hex digits, as regedit writes them; the file is left "
                "as it is\n",
            result.err);
        // The tool must not replace a file it could not read, since that would throw away whatever
        // else stands in it. show is tried as well as a writing command.
        EXPECT_EQ(malformed, ReadHostFile(registry_));
    }
}

TEST_F(DumpconfigTest, ReadOnlyRegistryFileIsRefusedToWritersAndReadByOthers) {
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled"), Dword(2));
    Seed();
    // Done after Seed, because Seed itself has to write the file.
    ASSERT_EQ(0, chmod(registry_.c_str(), 0444));
    const std::string before = ReadHostFile(registry_);
    Result result = Run({"kernel", "--type", "7"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("dumpconfig: " + registry_ +
                  " is read-only (mode 0444); it is left as it is; nothing is written\n",
              result.err);
    EXPECT_EQ(before, ReadHostFile(registry_));
    // The same change with --dry-run must pass on the same file, so the refusal depends on the
    // intent to write and not on the command.
    result = Run({"kernel", "--type", "7", "--dry-run"});
    EXPECT_EQ(0, result.status) << "a dry run only reads";
    result = Run({"show"});
    EXPECT_EQ(0, result.status);
    EXPECT_TRUE(Contains(result.out, "0x00000002 (2)")) << result.out;
}

TEST_F(DumpconfigTest, RegistryFileIsReplacedOnlyWhenTheRegistryChanged) {
    // Gives the file's inode number, or 0 when there is no file. A file that is replaced gets
    // another number even if its contents are the same.
    const auto inode = [&] {
        struct stat status {};
        return stat(registry_.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    EXPECT_EQ(0, Run({"show"}).status);
    EXPECT_EQ(1, Run({"kernel", "--dump-file", "", "--minidump-dir", "y"}).status);
    // Both a run that reads and a run that the library refused must leave the directory without a
    // registry file.
    EXPECT_FALSE(std::filesystem::exists(registry_)) << "nothing changed, nothing written";

    const std::vector<std::string> apps = {"apps", "--type", "1"};
    EXPECT_EQ(0, Run(apps).status);
    const auto written = inode();
    // Makes sure that the first run created the file; otherwise the comparison below would hold
    // between two zeros.
    ASSERT_NE(0u, written);
    EXPECT_EQ(0, Run(apps).status);
    EXPECT_EQ(written, inode()) << "the same values again";
    EXPECT_EQ(0, Run({"apps", "--type", "2"}).status);
    // The new file is written while the old one still exists, so the two cannot share an inode
    // number.
    EXPECT_NE(written, inode()) << "replaced, by a new file";
    EXPECT_EQ(Dword(2), ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpType"), k64));
}

// /dev/full, which fails every write, is Linux's.
TEST_F(DumpconfigTest, OutputThatCannotBeWrittenFailsTheRun) {
    // Creates the registry file so that show and export have contents to print.
    ASSERT_EQ(0, Run({"apps", "--type", "2"}).status);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"export"}, std::vector<std::string>{"show"},
          std::vector<std::string>{"show", "--json"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--version"},
          std::vector<std::string>{"kernel", "--type", "3", "--verbose"}}) {
        // RunIn passes the arguments exactly as given, so the registry option that Run would add
        // has to be put in here.
        std::vector<std::string> arguments = {"--registry", registry_};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const Result result = RunIn(directory_, arguments, "/dev/full");
        // The status must report the lost output even where the work itself succeeded, as for the
        // kernel command, which writes its values before it prints them.
        EXPECT_EQ(1, result.status) << command[0];
        EXPECT_TRUE(Contains(result.err, "standard output could not be written")) << result.err;
    }
}

// A closed standard output is not left for the next file the tool opens (the
// lock file took it, and the output with it): the run fails as for /dev/full.
TEST_F(DumpconfigTest, AClosedStandardOutputFailsTheRunAndFillsNoFile) {
    // Sets DumpType to 2 so that the 1 written by the last command below can be recognised at the
    // end.
    ASSERT_EQ(0, Run({"apps", "--type", "2"}).status);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"show"}, std::vector<std::string>{"export"},
          std::vector<std::string>{"apps", "--type", "1", "--verbose"}}) {
        std::vector<std::string> arguments = {"--registry", registry_};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const Result result = RunIn(directory_, arguments, kClosedOutput);
        EXPECT_EQ(1, result.status) << command[0];
        EXPECT_TRUE(Contains(result.err, "standard output could not be written")) << result.err;
        // With descriptor 1 free, the next file to be opened would receive it, and text meant for
        // standard output would land in that file. An empty lock file shows that this did not
        // happen.
        EXPECT_EQ("", ReadHostFile(registry_ + ".lock")) << command[0];
    }
    // RunIn does not reload, so the test's registry still shows the state after the first Run
    // until this call.
    Reload();
    EXPECT_EQ(Dword(1), ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpType"), k64))
        << "the write succeeded; only its report failed";
}

TEST_F(DumpconfigTest, RegistryFileIsTheWorkingDirectorysUnlessNamed) {
    const Result help = RunIn(directory_, {"--help"});
    EXPECT_TRUE(Contains(help.out, "--registry FILE")) << help.out;
    EXPECT_TRUE(Contains(help.out, "(default: ./registry.reg)")) << help.out;

    // No --registry is given; RunIn changes into directory_ before it starts the tool, so the
    // default file must appear there.
    EXPECT_EQ(0, RunIn(directory_, {"apps", "--type", "2"}).status);
    EXPECT_TRUE(std::filesystem::exists(directory_ / "registry.reg"));
    const std::string elsewhere = (directory_ / "elsewhere.reg").string();
    EXPECT_EQ(0, RunIn(directory_, {"apps", "--type", "1", "--registry", elsewhere}).status)
        << "the option after the command";
    // Points the fixture at the second file so that Reload reads it. The test reads both files in
    // turn: 1 here and still 2 in the default file, which shows that the named run left the
    // default one alone.
    registry_ = elsewhere;
    Reload();
    EXPECT_EQ(Dword(1), ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpType"), k64));
    registry_ = (directory_ / "registry.reg").string();
    Reload();
    EXPECT_EQ(Dword(2), ReadValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpType"), k64));
}

TEST_F(DumpconfigTest, SaveThatFailsExitsWithOneAndLeavesTheOldFile) {
    Configure();
    const std::string before = ReadHostFile(registry_);
    // The old file must be larger than the limit used below. Otherwise the new one, which is of
    // similar size, might fit and the save would not fail.
    ASSERT_GT(before.size(), 200u);
    // {} keeps the normal output file and 200 is the limit in bytes. The limit holds for each file
    // the process writes, the captured error text included, so the message has to begin within the
    // first 200 bytes.
    const Result result =
        RunIn(directory_, {"--registry", registry_, "kernel", "--type", "3"}, {}, 200);
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(Contains(result.err, "cannot write")) << result.err;
    // The save has to fail before the old file is replaced; a file cut off at 200 bytes would be a
    // damaged registry.
    EXPECT_EQ(before, ReadHostFile(registry_)) << "the old file, whole";
    EXPECT_FALSE(std::filesystem::exists(registry_ + ".tmp")) << "no temporary file stays";
}

TEST_F(DumpconfigTest, ImportTakesTheWritersLockAsEveryWritingCommandDoes) {
    Configure();
    // The file asks for type 3 where Configure left 7, so an import that went ahead in spite of
    // the lock would change the registry file.
    WriteInput("settings.reg", Utf16File("Windows Registry Editor Version 5.00\n\n"
                                         "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\"
                                         "CrashControl]\n\"CrashDumpEnabled\"=dword:00000003\n\n"));
    // A reader holds the lock: a writer waits, then gives up with nothing written.
    const int reader = open((registry_ + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    // A shared lock is enough to keep a writer out, since a writer needs the lock for itself. The
    // tool opens the lock file on its own, and flock ties a lock to the opening, so the two
    // conflict although the tool was started by this process.
    ASSERT_EQ(0, flock(reader, LOCK_SH));
    const std::string before = ReadHostFile(registry_);
    const Result result =
        RunIn(directory_, {"--registry", registry_, "import", InputPath("settings.reg")});
    // Closing gives the lock back. The child inherited a copy of the descriptor, but it has ended
    // by now, so this is the last one.
    close(reader);
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(Contains(result.err, "another run has held")) << result.err;
    EXPECT_EQ(before, ReadHostFile(registry_));
    EXPECT_EQ(0, RunIn(directory_,
                       {"--registry", registry_, "import", "--dry-run", InputPath("settings.reg")})
                     .status)
        << "a dry run reads only";
}
#endif

}  // namespace
