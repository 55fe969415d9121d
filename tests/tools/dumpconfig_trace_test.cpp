// dumpconfig trace run as a process: show --json against the table of
// registry states that the library's reading is tested with, on and off as
// the registry and the DLL then see them, and log. On Windows the registry is
// the machine's (Wine's); natively it is the tool's --registry file, which the
// test saves from its own emulated registry and loads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/trace_states.h"

#if defined(_WIN32)
#include "tests/support/file_support.h"
#include "tests/support/tool_process.h"
#else
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "registry_file.h"
#endif

namespace {

using test::Dword;
using test::kTraceKey;
using test::kTraceModuleKey;
using test::ReadValue;
using test::StoredValue;
using test::WString;
using Json = nlohmann::json;
using Environment = std::map<std::string, std::optional<std::string>>;

struct Result {
    // Stays -1 unless the process has ended by itself; natively that includes a tool killed by a
    // signal.
    int status = -1;
    std::string out;  // without the CR of CR LF line ends on Windows
    std::string err;
    // Kept for export, whose output is UTF-16: taking out every 0x0D byte, as is done for the text
    // on Windows, could remove half of a character and shift all that follows.
    std::string bytes;  // standard output as written
};

// The first call only measures and the second fills the string. The length is passed explicitly,
// so no NUL is counted or stored. Empty text returns early because the API reports an error for a
// length of 0.
std::string Utf8(const WString& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

// The reverse of Utf8, with the same two calls and the same early return for empty text.
WString Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    WString wide(static_cast<size_t>(units), 0);
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
    return wide;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Turns a table row's variables into the form Run takes. A missing value stays missing, which
// makes Run remove the variable; it is not the same as setting it to empty text.
Environment EnvironmentOf(const test::TraceEnvironment& environment) {
    const auto utf8 = [](const std::optional<WString>& value) -> std::optional<std::string> {
        if (!value) return std::nullopt;
        return Utf8(*value);
    };
    return {{"Temp", utf8(environment.temp)},
            {"Tmp", utf8(environment.tmp)},
            {"windir", utf8(environment.windir)}};
}

#if defined(_WIN32)

// Removes every CR and not only those before an LF, which will do for the tool's text but not for
// the bytes of an export.
std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

#endif

// Both halves offer the same methods, so the tests are written once. The order they need is Reset
// if old state is in the way, then WriteValue, Seed, Run and ReadValue. On Windows the test and
// the tool share one registry, so Seed and Reload do nothing. Natively each process has its own
// emulated registry and they exchange it through a file: a value written but not seeded is not
// seen by the tool and is gone after Run, which reloads the file.
class DumpconfigTraceTest : public ::testing::Test {
protected:
#if defined(_WIN32)
    void SetUp() override { test::ResetTestRegistry(); }
    void TearDown() override { test::ResetTestRegistry(); }
    void Seed() {}
    void Reload() {}
    void Reset() { test::ResetTestRegistry(); }

    // A directory for log files, as the tool's --dir takes it.
    std::string LogDirectory() { return Utf8(scratch_.Path(TEXT("logs"))); }
    // Writes a file of the log directory.
    void WriteLog(const std::string& name, const std::string& bytes) {
        // The result is ignored, as the directory may already be there; a real failure shows in
        // the write below.
        CreateDirectoryW(scratch_.Path(TEXT("logs")).c_str(), nullptr);
        ASSERT_TRUE(test::WriteBytes(scratch_.Path(TEXT("logs\\") + Wide(name)), bytes));
    }

    std::string InputPath(const std::string& name) { return Utf8(scratch_.Path(Wide(name))); }
    void WriteInput(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(test::WriteBytes(scratch_.Path(Wide(name)), bytes));
    }

    // The environment is the test process's, which the tool inherits.
    Result Run(const std::vector<std::string>& arguments, const Environment& environment = {}) {
        std::map<std::string, std::optional<WString>> saved;
        for (const auto& [name, value] : environment) {
            WCHAR buffer[4096];
            const DWORD n = GetEnvironmentVariableW(Wide(name).c_str(), buffer, 4096);
            // A length of 0 is taken as an absent variable; otherwise n counts the characters
            // without the NUL.
            saved[name] = n == 0 ? std::nullopt : std::optional<WString>(WString(buffer, n));
            // A null value deletes the variable, which is how an absent one in the map reaches the
            // tool.
            SetEnvironmentVariableW(Wide(name).c_str(), value ? Wide(*value).c_str() : nullptr);
        }
        Result result = Start(arguments);
        for (const auto& [name, value] : saved)
            SetEnvironmentVariableW(Wide(name).c_str(), value ? value->c_str() : nullptr);
        return result;
    }

    Result Start(const std::vector<std::string>& arguments) {
        std::vector<WString> wide;
        for (const std::string& argument : arguments) wide.push_back(Wide(argument));
        // The arguments are passed as UTF-16, so on Windows a test cannot hand the tool bytes that
        // are not text.
        const test::ToolRun run = test::RunTool(wide, scratch_);
        Result result;
        result.status = run.status;
        result.bytes = run.out;
        result.out = WithoutCarriageReturns(run.out);
        result.err = WithoutCarriageReturns(run.err);
        return result;
    }

    test::ScratchDirectory scratch_;
#else
    void SetUp() override {
        emu::Reset();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dumpconfig-trace-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer it is given, so the path is taken from
        // the string only after the call. Each test gets a directory of its own.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        directory_ = pattern;
        // Only the path is set here. Seed writes the test's registry to it, and every run names it
        // to the tool.
        registry_ = (directory_ / "machine.reg").string();
    }
    // Takes away the registry file, the captured output and the emulated drive C: together, since
    // all of them are kept inside this directory.
    void TearDown() override { std::filesystem::remove_all(directory_); }
    void Reset() { emu::Reset(); }

    // What the test wrote into its own registry becomes the tool's.
    void Seed() {
        std::string error;
        ASSERT_TRUE(emu::SaveRegistryFile(registry_, &error)) << error;
    }
    // The test's registry becomes what the tool left.
    void Reload() {
        // Emptied first, so that a value the tool has deleted does not linger from what the test
        // wrote before.
        emu::Reset();
        std::string error;
        ASSERT_TRUE(emu::LoadRegistryFile(registry_, &error)) << error;
    }

    // The tool runs in the test's directory, so its drive C: is
    // win32emu-root/C there.
    std::string LogDirectory() { return "C:\\Logs"; }
    void WriteLog(const std::string& name, const std::string& bytes) {
        // An ofstream creates no directories, so the path to the emulated C:\Logs is made first;
        // nothing happens if it exists.
        std::filesystem::create_directories(directory_ / "win32emu-root" / "C" / "Logs");
        std::ofstream(directory_ / "win32emu-root" / "C" / "Logs" / name, std::ios::binary)
            << bytes;
    }

    std::string InputPath(const std::string& name) { return (directory_ / name).string(); }
    void WriteInput(const std::string& name, const std::string& bytes) {
        std::ofstream(directory_ / name, std::ios::binary) << bytes;
    }

    // The tool's environment is the test's POSIX one with `environment` applied.
    Result Run(const std::vector<std::string>& arguments, const Environment& environment = {}) {
        // The tool is looked for beside the running test executable, so the test does not depend
        // on the directory it was started from.
        const std::string tool =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dumpconfig").string();
        std::vector<std::string> all = {"--registry", registry_};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // The array holds pointers into tool and all, so neither may be changed or go out of scope
        // before execv. The casts only satisfy its signature, which takes pointers to non-const
        // characters.
        std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
        for (const std::string& argument : all) argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        const std::string out = (directory_ / "out").string(), err = (directory_ / "err").string();
        // Everything that prepares the run, the environment, the directory and the redirection,
        // happens in the child. The test process keeps its own, so unlike the Windows half there
        // is nothing to restore.
        const pid_t child = fork();
        if (child == 0) {
            // The emulation finds a variable in any case, as Windows does.
            for (const auto& [name, value] : environment) {
                // The names are collected first and removed afterwards, because unsetenv alters
                // the environment array that the loop is walking. For "Temp" this finds TEMP and
                // temp as well; one left behind could be picked up in place of the new value.
                std::vector<std::string> spellings;
                for (char** entry = environ; *entry != nullptr; ++entry) {
                    const std::string variable(*entry, std::strcspn(*entry, "="));
                    if (strcasecmp(variable.c_str(), name.c_str()) == 0)
                        spellings.push_back(variable);
                }
                for (const std::string& spelling : spellings) unsetenv(spelling.c_str());
                // An absent value sets nothing, so after the removal above the variable is missing
                // for the tool.
                if (value) setenv(name.c_str(), value->c_str(), 1);
            }
            // The working directory decides where the emulated drive C: lies. A failure here ends
            // the child with 127, through _exit so that it does not run the exit handlers or flush
            // the buffers copied from the test.
            if (chdir(directory_.c_str()) != 0 || !freopen(out.c_str(), "wb", stdout) ||
                !freopen(err.c_str(), "wb", stderr))
                _exit(127);
            execv(tool.c_str(), argv.data());
            // Reached only when execv fails, since on success it does not return. The 127 then
            // shows up as the run's status.
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        Result result;
        // A child ended by a signal has no exit status and is reported as -1, which no test
        // expects.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.bytes = result.out = ReadHostFile(out);
        result.err = ReadHostFile(err);
        // Brings the tool's writes into the test's registry after every run, so ReadValue can
        // follow directly. It also discards anything the test wrote since the last Seed.
        Reload();
        return result;
    }

    // Read in binary, so the bytes of an export arrive unchanged; a file that cannot be opened
    // gives an empty string.
    static std::string ReadHostFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path directory_;
    std::string registry_;
#endif

    Json ShowJson(const Environment& environment = {}) {
        const Result shown = Run({"trace", "show", "--json"}, environment);
        EXPECT_EQ(0, shown.status) << shown.err;
        // The last argument turns exceptions off: output that is not JSON gives a discarded value,
        // which a caller can test for, instead of ending the test with an exception.
        return Json::parse(shown.out, nullptr, false);
    }

    // Returns a pointer into the document it was given, so that document must outlive it; the
    // callers keep theirs in a named variable. Null means that show listed no such module.
    static const Json* Module(const Json& json, const std::string& name) {
        for (const Json& module : json["modules"])
            if (module["module"] == name) return &module;
        return nullptr;
    }
};

// The names show --json gives the sources, as its help states them.
std::string SourceName(HvBase::TraceSource source) {
    // There is no default label, so a compiler that checks enumerations can point out a source
    // added later. The built-in case leaves the switch and shares the final return.
    switch (source) {
        case HvBase::TraceSource::kKey:
            return "key";
        case HvBase::TraceSource::kModuleKey:
            return "subkey";
        case HvBase::TraceSource::kForce:
            return "force";
        case HvBase::TraceSource::kDisableContextFlag:
            return "DisableContextFlag";
        case HvBase::TraceSource::kBuiltIn:
            break;
    }
    return "built-in";
}

std::string DirectoryName(HvBase::TraceDirectorySource source) {
    // Indexed by the enumerator's number, so the order here has to follow the order of the
    // enumeration; a new source in the middle would shift the names after it.
    const char* const names[] = {"CommonFileName", "TracePath", "Temp", "Tmp", "windir", "C:\\"};
    return names[static_cast<int>(source)];
}

std::string ReadName(HvBase::TraceValueState state) {
    // Bound to the order of its enumeration in the same way as the directory names above.
    const char* const names[] = {"absent", "too long", "no NUL in 520 units", "read"};
    return names[static_cast<int>(state)];
}

// Each state goes the full way: written to an empty registry, handed to the tool, then compared
// field by field with what the table says the library reads. The table is shared with the
// library's own test, so the tool and the library are held to the same answers.
TEST_F(DumpconfigTraceTest, ShowJsonGivesWhatTheLibraryReadsForEachState) {
    for (const test::TraceState& state : test::TraceStates()) {
        SCOPED_TRACE(state.what);
        // Values of the previous state would otherwise remain and could be read in place of an
        // absent one.
        Reset();
        test::WriteTraceState(state);
        Seed();
        // The environment is part of the state, because the log file's directory may come from
        // Temp, Tmp or windir.
        const Json json = ShowJson(EnvironmentOf(state.environment));
        ASSERT_FALSE(json.is_discarded());
        const Json* module = Module(json, "DaRureDuzezaRur");
        ASSERT_NE(nullptr, module);
        EXPECT_EQ(state.enable, (*module)["EnableMask"]["value"]);
        EXPECT_EQ(state.params, (*module)["ParamsMask"]["value"]);
        EXPECT_EQ(state.common, (*module)["CommonFileFlag"]["value"]);
        EXPECT_EQ(state.context, (*module)["ContextMask"]["value"]);
        EXPECT_EQ(Utf8(state.path), (*module)["log_file"]["path"]);
        EXPECT_EQ(SourceName(state.enable_from), (*module)["EnableMask"]["from"]);
        EXPECT_EQ(SourceName(state.params_from), (*module)["ParamsMask"]["from"]);
        EXPECT_EQ(SourceName(state.common_from), (*module)["CommonFileFlag"]["from"]);
        EXPECT_EQ(SourceName(state.context_from), (*module)["ContextMask"]["from"]);
        EXPECT_EQ(DirectoryName(state.directory_from), (*module)["log_file"]["directory_from"]);
        // A module is on when it has at least one level and at least one sink, and the sinks are
        // the low byte of ParamsMask. With 0x3000 that byte is 0, so the module is off whatever
        // its levels; with 0x3009 it is 9.
        EXPECT_EQ(state.enable != 0 && (state.params & 0xFF) != 0, (*module)["enabled"]);
        // The remaining checks concern one particular value, which not every state singles out.
        if (!state.read) continue;
        const Json* read = nullptr;
        for (const Json& item : (*module)["reads"]) {
            // Name and place are both compared, because a value of the same name can be read in
            // the key and again in the subkey.
            if (item["value"] == Utf8(state.read->name) &&
                item["in"] == (state.read->in_module ? "subkey" : "key"))
                read = &item;
        }
        ASSERT_NE(nullptr, read);
        // Some rows allow a second outcome. If show reports that one it is accepted, and otherwise
        // it must report the main state; a row without an alternative always gets the strict
        // check.
        if (!state.read->or_state || (*read)["read"] != ReadName(*state.read->or_state)) {
            EXPECT_EQ(ReadName(state.read->state), (*read)["read"]);
        }
        // A number is compared only for a value that was really read; the other states have none
        // to offer.
        if (state.read->state == HvBase::TraceValueState::kRead) {
            EXPECT_EQ(state.read->number, (*read)["number"]);
        }
        // Each value of the table's reads is one that looks otherwise than it is read.
        EXPECT_TRUE(Contains((*module)["notes"].dump(),
                             Utf8(state.read->name) + " in the " +
                                 (state.read->in_module ? "subkey" : "key") + " is "))
            << (*module)["notes"].dump();
    }
}

TEST_F(DumpconfigTraceTest, ShowNamesTheBitsAndSaysWhyAModuleIsOff) {
    // 0xC is 4 + 8, two levels. The 0x3009 below is 0x1 + 0x8 + 0x1000 + 0x2000, four bits for the
    // four names expected from show, of which the first two are sinks in the low byte.
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask"), Dword(0xC));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask"), Dword(0x3009));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ContextMask"), Dword(5));
    // Stored as REG_EXPAND_SZ with a variable in it, to draw the note that the text is not
    // expanded.
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("TracePath"),
                     test::Text(REG_EXPAND_SZ, TEXT("%TEMP%\\logs")));
    test::WriteValue(HKEY_LOCAL_MACHINE,
                     TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace\\Other"),
                     TEXT("ParamsMask"), Dword(0x3000));
    Seed();
    const Json json = ShowJson();
    const Json* own = Module(json, "DaRureDuzezaRur");
    const Json* other = Module(json, "Other");
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(Json({"LevelWarning", "LevelError"}), (*own)["EnableMask"]["bits"]);
    EXPECT_EQ(Json({"ParamFileSink", "ParamDebuggerSink", "ParamTime", "ParamDate"}),
              (*own)["ParamsMask"]["bits"]);
    EXPECT_TRUE((*own)["enabled"]);
    EXPECT_FALSE((*other)["enabled"]);
    // Other's own ParamsMask is 0x3000, header bits with an empty low byte, so it has nowhere to
    // write to even though the key's mask has sinks.
    EXPECT_TRUE(Contains((*other)["state"], "no sink")) << (*other)["state"];
    const std::string notes = (*own)["notes"].dump();
    EXPECT_TRUE(Contains(notes, "is not expanded")) << notes;
    EXPECT_TRUE(Contains(notes, "ContextMask in the key is not read there")) << notes;

