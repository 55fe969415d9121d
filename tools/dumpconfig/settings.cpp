/*
 * Works out what an export call is to write for one key, shows it and makes the call. MakePlan
 * goes through the key's written rows and takes the requested change for each, or else a setting
 * derived from what the key holds now, because CallExport fills a member for every planned row and
 * not just for the changed ones. ReadSetting makes that derivation and adds a notice where the
 * stored value cannot be kept as it is. MalformedText is the shared judgement of a value's form,
 * behind the notices, the comparison and the plan's text.
 */
#include "tools/dumpconfig/settings.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace dumpconfig {

namespace {

bool IsText(ValueKind kind) { return kind == ValueKind::kPath || kind == ValueKind::kFolder; }

// Ignores case, as registry value names do. The result points into `values` and lasts only as long
// as that vector is unchanged.
const RegistryValue* FindValue(const std::vector<RegistryValue>& values, const char* name) {
    const WideString wide = Widen(name);
    for (const RegistryValue& value : values)
        if (lstrcmpiW(value.name.c_str(), wide.c_str()) == 0) return &value;
    return nullptr;
}

// Whole UTF-16 units; the last one, and only it, the terminating NUL.
bool IsTerminatedText(const RegistryValue& value) {
    if (value.data.size() < 2 || value.data.size() % sizeof(WCHAR) != 0) return false;
    const WideString text = AsText(value);
    // AsText stops at the first NUL, so the sizes agree only if that NUL is the last unit. The
    // text ab with its NUL is (2 + 1) * 2 = 6 bytes; without the NUL the data are 4 bytes, with
    // more after it 8 or more.
    return (text.size() + 1) * sizeof(WCHAR) == value.data.size();
}

// A stored value as the plans show it: its data, after its type when that is
// not the type the export writes.
std::string StoredText(const RegistryValue& value, const ValueRow& row) {
    DWORD number = 0;
    std::string data;
    if (AsDword(value, &number))
        data = NumberText(number);
    else if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) &&
             value.data.size() % sizeof(WCHAR) == 0)
        data = '"' + Narrow(AsText(value)) + '"';
    else
        data = HexBytes(value.data);
    // The type or fault goes in front, so a REG_SZ where REG_EXPAND_SZ is written shows as REG_SZ
    // and then its quoted text.
    const std::string malformed = MalformedText(row, value);
    return malformed.empty() ? data : malformed + " " + data;
}

std::string SettingText(const Setting& setting, ValueKind kind) {
    if (!setting.present) return kind == ValueKind::kCount ? "(removed)" : "(left as it is)";
    return IsText(kind) ? '"' + Narrow(setting.text) + '"' : NumberText(setting.number);
}

bool Same(const std::optional<RegistryValue>& old, const Setting& setting, const ValueRow& row) {
    // An absent setting leaves a folder alone, so that is no change. For the other kinds it is one
    // if a value is stored: a stored count of 0 is shown as removed.
    if (!setting.present) return row.kind == ValueKind::kFolder || !old;
    // A value in another form counts as changed even when its text or number is equal, because
    // writing it changes the type or the bytes.
    if (!old || !InWrittenForm(row, *old)) return false;
    DWORD number = 0;
    if (IsText(row.kind)) return AsText(*old) == setting.text;
    return AsDword(*old, &number) && number == setting.number;
}

// The system's default for a number, flag or path that the key lacks: the
// one show reports for the value when it is absent.
const SystemDefault& DefaultOf(const ValueRow& row) {
    // Counts and folders do not come here from ReadSetting. Rows of the other kinds need a default
    // in the table, or planning ends with this exception.
    if (row.absent.kind == SystemDefault::kNone)
        throw std::logic_error(std::string("no documented default for ") + row.name);
    return row.absent;
}

std::string DefaultText(const ValueRow& row) {
    const SystemDefault& absent = DefaultOf(row);
    return absent.kind == SystemDefault::kText ? absent.text : NumberText(absent.number);
}

Setting DefaultSetting(const ValueRow& row) {
    const SystemDefault& absent = DefaultOf(row);
    return absent.kind == SystemDefault::kText ? Path(Widen(absent.text)) : Number(absent.number);
}

