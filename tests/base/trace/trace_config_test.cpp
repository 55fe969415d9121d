// The trace configuration read from the platform's registry (the emulation on
// POSIX, Wine's registry on Windows) and the environment.
#include "base/trace/trace_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/trace/trace_impl.h"
#include "tests/support/registry_support.h"

namespace {

using HvBase::WString;
using test::Dword;
using test::kTraceKey;
using test::kTraceModuleKey;
using test::StoredValue;

// The context mask expected when none is in force: no ContextMask in the module subkey, or a
// nonzero DisableContextFlag. A stored mask of zero is a different result, as the row with an
// empty REG_BINARY ContextMask shows by expecting 0.
constexpr DWORD kNoContext = 0xFFFFFFFF;

StoredValue Sz(const WString& text) { return test::Text(REG_SZ, text); }

// Text data of exactly `units` UTF-16 units, with no terminator.
StoredValue Unterminated(size_t units) {
    // Two bytes make one unit and each byte is 0x41, so no unit is zero and the data holds nothing
    // that could end the text. Unterminated(520) is 1040 bytes.
    return StoredValue{REG_SZ, std::vector<BYTE>(units * 2, 0x41)};
}

// An unset variable comes back as nullopt, and so does an empty one, because the call returns 0
// for both. On success n is the length without the terminator, so a value of up to 4095 units fits
// the buffer; a larger result is the size that would have been needed, and the buffer is then not
// used.
std::optional<WString> GetVariable(LPCWSTR name) {
    WCHAR buffer[4096];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    if (n == 0 || n >= 4096) return std::nullopt;
    return WString(buffer, n);
}

// A null pointer removes the variable, while an engaged but empty string is passed on as it is.
// The environment test below relies on the difference for its row with an empty Temp.
void SetVariable(LPCWSTR name, const std::optional<WString>& value) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

// Each test starts with a fresh registry and the variables Temp, Tmp and
// windir under its control; they are put back afterwards.
class TraceConfigTest : public ::testing::Test {
protected:
    // The variables are saved before the reset, which overwrites all three and on POSIX restarts
    // the environment that holds them.
    void SetUp() override {
        for (LPCWSTR name : kVariables) saved_.push_back(GetVariable(name));
        ResetRegistryAndEnvironment();
    }
    // On POSIX a registry reset restarts the whole emulation, its environment included.
    static void ResetRegistryAndEnvironment() {
        // This has to come before the variables are set, or on POSIX they would vanish with the
        // old environment. The table test calls this function again for each row, without touching
        // saved_.
        test::ResetTestRegistry();
        // Temp is the source of the T:\Temp directory in the expected paths of the table test.
        SetVariable(TEXT("Temp"), WString(TEXT("T:\\Temp")));
        SetVariable(TEXT("Tmp"), std::nullopt);
        SetVariable(TEXT("windir"), WString(TEXT("C:\\Windows")));
    }
    // saved_ was filled in the order of kVariables, so the same index pairs a name with its old
    // value. A variable that was unset is removed again.
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i) SetVariable(kVariables[i], saved_[i]);
        test::ResetTestRegistry();
    }

    // Drives both the saving and the restoring, so a name added here is covered by both.
    // ResetRegistryAndEnvironment sets its values by name and needs its own line for a new one.
    static constexpr LPCWSTR kVariables[] = {TEXT("Temp"), TEXT("Tmp"), TEXT("windir")};
    std::vector<std::optional<WString>> saved_;
};

// One registry value to write before the configuration is read.
struct Value {
    bool in_module;  // the module subkey, else the key
    LPCWSTR name;
    StoredValue data;
};

// The values to write and what the configuration must then report. `path` is compared with the
// whole log file path, not just its directory, and `what` names the row in a failure message.
struct Case {
    const char* what;
    std::vector<Value> values;
    DWORD enable, params, common, context;
    WString path;
};

