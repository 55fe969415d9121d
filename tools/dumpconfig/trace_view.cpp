/*
 * Gathers what the trace actions report and puts it into words. ListKey takes the stored values of
 * the key and its subkeys, and ViewModules turns that listing into one ModuleView per module. For
 * each view the library's ReadTraceSettings supplies the settings and a record of its reads, which
 * are then compared with the stored values to produce the notes. The listing is a snapshot, while
 * each view goes to the registry again, so a change made in between can show in one and not in the
 * other. The remaining functions render sources, states, masks and data as text.
 */
#include "tools/dumpconfig/trace_view.h"

#include <algorithm>
#include <cstdio>

#include "tools/dumpconfig/error_text.h"
#include "tools/dumpconfig/host.h"
#include "tools/dumpconfig/settings.h"
#include "tools/dumpconfig/trace_values.h"

namespace dumpconfig {

using HvBase::TraceDirectorySource;
using HvBase::TraceSettings;
using HvBase::TraceSource;
using HvBase::TraceValueRead;
using HvBase::TraceValueState;

namespace {

// What the reading made of a stored value that looks otherwise.
void NoteRead(const TraceValueRead& read, const std::vector<RegistryValue>& stored,
              std::vector<std::string>* notes) {
    const RegistryValue* value = FindStored(stored, read.name);
    // A value that is not stored has nothing that could look otherwise.
    if (value == nullptr) return;
    const ValueRow* row = FindTraceRow(read.in_module_key, read.name);
    const std::string where = read.in_module_key ? " in the subkey" : " in the key";
    const std::string what = Narrow(read.name) + where + " is " + TypeName(value->type) + " of " +
                             std::to_string(value->data.size()) + " bytes";
    // A name without a row is treated as a number, as in the JSON output.
    const bool text = row != nullptr && row->kind == ValueKind::kText;
    // Only kRead goes on past the switch; in the other states no content was taken that the checks
    // below could describe.
    switch (read.state) {
        case TraceValueState::kTooLong:
            notes->push_back(what + ": longer than the " +
                             (text ? "520 units of a text" : "4 bytes of a number") +
                             ", so it counts as absent");
            return;
        case TraceValueState::kUnterminated:
            notes->push_back(what + ": 520 units without a NUL, so it counts as absent");
            return;
        case TraceValueState::kAbsent:
            return;
        case TraceValueState::kRead:
            break;
    }
    // The checks from here on are independent, so one text can get two notes, for its type and for
    // a percent sign.
    if (!text && (value->type != REG_DWORD || value->data.size() != 4))
        notes->push_back(what + ": read as its bytes, zero-extended, " + HexText(read.number));
    if (text && value->type != REG_SZ && value->type != REG_EXPAND_SZ)
        notes->push_back(what + ": read as text, \"" + Narrow(read.text) + "\"");
    // The percent sign is noted whatever the type, since REG_EXPAND_SZ makes a reader expect an
    // expansion that does not take place.
    if (text && read.text.find(TEXT('%')) != WideString::npos)
        notes->push_back(Narrow(read.name) + where + " is used as written: \"" + Narrow(read.text) +
                         "\" is not expanded");
}

// Stored values the library does not read where they are.
void NoteUnread(const std::vector<RegistryValue>& stored, bool module_key,
                const std::vector<TraceValueRead>& reads, std::vector<std::string>* notes) {
    // Each stored value gets at most one note, for the first reason that fits: the trace does not
    // know the name, it is read only at the other level, or this reading had no use for it.
    for (const RegistryValue& value : stored) {
        const std::string name = value.name.empty() ? "(Default)" : Narrow(value.name);
        const std::string where = module_key ? " in the subkey" : " in the key";
        // This has to be asked before FindTraceRow, which returns null both for an unknown name
        // and for a known one at the wrong level.
        if (!IsTraceValue(value.name)) {
            notes->push_back(name + where + " is not a value of the trace; not read");
            continue;
        }
        if (FindTraceRow(module_key, value.name) == nullptr) {
            notes->push_back(
                name + where + " is not read there: " +
                (module_key ? "only the key's counts" : "only a module subkey's counts"));
            continue;
        }
        // The level is compared along with the name because one name can be read from the key and
        // from the subkey; a read of the one says nothing of the other.
        const bool asked = std::any_of(reads.begin(), reads.end(), [&](const TraceValueRead& r) {
            return r.in_module_key == module_key &&
                   lstrcmpiW(r.name.c_str(), value.name.c_str()) == 0;
        });
        // Of the table's values only the two texts of the path go unasked:
        // TracePath while the module writes to the shared file, CommonFileName
        // while it does not.
        if (!asked)
            notes->push_back(name + where + " is not read: " +
                             (lstrcmpiW(value.name.c_str(), TEXT("TracePath")) == 0
                                  ? "CommonFileFlag is set, so the log file is the shared one"
                                  : "CommonFileFlag is 0 when the subkey is read"));
    }
}

// `key_values` comes from the listing, whereas the subkey's values are read here. Without the key
// the view is returned early, with no notes.
ModuleView ViewModule(const std::string& module, bool has_subkey,
                      const std::vector<RegistryValue>& key_values) {
    ModuleView view;
    view.module = module;
    view.has_subkey = has_subkey;
    view.key_exists = HvBase::ReadTraceSettings(Widen(module), &view.settings, &view.reads);
    if (!view.key_exists) return view;
    std::vector<RegistryValue> subkey_values;
    // A failure is not reported: these values serve only the notes, and the settings above do not
    // depend on them.
    if (has_subkey) (void)ReadStored(module, &subkey_values);
    // Each read is compared with the values of the level it was made from, or a value of the same
    // name at the other level could be described instead.
    for (const TraceValueRead& read : view.reads)
        NoteRead(read, read.in_module_key ? subkey_values : key_values, &view.notes);
    // The key's own unread values are left to ViewModules, which would otherwise repeat them for
    // each module.
    if (has_subkey) NoteUnread(subkey_values, true, view.reads, &view.notes);
    return view;
}

}  // namespace

// The return value is the exit status, so a caller can report and leave in one statement.
int TraceFailed(Output& output, DWORD code) {
    output.PrintError(ErrorText(code) + "\n");
    return 1;
}

std::string HexText(DWORD number) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(number));
    return text;
}

