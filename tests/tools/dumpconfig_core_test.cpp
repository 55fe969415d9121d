// dumpconfig's core in-process: the command line, the plan of a write,
// import and export, against the registry of the build (the emulation's
// natively, Wine's on Windows). The process-level tests
// (dumpconfig_cli_test.cpp) keep the exit codes, the real file and the console.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "reg_file.h"
#include "tests/support/registry_support.h"
#include "tools/dumpconfig/command_line.h"
#include "tools/dumpconfig/commands.h"
#include "tools/dumpconfig/reg_import.h"
#include "tools/dumpconfig/settings.h"

namespace {

using dumpconfig::Changes;
using dumpconfig::Number;
using dumpconfig::Path;
using dumpconfig::Setting;
using test::Dword;
using test::kCrashControl;
using test::kLocalDumps;
using test::ReadValue;
using test::Text;
using test::WriteValue;
using test::WString;

// LocalDumps lies under SOFTWARE, which WOW64 redirects for a 32-bit process, so the LocalDumps
// accesses here carry this flag to reach the 64-bit view. CrashControl is under SYSTEM, which is
// not redirected, and goes without it.
constexpr REGSAM k64 = KEY_WOW64_64KEY;

// What a command printed.
class CapturedOutput : public dumpconfig::Output {
public:
    // Both streams append, so the text of several calls, or of several commands given the same
    // object, runs together. A test that compares a dry run with a write takes a fresh object for
    // each; otherwise text from the first run could satisfy a search meant for the second.
    void Print(std::string_view utf8) override { out.append(utf8); }
    void PrintError(std::string_view utf8) override { err.append(utf8); }
    void PrintRegFile(const dumpconfig::WideString& text) override { reg += text; }
    std::string out, err;
    // The exported file stays wide and apart from the console text, so that a test can turn it
    // into file bytes itself or narrow it for a search.
    dumpconfig::WideString reg;
};

dumpconfig::WideString W(const char* utf8) { return dumpconfig::Widen(utf8); }

// The two keys, and LocalDumps' subkeys, gone before and after each test.
class DumpconfigCoreTest : public ::testing::Test {
protected:
    // Resetting before the test as well as after it matters on Windows, where the registry
    // outlives the process: a run that died before TearDown would leave its values to the next
    // one.
    void SetUp() override { ResetKeys(); }
    void TearDown() override {
        ResetKeys();
        std::remove(kImportFile);
    }

    static void ResetKeys() {
        test::ResetTestRegistry();
        // The result is ignored here, because a key that is already absent is the state wanted.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCrashControl);
        ResetLocalDumps();
    }

    // Needs CrashControl to exist, so it is called after SeedEveryValue. The assertion returns
    // from this helper only; the calling test goes on, marked as failed.
    static void DeleteMinidumpsCount() {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCrashControl, 0, KEY_SET_VALUE, &key));
        RegDeleteValueW(key, TEXT("MinidumpsCount"));
        RegCloseKey(key);
    }

    // LocalDumps and its subkeys gone: local dumps off.
    static void ResetLocalDumps() {
        HKEY parent = nullptr;
        // RegDeleteTreeW takes no view flag, so the 64-bit view is chosen by opening the parent
        // with it and deleting relative to that handle. When the parent does not exist there is
        // nothing to delete.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          TEXT("SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting"), 0,
                          KEY_ALL_ACCESS | k64, &parent) == ERROR_SUCCESS) {
            RegDeleteTreeW(parent, TEXT("LocalDumps"));
            RegCloseKey(parent);
        }
    }

    // Every value the library writes, none of them its default.
    static void SeedEveryValue() {
        // Tests rely on these numbers. A refused import is recognised by CrashDumpEnabled still
        // being 2, and the injection test expects DumpType 2 and AutoReboot 0 back. Change a
        // number here only together with those expectations.
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled"), Dword(2));
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("DumpFile"),
                   Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\MEMORY.DMP")));
        // The folder's name is not ASCII, so every export of these values also carries text
        // through the conversions to UTF-16 and UTF-8 that a plain path would not exercise.
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("MinidumpDir"),
                   Text(REG_EXPAND_SZ, TEXT("D:\\Мини")));
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("MinidumpsCount"), Dword(50));
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("AlwaysKeepMemoryDump"), Dword(1));
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("AutoReboot"), Dword(0));
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("LogEvent"), Dword(0));
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("Overwrite"), Dword(0));
        WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("SendAlert"), Dword(1));
        WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpFolder"),
                   Text(REG_EXPAND_SZ, TEXT("C:\\Dumps")), k64);
        WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpCount"), Dword(25), k64);
        WriteValue(HKEY_LOCAL_MACHINE, kLocalDumps, TEXT("DumpType"), Dword(2), k64);
    }

    static dumpconfig::WideString Export() {
        CapturedOutput output;
        // EXPECT, not ASSERT, because gtest's fatal assertions need a function that returns void.
        // After a failure the caller gets whatever text was captured.
        EXPECT_EQ(0, dumpconfig::RunCommand(dumpconfig::ExportCommand{}, output)) << output.err;
        return output.reg;
    }

    // Gives the text the form of a file on disk, UTF-16LE behind a byte-order mark, which
    // ParseImport and Import take as bytes.
    static std::string FileBytes(const dumpconfig::WideString& text) {
        return regfile::Utf16LeWithMark(dumpconfig::ToU16(text));
    }

    static int Import(const std::string& bytes, CapturedOutput* output, bool dry_run = false) {
        // The stream is a temporary, destroyed at the end of this statement. The file is therefore
        // flushed and closed before the command below opens it, and a file from an earlier call is
        // truncated first.
        std::ofstream(kImportFile, std::ios::binary) << bytes;
        // The two options are the dry run and verbose, in that order, as the command line cases
        // below show for --dry-run and --verbose.
        dumpconfig::ImportCommand command{kImportFile, {dry_run, false}};
        return dumpconfig::RunCommand(command, *output);
    }

    // A relative name, so the file lands in the working directory of the test process; TearDown
    // removes it there.
    static constexpr char kImportFile[] = "dumpconfig_core_test.reg";
};