// `values` with each text value also where it is never read: TracePath in
// the module subkey, CommonFileName in the key.
std::vector<Value> WithMisplacedTexts(std::vector<Value> values) {
    // The M: and K: paths occur in none of the expected results, so a read from the wrong place
    // shows up as a wrong path. The vector is taken by value, which lets the rows share the
    // constants of the test.
    values.push_back({true, TEXT("TracePath"), Sz(TEXT("M:\\module-path"))});
    values.push_back({false, TEXT("CommonFileName"), Sz(TEXT("K:\\key-name"))});
    return values;
}

// Rows that pin down the order of precedence: the key, then the module subkey over it, then the
// Force value over both. A value that is present counts even when it is zero: EnableMask 1 in the
// key, 2 in the module and ForceEnableMask 0 give 0. The path is a directory, from TracePath or
// else the environment, followed by the module's name or HvTrace; a CommonFileName that is read
// replaces the whole path.
TEST_F(TraceConfigTest, ValuesTheirPrecedenceAndThePath) {
    const WString own = TEXT("T:\\Temp\\DaRureDuzezaRur.log");
    // The shared file when no CommonFileName was read: the flag is set, but only the fixed name
    // HvTrace is left to use.
    const WString shared = TEXT("T:\\Temp\\HvTrace.log");
    // The shared-file flag from each of its sources, and the text values where they are read.
    const Value key_flag{false, TEXT("CommonFileFlag"), Dword(1)};
    const Value module_flag{true, TEXT("CommonFileFlag"), Dword(1)};
    // Clears the key's flag before the name would be read. With key_flag 1, this 0 and forced_flag
    // 1 the final flag is 1, yet the path is HvTrace.log and not the name from the module.
    const Value module_flag_cleared{true, TEXT("CommonFileFlag"), Dword(0)};
    // The force sets the final flag but does not cause CommonFileName to be read, so forced_flag
    // with module_name still ends in the HvTrace.log path.
    const Value forced_flag{false, TEXT("ForceCommonFileFlag"), Dword(1)};
    // Moves both the module's own file and HvTrace.log to D:\Logs, but has no effect on a path
    // taken from CommonFileName.
    const Value key_path{false, TEXT("TracePath"), Sz(TEXT("D:\\Logs"))};
    // Has no extension on purpose: the expected path is exactly this text, so appending .log or
    // putting a directory in front would fail the row.
    const Value module_name{true, TEXT("CommonFileName"), Sz(TEXT("E:\\shared\\all"))};
    // One row per case, kept as written.
    // clang-format off
    const std::vector<Case> cases = {
        {"empty key", {}, 0, 0, 0, kNoContext, own},
        {"key values and a path",
         {{false, TEXT("EnableMask"), Dword(8)},
          {false, TEXT("ParamsMask"), Dword(1)},
          {false, TEXT("TracePath"), Sz(TEXT("D:\\Logs"))}},
         8, 1, 0, kNoContext, TEXT("D:\\Logs\\DaRureDuzezaRur.log")},
        {"path with its backslash", {{false, TEXT("TracePath"), Sz(TEXT("D:\\Logs\\"))}}, 0, 0, 0,
         kNoContext, TEXT("D:\\Logs\\DaRureDuzezaRur.log")},
        {"empty path", {{false, TEXT("TracePath"), Sz(TEXT(""))}}, 0, 0, 0, kNoContext,
         TEXT("\\DaRureDuzezaRur.log")},
        {"expandable path kept unexpanded",
         {{false, TEXT("TracePath"), test::Text(REG_EXPAND_SZ, TEXT("%TEMP%\\x"))}}, 0, 0, 0,
         kNoContext, TEXT("%TEMP%\\x\\DaRureDuzezaRur.log")},
        {"module beats key, force beats module, present zero wins",
         {{false, TEXT("EnableMask"), Dword(1)},
          {true, TEXT("EnableMask"), Dword(2)},
          {false, TEXT("ForceEnableMask"), Dword(0)},
          {false, TEXT("ParamsMask"), Dword(9)},
          {true, TEXT("ParamsMask"), Dword(0)}},
         0, 0, 0, kNoContext, own},
        {"force params", {{true, TEXT("ParamsMask"), Dword(8)}, {false, TEXT("ForceParamsMask"), Dword(0x18)}},
         0, 0x18, 0, kNoContext, own},
        {"context from the module only",
         {{false, TEXT("ContextMask"), Dword(7)}, {true, TEXT("ContextMask"), Dword(5)}}, 0, 0, 0, 5,
         own},
        {"context disabled",
         {{true, TEXT("ContextMask"), Dword(5)}, {false, TEXT("DisableContextFlag"), Dword(1)}}, 0,
         0, 0, kNoContext, own},
        {"context flag zero keeps it",
         {{true, TEXT("ContextMask"), Dword(5)}, {false, TEXT("DisableContextFlag"), Dword(0)}}, 0,
         0, 0, 5, own},
        {"common file without a name", {{false, TEXT("CommonFileFlag"), Dword(1)}}, 0, 0, 1,
         kNoContext, TEXT("T:\\Temp\\HvTrace.log")},
        {"common file name used as it is",
         {{false, TEXT("CommonFileFlag"), Dword(1)},
          {true, TEXT("CommonFileName"), Sz(TEXT("E:\\shared\\all"))}},
         0, 0, 1, kNoContext, TEXT("E:\\shared\\all")},
        {"common name not read while the flag is clear",
         {{true, TEXT("CommonFileName"), Sz(TEXT("E:\\shared\\all.txt"))}}, 0, 0, 0, kNoContext, own},
        {"common name not read when only the force sets the flag",
         {{true, TEXT("CommonFileName"), Sz(TEXT("E:\\shared\\all.txt"))},
          {false, TEXT("ForceCommonFileFlag"), Dword(1)}},
         0, 0, 1, kNoContext, TEXT("T:\\Temp\\HvTrace.log")},
        {"common file forced off: the module's own file",
         {{false, TEXT("CommonFileFlag"), Dword(1)},
          {true, TEXT("CommonFileName"), Sz(TEXT("E:\\shared\\all"))},
          {false, TEXT("ForceCommonFileFlag"), Dword(0)}},
         0, 0, 0, kNoContext, own},
        {"common flag of the module subkey reads the name",
         {{true, TEXT("CommonFileFlag"), Dword(1)},
          {true, TEXT("CommonFileName"), Sz(TEXT("E:\\shared\\all"))}},
         0, 0, 1, kNoContext, TEXT("E:\\shared\\all")},
        // Each value once where it is not read: in the module subkey for the
        // key's own values, in the key for the module's own ones. The module
        // subkey is always there, so that a read from the wrong key finds it.
        {"ContextMask of the key is not read",
         {{false, TEXT("ContextMask"), Dword(7)}, {true, TEXT("EnableMask"), Dword(0x20)}},
         0x20, 0, 0, kNoContext, own},
        {"CommonFileName of the key is not read",
         {{false, TEXT("CommonFileFlag"), Dword(1)},
          {false, TEXT("CommonFileName"), Sz(TEXT("E:\\shared\\all"))},
          {true, TEXT("ParamsMask"), Dword(0x10)}},
         0, 0x10, 1, kNoContext, TEXT("T:\\Temp\\HvTrace.log")},
        {"ForceEnableMask of the module is not read",
         {{false, TEXT("EnableMask"), Dword(8)}, {true, TEXT("ForceEnableMask"), Dword(4)}},
         8, 0, 0, kNoContext, own},
        {"ForceParamsMask of the module is not read",
         {{false, TEXT("ParamsMask"), Dword(1)}, {true, TEXT("ForceParamsMask"), Dword(0x18)}},
         0, 1, 0, kNoContext, own},
        {"ForceCommonFileFlag of the module is not read",
         {{true, TEXT("ForceCommonFileFlag"), Dword(1)},
          {true, TEXT("CommonFileName"), Sz(TEXT("E:\\shared\\all"))}},
         0, 0, 0, kNoContext, own},
        {"DisableContextFlag of the module is not read",
         {{true, TEXT("ContextMask"), Dword(5)}, {true, TEXT("DisableContextFlag"), Dword(1)}},
         0, 0, 0, 5, own},
        {"TracePath of the module is not read",
         {{true, TEXT("TracePath"), Sz(TEXT("D:\\Logs"))}}, 0, 0, 0, kNoContext, own},
        // Each text value in every place it is not read, under each source
        // of the shared-file flag: alone, and beside the values that are read.
        {"no flag, texts misplaced", WithMisplacedTexts({module_name}), 0, 0, 0, kNoContext, own},
        {"no flag, texts misplaced beside the key's path",
         WithMisplacedTexts({module_name, key_path}), 0, 0, 0, kNoContext,
         TEXT("D:\\Logs\\DaRureDuzezaRur.log")},
        {"key's flag, texts misplaced", WithMisplacedTexts({key_flag}), 0, 0, 1, kNoContext, shared},
        {"key's flag, texts misplaced beside the key's path", WithMisplacedTexts({key_flag, key_path}),
         0, 0, 1, kNoContext, TEXT("D:\\Logs\\HvTrace.log")},
        {"key's flag, texts misplaced beside both read ones",
         WithMisplacedTexts({key_flag, key_path, module_name}), 0, 0, 1, kNoContext,
         TEXT("E:\\shared\\all")},
        {"module's flag, texts misplaced", WithMisplacedTexts({module_flag}), 0, 0, 1, kNoContext,
         shared},
        {"module's flag, texts misplaced beside the key's path",
         WithMisplacedTexts({module_flag, key_path}), 0, 0, 1, kNoContext,
         TEXT("D:\\Logs\\HvTrace.log")},
        {"module's flag, texts misplaced beside both read ones",
         WithMisplacedTexts({module_flag, key_path, module_name}), 0, 0, 1, kNoContext,
         TEXT("E:\\shared\\all")},
        {"forced flag, texts misplaced", WithMisplacedTexts({forced_flag, module_name}), 0, 0, 1,
         kNoContext, shared},
        {"forced flag, texts misplaced beside the key's path",
         WithMisplacedTexts({forced_flag, module_name, key_path}), 0, 0, 1, kNoContext,
         TEXT("D:\\Logs\\HvTrace.log")},
        {"key's flag cleared by the module's, then forced, texts misplaced",
         WithMisplacedTexts({key_flag, module_flag_cleared, forced_flag, module_name}), 0, 0, 1,
         kNoContext, shared},
        {"eight-byte number is absent",
         {{false, TEXT("EnableMask"), Dword(4)},
          {true, TEXT("EnableMask"), test::Raw(REG_QWORD, {8, 0, 0, 0, 0, 0, 0, 0})}},
         4, 0, 0, kNoContext, own},
        {"short numbers are zero-extended, whatever their type",
         {{false, TEXT("EnableMask"), test::Raw(REG_BINARY, {0x08, 0x01})},
          {false, TEXT("ParamsMask"), test::Raw(REG_SZ, {0x09})},
          {true, TEXT("ContextMask"), test::Raw(REG_BINARY, {})}},
         0x108, 9, 0, 0, own},
        {"text of 520 units without a terminator is absent",
         {{false, TEXT("TracePath"), Unterminated(520)}}, 0, 0, 0, kNoContext, own},
        {"text longer than 520 units is absent", {{false, TEXT("TracePath"), Unterminated(521)}}, 0,
         0, 0, kNoContext, own},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so without this the values of one row would still
        // be there for the next.
        ResetRegistryAndEnvironment();
        // Makes sure the key exists even for a row without values. With no key at all the read
        // fails, as the missing key test shows, and the "empty key" row could not get its
        // defaults.
        test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("Unused"), Dword(0));
        for (const Value& v : c.values)
            test::WriteValue(HKEY_LOCAL_MACHINE, v.in_module ? kTraceModuleKey : kTraceKey, v.name,
                             v.data);
        // A new object for each row, since a configuration kept from the row before could hide a
        // value that was not read.
        HvBase::TraceConfig config(TEXT("DaRureDuzezaRur"));
        // A failure here ends the test and skips the remaining rows, while the EXPECT checks below
        // let the other fields and rows still be compared.
        ASSERT_TRUE(config.ReadConfig());
        EXPECT_EQ(c.enable, config.EnableMask());
        EXPECT_EQ(c.params, config.ParamsMask());
        EXPECT_EQ(c.common, config.CommonFileFlag());
        EXPECT_EQ(c.context, config.ContextMask());
        EXPECT_EQ(c.path, *config.LogFilePath());
    }
}