// The values of the key (module empty) or of a module subkey, as stored.
DWORD ReadStored(const std::string& module, std::vector<RegistryValue>* values) {
    WideString path;
    std::string title;
    // TraceSubkey's result only points to `path` and `title`, which is why they are locals that
    // live until ReadValues has returned.
    return ReadValues(TraceSubkey(module, &path, &title), values);
}

// The result points into `values` and is valid only as long as that vector is neither changed nor
// destroyed. Case is ignored, as the registry does with value names.
const RegistryValue* FindStored(const std::vector<RegistryValue>& values, const WideString& name) {
    for (const RegistryValue& value : values)
        if (lstrcmpiW(value.name.c_str(), name.c_str()) == 0) return &value;
    return nullptr;
}

// The built-in case leaves the switch for the final return, which also serves a value outside the
// enumeration. SourceText has the same shape, and a new source needs a case in both.
const char* SourceName(TraceSource source) {
    switch (source) {
        case TraceSource::kKey:
            return "key";
        case TraceSource::kModuleKey:
            return "subkey";
        case TraceSource::kForce:
            return "force";
        case TraceSource::kDisableContextFlag:
            return "DisableContextFlag";
        case TraceSource::kBuiltIn:
            break;
    }
    return "built-in";
}

const char* SourceText(TraceSource source) {
    switch (source) {
        case TraceSource::kKey:
            return "from the key";
        case TraceSource::kModuleKey:
            return "from the module's subkey";
        case TraceSource::kForce:
            return "from the key's Force value";
        case TraceSource::kDisableContextFlag:
            return "from DisableContextFlag";
        case TraceSource::kBuiltIn:
            break;
    }
    return "built-in";
}

const char* DirectoryName(TraceDirectorySource source) {
    switch (source) {
        case TraceDirectorySource::kCommonFileName:
            return "CommonFileName";
        case TraceDirectorySource::kTracePath:
            return "TracePath";
        case TraceDirectorySource::kTemp:
            return "Temp";
        case TraceDirectorySource::kTmp:
            return "Tmp";
        case TraceDirectorySource::kWindir:
            return "windir";
        case TraceDirectorySource::kFallback:
            break;
    }
    return "C:\\";
}

// The default branch builds on DirectoryName, whose texts for Temp, Tmp and windir are also the
// names of the variables; rewording them there would change this sentence.
std::string DirectoryText(TraceDirectorySource source) {
    switch (source) {
        case TraceDirectorySource::kCommonFileName:
            return "the subkey's CommonFileName, as it is";
        case TraceDirectorySource::kTracePath:
            return "in TracePath of the key";
        case TraceDirectorySource::kFallback:
            return "in C:\\: none of Temp, Tmp and windir is set";
        default:
            return std::string("in the directory of the environment variable ") +
                   DirectoryName(source);
    }
}

const char* StateName(TraceValueState state) {
    switch (state) {
        case TraceValueState::kRead:
            return "read";
        case TraceValueState::kTooLong:
            return "too long";
        case TraceValueState::kUnterminated:
            return "no NUL in 520 units";
        case TraceValueState::kAbsent:
            break;
    }
    return "absent";
}