// ---- the command line

struct CommandLineCase {
    std::vector<std::string> arguments;
    std::optional<dumpconfig::Command> command;  // none: a usage error
    std::string error;                           // the start of its first line
};

// Parses only and runs no command. An accepted line must equal the expected command as a whole, so
// an option that leaks into another field fails too. A refused line must give no command, the exit
// status 2 and the expected start of the message.
TEST_F(DumpconfigCoreTest, EachCommandLineGivesItsCommandOrAUsageError) {
    using dumpconfig::AppsCommand;
    using dumpconfig::KernelCommand;
    // A count of 0 is an empty Setting, not Number(0): it stands for deleting the value, as a
    // count's "=-" line does in an import. "--dump-file=" on the other hand gives a path of no
    // characters, and "0x10" is read as hexadecimal, 16. Changes are compared by value name, with
    // the option's name already translated, such as --minidumps to MinidumpsCount.
    const CommandLineCase cases[] = {
        {{"kernel", "--type", "7"}, KernelCommand{{{"CrashDumpEnabled", Number(7)}}, {}}, ""},
        {{"kernel", "--minidumps", "0", "--dry-run"},
         KernelCommand{{{"MinidumpsCount", Setting{}}}, {true, false}},
         ""},
        {{"kernel", "--dump-file=", "--no-auto-reboot", "--verbose"},
         KernelCommand{{{"DumpFile", Path({})}, {"AutoReboot", Number(0)}}, {false, true}},
         ""},
        {{"apps", "--count", "0x10", "--folder", "D:\\x"},
         AppsCommand{
             {{"DumpCount", Number(16)}, {"DumpFolder", Path(W("D:\\x"))}}, false, false, {}},
         ""},
        {{"apps", "--off", "--all", "--dry-run"}, AppsCommand{{}, true, true, {true, false}}, ""},
        {{"show", "--json"}, dumpconfig::ShowCommand{true}, ""},
        {{"export"}, dumpconfig::ExportCommand{}, ""},
        {{"import", "a.reg", "--dry-run"}, dumpconfig::ImportCommand{"a.reg", {true, false}}, ""},
        {{"kernel"}, std::nullopt, "dumpconfig: nothing to change"},
        {{"kernel", "--verbose"}, std::nullopt, "dumpconfig: nothing to change"},
        {{"apps", "--dry-run"}, std::nullopt, "dumpconfig: nothing to change"},
        {{"apps", "--off", "--type", "1"}, std::nullopt, "dumpconfig: --type excludes --off"},
        {{"apps", "--off", "--folder", "x"}, std::nullopt, "dumpconfig: --folder excludes --off"},
        {{"apps", "--off", "--count", "1"}, std::nullopt, "dumpconfig: --count excludes --off"},
        {{"apps", "--off", "--verbose"}, std::nullopt, "dumpconfig: --off excludes --verbose"},
        {{"kernel", "--auto-reboot", "--no-auto-reboot"},
         std::nullopt,
         "dumpconfig: --auto-reboot excludes --no-auto-reboot"},
        {{"kernel", "--dump-file", "C:\\\xC4.dmp"},
         std::nullopt,
         "dumpconfig: --dump-file: the value is not UTF-8 text"},
        {{"apps", "--folder", "\xFF"},
         std::nullopt,
         "dumpconfig: --folder: the value is not UTF-8"},
        {{"show", "a", "b", "c"},
         std::nullopt,
         "dumpconfig: The following arguments were not expected: a b c"},
    };
    for (const CommandLineCase& c : cases) {
        // Each row needs at least one argument, because front() is called on it; the second is
        // shown only when there is one.
        SCOPED_TRACE(c.arguments.front() + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        const dumpconfig::ParsedCommandLine parsed = dumpconfig::ParseCommandLine(c.arguments);
        if (c.command) {
            EXPECT_EQ("", parsed.error);
            ASSERT_TRUE(parsed.command.has_value());
            EXPECT_TRUE(*parsed.command == *c.command);
            continue;
        }
        EXPECT_FALSE(parsed.command.has_value());
        EXPECT_EQ(2, parsed.exit_status);
        // The comparison covers the expected text's length only, so a row may stop before the
        // usage hints that follow. A message shorter than the row's text still fails, since substr
        // then gives all of it.
        EXPECT_EQ(c.error, parsed.error.substr(0, c.error.size())) << parsed.error;
    }
}

// MayWrite judges the parsed command alone, so nothing is run here. The rule the rows pin down is
// that a changing command may write unless it is a dry run, while show and export do not write at
// all.
TEST_F(DumpconfigCoreTest, EveryCommandThatMayWriteTakesTheWritersLock) {
    using dumpconfig::MayWrite;
    EXPECT_TRUE(MayWrite(dumpconfig::KernelCommand{{{"CrashDumpEnabled", Number(1)}}, {}}));
    // The two flags after the changes are --off and --all, followed by the options with the dry
    // run first.
    EXPECT_TRUE(MayWrite(dumpconfig::AppsCommand{{{"DumpType", Number(1)}}, false, false, {}}));
    EXPECT_TRUE(MayWrite(dumpconfig::AppsCommand{{}, true, true, {}}));
    EXPECT_TRUE(MayWrite(dumpconfig::ImportCommand{"a.reg", {}}));
    EXPECT_FALSE(MayWrite(dumpconfig::ImportCommand{"a.reg", {true, false}}));
    EXPECT_FALSE(MayWrite(dumpconfig::AppsCommand{{}, true, false, {true, false}}));
    EXPECT_FALSE(MayWrite(dumpconfig::ShowCommand{}));
    EXPECT_FALSE(MayWrite(dumpconfig::ExportCommand{}));
    // The trace commands are built by parsing, so each row must be a valid command line; a row
    // refused by the parser stops the test with the parser's message.
    const std::pair<std::vector<std::string>, bool> trace_cases[] = {
        {{"trace", "on", "--file"}, true},     {{"trace", "off"}, true},
        {{"trace", "on", "--dry-run"}, false}, {{"trace", "off", "--dry-run"}, false},
        {{"trace", "show", "--json"}, false},  {{"trace", "log", "-n", "3"}, false},
    };
    for (const auto& [arguments, writes] : trace_cases) {
        SCOPED_TRACE(arguments[1]);
        const dumpconfig::ParsedCommandLine parsed = dumpconfig::ParseCommandLine(arguments);
        ASSERT_TRUE(parsed.command) << parsed.error;
        EXPECT_EQ(writes, MayWrite(*parsed.command));
    }
}

// Walks the tool's own table of values, so an option added there without a line in its command's
// help fails here with no new test case.
TEST_F(DumpconfigCoreTest, EveryOptionOfTheTableIsInItsCommandsHelp) {
    for (const dumpconfig::ValueRow& row : dumpconfig::ValueRows()) {
        // A row without an option is a value that the command line cannot set, so there is nothing
        // to look for in a help text.
        if (row.option == nullptr) continue;
        SCOPED_TRACE(row.name);
        // With --help the parser returns the help text in its output field instead of printing it,
        // which is what lets the test search it.
        const dumpconfig::ParsedCommandLine parsed =
            dumpconfig::ParseCommandLine({row.key->command, "--help"});
        EXPECT_NE(std::string::npos, parsed.output.find(row.option)) << parsed.output;
        if (row.negation != nullptr) {
            EXPECT_NE(std::string::npos, parsed.output.find(row.negation)) << parsed.output;
        }
    }
}

// ---- the plan: read, change, write

struct PlanCase {
    const char* what;
    test::StoredValue stored;  // CrashControl's AlwaysKeepMemoryDump or DumpFile, as named
    LPCWSTR name;
    Setting setting;     // what the record gets
    std::string notice;  // the start of the one notice
};

// The command asks for CrashDumpEnabled 3 and nothing else, yet the plan must also hold the oddly
// stored value in its usable form, with one notice about it. For 0x100 the low byte is 0, so
// cutting it to a byte would turn the flag off; the plan must give 1. The DWORD of 8 bytes begins
// with 1 but has the wrong size, so the default 0 is planned and not the 1.
TEST_F(DumpconfigCoreTest, StoredValuesKeepTheirMeaningOrAreNamedBeforeTheyAreReplaced) {
    const PlanCase cases[] = {
        {"a flag above its byte is on", Dword(0x100), TEXT("AlwaysKeepMemoryDump"), Number(1),
         "dumpconfig: warning: AlwaysKeepMemoryDump holds 0x00000100 (256), more than the "
         "record's flag byte carries; it is on, and 1 would be written"},
        {"a flag of 8 bytes", test::Raw(REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}),
         TEXT("AlwaysKeepMemoryDump"), Number(0),
         "dumpconfig: warning: AlwaysKeepMemoryDump is REG_DWORD of 8 bytes, not REG_DWORD; "
         "0x00000000 (0), the system's default, would be written instead"},
        {"a number as text", Text(REG_SZ, TEXT("1")), TEXT("AlwaysKeepMemoryDump"), Number(0),
         "dumpconfig: warning: AlwaysKeepMemoryDump is REG_SZ, not REG_DWORD"},
        {"a path without its NUL", test::Raw(REG_EXPAND_SZ, {'C', 0, ':', 0}), TEXT("DumpFile"),
         Path(W("C:")),
         "dumpconfig: warning: DumpFile is REG_EXPAND_SZ without its terminating NUL; its text "
         "would be written back"},
        {"a path with text after its NUL", test::Raw(REG_EXPAND_SZ, {'C', 0, 0, 0, 'x', 0, 0, 0}),
         TEXT("DumpFile"), Path(W("C")),
         "dumpconfig: warning: DumpFile is REG_EXPAND_SZ with data after its terminating NUL"},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        // These are all well formed, so the single notice asserted below can come only from the
        // value under test, which is added after them.
        const std::vector<dumpconfig::RegistryValue> current = {
            {TEXT("CrashDumpEnabled"), REG_DWORD, Dword(7).data},
            {TEXT("DumpFile"), REG_EXPAND_SZ, Text(REG_EXPAND_SZ, TEXT("D:\\M.DMP")).data},
            {TEXT("MinidumpDir"), REG_EXPAND_SZ, Text(REG_EXPAND_SZ, TEXT("D:\\Mini")).data},
            {TEXT("AutoReboot"), REG_DWORD, Dword(1).data},
            {TEXT("LogEvent"), REG_DWORD, Dword(1).data},
            {TEXT("Overwrite"), REG_DWORD, Dword(1).data},
            {TEXT("SendAlert"), REG_DWORD, Dword(0).data},
        };
        std::vector<dumpconfig::RegistryValue> with = current;
        // The odd value takes the place of a well-formed one of the same name, so that a name does
        // not occur twice. For DumpFile this removes an entry; for AlwaysKeepMemoryDump there is
        // none to remove.
        std::erase_if(with, [&](const auto& v) { return v.name == c.name; });
        // The name is wrapped in a string because comparing the two pointers would compare
        // addresses. A DumpFile case gets a plain flag of 0, so that the flag adds no notice of
        // its own.
        if (WString(c.name) != TEXT("AlwaysKeepMemoryDump"))
            with.push_back({TEXT("AlwaysKeepMemoryDump"), REG_DWORD, Dword(0).data});
        with.push_back({c.name, c.stored.type, c.stored.data});
        const dumpconfig::Plan plan =
            dumpconfig::MakePlan(dumpconfig::kCrashControlKey, with,
                                 {{"CrashDumpEnabled", Number(3)}}, /*dry_run=*/true);
        EXPECT_EQ(c.setting, *plan.Find(dumpconfig::Narrow(c.name).c_str()));
        // Fatal, because the next line indexes the first notice.
        ASSERT_EQ(1u, plan.notices.size());
        EXPECT_EQ(c.notice, plan.notices[0].substr(0, c.notice.size())) << plan.notices[0];
        // The dry run shows the stored form before it is replaced.
        EXPECT_NE(std::string::npos, dumpconfig::PlanText(plan).find(" → ")) << PlanText(plan);
    }
}

