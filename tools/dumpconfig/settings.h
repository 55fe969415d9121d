// The values that the two exports write, what the system does without them,
// and the record of a command: read from the key, changed by the options
// given, then passed to the export once.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/dumpconfig/key_values.h"
#include "tools/dumpconfig/text.h"

namespace dumpconfig {

enum class ValueKind {
    kNumber,  // a REG_DWORD written unchanged
    kFlag,    // a REG_DWORD from one byte of the record
    kCount,   // a REG_DWORD that 0 removes
    kPath,    // a REG_EXPAND_SZ the record requires
    kFolder,  // a REG_EXPAND_SZ that a null pointer leaves as it is
};

// One value an export writes.
struct WrittenValue {
    const char* name;
    ValueKind kind;
    const char* option;  // the command's option for it
};

// The values of one key the library writes, in the export's order.
struct WrittenKey {
    const SettingsKey& key;
    const char* short_name;  // "CrashControl", "LocalDumps"
    const char* export_name;
    std::span<const WrittenValue> values;
};
extern const WrittenKey kKernelValues;
extern const WrittenKey kAppsValues;

// The value of `key` named `name` (in any case), or null for one the library
// does not write.
const WrittenValue* FindWritten(const WrittenKey& key, const WideString& name);

// Whether `stored` is in the form the export writes for `value`: its type,
// and for a number four bytes (a flag no more than its byte holds). Import
// takes exactly these values.
bool InWrittenForm(const WrittenValue& value, const RegistryValue& stored);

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

// What a command changes, by value name; the rest keeps its current value.
using Changes = std::map<std::string, Setting>;

// One value of the record: what the key held and what is passed.
struct PlannedValue {
    const WrittenValue* value;
    std::optional<RegistryValue> old;  // none when absent
    Setting setting;
    bool changed;
};

// The record of one export call.
struct Plan {
    const WrittenKey* key;
    std::vector<PlannedValue> values;
    std::vector<std::string> notices;  // warnings and notes, each a line ended by "\n"
    const Setting* Find(const char* name) const;
};

// Fills the record from the key's current values `current` and applies
// `changes`. A value the key lacks, or holds with another type than the
// export writes, is read as the system's default for it, and a notice says so
// unless a change replaces it.
// `dry_run` words the notices for a record that is not passed.
Plan MakePlan(const WrittenKey& key, const std::vector<RegistryValue>& current,
              const Changes& changes, bool dry_run = false);

// The plan, a value a line: "  Name  old → new" or "  Name  value (unchanged)".
std::string PlanText(const Plan& plan);

// How `show` and the plans write a number: "0x00000007 (7)".
std::string NumberText(DWORD number);

// The registry type's name, "REG_DWORD", or "type 0x<n>" for one without a name.
std::string TypeName(DWORD type);

}  // namespace dumpconfig
