#include "tools/dumpconfig/settings.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "tools/dumpconfig/value_descriptions.h"

namespace dumpconfig {

// The system's defaults for these values are in value_descriptions.cpp, with
// what show says of an absent value.
namespace {

// clang-format off
constexpr WrittenValue kKernelList[] = {
    {"CrashDumpEnabled",     ValueKind::kNumber, "--type"},
    {"DumpFile",             ValueKind::kPath,   "--dump-file"},
    {"MinidumpDir",          ValueKind::kPath,   "--minidump-dir"},
    {"MinidumpsCount",       ValueKind::kCount,  "--minidumps"},
    {"AlwaysKeepMemoryDump", ValueKind::kFlag,   "--always-keep"},
    {"AutoReboot",           ValueKind::kFlag,   "--auto-reboot"},
    {"LogEvent",             ValueKind::kFlag,   "--log-event"},
    {"Overwrite",            ValueKind::kFlag,   "--overwrite"},
    {"SendAlert",            ValueKind::kFlag,   "--send-alert"},
};

constexpr WrittenValue kAppsList[] = {
    {"DumpFolder", ValueKind::kFolder, "--folder"},
    {"DumpCount",  ValueKind::kCount,  "--count"},
    {"DumpType",   ValueKind::kNumber, "--type"},
};
// clang-format on

}  // namespace

const WrittenKey kKernelValues{kCrashControlKey, "CrashControl", "DeDaduz::Memory::Config::Set",
                               kKernelList};
const WrittenKey kAppsValues{kLocalDumpsKey, "LocalDumps", "DeDaduz::UserApps::Config::Set",
                             kAppsList};

namespace {

bool IsText(ValueKind kind) { return kind == ValueKind::kPath || kind == ValueKind::kFolder; }

DWORD WrittenType(ValueKind kind) { return IsText(kind) ? REG_EXPAND_SZ : REG_DWORD; }

const RegistryValue* FindValue(const std::vector<RegistryValue>& values, const char* name) {
    const WideString wide = Widen(name);
    for (const RegistryValue& value : values)
        if (lstrcmpiW(value.name.c_str(), wide.c_str()) == 0) return &value;
    return nullptr;
}

// A stored value as the plans show it: its data, after its type when that is
// not the type the export writes.
std::string StoredText(const RegistryValue& value, ValueKind kind) {
    DWORD number = 0;
    std::string data;
    if (AsDword(value, &number))
        data = NumberText(number);
    else if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) &&
             value.data.size() % sizeof(WCHAR) == 0)
        data = '"' + Narrow(AsText(value)) + '"';
    else
        data = HexBytes(value.data);
    return value.type == WrittenType(kind) ? data : TypeName(value.type) + " " + data;
}

std::string SettingText(const Setting& setting, ValueKind kind) {
    if (!setting.present) return kind == ValueKind::kCount ? "(removed)" : "(left as it is)";
    return IsText(kind) ? '"' + Narrow(setting.text) + '"' : NumberText(setting.number);
}

bool Same(const std::optional<RegistryValue>& old, const Setting& setting, ValueKind kind) {
    if (!setting.present) return kind == ValueKind::kFolder || !old;
    if (!old || old->type != WrittenType(kind)) return false;
    DWORD number = 0;
    if (IsText(kind)) return old->data.size() % sizeof(WCHAR) == 0 && AsText(*old) == setting.text;
    return AsDword(*old, &number) && number == setting.number;
}

// The system's default for a number, flag or path that the key lacks: the
// one show reports for the value when it is absent.
const Absence& SystemDefault(const WrittenValue& value) {
    const Absence* absence = FindAbsence(value.name);
    if (absence == nullptr || absence->kind == Absence::kNone)
        throw std::logic_error(std::string("no documented default for ") + value.name);
    return *absence;
}

std::string DefaultText(const WrittenValue& value) {
    const Absence& absence = SystemDefault(value);
    return absence.kind == Absence::kText ? absence.text : NumberText(absence.number);
}

Setting DefaultSetting(const WrittenValue& value) {
    const Absence& absence = SystemDefault(value);
    return absence.kind == Absence::kText ? Path(Widen(absence.text)) : Number(absence.number);
}