TEST_F(DumpconfigCoreTest, ADryRunAndTheWriteAgreeOnAFlagAboveItsByte) {
    SeedEveryValue();
    // Replaces the seeded 1 with a value whose low byte is 0. A write that merely cut the number
    // to a byte would store 0 and switch the flag off.
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("AlwaysKeepMemoryDump"), Dword(0x100));
    CapturedOutput dry, write;
    dumpconfig::KernelCommand command{{{"CrashDumpEnabled", Number(3)}}, {true, false}};
    EXPECT_EQ(0, dumpconfig::RunCommand(command, dry));
    EXPECT_NE(std::string::npos,
              dry.out.find("AlwaysKeepMemoryDump  0x00000100 (256) → 0x00000001 (1)"))
        << dry.out;
    // The same command object runs twice with only the dry run switched off, so the arrow shown
    // first and the value stored afterwards come from one request.
    command.options.dry_run = false;
    EXPECT_EQ(0, dumpconfig::RunCommand(command, write));
    // The command names only CrashDumpEnabled. The flag is rewritten all the same, and must be
    // stored as the 1 that the dry run announced.
    EXPECT_EQ(Dword(1), ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("AlwaysKeepMemoryDump")));
}

// SetUp has removed LocalDumps, so a single DumpType is enough to bring the key into being. Both
// the dry run and the real write must say so on the error stream, each in its own wording.
TEST_F(DumpconfigCoreTest, AppsOnAMachineWithoutLocalDumpsSaysItTurnsThemOn) {
    CapturedOutput dry, write;
    dumpconfig::AppsCommand command{{{"DumpType", Number(2)}}, false, false, {true, false}};
    EXPECT_EQ(0, dumpconfig::RunCommand(command, dry));
    EXPECT_NE(std::string::npos,
              dry.err.find("LocalDumps does not exist: the write would create it, which turns "
                           "local dumps on for every application"))
        << dry.err;
    // Checked between the two runs: the dry run must not create the key, or the write after it
    // would find the key there and have nothing to announce.
    EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, kLocalDumps, k64));
    command.options.dry_run = false;
    EXPECT_EQ(0, dumpconfig::RunCommand(command, write));
    EXPECT_NE(std::string::npos, write.err.find("creating it turns local dumps on")) << write.err;
    CapturedOutput show;
    // The write has just created LocalDumps, so it is removed again for show to meet a machine
    // without the key.
    ResetKeys();
    EXPECT_EQ(0, dumpconfig::RunCommand(dumpconfig::ShowCommand{false}, show));
    EXPECT_NE(std::string::npos, show.out.find("(the key does not exist: local dumps are off)\n"))
        << show.out;
    EXPECT_EQ(std::string::npos, show.out.find("DumpFolder")) << "no defaults under no key";
}

