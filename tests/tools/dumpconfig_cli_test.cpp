// dumpconfig run as a process, as a person runs it: each option, the errors
// of the command line and of the library, and what ends up in the registry.
// On Windows the registry is the machine's (Wine's); natively it is the
// tool's --registry file, which the test loads into its own emulated
// registry to read it and saves to seed it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/registry_support.h"

#if defined(_WIN32)
#include "tests/support/file_support.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "registry_file.h"
#endif

namespace {

using test::Dword;
using test::ReadValue;
using test::StoredValue;
using test::Text;
using test::WriteValue;
using test::WString;

constexpr WCHAR kCrash[] = TEXT("System\\CurrentControlSet\\Control\\CrashControl");
constexpr WCHAR kDumps[] =
    TEXT("SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps");
constexpr REGSAM k64 = KEY_WOW64_64KEY;

struct Result {
    int status = -1;
    std::string out;  // as written, CR LF on Windows
    std::string err;
};

std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::string Utf8(const WString& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

// "error <code>: <the system's text>", as the tool is to print it.
std::string ErrorLine(DWORD code) {
    WCHAR text[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, 512, nullptr);
    WString message(text, length);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n'))
        message.pop_back();
    return "error " + std::to_string(code) + ": " + Utf8(message) + "\n";
}

// The names of a key's values; none when the key is missing.
std::vector<std::string> ValueNames(LPCWSTR path, REGSAM view = 0) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD size = 256;
        if (RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(Utf8(WString(name, size)));
    }
    RegCloseKey(key);
    return names;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs the tool and holds the registry it works on.
class DumpconfigTest : public ::testing::Test {
protected:
#if defined(_WIN32)
    void SetUp() override { ResetKeys(); }
    void TearDown() override { ResetKeys(); }

    // The keys themselves go too: show tells a missing key from an empty one.
    static void ResetKeys() {
        test::ResetTestRegistry();
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kCrash, 0, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kDumps, KEY_WOW64_64KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kDumps, KEY_WOW64_32KEY, 0);
    }

    // The machine's registry is written and read in place.
    void Seed() {}
    void Reload() {}

    Result Run(const std::vector<std::string>& arguments) {
        WCHAR module[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, module, MAX_PATH);
        const WString tool =
            std::filesystem::path(module).parent_path().wstring() + TEXT("\\dumpconfig.exe");
        WString line = Quote(tool);
        for (const std::string& argument : arguments) line += TEXT(" ") + Quote(Widen(argument));
        const WString out_path = scratch_.Path(TEXT("out")), err_path = scratch_.Path(TEXT("err"));
        Result result;
        {
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            const auto open = [&](const WString& path) {
                return test::Handle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                &inherit, CREATE_ALWAYS, 0, nullptr));
            };
            const test::Handle out = open(out_path), err = open(err_path);
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = nullptr;
            startup.hStdOutput = out.Get();
            startup.hStdError = err.Get();
            PROCESS_INFORMATION process{};
            if (!CreateProcessW(tool.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &process)) {
                ADD_FAILURE() << "cannot start the tool: " << GetLastError();
                return result;
            }
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            result.status = static_cast<int>(code);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        result.out = test::ReadBytes(out_path).value_or("");
        result.err = test::ReadBytes(err_path).value_or("");
        return result;
    }

    static WString Widen(const std::string& utf8) {
        if (utf8.empty()) return {};
        const int size = static_cast<int>(utf8.size());
        const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
        WString wide(static_cast<size_t>(units), 0);
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
        return wide;
    }

    // One argument as CommandLineToArgvW takes it back.
    static WString Quote(const WString& argument) {
        WString quoted = TEXT("\"");
        size_t backslashes = 0;
        for (const WCHAR c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            quoted += c;
        }
        quoted.append(2 * backslashes, '\\');
        return quoted + TEXT("\"");
    }