    const Result text = Run({"trace", "show", "--module", "Other"});
    EXPECT_EQ(0, text.status);
    EXPECT_TRUE(
        Contains(text.out, "Other: off: ParamsMask has no sink bit (from the module's subkey)"))
        << text.out;
    // The heading of the other module is searched for, since its name alone might occur elsewhere
    // in the text.
    EXPECT_FALSE(Contains(text.out, "DaRureDuzezaRur (no subkey)")) << "--module shows that one";
}

// The reason show gives for a text of the path that the library does not read.
TEST_F(DumpconfigTraceTest, ShowSaysWhyAPathTextIsNotRead) {
    // CommonFileFlag is set only in the first module's subkey. That module uses a common file, so
    // the key's TracePath has no effect on it; Other has a CommonFileName but no flag, so its name
    // is ignored. One registry thus gives both reasons.
    const WString other = WString(kTraceKey) + TEXT("\\Other");
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("TracePath"),
                     test::Text(REG_SZ, TEXT("D:\\logs")));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("CommonFileFlag"), Dword(1));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("CommonFileName"),
                     test::Text(REG_SZ, TEXT("D:\\all.log")));
    test::WriteValue(HKEY_LOCAL_MACHINE, other.c_str(), TEXT("CommonFileName"),
                     test::Text(REG_SZ, TEXT("D:\\other.log")));
    Seed();
    const Json json = ShowJson();
    const Json* own = Module(json, "DaRureDuzezaRur");
    const Json* elsewhere = Module(json, "Other");
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, elsewhere);
    const std::string own_notes = (*own)["notes"].dump();
    EXPECT_TRUE(Contains(own_notes, "TracePath in the key is not read: CommonFileFlag is set"))
        << own_notes;
    const std::string other_notes = (*elsewhere)["notes"].dump();
    EXPECT_TRUE(Contains(other_notes, "is not read: CommonFileFlag is 0 when the subkey is read"))
        << other_notes;
}