// The seeded CrashDumpEnabled is 2 and the command changes it to 1, so the warning is about the
// state the write would lead to, not the one stored. It must appear in a dry run, before anything
// is changed.
TEST_F(DumpconfigCoreTest, ACompleteDumpWithFilterPagesIsWarnedOf) {
    SeedEveryValue();
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("FilterPages"), Dword(1));
    CapturedOutput output;
    EXPECT_EQ(0, dumpconfig::RunCommand(
                     dumpconfig::KernelCommand{{{"CrashDumpEnabled", Number(1)}}, {true, false}},
                     output));
    EXPECT_NE(std::string::npos, output.err.find("FilterPages is 1: with CrashDumpEnabled 1 the "
                                                 "system takes an active memory dump"))
        << output.err;
}

TEST_F(DumpconfigCoreTest, ShowJsonGivesAnEmptyBinaryValueAsNoBytes) {
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("Empty"), test::Raw(REG_BINARY, {}));
    CapturedOutput output;
    EXPECT_EQ(0, dumpconfig::RunCommand(dumpconfig::ShowCommand{true}, output));
    // The text searched for runs from the type line on to the data line, so the empty data is
    // known to belong to the REG_BINARY value. It also fixes the indentation of the JSON.
    EXPECT_NE(std::string::npos,
              output.out.find("\"type\": \"REG_BINARY\",\n          \"data\": \"\""))
        << output.out;
}

