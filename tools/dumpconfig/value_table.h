// The table of every registry value the tool knows: a row per value, naming
// its key, its registry type, the record member it comes from, the option that
// sets it, what it means, the system's default and who writes it. The
// commands' options and help, show (text and JSON), export, import's checks,
// the dry-run plan and the records passed to the exports are all made from
// these rows, so a new value is one row in value_table.cpp.
//
// A key of its own (another command's) is one more SettingsKey with its rows;
// a key whose values no export writes leaves `call` and `export_name` null and
// gives its rows another Writer, whose writing the command that owns the key
// provides. Values that also sit in subkeys named after modules (the trace's)
// are rows of the parent key; the command that owns it names the subkey.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "api/DaRureDuzezaRur.h"
#include "tools/dumpconfig/text.h"

namespace dumpconfig {

enum class ValueKind {
    kNumber,  // a REG_DWORD written unchanged
    kFlag,    // a REG_DWORD from one byte of the record
    kCount,   // a REG_DWORD that 0 removes
    kPath,    // a REG_EXPAND_SZ the record requires
    kFolder,  // a REG_EXPAND_SZ that a null pointer leaves as it is
    kText,    // a REG_SZ the tool's own command writes (the trace's)
};

// Who writes a value.
enum class Writer {
    kExport,  // the key's export, from its record
    kNone,    // nobody: the tool shows it and what it changes
    kTool,    // the tool's own command of the key, with no export (trace)
};

// The value a record member gives: a number, a text, or nothing (a count that
// is removed, a folder left as it is).
struct Setting {
    bool present = false;
    DWORD number = 0;
    WideString text;
    bool operator==(const Setting&) const = default;
};
inline Setting Number(DWORD number) { return {true, number, {}}; }
inline Setting Path(WideString text) { return {true, 0, std::move(text)}; }

// The records of the two exports, filled member by member from the rows.
struct Records {
    DeDaduz::Memory::Config kernel{};
    DeDaduz::UserApps::Config apps{};
};

// A key the tool works on, below HKEY_LOCAL_MACHINE.
struct SettingsKey {
    const char* name;         // "CrashControl"
    LPCWSTR path;             // below HKEY_LOCAL_MACHINE
    REGSAM view;              // 0 or KEY_WOW64_64KEY
    const char* title;        // how show names it: "HKLM\\..."
    const char* missing;      // what the key's absence means, when not the defaults of its values
    const char* command;      // the command that changes it: "kernel"
    const char* export_name;  // "DeDaduz::Memory::Config::Set"
    DWORD (*call)(const Records& records);  // passes the key's record to its export
};
extern const SettingsKey kCrashControlKey;
extern const SettingsKey kLocalDumpsKey;
// Both, in the order show, export and import take them.
extern const SettingsKey* const kSettingsKeys[2];

// The trace configuration, which the library reads and dumpconfig trace
// writes: the key, opened without a view flag as the library opens it. Its
// rows say whether the library reads each in the key, in the subkey named
// after each module, or in both (ReadIn).
extern const SettingsKey kTraceKey;
// The module of this library, which trace show always lists.
inline constexpr char kTraceModule[] = "DaRureDuzezaRur";

// Where the library reads a value of a key with module subkeys (the trace's);
// every other key's values are read in the key.
enum class ReadIn {
    kKey,     // the key only
    kModule,  // each module's subkey only
    kBoth,    // the key, then the module's subkey, which wins
};

struct NamedNumber {
    DWORD number;
    const char* meaning;
};

// A bit of a mask: the library's name for it, the word an option takes for
// it, what it does.
struct NamedBit {
    DWORD bit;
    const char* name;  // "ParamFileSink"
    const char* word;  // "file"
    const char* meaning;
};

// What the system does when a value is absent.
struct SystemDefault {
    enum Kind { kNone, kNumber, kText } kind;  // kNone: no fixed default
    DWORD number;
    const char* text;
    const char* meaning;  // "automatic memory dump, the system's default"
};

struct ValueRow {
    const SettingsKey* key;
    const char* name;    // the registry value
    const char* member;  // the record's member, "MiniDumps.Count"; null when none
    DWORD type;          // the registry type it is written with
    ValueKind kind;
    Writer writer;
    const char* option;                    // "--minidumps"; null when no option sets it
    const char* negation;                  // a flag's "--no-..." form; null for the others
    const char* placeholder;               // "N", "PATH", "DIR"; null for a flag
    const char* help;                      // the option's help text
    const char* what;                      // what a flag turns on, "restart after a crash"
    std::span<const NamedNumber> numbers;  // the documented numbers; empty for counts
    bool other_numbers = false;            // numbers outside the list are documented too
    SystemDefault absent;
    void (*set_member)(Records& records, const Setting& setting) = nullptr;
    std::span<const NamedBit> bits = {};  // a mask's named bits
    ReadIn read_in = ReadIn::kKey;
};

// Every row, key by key, each key's values in the order its export writes them.
std::span<const ValueRow> ValueRows();

// The row of `key` named `name` (in any case), or null.
const ValueRow* FindRow(const SettingsKey& key, std::basic_string_view<WCHAR> name);
const ValueRow* FindRow(const SettingsKey& key, std::string_view name);

// The meaning of `number` for `row`: "automatic memory dump" for a
// CrashDumpEnabled of 7, "restart after a crash: on" for an AutoReboot of 1,
// "not a documented value" outside a closed list; none for counts.
std::optional<std::string> NumberMeaning(const ValueRow& row, DWORD number);

// The documented numbers of an enumerated value, as "0 none, 1 complete, ...";
// none when `number` is one of them or the list is open.
std::optional<std::string> UndocumentedNumber(const ValueRow& row, DWORD number);

// The option and its --no- form, as the messages name them: "--auto-reboot or --no-auto-reboot".
std::string OptionNames(const ValueRow& row);

}  // namespace dumpconfig