// The record's member for `row` from what the key holds, and what the tool
// says about it.
Setting ReadSetting(const ValueRow& row, const RegistryValue* stored, bool dry_run,
                    std::vector<std::string>* notices) {
    const std::string written = dry_run ? "would be written" : "is written";
    const std::string name = row.name;
    const std::string warning = "dumpconfig: warning: " + name + " ";
    const std::string instead = " (" + OptionNames(row) + " sets it)\n";
    const std::string malformed = stored != nullptr ? MalformedText(row, *stored) : "";
    DWORD number = 0;
    // "REG_SZ, not REG_EXPAND_SZ", "REG_DWORD of 8 bytes, not REG_DWORD".
    const std::string form = stored != nullptr && stored->type == row.type && IsText(row.kind)
                                 ? malformed
                                 : malformed + ", not " + TypeName(row.type);
    // A folder gets the empty setting whatever is stored, so the notice is the only effect of a
    // malformed one.
    if (row.kind == ValueKind::kFolder) {
        if (!malformed.empty())
            notices->push_back(warning + "is " + form + "; it is left as it is" + instead);
        return {};
    }
    // An absent count stays absent without a word. For other kinds the default is spelled out, and
    // the note says that a value appears where the key had none.
    if (stored == nullptr) {
        if (row.kind == ValueKind::kCount) return {};
        notices->push_back("dumpconfig: note: " + std::string(row.key->name) + " has no " + name +
                           "; " + DefaultText(row) + ", the system's default, " + written +
                           instead);
        return DefaultSetting(row);
    }
    if (row.kind == ValueKind::kPath) {
        // Looser than MalformedText: REG_SZ, a missing NUL or data after the NUL still give usable
        // text, which is kept with a warning. An odd number of bytes does not, and falls through
        // to the default.
        const bool text = (stored->type == REG_EXPAND_SZ || stored->type == REG_SZ) &&
                          stored->data.size() % sizeof(WCHAR) == 0;
        const WideString path = text ? AsText(*stored) : WideString();
        if (!path.empty()) {
            // The system reads either type; the text is what the administrator set.
            if (!malformed.empty())
                notices->push_back(warning + "is " + form + "; its text " + written +
                                   " back as REG_EXPAND_SZ" + instead);
            return Path(path);
        }
        // Reached with no usable path. "Is empty" is said only of a well-formed value; otherwise
        // the fault in its form is named.
        notices->push_back(warning + (text && malformed.empty() ? "is empty" : "is " + form) +
                           "; " + DefaultText(row) + ", the system's default, " + written +
                           instead);
        return DefaultSetting(row);
    }
    // Wrong type or size, so there is no number to keep. A count can fall back to being absent;
    // the others need the default written out.
    if (!AsDword(*stored, &number)) {
        if (row.kind == ValueKind::kCount) {
            notices->push_back(warning + "is " + form + "; it " + (dry_run ? "would be" : "is") +
                               " removed and the system's default applies" + instead);
            return {};
        }
        notices->push_back(warning + "is " + form + "; " + DefaultText(row) +
                           ", the system's default, " + written + " instead" + instead);
        return DefaultSetting(row);
    }
    // Cutting the number to a byte could turn the flag off: 0x100 would become 0. Hence 1 is
    // written for it.
    if (row.kind == ValueKind::kFlag && number > 0xFF) {
        // The record carries a flag in one byte; the system reads any number
        // but 0 as on, and so does show.
        notices->push_back(warning + "holds " + NumberText(number) +
                           ", more than the record's flag byte carries; it is on, and 1 " +
                           written + instead);
        return Number(1);
    }
    // A count of 0 and an absent count are the same setting, so the value is removed and not
    // written as 0.
    if (row.kind == ValueKind::kCount && number == 0) return {};
    return Number(number);
}

}  // namespace

// Matches the key by address, so a copy of a SettingsKey finds no rows. The pointers refer to the
// rows of ValueRows() and are valid only while those exist.
std::vector<const ValueRow*> WrittenRows(const SettingsKey& key) {
    std::vector<const ValueRow*> rows;
    for (const ValueRow& row : ValueRows())
        if (row.key == &key && row.writer == Writer::kExport) rows.push_back(&row);
    return rows;
}

