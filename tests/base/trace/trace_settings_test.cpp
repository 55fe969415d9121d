// What the trace configuration's reading tells of each effective value: where
// it came from and how a stored value was read, for the table of registry
// states that `dumpconfig trace show` is checked against too.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/trace/trace_config.h"
#include "tests/support/trace_states.h"

namespace {

using HvBase::TraceSettings;
using HvBase::TraceValueRead;
using HvBase::TraceValueState;
using HvBase::WString;

// Enters each registry and environment state of a shared table and compares what ReadTraceSettings
// returns with the results the state carries. The environment belongs to the whole process, so the
// fixture saves three variables before a test and puts them back afterwards. Further tests check
// that TraceConfig publishes the same values, that reads are listed in a fixed order, and that a
// failed read changes nothing. GetVariable gives nullopt for a variable that is unset, empty or
// does not fit the buffer, so an empty one is later restored as unset.
std::optional<WString> GetVariable(LPCWSTR name) {
    WCHAR buffer[4096];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    if (n == 0 || n >= 4096) return std::nullopt;
    return WString(buffer, n);
}

// A null value deletes the variable, so nullopt restores one that was not set instead of leaving
// it empty.
void SetVariable(LPCWSTR name, const std::optional<WString>& value) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

// SetUp and TearDown both walk this array, and its order ties each saved value to its name. A
// variable that Enter sets has to be listed here, or its change would outlast the test.
constexpr LPCWSTR kVariables[] = {TEXT("Temp"), TEXT("Tmp"), TEXT("windir")};

class TraceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (LPCWSTR name : kVariables) saved_.push_back(GetVariable(name));
    }
    // The registry is reset first because on POSIX that also restarts the environment, which would
    // undo variables restored before it.
    void TearDown() override {
        test::ResetTestRegistry();
        for (size_t i = 0; i < saved_.size(); ++i) SetVariable(kVariables[i], saved_[i]);
    }
    // On POSIX a registry reset restarts the whole emulation, its environment
    // included: the variables are set after it.
    static void Enter(const test::TraceState& state) {
        test::ResetTestRegistry();
        SetVariable(TEXT("Temp"), state.environment.temp);
        SetVariable(TEXT("Tmp"), state.environment.tmp);
        SetVariable(TEXT("windir"), state.environment.windir);
        test::WriteTraceState(state);
    }

    // Entry i holds the earlier value of kVariables[i], or nullopt when there was none to put
    // back.
    std::vector<std::optional<WString>> saved_;
};

TEST_F(TraceSettingsTest, EachStateGivesItsValuesAndTheirSources) {
    for (const test::TraceState& state : test::TraceStates()) {
        SCOPED_TRACE(state.what);
        Enter(state);
        // Declared inside the loop, so no value or list entry carries over from the state before.
        TraceSettings settings;
        std::vector<TraceValueRead> reads;
        ASSERT_TRUE(HvBase::ReadTraceSettings(TEXT("DaRureDuzezaRur"), &settings, &reads));
        EXPECT_EQ(state.enable, settings.enable_mask);
        EXPECT_EQ(state.params, settings.params_mask);
        EXPECT_EQ(state.common, settings.common_file_flag);
        EXPECT_EQ(state.context, settings.context_mask);
        EXPECT_EQ(state.path, settings.log_file_path);
        EXPECT_EQ(state.enable_from, settings.enable_from);
        EXPECT_EQ(state.params_from, settings.params_from);
        EXPECT_EQ(state.common_from, settings.common_from);
        EXPECT_EQ(state.context_from, settings.context_from);
        EXPECT_EQ(state.directory_from, settings.directory_from);
        // A state that names no particular read is checked by its effective values and sources
        // alone.
        if (!state.read) continue;
        // The key is compared as well as the name, since names such as EnableMask are asked for in
        // both the trace key and the module's subkey.
        const auto read = std::find_if(reads.begin(), reads.end(), [&](const TraceValueRead& r) {
            return r.in_module_key == state.read->in_module && r.name == state.read->name;
        });
        // This has to stop the test, because the iterator is dereferenced below.
        ASSERT_NE(reads.end(), read);
        // A state may accept a second outcome, or_state. Only when the read has neither does the
        // inner check run, and it then fails showing the main one.
        if (read->state != state.read->or_state) {
            EXPECT_EQ(state.read->state, read->state);
        }
        EXPECT_EQ(state.read->number, read->number);
    }
}

