/*
 * Carries out a parsed command and turns its result into an exit status. RunCommand picks the
 * runner. A command that changes values reads the key's current ones, builds a plan of the full
 * record in PlanChanges and passes it to the library in ApplyPlans, or prints it in a dry run.
 * Show and export read the same keys through ReadValues, then format what they found as a table,
 * JSON or registration text. Deleting LocalDumps is split into PrepareRemoval, which reads and may
 * refuse, and RemoveLocalDumps, which acts, so that an import can settle its refusals before its
 * first write.
 */
#include "tools/dumpconfig/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "base/unique_handle.h"
#include "reg_file.h"
#include "tools/dumpconfig/error_text.h"
#include "tools/dumpconfig/host.h"
#include "tools/dumpconfig/key_values.h"
#include "tools/dumpconfig/reg_import.h"
#include "tools/dumpconfig/settings.h"
#include "tools/dumpconfig/value_table.h"

namespace dumpconfig {

namespace {

using Json = nlohmann::ordered_json;

// The key that holds LocalDumps, from which --off deletes it.
constexpr WCHAR kWerKey[] = TEXT("SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting");
// Relative to kWerKey: RegDeleteTreeW takes the open parent and this name, and so removes the key
// itself along with its contents.
constexpr WCHAR kLocalDumpsName[] = TEXT("LocalDumps");

// Returns the status so that a runner can end with `return Failed(...)`. Callers that return bool,
// or that add a more precise line afterwards, drop the result.
int Failed(Output& output, DWORD code) {
    output.PrintError(ErrorText(code) + "\n");
    return kExitFailure;
}

// The library writes what it is given; the tool says when that is not a
// value the documentation lists.
void WarnIfUndocumented(Output& output, const SettingsKey& key, const Changes& changes) {
    // Looks at the changes and not at the finished plan, so a value merely kept from the key draws
    // no warning here.
    for (const auto& [name, setting] : changes) {
        const ValueRow* row = FindRow(key, name);
        // A setting that is not present carries no number to judge, and a row of another kind has
        // no list of numbers.
        if (!setting.present || row == nullptr || row->kind != ValueKind::kNumber) continue;
        // UndocumentedNumber yields the text of the documented values when the number is outside
        // them, and nothing otherwise. The write goes ahead either way.
        if (const auto documented = UndocumentedNumber(*row, setting.number))
            output.PrintError("dumpconfig: warning: " + name + " " +
                              std::to_string(setting.number) + " is not a documented value (" +
                              *documented + "); it is written unchanged\n");
    }
}

// What a change means beside the other values the key holds: a complete
// memory dump with FilterPages 1 is the active one.
void WarnOfCombinations(Output& output, const Plan& plan,
                        const std::vector<RegistryValue>& current) {
    // Asks the plan, so a CrashDumpEnabled of 1 that the key already held counts the same as one
    // that was just requested.
    const Setting* type = plan.Find("CrashDumpEnabled");
    if (type == nullptr || !type->present || type->number != 1) return;
    // FilterPages is looked up in the values read from the key because the tool does not write it.
    // The name comparison ignores case, as the registry does, and a value that AsDword rejects is
    // passed over.
    for (const RegistryValue& value : current) {
        DWORD pages = 0;
        if (lstrcmpiW(value.name.c_str(), TEXT("FilterPages")) == 0 && AsDword(value, &pages) &&
            pages == 1)
            output.PrintError(
                "dumpconfig: warning: FilterPages is 1: with CrashDumpEnabled 1 the system takes "
                "an active memory dump, not a complete one (the tool does not change "
                "FilterPages)\n");
    }
}

// Names where a value comes from, for the errors: the option, or the file.
using SourceName = std::function<std::string(const ValueRow&)>;

// The plan of `key`: its current values with `changes` applied, and its notices printed.
bool PlanChanges(const SettingsKey& key, const Changes& changes, bool dry_run, Output& output,
                 Plan* plan) {
    std::vector<RegistryValue> current;
    const DWORD code = ReadValues(key, &current);
    // A missing key is not a failure: `current` stays empty and the plan starts from the changes
    // alone. Any other error ends the run before a plan exists.
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) {
        output.PrintError("dumpconfig: " + std::string(key.title) + " cannot be read\n");
        Failed(output, code);
        return false;
    }
    WarnIfUndocumented(output, key, changes);
    *plan = MakePlan(key, current, changes, dry_run);
    // Compares addresses, so callers must pass the kLocalDumpsKey object itself and not a copy of
    // it. The kernel's key gets no such note, since creating it does not switch a feature on.
    if (code == ERROR_FILE_NOT_FOUND && &key == &kLocalDumpsKey)
        plan->notices.push_back(
            std::string("dumpconfig: note: LocalDumps does not exist: ") +
            (dry_run ? "the write would create it, which turns" : "creating it turns") +
            " local dumps on for every application\n");
    // Has to follow MakePlan, whose result it inspects.
    WarnOfCombinations(output, *plan, current);
    // Notices go out as error lines, which keeps them apart from the record that a dry run prints
    // through Print.
    for (const std::string& notice : plan->notices) output.PrintError(notice);
    return true;
}

// Passes the plans to their exports, in order, and stops at the first failure.
int ApplyPlans(const std::vector<Plan>& plans, const WriteOptions& options,
               const SourceName& source, Output& output) {
    // The library refuses a record with an empty path (87): the dry run
    // refuses it as the write will.
    const auto empty_path = [&](const Plan& plan) -> const ValueRow* {
        // Finds the first path value planned as empty text, or null when there is none. The row
        // returned lets the message name the option or file entry that the value came from.
        for (const PlannedValue& planned : plan.values)
            if (planned.value->kind == ValueKind::kPath && planned.setting.text.empty())
                return planned.value;
        return nullptr;
    };
    const auto refuse_empty = [&](const ValueRow& row) {
        output.PrintError("dumpconfig: " + source(row) +
                          " is empty: the library takes no empty path\n");
        return kExitFailure;
    };
    // Goes through all the plans before any is printed, so a dry run with an empty path in the
    // second plan shows no record for the first one either.
    if (options.dry_run)
        for (const Plan& plan : plans)
            if (const ValueRow* row = empty_path(plan)) {
                // Prints the same two lines as a failed write does: the text for error 87, then
                // the source of the empty path. The status comes from refuse_empty, so this one is
                // dropped.
                Failed(output, ERROR_INVALID_PARAMETER);
                return refuse_empty(*row);
            }
    if (options.dry_run) {
        output.Print("dumpconfig: --dry-run: nothing is written.\n");
        for (const Plan& plan : plans)
            output.Print(std::string(plan.key->export_name) + " would get:\n" + PlanText(plan));
        return kExitSuccess;
    }
    // Plans are written one by one with no rollback: if the second fails, the first stays written,
    // and with verbose its record has already been printed.
    for (const Plan& plan : plans) {
        const DWORD code = CallExport(plan);
        if (code != ERROR_SUCCESS) {
            Failed(output, code);
            // The empty path is blamed for error 87 alone. With another code, such as access
            // denied, naming the path would mislead even if one is empty.
            if (const ValueRow* row = empty_path(plan);
                row != nullptr && code == ERROR_INVALID_PARAMETER)
                return refuse_empty(*row);
            return kExitFailure;
        }
        if (options.verbose)
            output.Print(std::string(plan.key->export_name) + " wrote:\n" + PlanText(plan));
    }
    return kExitSuccess;
}

// The SourceName for values given on the command line; RunImport supplies its own, which quotes
// the value name and the file.
std::string OptionName(const ValueRow& row) { return row.option; }

// The whole path of a kernel or apps change: one key, one plan. The dry-run flag is needed while
// planning too, because it alters the wording of the notices.
int RunChanges(const SettingsKey& key, const Changes& changes, const WriteOptions& options,
               Output& output) {
    Plan plan;
    if (!PlanChanges(key, changes, options.dry_run, output, &plan)) return kExitFailure;
    return ApplyPlans({plan}, options, OptionName, output);
}

// ---- show

std::vector<std::string> MultiStrings(const RegistryValue& value) {
    // The caller has checked that the byte count is a whole number of WCHARs. The bytes are copied
    // into a string of units because a byte buffer need not be aligned for WCHAR access.
    WideString units(value.data.size() / sizeof(WCHAR), WCHAR{0});
    if (!units.empty()) std::memcpy(units.data(), value.data.data(), units.size() * sizeof(WCHAR));
    while (!units.empty() && units.back() == 0) units.pop_back();
    std::vector<std::string> strings;
    // Data of nothing but terminators is an empty list, not a list holding one empty string.
    if (units.empty()) return strings;
    // With the trailing zeros gone, the units a 0 b 0 0 have become a 0 b: the first pass takes
    // "a" and sets start to 2, the second finds no zero and takes "b". An empty string in the
    // middle is kept, so a 0 0 b gives three strings.
    for (size_t start = 0;;) {  // the strings whole: a surrogate pair stays one character
        const size_t end = units.find(WCHAR{0}, start);
        // For the last string `end` is npos, and the huge count that results is cut by substr to
        // what remains.
        strings.push_back(Narrow(std::basic_string_view<WCHAR>(units).substr(start, end - start)));
        if (end == WideString::npos) return strings;
        start = end + 1;
    }
}

// One value as show reports it. Its implicit moves are noexcept; the check
// follows nlohmann::json's invariant assertion into them.
struct ShownValue {  // NOLINT(bugprone-exception-escape)
    std::string name;
    std::optional<DWORD> type;  // none when absent
    Json data;         // number, string, strings, hex bytes; null when absent without default
    std::string text;  // the data as a person reads it
    // For a stored value, what its number stands for; for an absent one, the meaning of the
    // default that applies.
    std::optional<std::string> meaning;
    bool is_default = false;
    // Tells whether the name has a row in the value table, not whether the data is one of the
    // documented numbers.
    bool documented = false;
    std::optional<std::string> warning;
};

// What show knows of one key. Look at `error` before `exists`: a key that could not be read has
// exists false as well, and its lists are empty.
struct ShownKey {
    const SettingsKey* key = nullptr;
    const char* name = nullptr;
    bool exists = false;
    DWORD error = ERROR_SUCCESS;
    std::vector<ShownValue> values;
    std::vector<std::string> subkeys;
};

bool IsDword(const RegistryValue& value, DWORD* number) { return AsDword(value, number); }

// Chooses the form of the data from type and size together, so a value whose size does not fit its
// type falls through to the hex bytes instead of being misread. `all` is needed because one
// value's meaning can depend on another.
ShownValue ShowValue(const SettingsKey& key, const RegistryValue& value,
                     const std::vector<RegistryValue>& all) {
    ShownValue shown;
    shown.name = value.name.empty() ? "(Default)" : Narrow(value.name);
    shown.type = value.type;
    // The unnamed value has no row, so it counts as undocumented and gets neither a meaning nor a
    // malformed warning.
    const ValueRow* row = value.name.empty() ? nullptr : FindRow(key, value.name);
    shown.documented = row != nullptr;
    DWORD number = 0;
    const bool text_type = (value.type == REG_SZ || value.type == REG_EXPAND_SZ) &&
                           value.data.size() % sizeof(WCHAR) == 0;
    if (IsDword(value, &number)) {
        shown.data = number;
        shown.text = NumberText(number);
        if (row != nullptr) shown.meaning = NumberMeaning(*row, number);
        if (shown.name == "CrashDumpEnabled" && number == 1) {
            const bool filtered = std::any_of(all.begin(), all.end(), [](const RegistryValue& v) {
                DWORD pages = 0;
                return lstrcmpiW(v.name.c_str(), TEXT("FilterPages")) == 0 && AsDword(v, &pages) &&
                       pages == 1;
            });
            // Replaces the meaning taken from the table, which describes the number 1 without
            // regard to FilterPages.
            if (filtered) shown.meaning = "active memory dump (with FilterPages 1)";
        }
    } else if (text_type) {
        shown.data = Narrow(AsText(value));
        shown.text = Narrow(AsText(value));
    } else if (value.type == REG_MULTI_SZ && value.data.size() % sizeof(WCHAR) == 0) {
        const std::vector<std::string> strings = MultiStrings(value);
        shown.data = strings;
        // The text joins the strings with a visible backslash and zero, so "a" and "b" read as
        // a\0b, while `data` keeps them as an array.
        for (size_t i = 0; i < strings.size(); ++i) shown.text += (i ? "\\0" : "") + strings[i];
    } else if (value.type == REG_QWORD && value.data.size() == 8) {
        unsigned long long quad = 0;
        std::memcpy(&quad, value.data.data(), 8);
        shown.data = quad;
        shown.text = std::to_string(quad);
    } else {
        // Empty data becomes an empty string here, so that a stored value without bytes differs in
        // the JSON from an absent one, whose data may be null.
        shown.data = value.data.empty() ? std::string() : HexBytes(value.data);
        shown.text = HexBytes(value.data);
    }
    // Only a value with a row has an expected type to be checked against. The ending of the
    // warning depends on whether the library writes that row.
    const std::string malformed = row != nullptr ? MalformedText(*row, value) : "";
    if (!malformed.empty())
        shown.warning = shown.name + " is " + malformed +
                        (row->writer == Writer::kExport ? "; the library writes it as "
                                                        : "; its documented type is ") +
                        TypeName(row->type);
    return shown;
}

// Leaves `type` unset, which marks the value as absent for the printers. The text already includes
// the meaning, so PrintShownKey must not append it again.
ShownValue ShowAbsent(const ValueRow& row) {
    ShownValue shown;
    shown.name = row.name;
    shown.is_default = true;
    shown.documented = true;
    const SystemDefault& absent = row.absent;
    shown.meaning = absent.meaning;
    if (absent.kind == SystemDefault::kNumber) {
        shown.data = absent.number;
        shown.text = NumberText(absent.number) + ", " + absent.meaning;
    } else if (absent.kind == SystemDefault::kText) {
        shown.data = absent.text;
        shown.text = std::string(absent.text) + ", " + absent.meaning;
    } else {
        // With neither a number nor a text as default, `data` stays null and the meaning is all
        // there is to show.
        shown.text = absent.meaning;
    }
    return shown;
}

ShownKey ReadShownKey(const SettingsKey& key) {
    ShownKey shown;
    shown.key = &key;
    shown.name = key.name;
    std::vector<RegistryValue> values;
    const DWORD code = ReadValues(key, &values);
    // A missing key without a `missing` text goes on from here with no values, so its rows are all
    // listed with their defaults.
    shown.exists = code == ERROR_SUCCESS;
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) {
        shown.error = code;
        return shown;
    }
    // Without the key its values have no defaults to apply: the key's
    // absence is the setting (no LocalDumps, no local dumps).
    if (!shown.exists && key.missing != nullptr) return shown;
    for (const RegistryValue& value : values) shown.values.push_back(ShowValue(key, value, values));
    // Appends the rows of this key that were not found, after the stored values, in table order.
    // Names are matched without regard to case, so a value stored in other capitals is not listed
    // twice.
    for (const ValueRow& row : ValueRows()) {
        if (row.key != &key) continue;
        const bool present = std::any_of(values.begin(), values.end(), [&](const RegistryValue& v) {
            return lstrcmpiW(v.name.c_str(), Widen(row.name).c_str()) == 0;
        });
        if (!present) shown.values.push_back(ShowAbsent(row));
    }
    std::vector<WideString> subkeys;
    if (shown.exists && &key == &kLocalDumpsKey && ReadSubkeyNames(key, &subkeys) == ERROR_SUCCESS)
        for (const WideString& subkey : subkeys) shown.subkeys.push_back(Narrow(subkey));
    return shown;
}