    test::ScratchDirectory scratch_;
#else
    void SetUp() override {
        emu::Reset();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dumpconfig-test-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        directory_ = pattern;
        registry_ = (directory_ / "machine.reg").string();
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // What the test wrote into its own registry becomes the tool's.
    void Seed() {
        std::string error;
        ASSERT_TRUE(emu::SaveRegistryFile(registry_, &error)) << error;
    }
    // The test's registry becomes what the tool left.
    void Reload() {
        emu::Reset();
        std::string error;
        ASSERT_TRUE(emu::LoadRegistryFile(registry_, &error)) << error;
    }

    Result Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {"--registry", registry_};
        all.insert(all.end(), arguments.begin(), arguments.end());
        Result result = RunIn(directory_, all);
        Reload();
        return result;
    }

    // Runs the tool with exactly `arguments`, from `directory`.
    Result RunIn(const std::filesystem::path& directory,
                 const std::vector<std::string>& arguments) {
        const std::string tool =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dumpconfig").string();
        const std::string out = (directory_ / "out").string(), err = (directory_ / "err").string();
        std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(directory.c_str()) != 0 || !freopen(out.c_str(), "wb", stdout) ||
                !freopen(err.c_str(), "wb", stderr))
                _exit(127);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        Result result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadHostFile(out);
        result.err = ReadHostFile(err);
        return result;
    }

    static std::string ReadHostFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path directory_;
    std::string registry_;
#endif

    // Kernel and apps settings as a sample configuration writes them.
    void Configure() {
        ASSERT_EQ(
            0, Run({"kernel", "--dump-file", "%SystemRoot%\\MEMORY.DMP", "--minidump-dir",
                    "%SystemRoot%\\Minidump", "--type", "7", "--minidumps", "50", "--auto-reboot"})
                   .status);
        ASSERT_EQ(0, Run({"apps", "--folder", "%LOCALAPPDATA%\\Дампы", "--type", "2"}).status);
    }

    void ExpectValues(LPCWSTR path, REGSAM view,
                      const std::map<WString, std::optional<StoredValue>>& values) {
        for (const auto& [name, value] : values) {
            SCOPED_TRACE(Utf8(name));
            EXPECT_EQ(value, ReadValue(HKEY_LOCAL_MACHINE, path, name.c_str(), view));
        }
    }
};

using Values = std::map<WString, std::optional<StoredValue>>;