// The longest text accepted, one unit below the 520 that the table expects to be absent. The limit
// applies to the value and not to the finished path: 519 units plus the 20 of
// "\DaRureDuzezaRur.log" make 539, and nothing may be cut off.
TEST_F(TraceConfigTest, TextOf519UnitsIsTaken) {
    const WString path(519, TEXT('p'));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("TracePath"), Sz(path));
    HvBase::TraceConfig config(TEXT("DaRureDuzezaRur"));
    ASSERT_TRUE(config.ReadConfig());
    EXPECT_EQ(path + TEXT("\\DaRureDuzezaRur.log"), *config.LogFilePath());
}

// The order is Temp, Tmp, windir and finally C:\. An empty variable is passed over like a missing
// one, and so is one of 600 units: with too_long in Temp the result is Tmp's B:\t.
TEST_F(TraceConfigTest, DefaultDirectoryFromTheEnvironment) {
    struct EnvCase {
        std::optional<WString> temp, tmp, windir;
        WString expected;
    };
    const WString too_long(600, TEXT('x'));
    const std::vector<EnvCase> cases = {
        {WString(TEXT("A:\\t")), WString(TEXT("B:\\t")), std::nullopt, TEXT("A:\\t")},
        {std::nullopt, WString(TEXT("B:\\t")), WString(TEXT("C:\\Windows")), TEXT("B:\\t")},
        {WString(TEXT("")), std::nullopt, WString(TEXT("C:\\Windows")), TEXT("C:\\Windows")},
        {too_long, WString(TEXT("B:\\t")), std::nullopt, TEXT("B:\\t")},
        {std::nullopt, std::nullopt, std::nullopt, TEXT("C:\\")},
    };
    // Each row sets or removes all three variables, so nothing carries over from the row before.
    for (const EnvCase& c : cases) {
        SetVariable(TEXT("Temp"), c.temp);
        SetVariable(TEXT("Tmp"), c.tmp);
        SetVariable(TEXT("windir"), c.windir);
        EXPECT_EQ(c.expected, HvBase::DefaultTraceDirectory());
    }
    // Tmp is still removed from the last row, which leaves windir to decide.
    SetVariable(TEXT("Temp"), std::nullopt);
    SetVariable(TEXT("windir"), WString(TEXT("C:\\Windows")));
    // Creates the key so that the read succeeds. There is no TracePath in it, so the path has to
    // start with the default directory.
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask"), Dword(8));
    HvBase::TraceConfig config(TEXT("DaRureDuzezaRur"));
    ASSERT_TRUE(config.ReadConfig());
    EXPECT_EQ(WString(TEXT("C:\\Windows\\DaRureDuzezaRur.log")), *config.LogFilePath());
}