// Keeps the order of kSettingsKeys. RunShow prints entries 0 and 1 by index, so that table must
// hold at least two keys, and a third would show up in the JSON but not in the table output.
std::vector<ShownKey> ReadShownKeys() {
    std::vector<ShownKey> keys;
    for (const SettingsKey* key : kSettingsKeys) keys.push_back(ReadShownKey(*key));
    return keys;
}

void PrintShownKey(const ShownKey& key, Output& output) {
    output.Print(std::string(key.key->title) + "\n");
    if (key.error != ERROR_SUCCESS) {
        output.Print("  cannot be read: " + ErrorText(key.error) + "\n");
        return;
    }
    if (!key.exists)
        output.Print("  (the key does not exist" +
                     (key.key->missing ? ": " + std::string(key.key->missing) : std::string()) +
                     ")\n");
    // Minimum column widths, raised to the longest entry so that the subtractions below cannot go
    // under zero. At the minimum, CrashDumpEnabled with its 16 characters is followed by 22 - 16 =
    // 6 spaces.
    size_t name_width = 20, type_width = 13;
    for (const ShownValue& value : key.values) {
        name_width = std::max(name_width, value.name.size());
        if (value.type) type_width = std::max(type_width, TypeName(*value.type).size());
    }
    for (const ShownValue& value : key.values) {
        const std::string type = value.type ? TypeName(*value.type) : "absent";
        std::string data = value.text;
        // Stored values alone get the meaning added; the text from ShowAbsent ends with it
        // already.
        if (value.type && value.meaning) data += " " + *value.meaning;
        std::string line = "  " + value.name +
                           std::string(name_width + 2 - value.name.size(), ' ') + type +
                           std::string(type_width + 2 - type.size(), ' ') + data;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        output.Print(line + "\n");
    }
    for (const std::string& subkey : key.subkeys)
        output.Print("  " + std::string(key.name) + "\\" + subkey +
                     "  per-application settings, not changed by this tool\n");
    for (const ShownValue& value : key.values)
        if (value.warning) output.PrintError("dumpconfig: warning: " + *value.warning + "\n");
}

