// The meanings and defaults follow Microsoft's documentation of the
// CrashControl key (memory dump options) and of Windows Error Reporting's
// LocalDumps key; the defaults are those of a fresh installation of current
// Windows, and what kernel and apps write for a value the key lacks.
#include "tools/dumpconfig/value_table.h"

namespace dumpconfig {

namespace {

// Hands the kernel part of the records to its export and returns the code unchanged.
// kCrashControlKey holds this function's address, so a caller can write a key without knowing
// which export serves it.
DWORD CallMemoryExport(const Records& records) {
    return DeDaduz::Memory::Config::Set(records.kernel);
}
// The same for the apps part, reached through kLocalDumpsKey.
DWORD CallAppsExport(const Records& records) {
    return DeDaduz::UserApps::Config::Set(records.apps);
}

// A text member points into the plan's setting, which outlives the call.
LPCWSTR TextOf(const Setting& setting) noexcept {
    // Keeps an absent text apart from an empty one: null for a setting that is not present, a
    // pointer to "" for one that is present and empty.
    return setting.present ? setting.text.c_str() : nullptr;
}
// BOOLEAN is one byte, so the low 8 bits are what remains: 1 stays 1, but 0x100 would become 0.
// The number should already be 0 or 1 here.
BOOLEAN FlagOf(const Setting& setting) noexcept { return static_cast<BOOLEAN>(setting.number); }

// The rows below refer to these lists. A number missing from this one, such as 4, is reported as
// not documented.
constexpr NamedNumber kCrashDumpTypes[] = {{0, "none"},
                                           {1, "complete memory dump"},
                                           {2, "kernel memory dump"},
                                           {3, "small memory dump"},
                                           {7, "automatic memory dump"}};
// The list is open: its row sets other_numbers, so a number other than 1 gets no text instead of
// being called undocumented.
constexpr NamedNumber kFilterPages[] = {{1, "with CrashDumpEnabled 1: active memory dump"}};
// A closed list, as its row leaves other_numbers false: 3 is reported as not documented.
constexpr NamedNumber kAppDumpTypes[] = {{0, "custom dump"}, {1, "mini dump"}, {2, "full dump"}};

// Shared by the flag rows whose value counts as 0 when absent.
constexpr SystemDefault Off{SystemDefault::kNumber, 0, nullptr, "off, the system's default"};
// Shared by the flag rows whose value counts as 1 when absent.
constexpr SystemDefault On{SystemDefault::kNumber, 1, nullptr, "on, the system's default"};

}  // namespace

// The rows refer to the key objects by address and FindRow compares addresses, so lookups need
// these very objects; a copy with the same contents finds no row.
const SettingsKey kCrashControlKey{"CrashControl",
                                   TEXT("System\\CurrentControlSet\\Control\\CrashControl"),
                                   0,
                                   "HKLM\\System\\CurrentControlSet\\Control\\CrashControl",
                                   nullptr,
                                   "kernel",
                                   "DeDaduz::Memory::Config::Set",
                                   CallMemoryExport};
// KEY_WOW64_64KEY selects the 64-bit view even from a 32-bit process, which would otherwise be
// redirected to its own copy of SOFTWARE. The title names the view so that the output is
// unambiguous.
const SettingsKey kLocalDumpsKey{
    "LocalDumps",
    TEXT("SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps"),
    KEY_WOW64_64KEY,
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps (64-bit view)",
    "local dumps are off",
    "apps",
    "DeDaduz::UserApps::Config::Set",
    CallAppsExport};
// Holds the two keys that have an export to write them. The trace key is left out: code that walks
// this array may call the export, and kTraceKey has none.
const SettingsKey* const kSettingsKeys[2] = {&kCrashControlKey, &kLocalDumpsKey};
// Both export members are null, as the tool writes these values itself, so a caller must not call
// through them. The view is 0, which adds no view flag to the access rights used when the key is
// opened.
const SettingsKey kTraceKey{"Trace",
                            TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace"),
                            0,
                            "HKLM\\SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace",
                            "the trace is off for every module",
                            "trace",
                            nullptr,
                            nullptr};

namespace {

// clang-format off
constexpr NamedBit kLevelBits[] = {
    {0x00000004, "LevelWarning", "warnings", "warnings, with W> before them"},
    {0x00000008, "LevelError", "errors", "errors, with E> before them: every line of this library"},
    {0x00000010, "LevelBreak", "breaks", "break requests, noted on the debugger output"},
};
// The three sinks, keeping the log file, then the header fields.
constexpr NamedBit kParamBits[] = {
    {0x00000001, "ParamFileSink", "file", "lines to the log file"},
    {0x00000008, "ParamDebuggerSink", "debugger", "lines to the debugger output"},
    {0x00000010, "ParamConsoleSink", "console", "lines to a console of the process"},
    {0x00000100, "ParamKeepLogFile", "keep", "the module's own log file keeps its lines at a start"},
    {0x00000400, "ParamMilliseconds", "ms", "header: milliseconds after the time"},
    {0x00000800, "ParamProcessThread", "ids", "header: process and thread ids"},
    {0x00001000, "ParamTime", "time", "header: the time"},
    {0x00002000, "ParamDate", "date", "header: the date"},
    {0x00004000, "ParamSession", "session", "header: the session id"},
    {0x00008000, "ParamModuleName", "module", "header: the module name"},
};
// For values whose absence means the same as a stored 0.
constexpr SystemDefault Zero{SystemDefault::kNumber, 0, nullptr, "0"};
// For Force and similar values: kNone, not a number, because an absent one leaves the other values
// in charge, while a stored 0 in ForceEnableMask replaces EnableMask with 0.
constexpr SystemDefault NoEffect{SystemDefault::kNone, 0, nullptr, "no effect"};

// One row holds what the tool knows of a value: key, name, type, option, help, documented numbers,
// default when absent. The lambda copies a parsed setting into the record for the export:
// --no-overwrite, as number 0, ends up as r.kernel.Overwrite = 0. Rows marked Writer::kExport have
// a lambda and the others none, so test it before calling. Option names are not unique, --type
// serves CrashDumpEnabled and DumpType, so look an option up together with its key. The members
// are positional: a new one in the middle shifts the rest in each row.
const ValueRow kRows[] = {
    // CrashControl, in the order DeDaduz::Memory::Config::Set writes it.
    {&kCrashControlKey, "CrashDumpEnabled", "CrashDumpEnabled", REG_DWORD, ValueKind::kNumber,
     Writer::kExport, "--type", nullptr, "N",
     "CrashDumpEnabled: 0 none, 1 complete, 2 kernel, 3 small,\n"
     "7 automatic memory dump (1 with FilterPages 1: active)",
     nullptr, kCrashDumpTypes, false,
     {SystemDefault::kNumber, 7, nullptr, "automatic memory dump, the system's default"},
     [](Records& r, const Setting& s) { r.kernel.CrashDumpEnabled = s.number; }},
    {&kCrashControlKey, "DumpFile", "DumpFile", REG_EXPAND_SZ, ValueKind::kPath,
     Writer::kExport, "--dump-file", nullptr, "PATH", "DumpFile, the memory dump (REG_EXPAND_SZ)",
     nullptr, {}, false,
     {SystemDefault::kText, 0, "%SystemRoot%\\MEMORY.DMP", "the system's default"},
     [](Records& r, const Setting& s) { r.kernel.DumpFile = TextOf(s); }},
    {&kCrashControlKey, "MinidumpDir", "MiniDumps.Dir", REG_EXPAND_SZ, ValueKind::kPath,
     Writer::kExport, "--minidump-dir", nullptr, "DIR",
     "MinidumpDir, the folder of small dumps (REG_EXPAND_SZ)", nullptr, {}, false,
     {SystemDefault::kText, 0, "%SystemRoot%\\Minidump", "the system's default"},
     [](Records& r, const Setting& s) { r.kernel.MiniDumps.Dir = TextOf(s); }},
    {&kCrashControlKey, "MinidumpsCount", "MiniDumps.Count", REG_DWORD, ValueKind::kCount,
     Writer::kExport, "--minidumps", nullptr, "N",
     "MinidumpsCount, small dumps to keep; 0 removes the value\n"
     "and the system keeps its own default", nullptr, {}, false,
     {SystemDefault::kNone, 0, nullptr, "the system keeps its own default"},
     [](Records& r, const Setting& s) { r.kernel.MiniDumps.Count = s.number; }},
    {&kCrashControlKey, "AlwaysKeepMemoryDump", "AlwaysKeepMemoryDump", REG_DWORD, ValueKind::kFlag,
     Writer::kExport, "--always-keep", "--no-always-keep", nullptr, nullptr,
     "keep the dump when disk space is low", {}, false, Off,
     [](Records& r, const Setting& s) { r.kernel.AlwaysKeepMemoryDump = FlagOf(s); }},
    {&kCrashControlKey, "AutoReboot", "AutoReboot", REG_DWORD, ValueKind::kFlag,
     Writer::kExport, "--auto-reboot", "--no-auto-reboot", nullptr, nullptr,
     "restart after a crash", {}, false, On,
     [](Records& r, const Setting& s) { r.kernel.AutoReboot = FlagOf(s); }},
    {&kCrashControlKey, "LogEvent", "LogEvent", REG_DWORD, ValueKind::kFlag,
     Writer::kExport, "--log-event", "--no-log-event", nullptr, nullptr,
     "write an event to the system log", {}, false, On,
     [](Records& r, const Setting& s) { r.kernel.LogEvent = FlagOf(s); }},
    {&kCrashControlKey, "Overwrite", "Overwrite", REG_DWORD, ValueKind::kFlag,
     Writer::kExport, "--overwrite", "--no-overwrite", nullptr, nullptr,
     "overwrite an existing dump file", {}, false, On,
     [](Records& r, const Setting& s) { r.kernel.Overwrite = FlagOf(s); }},
    {&kCrashControlKey, "SendAlert", "SendAlert", REG_DWORD, ValueKind::kFlag,
     Writer::kExport, "--send-alert", "--no-send-alert", nullptr, nullptr,
     "send an administrative alert", {}, false, Off,
     [](Records& r, const Setting& s) { r.kernel.SendAlert = FlagOf(s); }},
    {&kCrashControlKey, "FilterPages", nullptr, REG_DWORD, ValueKind::kNumber,
     Writer::kNone, nullptr, nullptr, nullptr, nullptr, nullptr, kFilterPages, true,
     {SystemDefault::kNone, 0, nullptr, "CrashDumpEnabled 1 is a complete memory dump"}},

    // LocalDumps, in the order DeDaduz::UserApps::Config::Set writes it.
    {&kLocalDumpsKey, "DumpFolder", "DumpFolder", REG_EXPAND_SZ, ValueKind::kFolder,
     Writer::kExport, "--folder", nullptr, "DIR", "DumpFolder (REG_EXPAND_SZ)", nullptr, {}, false,
     {SystemDefault::kText, 0, "%LOCALAPPDATA%\\CrashDumps", "the system's default"},
     [](Records& r, const Setting& s) { r.apps.DumpFolder = TextOf(s); }},
    {&kLocalDumpsKey, "DumpCount", "DumpCount", REG_DWORD, ValueKind::kCount,
     Writer::kExport, "--count", nullptr, "N",
     "DumpCount, dumps to keep; 0 removes the value\n"
     "and the system's default of 10 applies", nullptr, {}, false,
     {SystemDefault::kNumber, 10, nullptr, "the system's default"},
     [](Records& r, const Setting& s) { r.apps.DumpCount = s.number; }},
    {&kLocalDumpsKey, "DumpType", "DumpType", REG_DWORD, ValueKind::kNumber,
     Writer::kExport, "--type", nullptr, "N", "DumpType: 0 custom, 1 mini, 2 full dump", nullptr,
     kAppDumpTypes, false,
     {SystemDefault::kNumber, 1, nullptr, "mini dump, the system's default"},
     [](Records& r, const Setting& s) { r.apps.DumpType = s.number; }},
    {&kLocalDumpsKey, "CustomDumpFlags", nullptr, REG_DWORD, ValueKind::kNumber,
     Writer::kNone, nullptr, nullptr, nullptr, nullptr, nullptr, {}, false,
     {SystemDefault::kNumber, 0x121, nullptr, "the system's default, used with DumpType 0"}},
    // The trace key, in the order the library reads its values; the module
    // subkey's are read after the key's, the Force values after both.
    {&kTraceKey, "EnableMask", nullptr, REG_DWORD, ValueKind::kNumber, Writer::kTool, nullptr,
     nullptr, nullptr, "the levels written", nullptr, {}, true,
     {SystemDefault::kNumber, 0, nullptr, "0: nothing is written"}, nullptr, kLevelBits,
     ReadIn::kBoth},
    {&kTraceKey, "ParamsMask", nullptr, REG_DWORD, ValueKind::kNumber, Writer::kTool, nullptr,
     nullptr, nullptr, "the sinks, the header fields, keeping the log file", nullptr, {}, true,
     {SystemDefault::kNumber, 0, nullptr, "0: no sink"}, nullptr, kParamBits, ReadIn::kBoth},
    {&kTraceKey, "CommonFileFlag", nullptr, REG_DWORD, ValueKind::kNumber, Writer::kTool, nullptr,
     nullptr, nullptr, "not 0: the shared log file", nullptr, {}, true, Zero, nullptr, {},
     ReadIn::kBoth},
    {&kTraceKey, "ContextMask", nullptr, REG_DWORD, ValueKind::kNumber, Writer::kNone, nullptr,
     nullptr, nullptr, "the context value callers compare", nullptr, {}, true,
     {SystemDefault::kNumber, 0xFFFFFFFF, nullptr, "0xFFFFFFFF"}, nullptr, {}, ReadIn::kModule},
    {&kTraceKey, "CommonFileName", nullptr, REG_SZ, ValueKind::kText, Writer::kTool, nullptr,
     nullptr, nullptr, "the shared log file's full path, read while CommonFileFlag is set",
     nullptr, {}, false,
     {SystemDefault::kText, 0, "HvTrace.log", "HvTrace.log in the log directory"}, nullptr, {},
     ReadIn::kModule},
    {&kTraceKey, "ForceEnableMask", nullptr, REG_DWORD, ValueKind::kNumber, Writer::kTool, nullptr,
     nullptr, nullptr, "replaces EnableMask for every module", nullptr, {}, true, NoEffect,
     nullptr, kLevelBits},
    {&kTraceKey, "ForceParamsMask", nullptr, REG_DWORD, ValueKind::kNumber, Writer::kNone, nullptr,
     nullptr, nullptr, "replaces ParamsMask for every module", nullptr, {}, true, NoEffect,
     nullptr, kParamBits},
    {&kTraceKey, "ForceCommonFileFlag", nullptr, REG_DWORD, ValueKind::kNumber, Writer::kNone,
     nullptr, nullptr, nullptr, "replaces CommonFileFlag for every module", nullptr, {}, true,
     NoEffect},
    {&kTraceKey, "DisableContextFlag", nullptr, REG_DWORD, ValueKind::kNumber, Writer::kNone,
     nullptr, nullptr, nullptr, "not 0: ContextMask becomes 0xFFFFFFFF", nullptr, {}, true,
     NoEffect},
    {&kTraceKey, "TracePath", nullptr, REG_SZ, ValueKind::kText, Writer::kTool, nullptr, nullptr,
     nullptr, "the directory of the log files, used as written", nullptr, {}, false,
     {SystemDefault::kNone, 0, nullptr, "Temp, Tmp, windir, else C:\\"}},
};
// clang-format on

}  // namespace

// Gives a view of the static table, so it stays valid and can be kept. The rows come grouped by
// key, in the order written above.
std::span<const ValueRow> ValueRows() { return kRows; }

// Finds the row by key and name together, so a name known under one key is not found under
// another: "autoreboot" gives the AutoReboot row for kCrashControlKey and null for kLocalDumpsKey.
// Null is the normal answer for a value the tool does not know.
const ValueRow* FindRow(const SettingsKey& key, std::basic_string_view<WCHAR> name) {
    // lstrcmpiW needs a terminating null, which a view does not promise, hence the copy. The
    // comparison ignores case, as the registry does for value names.
    const WideString wide(name);
    for (const ValueRow& row : kRows)
        if (row.key == &key && lstrcmpiW(Widen(row.name).c_str(), wide.c_str()) == 0) return &row;
    return nullptr;
}

const ValueRow* FindRow(const SettingsKey& key, std::string_view name) {
    // Widen gives a wide string, which selects the overload above, so this does not call itself.
    // The temporary lives until that call returns.
    return FindRow(key, Widen(name));
}

// Flags are settled first, as their rows have no numbers and would otherwise come out without a
// meaning. The text relies on what being set, which holds for the kFlag rows; a new flag row needs
// it too, since a std::string cannot be made from null.
std::optional<std::string> NumberMeaning(const ValueRow& row, DWORD number) {
    if (row.kind == ValueKind::kFlag) return std::string(row.what) + (number ? ": on" : ": off");
    for (const NamedNumber& named : row.numbers)
        if (named.number == number) return named.meaning;
    // Tells an unknown number from one that needs no text. DumpCount 10 has no list and
    // FilterPages 0 has an open one, so both give nothing; CrashDumpEnabled 5 misses a closed list
    // and goes on to the line below.
    if (row.numbers.empty() || row.other_numbers) return std::nullopt;
    return "not a documented value";
}

// Gives the choices to offer when a number is outside a closed list, and nothing when there is no
// objection to it. It uses the same test as NumberMeaning, so the two agree on which numbers are
// undocumented.
std::optional<std::string> UndocumentedNumber(const ValueRow& row, DWORD number) {
    if (row.numbers.empty() || row.other_numbers) return std::nullopt;
    std::string list;
    for (const NamedNumber& named : row.numbers) {
        // A match throws away the list built so far. For DumpType, 1 stops here at the second
        // entry, while 3 runs through and gives "0 custom dump, 1 mini dump, 2 full dump".
        if (named.number == number) return std::nullopt;
        list += (list.empty() ? "" : ", ") + std::to_string(named.number) + " " + named.meaning;
    }
    return list;
}

// Names the option or the pair for use in a message: "--count" for DumpCount, "--auto-reboot or
// --no-auto-reboot" for AutoReboot. Rows without an option, such as FilterPages and the trace
// values, give an empty string, so the caller has to allow for that.
std::string OptionNames(const ValueRow& row) {
    if (row.option == nullptr) return {};
    return row.negation == nullptr ? row.option : std::string(row.option) + " or " + row.negation;
}

}  // namespace dumpconfig
