// The meanings and defaults follow Microsoft's documentation of the
// CrashControl key (memory dump options) and of Windows Error Reporting's
// LocalDumps key; the defaults are those of a fresh installation of current
// Windows, and what kernel and apps write for a value the key lacks.
#include "tools/dumpconfig/value_table.h"

namespace dumpconfig {

namespace {

DWORD CallMemoryExport(const Records& records) {
    return DeDaduz::Memory::Config::Set(records.kernel);
}
DWORD CallAppsExport(const Records& records) {
    return DeDaduz::UserApps::Config::Set(records.apps);
}

// A text member points into the plan's setting, which outlives the call.
LPCWSTR TextOf(const Setting& setting) noexcept {
    return setting.present ? setting.text.c_str() : nullptr;
}
BOOLEAN FlagOf(const Setting& setting) noexcept { return static_cast<BOOLEAN>(setting.number); }

constexpr NamedNumber kCrashDumpTypes[] = {{0, "none"},
                                           {1, "complete memory dump"},
                                           {2, "kernel memory dump"},
                                           {3, "small memory dump"},
                                           {7, "automatic memory dump"}};
constexpr NamedNumber kFilterPages[] = {{1, "with CrashDumpEnabled 1: active memory dump"}};
constexpr NamedNumber kAppDumpTypes[] = {{0, "custom dump"}, {1, "mini dump"}, {2, "full dump"}};

constexpr SystemDefault Off{SystemDefault::kNumber, 0, nullptr, "off, the system's default"};
constexpr SystemDefault On{SystemDefault::kNumber, 1, nullptr, "on, the system's default"};

}  // namespace

const SettingsKey kCrashControlKey{"CrashControl",
                                   TEXT("System\\CurrentControlSet\\Control\\CrashControl"),
                                   0,
                                   "HKLM\\System\\CurrentControlSet\\Control\\CrashControl",
                                   nullptr,
                                   "kernel",
                                   "DeDaduz::Memory::Config::Set",
                                   CallMemoryExport};
const SettingsKey kLocalDumpsKey{
    "LocalDumps",
    TEXT("SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps"),
    KEY_WOW64_64KEY,
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps (64-bit view)",
    "local dumps are off",
    "apps",
    "DeDaduz::UserApps::Config::Set",
    CallAppsExport};
const SettingsKey* const kSettingsKeys[2] = {&kCrashControlKey, &kLocalDumpsKey};

namespace {

// clang-format off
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
};
// clang-format on

}  // namespace

std::span<const ValueRow> ValueRows() { return kRows; }

const ValueRow* FindRow(const SettingsKey& key, std::basic_string_view<WCHAR> name) {
    const WideString wide(name);
    for (const ValueRow& row : kRows)
        if (row.key == &key && lstrcmpiW(Widen(row.name).c_str(), wide.c_str()) == 0) return &row;
    return nullptr;
}

const ValueRow* FindRow(const SettingsKey& key, std::string_view name) {
    return FindRow(key, Widen(name));
}

std::optional<std::string> NumberMeaning(const ValueRow& row, DWORD number) {
    if (row.kind == ValueKind::kFlag) return std::string(row.what) + (number ? ": on" : ": off");
    for (const NamedNumber& named : row.numbers)
        if (named.number == number) return named.meaning;
    if (row.numbers.empty() || row.other_numbers) return std::nullopt;
    return "not a documented value";
}

std::optional<std::string> UndocumentedNumber(const ValueRow& row, DWORD number) {
    if (row.numbers.empty() || row.other_numbers) return std::nullopt;
    std::string list;
    for (const NamedNumber& named : row.numbers) {
        if (named.number == number) return std::nullopt;
        list += (list.empty() ? "" : ", ") + std::to_string(named.number) + " " + named.meaning;
    }
    return list;
}

std::string OptionNames(const ValueRow& row) {
    if (row.option == nullptr) return {};
    return row.negation == nullptr ? row.option : std::string(row.option) + " or " + row.negation;
}

}  // namespace dumpconfig