// A name keeps its ending only when three characters follow the dot, as in x.txt or .abc. One
// character (a.b) or four (a.long) count as part of the name and get .log added, and a trailing
// dot is reused, so "name." becomes name.log and not name..log.
TEST(LogExtensionTest, ExtensionRule) {
    const std::pair<LPCWSTR, LPCWSTR> cases[] = {
        {TEXT("name."), TEXT("name.log")},
        {TEXT("a.b"), TEXT("a.b.log")},
        {TEXT("a.long"), TEXT("a.long.log")},
        {TEXT("x.txt"), TEXT("x.txt")},
        {TEXT("DaRureDuzezaRur"), TEXT("DaRureDuzezaRur.log")},
        {TEXT("HvTrace"), TEXT("HvTrace.log")},
        {TEXT(".abc"), TEXT(".abc")},
        {TEXT(""), TEXT(".log")},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(WString(expected), HvBase::ApplyLogExtension(name));
}

// One object goes through three reloads: without the key, with it, and after it is gone again.
// Failed or successful, a reload must not disturb the caller's last error.
TEST_F(TraceConfigTest, MissingKeyChangesNothingAndKeepsTheLastError) {
    HvBase::CTraceImpl trace(TEXT("DaRureDuzezaRur"));
    // Set after the constructor, which reads the configuration too, so the checks below measure
    // the reload alone.
    SetLastError(5);
    EXPECT_FALSE(trace.Reload());
    EXPECT_EQ(5u, GetLastError());
    EXPECT_FALSE(trace.IsEnabled());
    EXPECT_TRUE(trace.IsContext(0));
    EXPECT_FALSE(trace.IsContext(kNoContext));
    // The path stays empty because no read has succeeded yet. An existing key without values would
    // already give the default directory and the module's name.
    EXPECT_EQ(WString(), *trace.Config().LogFilePath());

    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask"), Dword(8));
    // 0x1408 is 0x1400 plus 8. The 0x1400 part lies among the header bits and turns on the time
    // and the milliseconds; 8 is the sink bit, without which IsEnabled would stay false.
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask"), Dword(0x1408));
    EXPECT_TRUE(trace.Reload());
    // The last error was not set again, so the 5 from the beginning has to survive the two writes
    // as well as this reload.
    EXPECT_EQ(5u, GetLastError());
    EXPECT_TRUE(trace.IsEnabled());
    EXPECT_TRUE(trace.IsLevelEnabled(8));
    EXPECT_FALSE(trace.IsLevelEnabled(4));
    EXPECT_TRUE(trace.IsTimeEnabled());
    EXPECT_TRUE(trace.IsMillisecondsEnabled());

    // Removes the key, so the next reload fails. The object must go on with the values of its last
    // successful read, 0x1408 included, instead of falling back to its initial state.
    test::ResetTestRegistry();
    EXPECT_FALSE(trace.Reload());
    EXPECT_TRUE(trace.IsEnabled()) << "a failed read keeps the configuration";
    EXPECT_EQ(0x1408u, trace.Config().ParamsMask());
}

// All levels are on and the parameters hold only header bits, so the missing sink is the one thing
// that can make IsEnabled false.
TEST_F(TraceConfigTest, EnabledNeedsASinkBit) {
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask"), Dword(0xFFFFFFFF));
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask"), Dword(0xFF00));
    // Built after the writes because the constructor itself reads the configuration; this test
    // never calls Reload.
    HvBase::CTraceImpl trace(TEXT("DaRureDuzezaRur"));
    EXPECT_FALSE(trace.IsEnabled()) << "header bits alone enable nothing";
    EXPECT_TRUE(trace.IsLevelEnabled(2));
    EXPECT_TRUE(trace.IsTimeEnabled()) << "the queries answer whether or not a sink is on";
}

}  // namespace