// ---- import

struct ImportCase {
    const char* what;
    std::string text;   // after the header, with CR LF line ends
    std::string error;  // the start; "" when it imports
};

const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kCrash =
    "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\CrashControl]\r\n";
// Cases edit this text by position: substr(1) drops the opening bracket to make a "[-" deletion
// line, and cutting 3 characters drops "]", CR and LF so that a subkey can be appended. Its first
// and last characters must stay as they are.
const std::string kDumps =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps]\r\n";

// Most import texts are written as UTF-8 literals and passed through here to become UTF-16LE with
// a mark; the encoding test hands narrow bytes to the parser directly.
std::string Utf16(const std::string& utf8) {
    return regfile::Utf16LeWithMark(dumpconfig::ToU16(dumpconfig::Widen(utf8)));
}

TEST_F(DumpconfigCoreTest, ImportRefusesEveryFileItCannotTakeWhole) {
    const ImportCase cases[] = {
        {"the two keys",
         kCrash + "\"CrashDumpEnabled\"=dword:00000003\r\n" + kDumps +
             "\"DumpCount\"=dword:0000000a\r\n\r\n",
         ""},
        {"a count deleted", kCrash + "\"MinidumpsCount\"=-\r\n\r\n", ""},
        {"local dumps off", "[-" + kDumps.substr(1) + "\r\n", ""},
        {"a key named twice",
         kCrash + "\"AutoReboot\"=dword:00000000\r\n" + kCrash +
             "\"LogEvent\"=dword:00000000\r\n\r\n",
         ""},
        {"a key's values cut at the end of a line", kDumps + "\"DumpType\"=dword:00000002\r\n",
         "line 4: the file ends without the empty line that ends a key's values"},
        {"a cut after a key line", kCrash + "\"AutoReboot\"=dword:00000000\r\n\r\n" + kDumps,
         "line 6: the file ends without the empty line that ends a key's values"},
        {"no final line break", kCrash + "\"CrashDumpEnabled\"=dword:00000003",
         "line 4: the file ends inside a line"},
        {"fewer than 8 digits", kCrash + "\"CrashDumpEnabled\"=dword:0000000\r\n",
         "line 4: dword: takes 8 hex digits"},
        {"hex(2) without its NUL", kCrash + "\"DumpFile\"=hex(2):43,00,3a,00\r\n",
         "line 4: \"DumpFile\" is REG_EXPAND_SZ without its terminating NUL"},
        {"hex(2) with text after its NUL",
         kCrash + "\"DumpFile\"=hex(2):43,00,00,00,3a,00,00,00\r\n",
         "line 4: \"DumpFile\" is REG_EXPAND_SZ with data after its terminating NUL"},
        {"a continuation then a blank line", kCrash + "\"DumpFile\"=hex(2):43,00,\\\r\n\r\n",
         "line 5: a continued hex list goes on with bytes"},
        {"a continuation at the end", kCrash + "\"DumpFile\"=hex(2):43,00,\\\r\n",
         "line 4: the hex list continues past the end"},
        {"a flag above its byte", kCrash + "\"AutoReboot\"=dword:00000100\r\n",
         "line 4: \"AutoReboot\" 0x00000100 (256) is more than the record's flag byte"},
        {"a number as text", kCrash + "\"AutoReboot\"=\"1\"\r\n",
         "line 4: \"AutoReboot\" must be a REG_DWORD"},
        {"a path as REG_SZ", kCrash + "\"DumpFile\"=\"C:\\\\x\"\r\n",
         "line 4: \"DumpFile\" must be a REG_EXPAND_SZ"},
        {"another value deleted", kCrash + "\"AutoReboot\"=-\r\n",
         "line 4: \"AutoReboot\"=- deletes the value; import deletes only the counts"},
        {"CrashControl deleted", "[-" + kCrash.substr(1),
         "line 3: [-HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\CrashControl] deletes"},
        {"LocalDumps deleted and set",
         "[-" + kDumps.substr(1) + kDumps + "\"DumpType\"=dword:00000001\r\n",
         "line 4: LocalDumps is both deleted and set"},
        {"LocalDumps set and deleted",
         kDumps + "\"DumpType\"=dword:00000001\r\n[-" + kDumps.substr(1),
         "line 5: LocalDumps is both set and deleted"},
        {"the default value", kCrash + "@=\"x\"\r\n", "line 4: the default value (@)"},
        {"a value the library does not write", kDumps + "\"CustomDumpFlags\"=dword:00000002\r\n",
         "line 4: \"CustomDumpFlags\" is not a value the library writes in LocalDumps"},
        {"a foreign key", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n",
         "line 3: the key HKEY_LOCAL_MACHINE\\SOFTWARE\\Other is not one the library writes"},
        {"a per-application subkey",
         kDumps.substr(0, kDumps.size() - 3) + "\\app.exe]\r\n\"DumpType\"=dword:00000001\r\n",
         "line 3: the key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\Windows Error "
         "Reporting\\LocalDumps\\app.exe is not one"},
        {"a value above any key", "\"DumpType\"=dword:00000001\r\n",
         "line 3: a value needs a key line above it"},
        {"text after a string", kCrash + "\"DumpFile\"=\"x\" y\r\n",
         "line 4: unexpected text after the string"},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, so that settings taken from one file cannot be seen in the next.
        dumpconfig::ImportedSettings settings;
        std::string error;
        const bool imported = dumpconfig::ParseImport(Utf16(kHeader + c.text), &settings, &error);
        // An empty expected message marks a row that must import; what it imported is left to the
        // tests that follow.
        if (c.error.empty()) {
            EXPECT_TRUE(imported) << error;
            continue;
        }
        EXPECT_FALSE(imported);
        EXPECT_EQ(c.error, error.substr(0, c.error.size())) << error;
    }
}