// The published configuration is the reading's, value for value.
TEST_F(TraceSettingsTest, ReadConfigPublishesTheReading) {
    for (const test::TraceState& state : test::TraceStates()) {
        SCOPED_TRACE(state.what);
        Enter(state);
        TraceSettings settings;
        // The list of reads is optional: here only the settings are wanted. Both readings see the
        // same registry, as nothing is written between them.
        ASSERT_TRUE(HvBase::ReadTraceSettings(TEXT("DaRureDuzezaRur"), &settings));
        HvBase::TraceConfig config(TEXT("DaRureDuzezaRur"));
        ASSERT_TRUE(config.ReadConfig());
        EXPECT_EQ(settings.enable_mask, config.EnableMask());
        EXPECT_EQ(settings.params_mask, config.ParamsMask());
        EXPECT_EQ(settings.common_file_flag, config.CommonFileFlag());
        EXPECT_EQ(settings.context_mask, config.ContextMask());
        EXPECT_EQ(settings.log_file_path, *config.LogFilePath());
    }
}

// Every value asked for, in the order asked, with the subkey's only when it
// is there and CommonFileName only while the flag is set.
TEST_F(TraceSettingsTest, ReadsAreListedInTheOrderAsked) {
    // The one stored value is CommonFileFlag = 1 in the module's subkey. It makes the subkey
    // exist, so its values are asked for, and it sets the flag that brings CommonFileName into the
    // list. The remaining fields are expected results this test does not compare.
    test::TraceState state{"", {{true, TEXT("CommonFileFlag"), test::Dword(1)}},
                           {}, 0,
                           0,  0,
                           0,  {},
                           {}, {},
                           {}, {},
                           {}, {}};
    Enter(state);
    TraceSettings settings;
    std::vector<TraceValueRead> reads;
    ASSERT_TRUE(HvBase::ReadTraceSettings(TEXT("DaRureDuzezaRur"), &settings, &reads));
    EXPECT_TRUE(settings.module_key_open);
    std::vector<std::pair<bool, WString>> asked;
    for (const TraceValueRead& read : reads) asked.emplace_back(read.in_module_key, read.name);
    // The first member is true for the module's subkey. The trace key's three general values come
    // first, then the subkey's, then the trace key again for the Force values, DisableContextFlag
    // and TracePath.
    const std::vector<std::pair<bool, WString>> expected = {{false, TEXT("EnableMask")},
                                                            {false, TEXT("ParamsMask")},
                                                            {false, TEXT("CommonFileFlag")},
                                                            {true, TEXT("EnableMask")},
                                                            {true, TEXT("ParamsMask")},
                                                            {true, TEXT("CommonFileFlag")},
                                                            {true, TEXT("ContextMask")},
                                                            {true, TEXT("CommonFileName")},
                                                            {false, TEXT("ForceEnableMask")},
                                                            {false, TEXT("ForceParamsMask")},
                                                            {false, TEXT("ForceCommonFileFlag")},
                                                            {false, TEXT("DisableContextFlag")},
                                                            {false, TEXT("TracePath")}};
    EXPECT_EQ(expected, asked);
    // Index 5 is the subkey's CommonFileFlag, the only value stored, with the 4 bytes of a DWORD.
    // Index 7 is CommonFileName: a value that is asked for but missing is still listed, as absent.
    EXPECT_EQ(TraceValueState::kRead, reads[5].state);
    EXPECT_EQ(4u, reads[5].size);
    EXPECT_EQ(TraceValueState::kAbsent, reads[7].state);
}

TEST_F(TraceSettingsTest, NoKeyLeavesTheSettingsAlone) {
    test::ResetTestRegistry();
    TraceSettings settings;
    // A mark to recognise: 7 must survive the failed read, which shows that the settings were not
    // reset to defaults on the way.
    settings.enable_mask = 7;
    std::vector<TraceValueRead> reads;
    EXPECT_FALSE(HvBase::ReadTraceSettings(TEXT("DaRureDuzezaRur"), &settings, &reads));
    EXPECT_EQ(7u, settings.enable_mask);
    EXPECT_TRUE(reads.empty());
}

}  // namespace