TEST_F(DumpconfigTest, KernelOptionsBecomeTheValues) {
    const StoredValue file = Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\MEMORY.DMP"));
    const StoredValue dir = Text(REG_EXPAND_SZ, TEXT("D:\\Дампы"));
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        Values values;
    } cases[] = {
        {"every option",
         {"kernel", "--dump-file", "%SystemRoot%\\MEMORY.DMP", "--minidump-dir", "D:\\Дампы",
          "--type", "7", "--minidumps", "50", "--always-keep", "--auto-reboot", "--log-event",
          "--overwrite", "--send-alert"},
         {{TEXT("DumpFile"), file},
          {TEXT("MinidumpDir"), dir},
          {TEXT("CrashDumpEnabled"), Dword(7)},
          {TEXT("MinidumpsCount"), Dword(50)},
          {TEXT("AlwaysKeepMemoryDump"), Dword(1)},
          {TEXT("AutoReboot"), Dword(1)},
          {TEXT("LogEvent"), Dword(1)},
          {TEXT("Overwrite"), Dword(1)},
          {TEXT("SendAlert"), Dword(1)}}},
        {"the paths alone: everything else is 0, the count is removed",
         {"kernel", "--dump-file", "%SystemRoot%\\MEMORY.DMP", "--minidump-dir", "D:\\Дампы"},
         {{TEXT("DumpFile"), file},
          {TEXT("MinidumpDir"), dir},
          {TEXT("CrashDumpEnabled"), Dword(0)},
          {TEXT("MinidumpsCount"), std::nullopt},
          {TEXT("AlwaysKeepMemoryDump"), Dword(0)},
          {TEXT("AutoReboot"), Dword(0)},
          {TEXT("LogEvent"), Dword(0)},
          {TEXT("Overwrite"), Dword(0)},
          {TEXT("SendAlert"), Dword(0)}}},
        {"hexadecimal numbers and values after =",
         {"kernel", "--dump-file=%SystemRoot%\\MEMORY.DMP", "--minidump-dir=D:\\Дампы",
          "--type=0x3", "--minidumps", "0XFFFFFFFF"},
         {{TEXT("DumpFile"), file},
          {TEXT("CrashDumpEnabled"), Dword(3)},
          {TEXT("MinidumpsCount"), Dword(0xFFFFFFFF)}}},
        {"--minidumps 0 removes the count",
         {"kernel", "--dump-file", "x", "--minidump-dir", "y", "--minidumps", "0"},
         {{TEXT("MinidumpsCount"), std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteValue(HKEY_LOCAL_MACHINE, kCrash, TEXT("MinidumpsCount"), Dword(9));
        Seed();
        const Result result = Run(c.arguments);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("", result.out);
        EXPECT_EQ("", result.err) << "documented values give no warning";
        ExpectValues(kCrash, 0, c.values);
    }
}

TEST_F(DumpconfigTest, AppsOptionsBecomeTheValues) {
    const StoredValue old_folder = Text(REG_EXPAND_SZ, TEXT("C:\\Old"));
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        Values values;
    } cases[] = {
        {"every option",
         {"apps", "--folder", "%LOCALAPPDATA%\\Дампы", "--count", "10", "--type", "2"},
         {{TEXT("DumpFolder"), Text(REG_EXPAND_SZ, TEXT("%LOCALAPPDATA%\\Дампы"))},
          {TEXT("DumpCount"), Dword(10)},
          {TEXT("DumpType"), Dword(2)}}},
        {"--count 0 removes the count; no --folder keeps the folder",
         {"apps", "--count", "0", "--type", "1"},
         {{TEXT("DumpFolder"), old_folder},
          {TEXT("DumpCount"), std::nullopt},
          {TEXT("DumpType"), Dword(1)}}},
        {"no options: the count goes and the type is 0",
         {"apps"},
         {{TEXT("DumpFolder"), old_folder},
          {TEXT("DumpCount"), std::nullopt},
          {TEXT("DumpType"), Dword(0)}}},
        {"an empty folder is written as given",
         {"apps", "--folder", ""},
         {{TEXT("DumpFolder"), Text(REG_EXPAND_SZ, TEXT(""))}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteValue(HKEY_LOCAL_MACHINE, kDumps, TEXT("DumpFolder"), old_folder, k64);
        WriteValue(HKEY_LOCAL_MACHINE, kDumps, TEXT("DumpCount"), Dword(5), k64);
        WriteValue(HKEY_LOCAL_MACHINE, kDumps, TEXT("DumpType"), Dword(7), k64);
        Seed();
        const Result result = Run(c.arguments);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("", result.err);
        ExpectValues(kDumps, k64, c.values);
        EXPECT_TRUE(ValueNames(kDumps, KEY_WOW64_32KEY).empty()) << "the 64-bit view only";
    }
}

TEST_F(DumpconfigTest, BadCommandLinesWriteNothing) {
    const std::vector<std::string> paths = {"--dump-file", "x", "--minidump-dir", "y"};
    const auto kernel = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = {"kernel"};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const struct {
        std::vector<std::string> arguments;
        std::string error;
        std::string usage;  // what the usage line names
    } cases[] = {
        {{"kernel", "--minidump-dir", "y"}, "--dump-file is required", "kernel --dump-file PATH"},
        {{"kernel", "--dump-file", "x"}, "--minidump-dir is required", "kernel --dump-file PATH"},
        {kernel({"--type", "4294967296"}),
         "--type: \"4294967296\" is not a number from 0 to 4294967295", "kernel"},
        {kernel({"--minidumps", "0x100000000"}), "--minidumps: \"0x100000000\" is not a number",
         "kernel"},
        {kernel({"--type", "-1"}), "--type: \"-1\" is not a number", "kernel"},
        {kernel({"--type", "7x"}), "--type: \"7x\" is not a number", "kernel"},
        {kernel({"--type", ""}), "--type: \"\" is not a number", "kernel"},
        {kernel({"--type"}), "--type: 1 required N missing", "kernel"},
        {kernel({"--bogus"}), "The following argument was not expected: --bogus", "kernel"},
        {{"apps", "--count", "99999999999"}, "--count: \"99999999999\" is not a number", "apps"},
        {{"apps", "--type", "0x"}, "--type: \"0x\" is not a number", "apps"},
        {{"apps", "--folder"}, "--folder: 1 required DIR missing", "apps"},
        {{"apps", "stray"}, "The following argument was not expected: stray", "apps"},
        {{"show", "--count", "1"}, "The following arguments were not expected: 1 --count", "show"},
        {{"frobnicate"}, "A subcommand is required", "COMMAND"},
        {{}, "A subcommand is required", "COMMAND"},
    };
    WriteValue(HKEY_LOCAL_MACHINE, kCrash, TEXT("CrashDumpEnabled"), Dword(2));
    WriteValue(HKEY_LOCAL_MACHINE, kDumps, TEXT("DumpCount"), Dword(5), k64);
    Seed();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const Result result = Run(c.arguments);
        EXPECT_EQ(2, result.status);
        EXPECT_EQ("", result.out);
        const std::string err = WithoutCarriageReturns(result.err);
        const size_t end = err.find('\n');
        EXPECT_EQ("dumpconfig: " + c.error, err.substr(0, std::min(end, 12 + c.error.size())));
        const std::string usage = err.substr(end + 1, err.find('\n', end + 1) - end - 1);
        EXPECT_EQ(0u, usage.find("Usage: dumpconfig ")) << err;
        EXPECT_NE(std::string::npos, usage.find(c.usage)) << err;
        EXPECT_EQ(std::vector<std::string>{"CrashDumpEnabled"}, ValueNames(kCrash));
        EXPECT_EQ(Dword(2), ReadValue(HKEY_LOCAL_MACHINE, kCrash, TEXT("CrashDumpEnabled")));
        EXPECT_EQ(Dword(5), ReadValue(HKEY_LOCAL_MACHINE, kDumps, TEXT("DumpCount"), k64));
    }
}

TEST_F(DumpconfigTest, RejectedRecordGivesItsCodeAndTextAndWritesNothing) {
    const std::vector<std::string> cases[] = {
        {"kernel", "--dump-file", "", "--minidump-dir", "y"},
        {"kernel", "--dump-file=", "--minidump-dir", "y"},
        {"kernel", "--dump-file", "x", "--minidump-dir", "", "--type", "7"},
    };
    for (const auto& arguments : cases) {
        const Result result = Run(arguments);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ(ErrorLine(ERROR_INVALID_PARAMETER), WithoutCarriageReturns(result.err));
        EXPECT_TRUE(ValueNames(kCrash).empty());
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
         kCrash,
         0,
         TEXT("CrashDumpEnabled"),
         4,
         "dumpconfig: warning: CrashDumpEnabled 4 is not a documented value (0 none, 1 complete "
         "memory dump, 2 kernel memory dump, 3 small memory dump, 7 automatic memory dump); it is "
         "written unchanged\n"},
        {{"apps", "--type", "3"},
         kDumps,
         k64,
         TEXT("DumpType"),
         3,
         "dumpconfig: warning: DumpType 3 is not a documented value (0 custom dump, 1 mini dump, "
         "2 full dump); it is written unchanged\n"},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ(c.warning, WithoutCarriageReturns(result.err));
        EXPECT_EQ(Dword(c.number), ReadValue(HKEY_LOCAL_MACHINE, c.path, c.name, c.view));
    }
}

TEST_F(DumpconfigTest, ShowPrintsEveryValueWithItsTypeAndMeaning) {
    const Result empty = Run({"show"});
    EXPECT_EQ(0, empty.status);
    EXPECT_EQ(
        "HKLM\\System\\CurrentControlSet\\Control\\CrashControl\n"
        "  (the key does not exist)\n"
        "  MinidumpsCount        absent         the system keeps its own default\n"
        "\n"
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps (64-bit view)\n"
        "  (the key does not exist)\n"
        "  DumpFolder            absent         %LOCALAPPDATA%\\CrashDumps, the system's default\n"
        "  DumpCount             absent         10, the system's default\n"
        "  DumpType              absent         1, mini dump, the system's default\n",
        WithoutCarriageReturns(empty.out));

    Configure();
    WriteValue(HKEY_LOCAL_MACHINE, kCrash, TEXT("Extra"), test::Raw(REG_BINARY, {1, 0xAB}));
    WriteValue(HKEY_LOCAL_MACHINE, kDumps, TEXT("DumpType"), Dword(3), k64);
    Seed();
    const Result result = Run({"show"});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    const std::string out = WithoutCarriageReturns(result.out);
    // Wine lists values in its own order; the lines are what count.
    for (const char* line : {
             "HKLM\\System\\CurrentControlSet\\Control\\CrashControl\n",
             "  CrashDumpEnabled      REG_DWORD      7 (automatic memory dump)\n",
             "  DumpFile              REG_EXPAND_SZ  %SystemRoot%\\MEMORY.DMP\n",
             "  MinidumpDir           REG_EXPAND_SZ  %SystemRoot%\\Minidump\n",
             "  MinidumpsCount        REG_DWORD      50\n",
             "  AlwaysKeepMemoryDump  REG_DWORD      0 (keep the dump when disk space is low: "
             "off)\n",
             "  AutoReboot            REG_DWORD      1 (restart after a crash: on)\n",
             "  Extra                 REG_BINARY     01 ab\n",
             "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps (64-bit "
             "view)\n",
             "  DumpFolder            REG_EXPAND_SZ  %LOCALAPPDATA%\\Дампы\n",
             "  DumpType              REG_DWORD      3 (not a documented value)\n",
             "  DumpCount             absent         10, the system's default\n",
         })
        EXPECT_TRUE(Contains(out, line)) << line << "in:\n" << out;
    EXPECT_FALSE(Contains(out, "MinidumpsCount        absent")) << out;
}

TEST_F(DumpconfigTest, ExportIsARegFileOfBothKeys) {
    Configure();
    const Result result = Run({"export"});
    EXPECT_EQ(0, result.status);
    ASSERT_EQ("\xFF\xFE", result.out.substr(0, 2)) << "redirected: UTF-16LE with its mark";
    WString text;
    for (size_t i = 2; i + 1 < result.out.size(); i += 2)
        text += static_cast<WCHAR>(static_cast<unsigned char>(result.out[i]) |
                                   static_cast<unsigned char>(result.out[i + 1]) << 8);
    const std::string reg = Utf8(text);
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
    EXPECT_FALSE(Contains(reg, "DumpCount")) << "a removed value is not exported";
#if !defined(_WIN32)
    // It loads back to the same values.
    emu::Reset();
    std::string error;
    ASSERT_TRUE(emu::LoadRegistryBytes(result.out, &error)) << error;
    EXPECT_EQ(Text(REG_EXPAND_SZ, TEXT("%LOCALAPPDATA%\\Дампы")),
              ReadValue(HKEY_LOCAL_MACHINE, kDumps, TEXT("DumpFolder"), k64));
    EXPECT_EQ(Dword(50), ReadValue(HKEY_LOCAL_MACHINE, kCrash, TEXT("MinidumpsCount")));
#endif
}

TEST_F(DumpconfigTest, HelpOfTheToolAndOfEachCommandAndTheVersion) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> parts;
    } cases[] = {
        {{"--help"},
         {"Usage: dumpconfig ", "kernel ", "apps ", "show ", "export ", "Exit status: 0",
          "Examples:\n  dumpconfig kernel --dump-file"}},
        {{"kernel", "--help"},
         {"Usage: dumpconfig ", "kernel --dump-file PATH --minidump-dir DIR", "--always-keep",
          "--send-alert", "is 0", "after a\nrestart", "Examples:\n  dumpconfig kernel "}},
        {{"apps", "-h"},
         {"Usage: dumpconfig ", "apps [--folder DIR] [--count N] [--type N]", "64-bit view",
          "leaves the value as it is", "default of 10", "Examples:\n  dumpconfig apps "}},
        {{"show", "--help"}, {"Usage: dumpconfig ", "show\n", "Example:\n  dumpconfig show"}},
        {{"export", "--help"},
         {"Usage: dumpconfig ", "export\n", "UTF-16LE", "Example:\n  dumpconfig export"}},
        {{"--version"}, {"dumpconfig " DUMPCONFIG_VERSION "\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const Result result = Run(c.arguments);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", result.err);
        const std::string out = WithoutCarriageReturns(result.out);
        for (const std::string& part : c.parts)
            EXPECT_TRUE(Contains(out, part)) << part << " in:\n" << out;
        EXPECT_TRUE(ValueNames(kCrash).empty());
    }
}