TEST_F(DumpconfigCoreTest, ImportTakesTheDeletionsWithTheLibrarysMeaning) {
    dumpconfig::ImportedSettings settings;
    std::string error;
    ASSERT_TRUE(dumpconfig::ParseImport(
        Utf16(kHeader + kCrash + "\"MinidumpsCount\"=-\r\n[-" + kDumps.substr(1) + "\r\n"),
        &settings, &error))
        << error;
    ASSERT_TRUE(settings.kernel.has_value());
    // The same empty Setting that "--minidumps 0" gives on the command line, so a file and an
    // option that ask for no count end in the same change.
    EXPECT_EQ((Changes{{"MinidumpsCount", Setting{}}}), *settings.kernel) << "the count 0";
    EXPECT_FALSE(settings.apps.has_value());
    // The deleted key is carried by this flag alone. The apps changes stay empty, because a file
    // that both sets and deletes LocalDumps is refused.
    EXPECT_TRUE(settings.apps_off);
}

TEST_F(DumpconfigCoreTest, TextThatIsNotInItsEncodingIsRefusedNeverReplaced) {
    dumpconfig::ImportedSettings settings;
    std::string error;
    // Not UTF-8: a lone continuation byte in a UTF-8 file.
    EXPECT_FALSE(dumpconfig::ParseImport(kHeader + kCrash + "; \x80\r\n", &settings, &error));
    EXPECT_EQ("line 4: not text in the file's encoding", error);

    // REGEDIT4 is in the ANSI code page (the machine's on Windows, the
    // emulation's 1252 natively): its bytes are decoded, not replaced.
    const std::string narrow = "C:\\\xC4\xE0";
    // In a REGEDIT4 file the bytes of hex(2) are narrow text, one byte to a character here: 43 3a
    // 5c c4 e0 is the string above and the single 00 its NUL. Read as UTF-16 they would give other
    // characters.
    ASSERT_TRUE(dumpconfig::ParseImport(
        "REGEDIT4\r\n\r\n" + kCrash + "\"DumpFile\"=hex(2):43,3a,5c,c4,e0,00\r\n\r\n", &settings,
        &error))
        << error;
    std::u16string expected;
    // The expected text is decoded with the same code page the import uses, so the test does not
    // depend on which one a Windows machine has.
    ASSERT_TRUE(dumpconfig::DecodeAnsi(narrow, &expected));
    const Setting& file = settings.kernel->at("DumpFile");
    EXPECT_EQ(dumpconfig::FromU16(expected), file.text);
    // U+FFFD is the character a decoder puts in place of bytes it cannot read, so finding it would
    // mean that text was lost.
    EXPECT_EQ(dumpconfig::WideString::npos, file.text.find(WCHAR{0xFFFD}));
#if !defined(_WIN32)
    EXPECT_EQ(W("C:\\Äà"), file.text) << "code page 1252";
#endif
}