TEST_F(DumpconfigTraceTest, OnWritesWhereAskedAndTheLibraryReadsIt) {
    Result on = Run({"trace", "on", "--levels", "errors,warnings", "--file", "--debugger",
                     "--header", "date,time,ms", "--keep", "--dir", "D:\\Logs"});
    ASSERT_EQ(0, on.status) << on.err;
    EXPECT_EQ(Dword(0xC), ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask")));
    // 0x1 is the file, 0x8 the debugger and 0x3000 the date and time, which leaves 0x500 for the
    // milliseconds and --keep.
    EXPECT_EQ(Dword(0x3509), ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask")));
    EXPECT_EQ(test::Text(REG_SZ, TEXT("D:\\Logs")),
              ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("TracePath")));
    // Reads the result with the library's own class and not only as raw values, so the test proves
    // that what the tool wrote has the intended effect.
    HvBase::TraceConfig config(TEXT("DaRureDuzezaRur"));
    ASSERT_TRUE(config.ReadConfig());
    EXPECT_EQ(0xCu, config.EnableMask());
    // The directory given by --dir, then the module's name and ".log".
    EXPECT_EQ(WString(TEXT("D:\\Logs\\DaRureDuzezaRur.log")), *config.LogFilePath());
    EXPECT_TRUE(Contains(on.out,
                         "DaRureDuzezaRur: on: LevelWarning, LevelError to ParamFileSink, "
                         "ParamDebuggerSink; log file D:\\Logs\\DaRureDuzezaRur.log"))
        << on.out;

    // A module's subkey, keeping what no option names; a Force value in the key overrides it.
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ForceParamsMask"), Dword(0x10));
    // Needed although the tool has already run: the Force value exists only in the test's registry
    // until it is saved, and the next run would otherwise neither see it nor leave it in place.
    Seed();
    on = Run({"trace", "on", "--module", "DaRureDuzezaRur", "--console"});
    ASSERT_EQ(0, on.status) << on.err;
    // The key holds 0xC at this point, but a subkey without levels gets errors only, 0x8; the
    // key's mask is not copied into it.
    EXPECT_EQ(Dword(0x8), ReadValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("EnableMask")))
        << "no levels stored there: errors";
    EXPECT_EQ(Dword(0x10), ReadValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("ParamsMask")));
    // The subkey's value is written all the same, and the message tells the user that it will not
    // decide what the library uses.
    EXPECT_TRUE(Contains(on.err, "ForceParamsMask in the key overrides the ParamsMask written"))
        << on.err;

    const Result dry =
        Run({"trace", "on", "--module", "DaRureDuzezaRur", "--levels", "all", "--dry-run"});
    EXPECT_EQ(0, dry.status);
    // The old value shown is the 0x8 stored by the run before, and "all" stands for every bit of
    // the mask.
    EXPECT_TRUE(Contains(dry.out, "EnableMask: REG_DWORD 0x00000008 (8) -> 0xFFFFFFFF")) << dry.out;
    EXPECT_EQ(Dword(0x8), ReadValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("EnableMask")));
}

