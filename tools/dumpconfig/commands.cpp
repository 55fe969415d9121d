#include "tools/dumpconfig/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "api/DaRureDuzezaRur.h"
#include "tools/dumpconfig/error_text.h"
#include "tools/dumpconfig/host.h"
#include "tools/dumpconfig/key_values.h"
#include "tools/dumpconfig/reg_export.h"
#include "tools/dumpconfig/reg_import.h"
#include "tools/dumpconfig/settings.h"
#include "tools/dumpconfig/value_descriptions.h"

namespace dumpconfig {

namespace {

using Json = nlohmann::ordered_json;

// The key that holds LocalDumps, from which --off deletes it.
constexpr WCHAR kWerKey[] = TEXT("SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting");
constexpr WCHAR kLocalDumpsName[] = TEXT("LocalDumps");

int Failed(Output& output, DWORD code) {
    output.PrintError(ErrorText(code) + "\n");
    return kExitFailure;
}

// The library writes what it is given; the tool says when that is not a
// value the documentation lists.
void WarnIfUndocumented(Output& output, const Changes& changes, const char* name) {
    const auto change = changes.find(name);
    if (change == changes.end() || !change->second.present) return;
    const DWORD number = change->second.number;
    if (const auto documented = UndocumentedNumber(name, number))
        output.PrintError("dumpconfig: warning: " + std::string(name) + " " +
                          std::to_string(number) + " is not a documented value (" + *documented +
                          "); it is written unchanged\n");
}

// The values of `key`; none when it does not exist.
DWORD ReadCurrent(const SettingsKey& key, std::vector<RegistryValue>* values) {
    const DWORD code = ReadValues(key, values);
    return code == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : code;
}

DWORD CallExport(const Plan& plan) {
    const auto text = [&](const char* name) -> LPCWSTR {
        const Setting* setting = plan.Find(name);
        return setting->present ? setting->text.c_str() : nullptr;
    };
    const auto number = [&](const char* name) { return plan.Find(name)->number; };
    if (plan.key == &kKernelValues) {
        DeDaduz::Memory::Config config{};
        config.DumpFile = text("DumpFile");
        config.CrashDumpEnabled = number("CrashDumpEnabled");
        config.AlwaysKeepMemoryDump = static_cast<BOOLEAN>(number("AlwaysKeepMemoryDump"));
        config.AutoReboot = static_cast<BOOLEAN>(number("AutoReboot"));
        config.LogEvent = static_cast<BOOLEAN>(number("LogEvent"));
        config.Overwrite = static_cast<BOOLEAN>(number("Overwrite"));
        config.SendAlert = static_cast<BOOLEAN>(number("SendAlert"));
        config.MiniDumps.Count = number("MinidumpsCount");
        config.MiniDumps.Dir = text("MinidumpDir");
        return DeDaduz::Memory::Config::Set(config);
    }
    const DeDaduz::UserApps::Config config{text("DumpFolder"), number("DumpCount"),
                                           number("DumpType")};
    return DeDaduz::UserApps::Config::Set(config);
}

// Names where a value comes from, for the errors: the option, or the file.
using SourceName = std::function<std::string(const WrittenValue&)>;

// The plan of `key`: its current values with `changes` applied, and its notices printed.
bool PlanChanges(const WrittenKey& key, const Changes& changes, bool dry_run, Output& output,
                 Plan* plan) {
    std::vector<RegistryValue> current;
    const DWORD code = ReadCurrent(key.key, &current);
    if (code != ERROR_SUCCESS) {
        output.PrintError("dumpconfig: " + std::string(key.key.title) + " cannot be read\n");
        Failed(output, code);
        return false;
    }
    *plan = MakePlan(key, current, changes, dry_run);
    for (const std::string& notice : plan->notices) output.PrintError(notice);
    return true;
}

// Passes the plans to their exports, in order, and stops at the first failure.
int ApplyPlans(const std::vector<Plan>& plans, const WriteOptions& options,
               const SourceName& source, Output& output) {
    if (options.dry_run) {
        output.Print("dumpconfig: --dry-run: nothing is written.\n");
        for (const Plan& plan : plans)
            output.Print(std::string(plan.key->export_name) + " would get:\n" + PlanText(plan));
        return kExitSuccess;
    }
    for (const Plan& plan : plans) {
        const DWORD code = CallExport(plan);
        if (code != ERROR_SUCCESS) {
            Failed(output, code);
            // The record the library refuses is one with an empty path.
            for (const PlannedValue& planned : plan.values)
                if (code == ERROR_INVALID_PARAMETER && planned.value->kind == ValueKind::kPath &&
                    planned.setting.text.empty()) {
                    output.PrintError("dumpconfig: " + source(*planned.value) +
                                      " is empty: the library takes no empty path\n");
                    break;
                }
            return kExitFailure;
        }
        if (options.verbose)
            output.Print(std::string(plan.key->export_name) + " wrote:\n" + PlanText(plan));
    }
    return kExitSuccess;
}

std::string OptionName(const WrittenValue& value) { return value.option; }

int RunChanges(const WrittenKey& key, const Changes& changes, const WriteOptions& options,
               Output& output) {
    WarnIfUndocumented(output, changes, "CrashDumpEnabled");
    WarnIfUndocumented(output, changes, "DumpType");
    Plan plan;
    if (!PlanChanges(key, changes, options.dry_run, output, &plan)) return kExitFailure;
    return ApplyPlans({plan}, options, OptionName, output);
}

// ---- show

std::vector<std::string> MultiStrings(const RegistryValue& value) {
    WideString units(value.data.size() / sizeof(WCHAR), WCHAR{0});
    if (!units.empty()) std::memcpy(units.data(), value.data.data(), units.size() * sizeof(WCHAR));
    while (!units.empty() && units.back() == 0) units.pop_back();
    std::vector<std::string> strings;
    if (units.empty()) return strings;
    for (size_t start = 0;;) {  // the strings whole: a surrogate pair stays one character
        const size_t end = units.find(WCHAR{0}, start);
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
    std::optional<std::string> meaning;
    bool is_default = false;
    bool documented = false;
    std::optional<std::string> warning;
};

struct ShownKey {
    const SettingsKey* key = nullptr;
    const char* name = nullptr;
    bool exists = false;
    DWORD error = ERROR_SUCCESS;
    std::vector<ShownValue> values;
    std::vector<std::string> subkeys;
};

bool IsDword(const RegistryValue& value, DWORD* number) { return AsDword(value, number); }

ShownValue ShowValue(const RegistryValue& value, const std::vector<RegistryValue>& all) {
    ShownValue shown;
    shown.name = value.name.empty() ? "(Default)" : Narrow(value.name);
    shown.type = value.type;
    const std::optional<DWORD> documented = DocumentedType(shown.name);
    shown.documented = documented.has_value();
    DWORD number = 0;
    const bool text_type = (value.type == REG_SZ || value.type == REG_EXPAND_SZ) &&
                           value.data.size() % sizeof(WCHAR) == 0;
    if (IsDword(value, &number)) {
        shown.data = number;
        shown.text = NumberText(number);
        shown.meaning = NumberMeaning(shown.name, number);
        if (shown.name == "CrashDumpEnabled" && number == 1) {
            const bool filtered = std::any_of(all.begin(), all.end(), [](const RegistryValue& v) {
                DWORD pages = 0;
                return lstrcmpiW(v.name.c_str(), TEXT("FilterPages")) == 0 && AsDword(v, &pages) &&
                       pages == 1;
            });
            if (filtered) shown.meaning = "active memory dump (with FilterPages 1)";
        }
    } else if (text_type) {
        shown.data = Narrow(AsText(value));
        shown.text = Narrow(AsText(value));
    } else if (value.type == REG_MULTI_SZ && value.data.size() % sizeof(WCHAR) == 0) {
        const std::vector<std::string> strings = MultiStrings(value);
        shown.data = strings;
        for (size_t i = 0; i < strings.size(); ++i) shown.text += (i ? "\\0" : "") + strings[i];
    } else if (value.type == REG_QWORD && value.data.size() == 8) {
        unsigned long long quad = 0;
        std::memcpy(&quad, value.data.data(), 8);
        shown.data = quad;
        shown.text = std::to_string(quad);
    } else {
        shown.data = HexBytes(value.data);
        shown.text = HexBytes(value.data);
    }
    if (documented &&
        (value.type != *documented || (*documented == REG_DWORD && !IsDword(value, &number))))
        shown.warning =
            shown.name + " is " + TypeName(value.type) +
            (value.type == REG_DWORD ? " of " + std::to_string(value.data.size()) + " bytes" : "") +
            (FindWritten(kKernelValues, value.name) || FindWritten(kAppsValues, value.name)
                 ? "; the library writes it as "
                 : "; its documented type is ") +
            TypeName(*documented);
    return shown;
}

ShownValue ShowAbsent(const char* name) {
    ShownValue shown;
    shown.name = name;
    shown.is_default = true;
    shown.documented = true;
    const Absence* absence = FindAbsence(name);
    shown.meaning = absence->meaning;
    if (absence->kind == Absence::kNumber) {
        shown.data = absence->number;
        shown.text = NumberText(absence->number) + ", " + absence->meaning;
    } else if (absence->kind == Absence::kText) {
        shown.data = absence->text;
        shown.text = std::string(absence->text) + ", " + absence->meaning;
    } else {
        shown.text = absence->meaning;
    }
    return shown;
}

ShownKey ReadShownKey(const SettingsKey& key, const char* name,
                      const std::vector<const char*>& documented) {
    ShownKey shown;
    shown.key = &key;
    shown.name = name;
    std::vector<RegistryValue> values;
    const DWORD code = ReadValues(key, &values);
    shown.exists = code == ERROR_SUCCESS;
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) {
        shown.error = code;
        return shown;
    }
    for (const RegistryValue& value : values) shown.values.push_back(ShowValue(value, values));
    for (const char* documented_name : documented) {
        const bool present = std::any_of(values.begin(), values.end(), [&](const RegistryValue& v) {
            return lstrcmpiW(v.name.c_str(), Widen(documented_name).c_str()) == 0;
        });
        if (!present) shown.values.push_back(ShowAbsent(documented_name));
    }
    std::vector<WideString> subkeys;
    if (shown.exists && &key == &kLocalDumpsKey && ReadSubkeyNames(key, &subkeys) == ERROR_SUCCESS)
        for (const WideString& subkey : subkeys) shown.subkeys.push_back(Narrow(subkey));
    return shown;
}

std::vector<ShownKey> ReadShownKeys() {
    return {ReadShownKey(kCrashControlKey, "CrashControl",
                         {std::begin(kCrashControlDocumented), std::end(kCrashControlDocumented)}),
            ReadShownKey(kLocalDumpsKey, "LocalDumps",
                         {std::begin(kLocalDumpsDocumented), std::end(kLocalDumpsDocumented)})};
}

void PrintShownKey(const ShownKey& key, Output& output) {
    output.Print(std::string(key.key->title) + "\n");
    if (key.error != ERROR_SUCCESS) {
        output.Print("  cannot be read: " + ErrorText(key.error) + "\n");
        return;
    }
    if (!key.exists) output.Print("  (the key does not exist)\n");
    size_t name_width = 20, type_width = 13;
    for (const ShownValue& value : key.values) {
        name_width = std::max(name_width, value.name.size());
        if (value.type) type_width = std::max(type_width, TypeName(*value.type).size());
    }
    for (const ShownValue& value : key.values) {
        const std::string type = value.type ? TypeName(*value.type) : "absent";
        std::string data = value.text;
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
    Json json = {
        {"name", key.name},
        {"path", std::string(key.key->title).substr(0, std::string(key.key->title).find(" ("))},
        {"view", key.key->view == KEY_WOW64_64KEY ? "64-bit" : "default"},
        {"exists", key.exists}};
    if (key.error != ERROR_SUCCESS) json["error"] = ErrorText(key.error);
    Json values = Json::array();
    for (const ShownValue& value : key.values) {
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
    for (const ShownKey& key : keys)
        if (key.error != ERROR_SUCCESS) failure = key.error;
    if (command.json) {
        Json json = {{"keys", Json::array()}};
        for (const ShownKey& key : keys) json["keys"].push_back(KeyJson(key));
        output.Print(json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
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

// The values the library writes, in the form it writes them, so that the file
// imports with dumpconfig import as with reg import; every other value of the
// keys, and the per-application subkeys, are named in comment lines.
int RunExport(Output& output) {
    std::vector<ExportedKey> keys;
    for (const WrittenKey* key : {&kKernelValues, &kAppsValues}) {
        ExportedKey exported{TEXT("HKEY_LOCAL_MACHINE\\") + WideString(key->key.path), {}, {}};
        std::vector<RegistryValue> values;
        const DWORD code = ReadValues(key->key, &values);
        if (code == ERROR_FILE_NOT_FOUND) continue;  // nothing to import
        if (code != ERROR_SUCCESS) return Failed(output, code);
        for (RegistryValue& value : values) {
            const WrittenValue* written = FindWritten(*key, value.name);
            if (written != nullptr && InWrittenForm(*written, value)) {
                exported.values.push_back(std::move(value));
                continue;
            }
            WideString name = value.name.empty() ? TEXT("(Default)") : value.name;
            std::replace_if(
                name.begin(), name.end(), [](WCHAR c) { return c == '\r' || c == '\n'; },
                WCHAR{' '});
            exported.comments.push_back(
                TEXT("; \"") + name + TEXT("\" (") + Widen(TypeName(value.type)) +
                (written != nullptr
                     ? TEXT(") is not in the form the library writes it; not exported")
                     : TEXT(") is not a value the library writes; not exported")));
        }
        std::vector<WideString> subkeys;
        if (key == &kAppsValues && ReadSubkeyNames(key->key, &subkeys) == ERROR_SUCCESS)
            for (const WideString& subkey : subkeys)
                exported.comments.push_back(
                    TEXT("; ") + subkey +
                    TEXT(" below this key holds per-application settings; not exported"));
        keys.push_back(std::move(exported));
    }
    output.PrintRegFile(RegFileText(keys));
    return kExitSuccess;
}

int RunImport(const ImportCommand& command, Output& output) {
    std::string bytes, error;
    if (!ReadInputFile(command.file, &bytes, &error)) {
        output.PrintError("dumpconfig: " + error + "; nothing is written\n");
        return kExitFailure;
    }
    ImportedSettings imported;
    if (!ParseImport(bytes, &imported, &error)) {
        output.PrintError("dumpconfig: " + command.file + ": " + error + "; nothing is written\n");
        return kExitFailure;
    }
    std::vector<Plan> plans;
    for (const auto& [key, changes] :
         {std::pair{&kKernelValues, &imported.kernel}, std::pair{&kAppsValues, &imported.apps}}) {
        if (!*changes) continue;
        Plan plan;
        if (!PlanChanges(*key, **changes, command.options.dry_run, output, &plan))
            return kExitFailure;
        plans.push_back(std::move(plan));
    }
    if (plans.empty()) {
        output.PrintError("dumpconfig: " + command.file +
                          " names neither key; nothing is written\n");
        return kExitFailure;
    }
    const std::string file = command.file;
    return ApplyPlans(
        plans, command.options,
        [&](const WrittenValue& value) { return "\"" + std::string(value.name) + "\" in " + file; },
        output);
}

// ---- apps --off

int RunAppsOff(const AppsCommand& command, Output& output) {
    std::vector<RegistryValue> values;
    DWORD code = ReadValues(kLocalDumpsKey, &values);
    if (code == ERROR_FILE_NOT_FOUND) {
        output.Print(std::string(kLocalDumpsKey.title) +
                     " does not exist: local dumps are off already\n");
        return kExitSuccess;
    }
    std::vector<WideString> subkeys;
    if (code == ERROR_SUCCESS) code = ReadSubkeyNames(kLocalDumpsKey, &subkeys);
    if (code != ERROR_SUCCESS) return Failed(output, code);
    std::string names;
    for (const WideString& subkey : subkeys)
        names += (names.empty() ? "" : ", ") + std::string("LocalDumps\\") + Narrow(subkey);
    if (!subkeys.empty() && !command.all) {
        output.PrintError(
            "dumpconfig: LocalDumps has per-application settings that others "
            "created: " +
            names + "; nothing is deleted (--all deletes them too)\n");
        return kExitFailure;
    }
    std::string text = std::string(command.options.dry_run ? "dumpconfig: --dry-run: nothing is "
                                                             "deleted; --off would delete "
                                                           : "Deleting ") +
                       kLocalDumpsKey.title + ":\n";
    for (const RegistryValue& value : values) {
        const ShownValue shown = ShowValue(value, values);
        const std::string type = TypeName(value.type);
        text += "  " + shown.name +
                std::string(std::max<size_t>(22, shown.name.size() + 2) - shown.name.size(), ' ') +
                type + std::string(std::max<size_t>(15, type.size() + 2) - type.size(), ' ') +
                shown.text + "\n";
    }
    for (const WideString& subkey : subkeys)
        text += "  LocalDumps\\" + Narrow(subkey) + " and everything below it\n";
    if (values.empty() && subkeys.empty()) text += "  (the key is empty)\n";
    output.Print(text);
    if (command.options.dry_run) return kExitSuccess;
    HKEY parent = nullptr;
    code = static_cast<DWORD>(RegOpenKeyExW(
        HKEY_LOCAL_MACHINE, kWerKey, 0,
        KEY_WOW64_64KEY | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS | DELETE,
        &parent));
    if (code == ERROR_SUCCESS) {
        code = static_cast<DWORD>(RegDeleteTreeW(parent, kLocalDumpsName));
        RegCloseKey(parent);
    }
    return code == ERROR_SUCCESS ? kExitSuccess : Failed(output, code);
}

}  // namespace

int RunCommand(const Command& command, Output& output) {
    if (const auto* kernel = std::get_if<KernelCommand>(&command))
        return RunChanges(kKernelValues, kernel->changes, kernel->options, output);
    if (const auto* apps = std::get_if<AppsCommand>(&command))
        return apps->off ? RunAppsOff(*apps, output)
                         : RunChanges(kAppsValues, apps->changes, apps->options, output);
    if (const auto* show = std::get_if<ShowCommand>(&command)) return RunShow(*show, output);
    if (const auto* import = std::get_if<ImportCommand>(&command))
        return RunImport(*import, output);
    if (const auto* trace = std::get_if<TraceCommand>(&command)) return RunTrace(*trace, output);
    return RunExport(output);
}

}  // namespace dumpconfig
