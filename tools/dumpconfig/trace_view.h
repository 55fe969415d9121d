// What dumpconfig trace reads and how it says it: the trace key and its
// subkeys as stored, and for each module what the library's own reading
// (base/trace/trace_config.h) derives from them, with notes where a stored
// value is read otherwise than it looks. Shared by the trace command's parts.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "base/trace/trace_config.h"
#include "tools/dumpconfig/key_values.h"
#include "tools/dumpconfig/output.h"
#include "tools/dumpconfig/trace_command.h"

namespace dumpconfig {

inline constexpr DWORD kLevelError = 0x8;

// "error <code>: <text>" on standard error; returns the status 1.
int TraceFailed(Output& output, DWORD code);
// "0x0000000C".
std::string HexText(DWORD number);

// The values of the key (module empty) or of a module subkey, as stored.
DWORD ReadStored(const std::string& module, std::vector<RegistryValue>* values);
// The value named `name` (in any case), or null.
const RegistryValue* FindStored(const std::vector<RegistryValue>& values, const WideString& name);
// A stored value as show prints it: a number, a quoted text or hex bytes.
std::string DataText(const RegistryValue& value);

// How show names a source: "key", "subkey", "force", ... (JSON), and in words.
const char* SourceName(HvBase::TraceSource source);
const char* SourceText(HvBase::TraceSource source);
const char* DirectoryName(HvBase::TraceDirectorySource source);
std::string DirectoryText(HvBase::TraceDirectorySource source);
const char* StateName(HvBase::TraceValueState state);

// One module as the library reads it.
struct ModuleView {
    std::string module;
    bool has_subkey = false;
    bool key_exists = false;
    HvBase::TraceSettings settings;
    std::vector<HvBase::TraceValueRead> reads;
    std::vector<std::string> notes;  // where a stored value is read otherwise than it looks
};

// Whether the module's trace writes anything: the library's IsEnabled.
bool IsOn(const ModuleView& view);
// "on: LevelError to ParamFileSink; log file ...", or why it is off.
std::string StateText(const ModuleView& view);

// The trace key as stored: its values and each subkey's.
struct KeyListing {
    bool exists = false;
    DWORD error = ERROR_SUCCESS;
    std::vector<RegistryValue> values;
    std::vector<std::pair<std::string, std::vector<RegistryValue>>> subkeys;
};
KeyListing ListKey();

// Each module of the listing (every subkey, and DaRureDuzezaRur always), or
// only `only`.
std::vector<ModuleView> ViewModules(const KeyListing& listing, const std::string& only);

// The actions of dumpconfig trace.
int RunTraceShow(const TraceCommand& command, Output& output);
int RunTraceOn(const TraceCommand& command, Output& output);
int RunTraceOff(const TraceCommand& command, Output& output);
int RunTraceLog(const TraceCommand& command, Output& output);

}  // namespace dumpconfig