#if !defined(_WIN32)
// Only the emulation records the access a caller asks for.
TEST_F(TraceConfigTest, KeysAreOpenedToQueryValuesOnly) {
    // Written in the module subkey so that both keys exist and both opens can take place.
    test::WriteValue(HKEY_LOCAL_MACHINE, kTraceModuleKey, TEXT("EnableMask"), Dword(8));
    HvBase::CTraceImpl trace(TEXT("DaRureDuzezaRur"));
    ASSERT_TRUE(trace.Reload());
    std::vector<emu::RegistryCall> opens;
    // The list may also hold opens from the constructor's own read, so only its end is examined.
    for (const emu::RegistryCall& call : emu::RegistryCalls())
        if (call.call == "RegOpenKeyExW") opens.push_back(call);
    // Guards the index below: with fewer than two entries, size() - 2 would wrap around to a huge
    // unsigned number.
    ASSERT_GE(opens.size(), 2u);
    // The last reload's two opens: the key, then the module subkey within it.
    const emu::RegistryCall& key = opens[opens.size() - 2];
    // The module subkey is opened relative to the key, so its recorded name is the bare module
    // name and not the full path.
    const emu::RegistryCall& module = opens.back();
    EXPECT_EQ(std::u16string(kTraceKey), key.name);
    EXPECT_EQ(u"DaRureDuzezaRur", module.name);
    // Compared for equality and not as a bit test, so a wider right such as KEY_READ fails here
    // even though it includes KEY_QUERY_VALUE.
    EXPECT_EQ(static_cast<REGSAM>(KEY_QUERY_VALUE), key.access) << "no view flag, no other right";
    EXPECT_EQ(static_cast<REGSAM>(KEY_QUERY_VALUE), module.access);
}
#endif