// Gives hex and decimal together: 10 becomes "0x0000000A (10)".
std::string NumberText(DWORD number) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "0x%08lX (%lu)", static_cast<unsigned long>(number),
                        static_cast<unsigned long>(number));
    return text;
}

std::string TypeName(DWORD type) {
    // Indexed by the type's number, REG_NONE being 0 and REG_QWORD 11, so the order must stay. 12
    // comes out as "type 0xc".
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

// Returns an empty string for a value in the row's form, else a phrase that the notices and errors
// build into a sentence. The checks go from type to size to ending, each relying on the ones
// before it.
std::string MalformedText(const ValueRow& row, const RegistryValue& stored) {
    std::string type = TypeName(stored.type);
    const std::string size = std::to_string(stored.data.size());
    if (stored.type != row.type) return type;
    if (!IsText(row.kind))
        return stored.data.size() == sizeof(DWORD) ? "" : type + " of " + size + " bytes";
    if (stored.data.size() % sizeof(WCHAR) != 0) return type + " of an odd " + size + " bytes";
    // When there is no NUL, AsText returns all of the data, so equal sizes mean the NUL is
    // missing: ab alone is 2 units and 4 bytes.
    if (stored.data.empty() || AsText(stored).size() * sizeof(WCHAR) == stored.data.size())
        return type + " without its terminating NUL";
    return IsTerminatedText(stored) ? "" : type + " with data after its terminating NUL";
}

// Stricter than MalformedText in one point: a flag of 0x100 is a well-formed REG_DWORD but does
// not fit the record's byte.
bool InWrittenForm(const ValueRow& row, const RegistryValue& stored) {
    if (!MalformedText(row, stored).empty()) return false;
    DWORD number = 0;
    return IsText(row.kind) ||
           (AsDword(stored, &number) && (row.kind != ValueKind::kFlag || number <= 0xFF));
}

// Unlike FindValue this compares names exactly, case included. The result points into the plan.
const Setting* Plan::Find(const char* name) const {
    for (const PlannedValue& planned : values)
        if (std::string(planned.value->name) == name) return &planned.setting;
    return nullptr;
}

Plan MakePlan(const SettingsKey& key, const std::vector<RegistryValue>& current,
              const Changes& changes, bool dry_run) {
    Plan plan{&key, {}, {}};
    for (const ValueRow* row : WrittenRows(key)) {
        const RegistryValue* stored = FindValue(current, row->name);
        const auto change = changes.find(row->name);
        // A requested change wins without a look at the stored value, so a malformed value that is
        // being replaced gives no notice.
        const Setting setting = change != changes.end()
                                    ? change->second
                                    : ReadSetting(*row, stored, dry_run, &plan.notices);
        std::optional<RegistryValue> old;
        // Copied, so the plan stays valid after `current` is gone.
        if (stored != nullptr) old = *stored;
        plan.values.push_back({row, old, setting, !Same(old, setting, *row)});
    }
    return plan;
}

DWORD CallExport(const Plan& plan) {
    Records records;
    // Unchanged values are set too, since the call takes the records as a whole.
    for (const PlannedValue& planned : plan.values)
        planned.value->set_member(records, planned.setting);
    return plan.key->call(records);
}

std::string PlanText(const Plan& plan) {
    std::string text = std::string(plan.key->title) + "\n";
    for (const PlannedValue& planned : plan.values) {
        const ValueRow& row = *planned.value;
        const std::string old = planned.old ? StoredText(*planned.old, row) : "(absent)";
        std::string line = "  " + std::string(row.name);
        line.append(std::max<size_t>(2, 24 - line.size()), ' ');
        // Decided by the changed flag and not by comparing the two texts, so a value rewritten
        // only for its type still shows an arrow.
        if (!planned.changed)
            line += old + " (unchanged)";
        else
            line += old + " → " + SettingText(planned.setting, row.kind);
        text += line + "\n";
    }
    return text;
}

}  // namespace dumpconfig