Json KeyJson(const ShownKey& key) {
    // The path is the title up to " (", or the whole title when it has no such part, because
    // substr cuts a count of npos to the length.
    Json json = {
        {"name", key.name},
        {"path", std::string(key.key->title).substr(0, std::string(key.key->title).find(" ("))},
        {"view", key.key->view == KEY_WOW64_64KEY ? "64-bit" : "default"},
        {"exists", key.exists}};
    if (key.error != ERROR_SUCCESS) json["error"] = ErrorText(key.error);
    Json values = Json::array();
    for (const ShownValue& value : key.values) {
        // Type and meaning are written as null when there is none, so these six fields are present
        // for all values; "warning" is added just when there is one.
        Json item = {{"name", value.name},
                     {"type", value.type ? Json(TypeName(*value.type)) : Json()},
                     {"data", value.data},
                     {"meaning", value.meaning ? Json(*value.meaning) : Json()},
                     {"default", value.is_default},
                     {"documented", value.documented}};
        if (value.warning) item["warning"] = *value.warning;
        values.push_back(std::move(item));
    }
    json["values"] = std::move(values);
    json["subkeys"] = key.subkeys;
    return json;
}

int RunShow(const ShowCommand& command, Output& output) {
    const std::vector<ShownKey> keys = ReadShownKeys();
    DWORD failure = ERROR_SUCCESS;
    // A key that cannot be read does not stop the others from being shown, but it makes the exit
    // status a failure. With several, the error of the last one is reported.
    for (const ShownKey& key : keys)
        if (key.error != ERROR_SUCCESS) failure = key.error;
    if (command.json) {
        Json json = {{"keys", Json::array()}};
        for (const ShownKey& key : keys) json["keys"].push_back(KeyJson(key));
        // Invalid UTF-8 in a string is replaced in the output; with the default handler dump would
        // throw.
        output.Print(json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
        // Repeats the warnings as error lines, so the JSON on the normal output stays parseable.
        for (const ShownKey& key : keys)
            for (const ShownValue& value : key.values)
                if (value.warning)
                    output.PrintError("dumpconfig: warning: " + *value.warning + "\n");
    } else {
        PrintShownKey(keys[0], output);
        output.Print("\n");
        PrintShownKey(keys[1], output);
    }
    return failure == ERROR_SUCCESS ? kExitSuccess : Failed(output, failure);
}

// ---- export, import

regfile::Value ExportedValue(const RegistryValue& value) {
    // The `false` marks a value to be set; RunExport passes true there for a count to be deleted.
    // Type and bytes are taken over unconverted.
    return {ToU16(value.name), false, value.type, {value.data.begin(), value.data.end()}, 0};
}

// The values the library writes, in the form it writes them, and the counts
// that are absent as their deletions, so that the file gives the machine
// that imports it (with dumpconfig import, reg import or regedit) the
// settings of this one; a LocalDumps that does not exist is its deletion.
// Every other value of the keys, and the per-application subkeys, are named
// in comment lines, which the codec cleans of anything that could end them.
int RunExport(const ExportCommand& command, Output& output) {
    // Everything is gathered here and printed at the end, so an export that fails on the way puts
    // out no partial file.
    regfile::File file;
    for (const SettingsKey* key : kSettingsKeys) {
        regfile::Key exported;
        exported.path = ToU16(TEXT("HKEY_LOCAL_MACHINE\\") + WideString(key->path));
        std::vector<RegistryValue> values;
        const DWORD code = ReadValues(*key, &values);
        if (code == ERROR_FILE_NOT_FOUND && key->missing != nullptr) {
            exported.deleted = true;
            file.keys.push_back(std::move(exported));
            continue;
        }
        if (code == ERROR_FILE_NOT_FOUND) continue;  // the defaults of its values apply
        if (code != ERROR_SUCCESS) return Failed(output, code);
        for (const ValueRow* row : WrittenRows(*key)) {
            const auto stored = std::find_if(values.begin(), values.end(), [&](const auto& v) {
                return lstrcmpiW(v.name.c_str(), Widen(row->name).c_str()) == 0;
            });
            // A value stored in another form is neither exported nor marked as deleted; the loop
            // below turns it into a comment line.
            if (stored != values.end() && InWrittenForm(*row, *stored))
                exported.values.push_back(ExportedValue(*stored));
            else if (stored == values.end() && row->kind == ValueKind::kCount)
                exported.values.push_back({ToU16(Widen(row->name)), true, 0, {}, 0});
        }
        // The counterpart of the loop above: what was exported there is skipped, and what remains
        // is named with its type and the reason it was left out.
        for (const RegistryValue& value : values) {
            const ValueRow* row = value.name.empty() ? nullptr : FindRow(*key, value.name);
            const bool written = row != nullptr && row->writer == Writer::kExport;
            if (written && InWrittenForm(*row, value)) continue;
            const std::string name = value.name.empty() ? "(Default)" : Narrow(value.name);
            exported.comments.push_back(
                ToU16(Widen("\"" + name + "\" (" + TypeName(value.type) +
                            (written ? ") is not in the form the library writes it; not exported"
                                     : ") is not a value the library writes; not exported"))));
        }
        std::vector<WideString> subkeys;
        if (key == &kLocalDumpsKey && ReadSubkeyNames(*key, &subkeys) == ERROR_SUCCESS)
            for (const WideString& subkey : subkeys)
                exported.comments.push_back(
                    ToU16(subkey + TEXT(" below this key holds per-application settings; not "
                                        "exported")));
        file.keys.push_back(std::move(exported));
    }
    if (command.trace) {
        // Adds the trace's keys after the two settings keys. Unlike other errors, a missing trace
        // key leaves the export successful, with a line to say so.
        const DWORD code = ExportTraceKeys(&file.keys);
        if (code == ERROR_FILE_NOT_FOUND)
            output.PrintError(std::string("dumpconfig: ") + kTraceKey.title +
                              " does not exist: the trace is off here and nothing of it is "
                              "exported\n");
        else if (code != ERROR_SUCCESS)
            return Failed(output, code);
    }
    // The paths are the tool's own or, for the trace's modules, without line breaks.
    const std::optional<regfile::Text> text = regfile::Format(file);
    if (!text) return Failed(output, ERROR_INVALID_DATA);
    output.PrintRegFile(FromU16(*text));
    return kExitSuccess;
}

// What deleting LocalDumps removes, read before anything is written.
struct LocalDumpsRemoval {
    // False when the key is missing, which RemoveLocalDumps reports as a success with nothing to
    // do.
    bool exists = false;
    std::vector<RegistryValue> values;
    std::vector<WideString> subkeys;
};

// Reads LocalDumps for its deletion; refuses (false, after saying why) when
// others' per-application subkeys are in it and `all` is not given.
bool PrepareRemoval(bool all, const char* how, Output& output, LocalDumpsRemoval* removal) {
    // A missing key is accepted and leaves `exists` false. The subkeys are read only after the
    // values succeed, so one check below covers both reads.
    DWORD code = ReadValues(kLocalDumpsKey, &removal->values);
    if (code == ERROR_FILE_NOT_FOUND) return true;
    if (code == ERROR_SUCCESS) code = ReadSubkeyNames(kLocalDumpsKey, &removal->subkeys);
    if (code != ERROR_SUCCESS) {
        Failed(output, code);
        return false;
    }
    removal->exists = true;
    std::string names;
    for (const WideString& subkey : removal->subkeys)
        names += (names.empty() ? "" : ", ") + std::string("LocalDumps\\") + Narrow(subkey);
    // Decided before anything is deleted. `how` ends the message with what the caller can offer:
    // --all for the apps command, a plain statement for import.
    if (!removal->subkeys.empty() && !all) {
        output.PrintError(
            "dumpconfig: LocalDumps has per-application settings that others "
            "created: " +
            names + "; nothing is deleted" + how + "\n");
        return false;
    }
    return true;
}

// `who` names the run in a dry run's listing: "--off", "import".
int RemoveLocalDumps(const LocalDumpsRemoval& removal, bool dry_run, const char* who,
                     Output& output) {
    if (!removal.exists) {
        output.Print(std::string(kLocalDumpsKey.title) +
                     " does not exist: local dumps are off already\n");
        return kExitSuccess;
    }
    std::string text = (dry_run ? "dumpconfig: --dry-run: nothing is deleted; " + std::string(who) +
                                      " would delete "
                                : std::string("Deleting ")) +
                       kLocalDumpsKey.title + ":\n";
    // Formats the values as show does but leaves out the warnings, which do not matter for data
    // about to go.
    for (const RegistryValue& value : removal.values) {
        const ShownValue shown = ShowValue(kLocalDumpsKey, value, removal.values);
        const std::string type = TypeName(value.type);
        // Pads to column 22, and by at least two spaces: a name of 9 characters gets 13, one of 25
        // gets 2. A long name shifts its own line alone, unlike in PrintShownKey.
        text += "  " + shown.name +
                std::string(std::max<size_t>(22, shown.name.size() + 2) - shown.name.size(), ' ') +
                type + std::string(std::max<size_t>(15, type.size() + 2) - type.size(), ' ') +
                shown.text + "\n";
    }
    for (const WideString& subkey : removal.subkeys)
        text += "  LocalDumps\\" + Narrow(subkey) + " and everything below it\n";
    if (removal.values.empty() && removal.subkeys.empty()) text += "  (the key is empty)\n";
    // The listing comes out before the deletion, so it is seen even when the deletion then fails.
    output.Print(text);
    if (dry_run) return kExitSuccess;
    HKEY opened = nullptr;
    // Opens the parent in the 64-bit view, without which a 32-bit process could be redirected to
    // another key. The rights are those that deleting a tree with its values needs.
    DWORD code = static_cast<DWORD>(RegOpenKeyExW(
        HKEY_LOCAL_MACHINE, kWerKey, 0,
        KEY_WOW64_64KEY | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS | DELETE,
        &opened));
    if (code == ERROR_SUCCESS) {
        // Owns the handle and closes it at the end of this block; `code` is declared outside so
        // that the result outlives it.
        const HvBase::UniqueRegistryKey parent(opened);
        code = static_cast<DWORD>(RegDeleteTreeW(parent.Get(), kLocalDumpsName));
    }
    return code == ERROR_SUCCESS ? kExitSuccess : Failed(output, code);
}

// Works in two phases: read the file, parse it, plan both keys and check the removal, then write.
// A refusal in the first phase leaves the registry as it was. The second runs in the order plans,
// removal, trace, and stops at the first failure.
int RunImport(const ImportCommand& command, Output& output) {
    std::string bytes, error;
    if (!ReadInputFile(command.file, &bytes, &error)) {
        output.PrintError("dumpconfig: cannot read " + command.file + "; nothing is written\n" +
                          error + "\n");
        return kExitFailure;
    }
    ImportedSettings imported;
    if (!ParseImport(bytes, &imported, &error)) {
        output.PrintError("dumpconfig: " + command.file + ": " + error + "; nothing is written\n");
        return kExitFailure;
    }
    std::vector<Plan> plans;
    for (const auto& [key, changes] : {std::pair{&kCrashControlKey, &imported.kernel},
                                       std::pair{&kLocalDumpsKey, &imported.apps}}) {
        // An unset entry means that the file does not name this key's values, so no plan is made
        // and the library is not called for it.
        if (!*changes) continue;
        Plan plan;
        if (!PlanChanges(*key, **changes, command.options.dry_run, output, &plan))
            return kExitFailure;
        plans.push_back(std::move(plan));
    }
    LocalDumpsRemoval removal;
    // Passes false for `all`, so an import does not delete per-application subkeys. Moving this
    // check below ApplyPlans would let a refusal come after the kernel settings were written.
    if (imported.apps_off &&
        !PrepareRemoval(false, " (import deletes no per-application settings)", output, &removal))
        return kExitFailure;
    // The removal and the trace count as work too: a file that just deletes LocalDumps has no
    // plans and must still go on.
    if (plans.empty() && !imported.apps_off && !imported.trace) {
        output.PrintError("dumpconfig: " + command.file +
                          " names none of the keys; nothing is written\n");
        return kExitFailure;
    }
    const std::string file = command.file;
    // With no plans this succeeds without a write, though a dry run still prints its opening line.
    const int status = ApplyPlans(
        plans, command.options,
        [&](const ValueRow& row) { return "\"" + std::string(row.name) + "\" in " + file; },
        output);
    if (status != kExitSuccess) return status;
    if (imported.apps_off) {
        const int removed = RemoveLocalDumps(removal, command.options.dry_run, "import", output);
        if (removed != kExitSuccess) return removed;
    }
    if (!imported.trace) return kExitSuccess;
    return ApplyTraceChanges(imported.trace_changes, command.options.dry_run,
                             command.options.verbose, output);
}

// Verbose has no effect on this command, as RemoveLocalDumps prints its listing in any case.
int RunAppsOff(const AppsCommand& command, Output& output) {
    LocalDumpsRemoval removal;
    if (!PrepareRemoval(command.all, " (--all deletes them too)", output, &removal))
        return kExitFailure;
    return RemoveLocalDumps(removal, command.options.dry_run, "--off", output);
}

}  // namespace

// Tests the alternatives in turn and takes the last for granted: std::get throws on any other
// type, so a new command needs its own test above that line.
int RunCommand(const Command& command, Output& output) {
    if (const auto* kernel = std::get_if<KernelCommand>(&command))
        return RunChanges(kCrashControlKey, kernel->changes, kernel->options, output);
    if (const auto* apps = std::get_if<AppsCommand>(&command))
        return apps->off ? RunAppsOff(*apps, output)
                         : RunChanges(kLocalDumpsKey, apps->changes, apps->options, output);
    if (const auto* show = std::get_if<ShowCommand>(&command)) return RunShow(*show, output);
    if (const auto* import = std::get_if<ImportCommand>(&command))
        return RunImport(*import, output);
    if (const auto* trace = std::get_if<TraceCommand>(&command)) return RunTrace(*trace, output);
    return RunExport(std::get<ExportCommand>(command), output);
}

}  // namespace dumpconfig