// The rule of a cut file: no prefix of an export imports a value that the
// file does not hold whole.
TEST_F(DumpconfigCoreTest, NoPrefixOfAnExportImportsAValueTheFileDoesNotHoldWhole) {
    SeedEveryValue();
    // Without the count the export has to write a deletion line for it, so the cuts also run
    // through a line of that form.
    DeleteMinidumpsCount();
    const std::string whole = FileBytes(Export());
    dumpconfig::ImportedSettings all;
    std::string error;
    ASSERT_TRUE(dumpconfig::ParseImport(whole, &all, &error)) << error;
    size_t imported_cuts = 0;
    // The bound leaves out the whole file, which imports by right and would spoil the count of
    // cuts below.
    for (size_t size = 0; size < whole.size(); ++size) {
        dumpconfig::ImportedSettings cut;
        // A refusal is the expected outcome for nearly every length. Only a cut that does import
        // has to be compared with the whole file.
        if (!dumpconfig::ParseImport(whole.substr(0, size), &cut, &error)) continue;
        ++imported_cuts;
        SCOPED_TRACE("cut at byte " + std::to_string(size));
        // Pairs of pointers to the optional changes let one loop check both keys. A part that the
        // cut does not contain is skipped; one that it does contain must equal the full set.
        for (const auto& [part, full] :
             {std::pair{&cut.kernel, &all.kernel}, std::pair{&cut.apps, &all.apps}}) {
            if (!*part) continue;
            ASSERT_TRUE(full->has_value());
            // A key that a cut imports comes with every value the file holds
            // for it: applied alone, its first values would leave the rest to
            // the machine's (or the system's) defaults.
            EXPECT_EQ(**full, **part);
        }
        // An implication: a cut may turn local dumps off only if the whole file does. In this
        // export they are set, so the flag must not appear in any cut.
        EXPECT_TRUE(!cut.apps_off || all.apps_off);
    }
    // Only cuts after the empty line that ends the header or a key import:
    // two of some 2000.
    EXPECT_EQ(2u, imported_cuts);
}

TEST_F(DumpconfigCoreTest, AFileThatCannotBeReadIsNamedWithTheSystemsReasonOnItsOwnLine) {
    CapturedOutput output;
    // The exit status is 1, for a command that failed, as opposed to the 2 of a usage error.
    EXPECT_EQ(1, dumpconfig::RunCommand(dumpconfig::ImportCommand{"no_such_file.reg", {}}, output));
    const std::string first = "dumpconfig: cannot read no_such_file.reg; nothing is written\n";
    // Fatal, because substr below throws when the output is shorter than the first line.
    ASSERT_EQ(first, output.err.substr(0, first.size())) << output.err;
    const std::string reason = output.err.substr(first.size());
    EXPECT_FALSE(reason.empty());
    // The first line joins its two halves with "; ", so finding that here would mean the system's
    // reason had been run together with more of the tool's text.
    EXPECT_EQ(std::string::npos, reason.find("; ")) << reason;
    EXPECT_EQ('\n', reason.back());
}