TEST_F(DumpconfigTraceTest, OffSilencesWhereItTakesEffectAndKeepsTheRest) {
    // Three places give levels: 8 in the key, 4 in the module's subkey and a Force value of 8 in
    // the key, which outranks both. Each form of off has to deal with them differently.
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask"), Dword(8));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask"), Dword(1));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("EnableMask"), Dword(4));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ForceEnableMask"), Dword(0x8));
    Seed();
    const Result refused = Run({"trace", "off", "--module", "DaRureDuzezaRur"});
    // A zero in the subkey would have no effect while the key forces levels, so the command fails
    // instead of reporting a module silent that still traces.
    EXPECT_EQ(1, refused.status);
    EXPECT_TRUE(Contains(refused.err, "ForceEnableMask 0x00000008 in the key")) << refused.err;
    // The refusal leaves the subkey as it was, at 4.
    EXPECT_EQ(Dword(4), ReadValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("EnableMask")));

    const Result off = Run({"trace", "off"});
    ASSERT_EQ(0, off.status) << off.err;
    EXPECT_EQ(Dword(0), ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask")));
    EXPECT_EQ(std::nullopt, ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ForceEnableMask")))
        << "removed, not set to 0, which would hold every module off for good";
    // Only the levels are taken away. The sinks and the header fields stay, so a later on need not
    // name them again.
    EXPECT_EQ(Dword(1), ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask")));
    EXPECT_TRUE(Contains(off.out, "DaRureDuzezaRur: off")) << off.out;
    {
        HvBase::TraceConfig config(TEXT("DaRureDuzezaRur"));
        ASSERT_TRUE(config.ReadConfig());
        // The subkey held 4 before this off and outranks the key, so a 0 read for the module shows
        // that off without --module reaches the subkeys' levels as well.
        EXPECT_EQ(0u, config.EnableMask());
    }
    // A later trace on takes effect again.
    ASSERT_EQ(0, Run({"trace", "on", "--module", "DaRureDuzezaRur"}).status);
    {
        HvBase::TraceConfig config(TEXT("DaRureDuzezaRur"));
        ASSERT_TRUE(config.ReadConfig());
        // That on named no levels, after off had silenced the module. It must not keep a stored 0,
        // or the command would succeed and turn nothing on.
        EXPECT_NE(0u, config.EnableMask());
    }
    ASSERT_EQ(0, Run({"trace", "off"}).status);

    // Without a Force value, one module's subkey, which beats the key.
    Reset();
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask"), Dword(8));
    // Saves the emptied registry with its one value over the old file, so the tool no longer meets
    // the Force value and the earlier subkey.
    Seed();
    ASSERT_EQ(0, Run({"trace", "off", "--module", "DaRureDuzezaRur"}).status);
    EXPECT_EQ(Dword(0), ReadValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("EnableMask")));
    EXPECT_EQ(Dword(8), ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask")))
        << "other modules keep the key's levels";
}

TEST_F(DumpconfigTraceTest, LogPrintsTheLastLinesFromCodePage1251OrSaysTheFileIsMissing) {
    const std::string directory = LogDirectory();
    // The configuration is written first because log finds its file through it; the command line
    // of log names no path.
    ASSERT_EQ(0, Run({"trace", "on", "--file", "--dir", directory}).status);
    const Result missing = Run({"trace", "log"});
    // Tracing is configured but nothing has been written yet, so the absent file is an ordinary
    // failure, status 1, whose message gives the full path.
    EXPECT_EQ(1, missing.status);
    EXPECT_TRUE(Contains(missing.err, directory + "\\DaRureDuzezaRur.log, does not exist"))
        << missing.err;

    // "Привет" and "мир" in code page 1251.
    WriteLog("DaRureDuzezaRur.log", "first\r\n\xCF\xF0\xE8\xE2\xE5\xF2\r\nsecond \xEC\xE8\xF0\r\n");
    // The file has three lines and two are asked for, so "first" must be missing from the output.
    // Both lines kept contain Cyrillic text, which shows that the bytes were converted and not
    // passed through.
    const Result log = Run({"trace", "log", "-n", "2"});
    EXPECT_EQ(0, log.status) << log.err;
#if defined(_WIN32)
    // Redirected: the console's code page, the OEM one without a console.
    UINT code_page = GetConsoleOutputCP();
    // GetConsoleOutputCP gives 0 when the process has no console. The test makes the same choice
    // as the tool does, so that both encode in the same code page.
    if (code_page == 0) code_page = GetOEMCP();
    const WString wide = TEXT("Привет\nsecond мир\n");
    char bytes[64] = {};
    const int n = WideCharToMultiByte(code_page, 0, wide.c_str(), static_cast<int>(wide.size()),
                                      bytes, sizeof bytes, nullptr, nullptr);
    // The length comes from the conversion, so the buffer needs no NUL. The expected text has
    // plain LF ends because Run has already taken the CRs out of the output.
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(n)), log.out);
#else
    EXPECT_EQ("Привет\nsecond мир\n", log.out);
#endif
}