// The record's member for `value` from what the key holds, and what the
// tool says about it.
Setting ReadSetting(const WrittenKey& key, const WrittenValue& value, const RegistryValue* stored,
                    bool dry_run, std::vector<std::string>* notices) {
    const std::string written = dry_run ? "would be written" : "is written";
    const std::string name = value.name;
    const std::string warning = "dumpconfig: warning: " + name + " ";
    const std::string option = value.option;
    const std::string instead =
        " (" + (value.kind == ValueKind::kFlag ? option + " or --no-" + option.substr(2) : option) +
        " sets it)\n";
    DWORD number = 0;
    if (value.kind == ValueKind::kFolder) {
        if (stored != nullptr && stored->type != REG_EXPAND_SZ)
            notices->push_back(warning + "is " + TypeName(stored->type) +
                               ", not REG_EXPAND_SZ; it is left as it is" + instead);
        return {};
    }
    if (stored == nullptr) {
        if (value.kind == ValueKind::kCount) return {};
        notices->push_back("dumpconfig: note: " + std::string(key.short_name) + " has no " + name +
                           "; " + DefaultText(value) + ", the system's default, " + written +
                           instead);
        return DefaultSetting(value);
    }
    if (value.kind == ValueKind::kPath) {
        const bool text = (stored->type == REG_EXPAND_SZ || stored->type == REG_SZ) &&
                          stored->data.size() % sizeof(WCHAR) == 0;
        const WideString path = text ? AsText(*stored) : WideString();
        if (!path.empty()) {
            // The system reads either type; the text is what the administrator set.
            if (stored->type == REG_SZ)
                notices->push_back(warning + "is REG_SZ, not REG_EXPAND_SZ; its text " + written +
                                   " back as REG_EXPAND_SZ" + instead);
            return Path(path);
        }
        notices->push_back(
            warning + (text ? "is empty" : "is " + TypeName(stored->type) + ", not REG_EXPAND_SZ") +
            "; " + DefaultText(value) + ", the system's default, " + written + instead);
        return DefaultSetting(value);
    }
    if (!AsDword(*stored, &number)) {
        const std::string type =
            stored->type == REG_DWORD
                ? "REG_DWORD of " + std::to_string(stored->data.size()) + " bytes"
                : TypeName(stored->type);
        if (value.kind == ValueKind::kCount) {
            notices->push_back(warning + "is " + type + ", not REG_DWORD; it " +
                               (dry_run ? "would be" : "is") +
                               " removed and the system's default applies" + instead);
            return {};
        }
        notices->push_back(warning + "is " + type + ", not REG_DWORD; " + DefaultText(value) +
                           ", the system's default, " + written + " instead" + instead);
        return DefaultSetting(value);
    }
    if (value.kind == ValueKind::kFlag && number > 0xFF) {
        // The record carries a flag in one byte.
        notices->push_back(warning + "holds " + NumberText(number) +
                           ", more than the record's flag byte carries; " + DefaultText(value) +
                           ", the system's default, " + written + " instead" + instead);
        return DefaultSetting(value);
    }
    if (value.kind == ValueKind::kCount && number == 0) return {};
    return Number(number);
}

}  // namespace

std::string NumberText(DWORD number) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "0x%08lX (%lu)", static_cast<unsigned long>(number),
                        static_cast<unsigned long>(number));
    return text;
}

std::string TypeName(DWORD type) {
    static const char* const kNames[] = {"REG_NONE",
                                         "REG_SZ",
                                         "REG_EXPAND_SZ",
                                         "REG_BINARY",
                                         "REG_DWORD",
                                         "REG_DWORD_BIG_ENDIAN",
                                         "REG_LINK",
                                         "REG_MULTI_SZ",
                                         "REG_RESOURCE_LIST",
                                         "REG_FULL_RESOURCE_DESCRIPTOR",
                                         "REG_RESOURCE_REQUIREMENTS_LIST",
                                         "REG_QWORD"};
    if (type < std::size(kNames)) return kNames[type];
    char other[24];
    (void)std::snprintf(other, sizeof other, "type 0x%lx", static_cast<unsigned long>(type));
    return other;
}

const WrittenValue* FindWritten(const WrittenKey& key, const WideString& name) {
    for (const WrittenValue& value : key.values)
        if (lstrcmpiW(Widen(value.name).c_str(), name.c_str()) == 0) return &value;
    return nullptr;
}

bool InWrittenForm(const WrittenValue& value, const RegistryValue& stored) {
    if (IsText(value.kind))
        return stored.type == REG_EXPAND_SZ && stored.data.size() % sizeof(WCHAR) == 0;
    DWORD number = 0;
    return AsDword(stored, &number) && (value.kind != ValueKind::kFlag || number <= 0xFF);
}

const Setting* Plan::Find(const char* name) const {
    for (const PlannedValue& planned : values)
        if (std::string(planned.value->name) == name) return &planned.setting;
    return nullptr;
}

Plan MakePlan(const WrittenKey& key, const std::vector<RegistryValue>& current,
              const Changes& changes, bool dry_run) {
    Plan plan{&key, {}, {}};
    for (const WrittenValue& value : key.values) {
        const RegistryValue* stored = FindValue(current, value.name);
        const auto change = changes.find(value.name);
        const Setting setting = change != changes.end()
                                    ? change->second
                                    : ReadSetting(key, value, stored, dry_run, &plan.notices);
        std::optional<RegistryValue> old;
        if (stored != nullptr) old = *stored;
        plan.values.push_back({&value, old, setting, !Same(old, setting, value.kind)});
    }
    return plan;
}

std::string PlanText(const Plan& plan) {
    std::string text = std::string(plan.key->key.title) + "\n";
    for (const PlannedValue& planned : plan.values) {
        const ValueKind kind = planned.value->kind;
        const std::string old = planned.old ? StoredText(*planned.old, kind) : "(absent)";
        std::string line = "  " + std::string(planned.value->name);
        line.append(std::max<size_t>(2, 24 - line.size()), ' ');
        if (!planned.changed)
            line += old + " (unchanged)";
        else
            line += old + " → " + SettingText(planned.setting, kind);
        text += line + "\n";
    }
    return text;
}

}  // namespace dumpconfig
