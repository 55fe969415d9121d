// The record of a command: read from the key, changed by the options given,
// then passed to the key's export once.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/dumpconfig/key_values.h"
#include "tools/dumpconfig/text.h"
#include "tools/dumpconfig/value_table.h"

namespace dumpconfig {

// The rows of `key` that its export writes, in the export's order.
std::vector<const ValueRow*> WrittenRows(const SettingsKey& key);

// Whether `stored` is in the form the export writes for `row`: its type; for
// a number four bytes (a flag no more than its byte holds); for a text whole
// UTF-16 units ended by one NUL. Export writes these values, import takes them.
bool InWrittenForm(const ValueRow& row, const RegistryValue& stored);

// What a command changes, by value name; the rest keeps its current value.
using Changes = std::map<std::string, Setting>;

// One value of the record: what the key held and what is passed.
struct PlannedValue {
    const ValueRow* value;
    std::optional<RegistryValue> old;  // none when absent
    Setting setting;
    bool changed;
};

// The record of one export call.
struct Plan {
    const SettingsKey* key;
    std::vector<PlannedValue> values;
    std::vector<std::string> notices;  // warnings and notes, each a line ended by "\n"
    const Setting* Find(const char* name) const;
};

// Fills the record from the key's current values `current` and applies
// `changes`. A value the key lacks, or holds in another form than the export
// writes, is read as the system's default for it (or, for a flag above the
// record's byte, as on), and a notice names it unless a change replaces it.
// `dry_run` words the notices for a record that is not passed.
Plan MakePlan(const SettingsKey& key, const std::vector<RegistryValue>& current,
              const Changes& changes, bool dry_run = false);

// Passes the plan's record to the key's export and returns its result.
DWORD CallExport(const Plan& plan);

// The plan, a value a line: "  Name  old → new" or "  Name  value (unchanged)".
std::string PlanText(const Plan& plan);

// How `show` and the plans write a number: "0x00000007 (7)".
std::string NumberText(DWORD number);

// The registry type's name, "REG_DWORD", or "type 0x<n>" for one without a name.
std::string TypeName(DWORD type);

// A stored value's form when it is not the one `row` is written in: "REG_SZ",
// "REG_DWORD of 8 bytes", "REG_EXPAND_SZ without its terminating NUL"; empty
// when it is in that form.
std::string MalformedText(const ValueRow& row, const RegistryValue& stored);

}  // namespace dumpconfig