// The whole low byte of ParamsMask counts here, not just the sinks in kTraceSinkBits (0x19). With
// a nonzero EnableMask, a ParamsMask of 0x2 is on although it names no sink, while 0x100 is off.
bool IsOn(const ModuleView& view) {
    return view.key_exists && view.settings.enable_mask != 0 &&
           (view.settings.params_mask & 0xFF) != 0;
}

// The three ways to be off are tested with the same conditions as in IsOn, so the text begins with
// "on" exactly when IsOn is true. The two must be changed together.
std::string StateText(const ModuleView& view) {
    const TraceSettings& s = view.settings;
    if (!view.key_exists) return "off: the trace key does not exist";
    if (s.enable_mask == 0)
        return std::string("off: EnableMask is 0 (") + SourceText(s.enable_from) + ")";
    if ((s.params_mask & 0xFF) == 0)
        return std::string("off: ParamsMask has no sink bit (") + SourceText(s.params_from) + ")";
    std::string levels;
    for (const std::string& name : BitNames(TraceLevelBits(), s.enable_mask))
        levels += (levels.empty() ? "" : ", ") + name;
    std::string sinks;
    // The mask is cut down to the sink bits first; otherwise header fields, and unnamed bits as
    // hex, would be listed as sinks.
    for (const std::string& name : BitNames(TraceParamBits(), s.params_mask & kTraceSinkBits))
        sinks += (sinks.empty() ? "" : ", ") + name;
    // ParamsMask 0x2 leaves 0x2 after the sink bits are removed and has no sink name, so this text
    // is used. With 0x3 the sink of bit 0x1 is named and the 0x2 goes unmentioned.
    if ((s.params_mask & 0xFF & ~kTraceSinkBits) != 0 && sinks.empty())
        sinks = "no sink (a low bit that is no sink enables the trace all the same)";
    std::string text = "on: " + levels + " to " + sinks;
    if ((s.params_mask & kTraceFileSink) != 0) text += "; log file " + Narrow(s.log_file_path);
    return text;
}

// A missing key gives `exists` false with `error` still ERROR_SUCCESS; a key that cannot be read
// gives `exists` false and the code. Callers therefore have to look at `error` before `exists`.
KeyListing ListKey() {
    KeyListing listing;
    const DWORD code = ReadStored({}, &listing.values);
    listing.exists = code == ERROR_SUCCESS;
    if (code != ERROR_SUCCESS) {
        if (code != ERROR_FILE_NOT_FOUND) listing.error = code;
        return listing;
    }
    std::vector<WideString> names;
    if (ReadSubkeyNames(kTraceKey, &names) == ERROR_SUCCESS)
        for (const WideString& name : names) {
            // A subkey whose values cannot be read still gets its entry, so its module is still
            // viewed.
            std::vector<RegistryValue> values;
            (void)ReadStored(Narrow(name), &values);
            listing.subkeys.emplace_back(Narrow(name), std::move(values));
        }
    return listing;
}

// The result is never empty: it holds the module asked for, or else the default one, either added
// without a subkey or found among the subkeys.
std::vector<ModuleView> ViewModules(const KeyListing& listing, const std::string& only) {
    std::vector<ModuleView> views;
    const auto has_subkey = [&](const std::string& module) {
        return std::any_of(listing.subkeys.begin(), listing.subkeys.end(), [&](const auto& s) {
            return lstrcmpiW(Widen(s.first).c_str(), Widen(module).c_str()) == 0;
        });
    };
    if (!only.empty()) {
        views.push_back(ViewModule(only, has_subkey(only), listing.values));
        return views;
    }
    // The default module is added in front only when it has no subkey; with one it comes up in the
    // loop below, and adding it here too would show it twice.
    if (!has_subkey(kTraceModule)) views.push_back(ViewModule(kTraceModule, false, listing.values));
    for (const auto& subkey : listing.subkeys)
        views.push_back(ViewModule(subkey.first, true, listing.values));
    // The key's unread values are noted once, on the first view and judged by that view's reads. A
    // call for a single module has returned before this and gets no such notes.
    NoteUnread(listing.values, false, views.front().reads, &views.front().notes);
    return views;
}

// The forms are tried in the same order as in DataJson, so both outputs class a value alike; only
// here is a text put in quotes.
std::string DataText(const RegistryValue& value) {
    DWORD number = 0;
    if (AsDword(value, &number)) return NumberText(number);
    if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && value.data.size() % 2 == 0)
        return Quoted(Narrow(AsText(value)));
    return HexBytes(value.data);
}

}  // namespace dumpconfig