#if !defined(_WIN32)
// The native host's registry file; on Windows the registry is the machine's.

TEST_F(DumpconfigTest, TraceLineReachesTheConsole) {
    WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), Dword(8));
    WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"), Dword(0x8010));
    Seed();
    const Result result = Run({"kernel", "--dump-file", "", "--minidump-dir", "y"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(
        "[DaRureDuzezaRur] E> [DeDaduz::Memory::Config::Set] Config.DumpFile: NULL or "
        "EMPTY\r\n",
        result.out);
    EXPECT_EQ(ErrorLine(ERROR_INVALID_PARAMETER), result.err);
}

TEST_F(DumpconfigTest, MalformedRegistryFileIsRefusedAndKept) {
    const std::string malformed =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"v\"=dword:xyz\n";
    std::ofstream(registry_, std::ios::binary) << malformed;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"kernel", "--dump-file", "x", "--minidump-dir", "y"},
          std::vector<std::string>{"show"}}) {
        const Result result = RunIn(directory_, [&] {
            std::vector<std::string> all = {"--registry", registry_};
            all.insert(all.end(), arguments.begin(), arguments.end());
            return all;
        }());
        EXPECT_EQ(1, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ("dumpconfig: " + registry_ +
                      ": line 4: dword: takes 1 to 8 hex digits; the file is left as it is\n",
                  result.err);
        EXPECT_EQ(malformed, ReadHostFile(registry_));
    }
}