// Every line must be refused while it is parsed, with status 2, and before the registry is
// touched. The rows that would otherwise be valid writes matter most: had the bad name been
// noticed only later, the trace key would already exist.
TEST_F(DumpconfigTraceTest, BadTraceCommandLinesWriteNothing) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"trace"}, "A subcommand is required"},
        {{"trace", "on", "--levels", "errors,loud"}, "--levels: \"loud\" is not a level"},
        {{"trace", "on", "--levels", "errors", "--enable-mask", "8"}, "excludes"},
        {{"trace", "on", "--enable-mask", "0"}, "turns nothing on: use trace off"},
        {{"trace", "on", "--header", "date,weekday"},
         "--header: \"weekday\" is not a header field"},
        {{"trace", "on", "--common", "D:\\all.txt"}, "give --module"},
        {{"trace", "log", "-n", "0"}, "-n: \"0\" is not a number of lines"},
        // An empty name would reach the key itself, a backslash a key below the subkey.
        {{"trace", "on", "--module", "", "--console"}, "--module: \"\" is not a module name"},
        {{"trace", "off", "--module", ""}, "--module: \"\" is not a module name"},
        {{"trace", "on", "--module", "a\\b", "--file"}, "--module: \"a\\b\" is not a module name"},
    };
    // The rows are copied into a vector so that the native build can add one more to them.
    std::vector<std::pair<std::vector<std::string>, std::string>> all;
    for (const auto& c : cases) all.emplace_back(c.arguments, c.error);
