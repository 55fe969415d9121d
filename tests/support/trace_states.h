// Registry states of the trace configuration and what the module
// DaRureDuzezaRur makes of each: its effective values, where each came from,
// and how a stored value that looks otherwise was read. One table for the
// library's own reading and for `dumpconfig trace show --json`, so that the
// two cannot differ.
#pragma once

#include <optional>
#include <vector>

#include "base/trace/trace_config.h"
#include "tests/support/registry_support.h"

namespace test {

using HvBase::TraceDirectorySource;
using HvBase::TraceSource;
using HvBase::TraceValueState;

struct TraceStoredValue {
    bool in_module;  // the module subkey, else the key
    LPCWSTR name;
    StoredValue data;
};

// Temp, Tmp and windir; none is unset.
struct TraceEnvironment {
    std::optional<WString> temp, tmp, windir;
};

// How the reading took one value the state stores.
struct TraceExpectedRead {
    bool in_module;
    LPCWSTR name;
    TraceValueState state;
    DWORD number = 0;  // when read as a number
    // The platform's other answer, where two are sound: both count as absent.
    std::optional<TraceValueState> or_state = std::nullopt;
};

struct TraceState {
    const char* what;
    std::vector<TraceStoredValue> values;
    TraceEnvironment environment;
    DWORD enable, params, common, context;
    WString path;
    TraceSource enable_from, params_from, common_from, context_from;
    TraceDirectorySource directory_from;
    std::optional<TraceExpectedRead> read;
};

inline StoredValue TraceText(const WString& text) { return Text(REG_SZ, text); }

// Text data of exactly `units` UTF-16 units, with no terminator.
inline StoredValue TraceUnterminated(size_t units) {
    return StoredValue{REG_SZ, std::vector<BYTE>(units * 2, 0x41)};
}

inline std::vector<TraceState> TraceStates() {
    constexpr DWORD kNone = HvBase::kNoTraceContext;
    constexpr auto kBuiltIn = TraceSource::kBuiltIn, kKey = TraceSource::kKey,
                   kSub = TraceSource::kModuleKey, kForce = TraceSource::kForce;
    const TraceEnvironment usual{WString(TEXT("T:\\Temp")), std::nullopt,
                                 WString(TEXT("C:\\Windows"))};
    const WString own = TEXT("T:\\Temp\\DaRureDuzezaRur.log");
    const WString long_text(600, TEXT('x'));
    // clang-format off
    return {
        {"empty key", {}, usual, 0, 0, 0, kNone, own,
         kBuiltIn, kBuiltIn, kBuiltIn, kBuiltIn, TraceDirectorySource::kTemp, {}},
        {"key values and a path",
         {{false, TEXT("EnableMask"), Dword(0xC)}, {false, TEXT("ParamsMask"), Dword(0x1009)},
          {false, TEXT("TracePath"), TraceText(TEXT("D:\\Logs"))}},
         usual, 0xC, 0x1009, 0, kNone, TEXT("D:\\Logs\\DaRureDuzezaRur.log"),
         kKey, kKey, kBuiltIn, kBuiltIn, TraceDirectorySource::kTracePath, {}},
        {"subkey beats key, a present 0 included",
         {{false, TEXT("EnableMask"), Dword(8)}, {true, TEXT("EnableMask"), Dword(0)},
          {false, TEXT("ParamsMask"), Dword(1)}, {true, TEXT("ContextMask"), Dword(5)}},
         usual, 0, 1, 0, 5, own, kSub, kKey, kBuiltIn, kSub, TraceDirectorySource::kTemp, {}},
        {"Force values beat the subkey",
         {{true, TEXT("EnableMask"), Dword(8)}, {false, TEXT("ForceEnableMask"), Dword(0)},
          {true, TEXT("ParamsMask"), Dword(1)}, {false, TEXT("ForceParamsMask"), Dword(0x18)},
          {true, TEXT("CommonFileFlag"), Dword(1)}, {false, TEXT("ForceCommonFileFlag"), Dword(0)}},
         usual, 0, 0x18, 0, kNone, own, kForce, kForce, kForce, kBuiltIn,
         TraceDirectorySource::kTemp, {}},
        {"DisableContextFlag overrides the subkey's context",
         {{true, TEXT("ContextMask"), Dword(5)}, {false, TEXT("DisableContextFlag"), Dword(1)}},
         usual, 0, 0, 0, kNone, own, kBuiltIn, kBuiltIn, kBuiltIn,
         TraceSource::kDisableContextFlag, TraceDirectorySource::kTemp, {}},
        {"common file named in the subkey",
         {{false, TEXT("CommonFileFlag"), Dword(1)},
          {true, TEXT("CommonFileName"), TraceText(TEXT("E:\\shared\\all.txt"))}},
         usual, 0, 0, 1, kNone, TEXT("E:\\shared\\all.txt"), kBuiltIn, kBuiltIn, kKey, kBuiltIn,
         TraceDirectorySource::kCommonFileName, {}},
        {"common file without a name",
         {{false, TEXT("CommonFileFlag"), Dword(1)}}, usual, 0, 0, 1, kNone,
         TEXT("T:\\Temp\\HvTrace.log"), kBuiltIn, kBuiltIn, kKey, kBuiltIn,
         TraceDirectorySource::kTemp, {}},
        {"REG_SZ \"8\" read as its bytes",
         {{false, TEXT("EnableMask"), TraceText(TEXT("8"))}}, usual, 0x38, 0, 0, kNone, own,
         kKey, kBuiltIn, kBuiltIn, kBuiltIn, TraceDirectorySource::kTemp,
         TraceExpectedRead{false, TEXT("EnableMask"), TraceValueState::kRead, 0x38}},
        {"REG_QWORD counts as absent",
         {{false, TEXT("EnableMask"), Dword(4)},
          {true, TEXT("EnableMask"), Raw(REG_QWORD, {8, 0, 0, 0, 0, 0, 0, 0})}},
         usual, 4, 0, 0, kNone, own, kKey, kBuiltIn, kBuiltIn, kBuiltIn,
         TraceDirectorySource::kTemp,
         TraceExpectedRead{true, TEXT("EnableMask"), TraceValueState::kTooLong}},
        {"TracePath over 520 units counts as absent",
         {{false, TEXT("TracePath"), TraceText(long_text)}}, usual, 0, 0, 0, kNone, own,
         kBuiltIn, kBuiltIn, kBuiltIn, kBuiltIn, TraceDirectorySource::kTemp,
         TraceExpectedRead{false, TEXT("TracePath"), TraceValueState::kTooLong}},
        {"TracePath of 520 units without a NUL counts as absent",
         {{false, TEXT("TracePath"), TraceUnterminated(520)}}, usual, 0, 0, 0, kNone, own,
         kBuiltIn, kBuiltIn, kBuiltIn, kBuiltIn, TraceDirectorySource::kTemp,
         // 64-bit Wine answers ERROR_MORE_DATA for such data, wanting room for a NUL.
         TraceExpectedRead{false, TEXT("TracePath"), TraceValueState::kUnterminated, 0,
                           TraceValueState::kTooLong}},
        {"%TEMP% in TracePath is not expanded",
         {{false, TEXT("TracePath"), Text(REG_EXPAND_SZ, TEXT("%TEMP%\\x"))}}, usual, 0, 0, 0,
         kNone, TEXT("%TEMP%\\x\\DaRureDuzezaRur.log"), kBuiltIn, kBuiltIn, kBuiltIn, kBuiltIn,
         TraceDirectorySource::kTracePath, {}},
        {"Tmp when Temp is unset",
         {}, {std::nullopt, WString(TEXT("B:\\tmp")), WString(TEXT("C:\\Windows"))}, 0, 0, 0,
         kNone, TEXT("B:\\tmp\\DaRureDuzezaRur.log"), kBuiltIn, kBuiltIn, kBuiltIn, kBuiltIn,
         TraceDirectorySource::kTmp, {}},
        {"windir when Temp is too long and Tmp unset",
         {}, {long_text, std::nullopt, WString(TEXT("C:\\Windows"))}, 0, 0, 0, kNone,
         TEXT("C:\\Windows\\DaRureDuzezaRur.log"), kBuiltIn, kBuiltIn, kBuiltIn, kBuiltIn,
         TraceDirectorySource::kWindir, {}},
        {"C:\\ when no variable is set",
         {}, {}, 0, 0, 0, kNone, TEXT("C:\\DaRureDuzezaRur.log"), kBuiltIn, kBuiltIn, kBuiltIn,
         kBuiltIn, TraceDirectorySource::kFallback, {}},
    };
    // clang-format on
}

// Writes the state's values; the key exists even when the state stores none.
inline void WriteTraceState(const TraceState& state) {
    WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("Unused"), Dword(0));
    for (const TraceStoredValue& value : state.values)
        WriteValue(HKEY_LOCAL_MACHINE, value.in_module ? kTraceModuleKey : kTraceKey, value.name,
                   value.data);
}

}  // namespace test