TEST_F(DumpconfigTest, RegistryFileIsReplacedOnlyWhenTheRegistryChanged) {
    const auto inode = [&] {
        struct stat status {};
        return stat(registry_.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    EXPECT_EQ(0, Run({"show"}).status);
    EXPECT_EQ(1, Run({"kernel", "--dump-file", "", "--minidump-dir", "y"}).status);
    EXPECT_FALSE(std::filesystem::exists(registry_)) << "nothing changed, nothing written";

    const std::vector<std::string> apps = {"apps", "--type", "1"};
    EXPECT_EQ(0, Run(apps).status);
    const auto written = inode();
    ASSERT_NE(0u, written);
    EXPECT_EQ(0, Run(apps).status);
    EXPECT_EQ(written, inode()) << "the same values again";
    EXPECT_EQ(0, Run({"apps", "--type", "2"}).status);
    EXPECT_NE(written, inode()) << "replaced, by a new file";
    EXPECT_EQ(Dword(2), ReadValue(HKEY_LOCAL_MACHINE, kDumps, TEXT("DumpType"), k64));
}

TEST_F(DumpconfigTest, RegistryFileIsTheWorkingDirectorysUnlessNamed) {
    const Result help = RunIn(directory_, {"--help"});
    EXPECT_TRUE(Contains(help.out, "--registry FILE")) << help.out;
    EXPECT_TRUE(Contains(help.out, "(default: ./registry.reg)")) << help.out;

    EXPECT_EQ(0, RunIn(directory_, {"apps", "--type", "2"}).status);
    EXPECT_TRUE(std::filesystem::exists(directory_ / "registry.reg"));
    const std::string elsewhere = (directory_ / "elsewhere.reg").string();
    EXPECT_EQ(0, RunIn(directory_, {"apps", "--type", "1", "--registry", elsewhere}).status)
        << "the option after the command";
    registry_ = elsewhere;
    Reload();
    EXPECT_EQ(Dword(1), ReadValue(HKEY_LOCAL_MACHINE, kDumps, TEXT("DumpType"), k64));
    registry_ = (directory_ / "registry.reg").string();
    Reload();
    EXPECT_EQ(Dword(2), ReadValue(HKEY_LOCAL_MACHINE, kDumps, TEXT("DumpType"), k64));
}
#endif

}  // namespace