#if !defined(_WIN32)
    // Only natively can an argument hold bytes that are not UTF-8 (Windows passes UTF-16).
    all.push_back({{"trace", "on", "--dir", "C:\\Logs\xFF"}, "--dir: the value is not UTF-8 text"});
#endif
    for (const auto& [arguments, error] : all) {
        SCOPED_TRACE(error);
        const Result result = Run(arguments);
        EXPECT_EQ(2, result.status);
        EXPECT_TRUE(Contains(result.err, error)) << result.err;
        // Neither SetUp nor this test creates the key, so its presence would mean that a refused
        // command had written something.
        EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, kTraceKey));
    }
}

// UTF-16LE with a byte-order mark, as export writes a file.
std::string RegFileBytes(const std::string& utf8) {
    const WString text = Wide(utf8);
    // The mark in little-endian order; each unit below follows suit with its low byte first, so
    // U+041F becomes 1F 04.
    std::string bytes = "\xFF\xFE";
    for (const WCHAR unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
}

// The text of UTF-16LE bytes after a byte-order mark.
std::string FromRegFileBytes(const std::string& bytes) {
    WString text;
    // Starts at 2 to skip the mark, and the bound drops an odd byte at the end. The casts to
    // unsigned char keep a byte from 0x80 up from being sign-extended and spoiling the other half
    // of the unit.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<WCHAR>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
    return Utf8(text);
}

// The two machines are played by one registry, emptied between the export and the import. The
// target starts with values the source lacks, so the test shows deletions as well as writes.
TEST_F(DumpconfigTraceTest, ExportTraceImportsToTheSameTraceOnAnotherMachine) {
    const LPCWSTR other = TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace\\Other");
    // The source: the key, this module's subkey and another's, and a value the
    // library reads otherwise than it looks, which is only named.
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask"), Dword(8));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask"), Dword(0x3001));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("TracePath"),
                     test::Text(REG_EXPAND_SZ, TEXT("%TEMP%\\logs")));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("EnableMask"), Dword(0xC));
    // Eight bytes where the library wants a DWORD. The export must not turn it into a setting; it
    // only mentions the name and type, which is checked on the file's text further down.
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("ParamsMask"),
                     test::Raw(REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}));
    test::WriteValue(HKEY_LOCAL_MACHINE, other, TEXT("ContextMask"), Dword(5));
    Seed();
    const Result exported = Run({"export", "--trace"});
    ASSERT_EQ(0, exported.status) << exported.err;
    // The raw bytes are saved and not the text, for on Windows the text has lost its CR bytes and
    // would no longer be the exported file.
    WriteInput("trace.reg", exported.bytes);

    // The target: a Force value and a subkey's levels that the source lacks.
    Reset();
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ForceEnableMask"), Dword(4));
    // Together with the ContextMask below this tells two cases apart. The source has a ParamsMask
    // that it cannot express, so the target's 0x10 stays; it has no ContextMask in this subkey at
    // all, so the target's 9 is deleted.
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("ParamsMask"), Dword(0x10));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("ContextMask"), Dword(9));
    Seed();
    const Result imported = Run({"import", InputPath("trace.reg")});
    ASSERT_EQ(0, imported.status) << imported.err;
    EXPECT_EQ(Dword(8), ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask")));
    EXPECT_EQ(Dword(0x3001), ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask")));
    EXPECT_EQ(test::Text(REG_EXPAND_SZ, TEXT("%TEMP%\\logs")),
              ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("TracePath")));
    EXPECT_EQ(std::nullopt, ReadValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ForceEnableMask")))
        << "absent in the source: deleted";
    EXPECT_EQ(Dword(0xC), ReadValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("EnableMask")));
    EXPECT_EQ(Dword(0x10), ReadValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("ParamsMask")))
        << "a value in a form the library does not read as it looks is not exported";
    EXPECT_EQ(std::nullopt, ReadValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("ContextMask")));
    // Other did not exist on the target, so the import must create subkeys as well as fill those
    // it finds.
    EXPECT_EQ(Dword(5), ReadValue(HKEY_LOCAL_MACHINE, other, TEXT("ContextMask")));

    EXPECT_TRUE(Contains(FromRegFileBytes(exported.bytes), "\"ParamsMask\" (REG_QWORD)"))
        << FromRegFileBytes(exported.bytes);

    // The same file again changes nothing.
    const Result before = Run({"export", "--trace"});
    ASSERT_EQ(0, Run({"import", InputPath("trace.reg")}).status);
    // Compared as bytes, so a change in order or form would be noticed as well as a change of
    // value.
    EXPECT_EQ(before.bytes, Run({"export", "--trace"}).bytes);
}