// ---- export

TEST_F(DumpconfigCoreTest, ExportImportExportGivesTheSameFileAndReplicatesAbsence) {
    // The source: counts absent, local dumps off.
    SeedEveryValue();
    DeleteMinidumpsCount();
    // Without this the seeded LocalDumps would be exported as values; the source must lack the key
    // so that the file has to express its absence.
    ResetLocalDumps();
    const dumpconfig::WideString source = Export();
    const std::string text = dumpconfig::Narrow(source);
    // Absence is written as an explicit deletion. Had the export simply left the count out, the
    // import could not tell it from a value it should leave alone, and the target's 50 would
    // survive.
    EXPECT_NE(std::string::npos, text.find("\r\n\"MinidumpsCount\"=-\r\n")) << text;
    EXPECT_NE(std::string::npos,
              text.find("\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\Windows Error "
                        "Reporting\\LocalDumps]\r\n"))
        << text;

    // The target: its own counts, local dumps on.
    ResetKeys();
    // The target starts with what the source lacks, a count of 50 and a LocalDumps key with three
    // values, so the checks below show that the import removed them.
    SeedEveryValue();
    CapturedOutput output;
    ASSERT_EQ(0, Import(FileBytes(source), &output)) << output.err;
    EXPECT_EQ(std::nullopt, ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("MinidumpsCount")));
    EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, kLocalDumps, k64));
    // Exporting the target closes the circle: any setting that the import missed or changed would
    // show as a difference in the text.
    EXPECT_EQ(text, dumpconfig::Narrow(Export()));
}

TEST_F(DumpconfigCoreTest, ImportOfLocalDumpsOffKeepsOthersPerApplicationSettings) {
    SeedEveryValue();
    // A subkey for one application, which the library does not write itself. Turning local dumps
    // off by deleting the tree would take it along, so the import has to refuse.
    const WString app = WString(kLocalDumps) + TEXT("\\app.exe");
    WriteValue(HKEY_LOCAL_MACHINE, app.c_str(), TEXT("DumpType"), Dword(2), k64);
    CapturedOutput output;
    EXPECT_EQ(1, Import(Utf16(kHeader + kCrash + "\"CrashDumpEnabled\"=dword:00000003\r\n[-" +
                              kDumps.substr(1) + "\r\n"),
                        &output));
    EXPECT_NE(std::string::npos, output.err.find("nothing is deleted (import deletes no "
                                                 "per-application settings)"))
        << output.err;
    // The file asks for 3 in the part before the deletion. The seeded 2 must remain, so the
    // obstacle has to be found before the first write and not on reaching the deletion.
    EXPECT_EQ(Dword(2), ReadValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("CrashDumpEnabled")))
        << "refused whole";
    EXPECT_EQ(Dword(2), ReadValue(HKEY_LOCAL_MACHINE, app.c_str(), TEXT("DumpType"), k64));
}

// Both planted names contain a line break followed by text that is a valid value line. If the
// export copied a name unaltered, even into a comment, the second half would begin a line of its
// own and be imported as a setting.
TEST_F(DumpconfigCoreTest, NamesReadFromTheRegistryNeverBecomeLiveLinesOfAnExport) {
    SeedEveryValue();
    const WString evil = WString(kLocalDumps) + TEXT("\\evil.exe\r\n\"DumpType\"=dword:00000000");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, evil.c_str(), 0, nullptr, 0,
                                             KEY_SET_VALUE | k64, nullptr, &key, nullptr));
    // Only the key's name matters, so the handle is closed at once and no value is written under
    // it.
    RegCloseKey(key);
    WriteValue(HKEY_LOCAL_MACHINE, kCrashControl, TEXT("Odd\r\n\"AutoReboot\"=dword:00000001"),
               Text(REG_MULTI_SZ, TEXT("x")));
    const dumpconfig::WideString exported = Export();
    const std::string text = dumpconfig::Narrow(exported);
    EXPECT_EQ(std::string::npos, text.find("\n\"DumpType\"=dword:00000000")) << text;
    EXPECT_EQ(std::string::npos, text.find("\n\"AutoReboot\"=dword:00000001")) << text;
    dumpconfig::ImportedSettings settings;
    std::string error;
    ASSERT_TRUE(dumpconfig::ParseImport(FileBytes(exported), &settings, &error)) << error;
    // The seeded values, 2 and 0, must come back. The planted lines say 0 for DumpType and 1 for
    // AutoReboot, so either of them taking effect would be seen here.
    EXPECT_EQ(Number(2), settings.apps->at("DumpType"));
    EXPECT_EQ(Number(0), settings.kernel->at("AutoReboot"));
}

}  // namespace