TEST_F(DumpconfigTraceTest, ImportRefusesWhatTheLibraryDoesNotReadAndWritesNothing) {
    // Left without its closing bracket, so a case can close it to name the key itself or first
    // append a module's subkey. Dropping its first character and putting "[-" in front makes the
    // deletion line.
    const std::string key =
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace";
    const struct {
        std::string body;
        std::string error;
    } cases[] = {
        {key + "]\r\n\"EnableMask\"=hex(b):08,00,00,00,00,00,00,00\r\n",
         "\"EnableMask\" must be a REG_DWORD"},
        {key + "]\r\n\"ContextMask\"=dword:00000005\r\n",
         "\"ContextMask\" is not a value the library reads in the trace key"},
        {key + "\\DaRureDuzezaRur]\r\n\"TracePath\"=\"D:\\\\Logs\"\r\n",
         "\"TracePath\" is not a value the library reads in a module's subkey"},
        {key + "]\r\n\"Loudness\"=dword:00000005\r\n", "\"Loudness\" is not a value"},
        {key + "]\r\n\"TracePath\"=\"" + std::string(520, 'x') + "\"\r\n",
         "\"TracePath\" must be REG_SZ or REG_EXPAND_SZ text of at most 519 characters"},
        {"[-" + key.substr(1) + "]\r\n", "deletes the trace's configuration"},
        {key + "\\a\\b]\r\n\"EnableMask\"=dword:00000008\r\n",
         "is not one the library writes or reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Every file begins with a section that is valid by itself, EnableMask 8 in the trace key,
        // and the offending part comes after it. An import that wrote as it read would have
        // applied that section before meeting the error. The case of 520 characters is one over
        // the limit of 519 that the message names.
        WriteInput("bad.reg", RegFileBytes("Windows Registry Editor Version 5.00\r\n\r\n" + key +
                                           "]\r\n\"EnableMask\"=dword:00000008\r\n\r\n" + c.body));
        const Result result = Run({"import", InputPath("bad.reg")});
        EXPECT_EQ(1, result.status);
        EXPECT_TRUE(Contains(result.err, c.error)) << result.err;
        // The valid first section would have created the key, so its absence shows that the whole
        // file was checked before anything was written.
        EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, kTraceKey)) << "nothing half applied";
    }
}

}  // namespace
