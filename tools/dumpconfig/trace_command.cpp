#include "tools/dumpconfig/trace_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/trace/trace_config.h"
#include "reg_file.h"
#include "tools/dumpconfig/error_text.h"
#include "tools/dumpconfig/host.h"
#include "tools/dumpconfig/key_values.h"
#include "tools/dumpconfig/settings.h"
#include "tools/dumpconfig/trace_values.h"

namespace dumpconfig {

namespace {

using HvBase::TraceDirectorySource;
using HvBase::TraceSettings;
using HvBase::TraceSource;
using HvBase::TraceValueRead;
using HvBase::TraceValueState;
using Json = nlohmann::ordered_json;

constexpr DWORD kLevelError = 0x8;

int Failed(Output& output, DWORD code) {
    output.PrintError(ErrorText(code) + "\n");
    return 1;
}

std::string Hex(DWORD number) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(number));
    return text;
}

// The values of the key (module empty) or of a module subkey, as stored.
DWORD ReadStored(const std::string& module, std::vector<RegistryValue>* values) {
    WideString path;
    std::string title;
    return ReadValues(TraceSubkey(module, &path, &title), values);
}

const RegistryValue* FindStored(const std::vector<RegistryValue>& values, const WideString& name) {
    for (const RegistryValue& value : values)
        if (lstrcmpiW(value.name.c_str(), name.c_str()) == 0) return &value;
    return nullptr;
}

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

// ---- one module as the library reads it

struct ModuleView {
    std::string module;
    bool has_subkey = false;
    bool key_exists = false;
    TraceSettings settings;
    std::vector<TraceValueRead> reads;
    std::vector<std::string> notes;  // where a stored value is read otherwise than it looks
};

bool IsOn(const ModuleView& view) {
    return view.key_exists && view.settings.enable_mask != 0 &&
           (view.settings.params_mask & 0xFF) != 0;
}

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
    for (const std::string& name : BitNames(TraceParamBits(), s.params_mask & kTraceSinkBits))
        sinks += (sinks.empty() ? "" : ", ") + name;
    if ((s.params_mask & 0xFF & ~kTraceSinkBits) != 0 && sinks.empty())
        sinks = "no sink (a low bit that is no sink enables the trace all the same)";
    std::string text = "on: " + levels + " to " + sinks;
    if ((s.params_mask & kTraceFileSink) != 0) text += "; log file " + Narrow(s.log_file_path);
    return text;
}

// What the reading made of a stored value that looks otherwise.
void NoteRead(const TraceValueRead& read, const std::vector<RegistryValue>& stored,
              std::vector<std::string>* notes) {
    const RegistryValue* value = FindStored(stored, read.name);
    if (value == nullptr) return;
    const ValueRow* row = FindTraceRow(read.in_module_key, read.name);
    const std::string where = read.in_module_key ? " in the subkey" : " in the key";
    const std::string what = Narrow(read.name) + where + " is " + TypeName(value->type) + " of " +
                             std::to_string(value->data.size()) + " bytes";
    const bool text = row != nullptr && row->kind == ValueKind::kText;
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
    if (!text && (value->type != REG_DWORD || value->data.size() != 4))
        notes->push_back(what + ": read as its bytes, zero-extended, " + Hex(read.number));
    if (text && value->type != REG_SZ && value->type != REG_EXPAND_SZ)
        notes->push_back(what + ": read as text, \"" + Narrow(read.text) + "\"");
    if (text && read.text.find(TEXT('%')) != WideString::npos)
        notes->push_back(Narrow(read.name) + where + " is used as written: \"" + Narrow(read.text) +
                         "\" is not expanded");
}

// Stored values the library does not read where they are.
void NoteUnread(const std::vector<RegistryValue>& stored, bool module_key,
                const std::vector<TraceValueRead>& reads, std::vector<std::string>* notes) {
    for (const RegistryValue& value : stored) {
        const std::string name = value.name.empty() ? "(Default)" : Narrow(value.name);
        const std::string where = module_key ? " in the subkey" : " in the key";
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
        const bool asked = std::any_of(reads.begin(), reads.end(), [&](const TraceValueRead& r) {
            return r.in_module_key == module_key &&
                   lstrcmpiW(r.name.c_str(), value.name.c_str()) == 0;
        });
        if (!asked)
            notes->push_back(name + where +
                             " is not read: CommonFileFlag is 0 when the subkey is read");
    }
}

ModuleView ViewModule(const std::string& module, bool has_subkey,
                      const std::vector<RegistryValue>& key_values) {
    ModuleView view;
    view.module = module;
    view.has_subkey = has_subkey;
    view.key_exists = HvBase::ReadTraceSettings(Widen(module), &view.settings, &view.reads);
    if (!view.key_exists) return view;
    std::vector<RegistryValue> subkey_values;
    if (has_subkey) (void)ReadStored(module, &subkey_values);
    for (const TraceValueRead& read : view.reads)
        NoteRead(read, read.in_module_key ? subkey_values : key_values, &view.notes);
    if (has_subkey) NoteUnread(subkey_values, true, view.reads, &view.notes);
    return view;
}

// ---- show

struct KeyListing {
    bool exists = false;
    DWORD error = ERROR_SUCCESS;
    std::vector<RegistryValue> values;
    std::vector<std::pair<std::string, std::vector<RegistryValue>>> subkeys;
};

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
            std::vector<RegistryValue> values;
            (void)ReadStored(Narrow(name), &values);
            listing.subkeys.emplace_back(Narrow(name), std::move(values));
        }
    return listing;
}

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
    if (!has_subkey(kTraceModule)) views.push_back(ViewModule(kTraceModule, false, listing.values));
    for (const auto& subkey : listing.subkeys)
        views.push_back(ViewModule(subkey.first, true, listing.values));
    NoteUnread(listing.values, false, views.front().reads, &views.front().notes);
    return views;
}

Json DataJson(const RegistryValue& value) {
    DWORD number = 0;
    if (AsDword(value, &number)) return number;
    if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && value.data.size() % 2 == 0)
        return Narrow(AsText(value));
    return HexBytes(value.data);
}

std::string DataText(const RegistryValue& value) {
    DWORD number = 0;
    if (AsDword(value, &number)) return NumberText(number);
    if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && value.data.size() % 2 == 0)
        return "\"" + Narrow(AsText(value)) + "\"";
    return HexBytes(value.data);
}

Json ValuesJson(const std::vector<RegistryValue>& values) {
    Json json = Json::array();
    for (const RegistryValue& value : values)
        json.push_back({{"name", Narrow(value.name)},
                        {"type", TypeName(value.type)},
                        {"data", DataJson(value)}});
    return json;
}

Json MaskJson(DWORD value, TraceSource from, std::span<const NamedBit> bits) {
    Json json = {{"value", value}, {"from", SourceName(from)}};
    if (!bits.empty()) json["bits"] = BitNames(bits, value);
    return json;
}

Json ModuleJson(const ModuleView& view) {
    const TraceSettings& s = view.settings;
    Json json = {{"module", view.module},
                 {"subkey", view.has_subkey},
                 {"enabled", IsOn(view)},
                 {"state", StateText(view)}};
    if (!view.key_exists) return json;
    json["EnableMask"] = MaskJson(s.enable_mask, s.enable_from, TraceLevelBits());
    json["ParamsMask"] = MaskJson(s.params_mask, s.params_from, TraceParamBits());
    json["CommonFileFlag"] = MaskJson(s.common_file_flag, s.common_from, {});
    json["ContextMask"] = MaskJson(s.context_mask, s.context_from, {});
    json["log_file"] = {{"path", Narrow(s.log_file_path)},
                        {"directory_from", DirectoryName(s.directory_from)}};
    Json reads = Json::array();
    for (const TraceValueRead& read : view.reads) {
        Json item = {{"value", Narrow(read.name)},
                     {"in", read.in_module_key ? "subkey" : "key"},
                     {"read", StateName(read.state)}};
        if (read.state == TraceValueState::kRead) {
            const ValueRow* row = FindTraceRow(read.in_module_key, read.name);
            if (row != nullptr && row->kind == ValueKind::kText)
                item["text"] = Narrow(read.text);
            else
                item["number"] = read.number;
        }
        reads.push_back(std::move(item));
    }
    json["reads"] = std::move(reads);
    json["notes"] = view.notes;
    return json;
}

void PrintValues(const std::vector<RegistryValue>& values, const std::string& indent,
                 Output& output) {
    if (values.empty()) output.Print(indent + "(no values)\n");
    for (const RegistryValue& value : values) {
        const std::string name = value.name.empty() ? "(Default)" : Narrow(value.name);
        const std::string type = TypeName(value.type);
        output.Print(indent + name + std::string(name.size() < 22 ? 22 - name.size() : 1, ' ') +
                     type + std::string(type.size() < 15 ? 15 - type.size() : 1, ' ') +
                     DataText(value) + "\n");
    }
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text.empty() ? "(none)" : text;
}

void PrintModule(const ModuleView& view, Output& output) {
    const TraceSettings& s = view.settings;
    output.Print("\n" + view.module + (view.has_subkey ? "" : " (no subkey)") + ": " +
                 StateText(view) + "\n");
    if (!view.key_exists) return;
    const auto row = [&](const char* name, DWORD value, TraceSource from, const std::string& bits) {
        const std::string source = SourceText(from);
        output.Print("  " + std::string(name) + std::string(16 - std::strlen(name), ' ') +
                     Hex(value) + "  " + source +
                     std::string(source.size() < 28 ? 28 - source.size() : 1, ' ') + bits + "\n");
    };
    row("EnableMask", s.enable_mask, s.enable_from,
        Joined(BitNames(TraceLevelBits(), s.enable_mask)));
    row("ParamsMask", s.params_mask, s.params_from,
        Joined(BitNames(TraceParamBits(), s.params_mask)));
    row("CommonFileFlag", s.common_file_flag, s.common_from,
        s.common_file_flag != 0 ? "the shared log file" : "the module's own log file");
    row("ContextMask", s.context_mask, s.context_from, "compared by IsContext");
    output.Print("  log file        " + Narrow(s.log_file_path) + ", " +
                 DirectoryText(s.directory_from) + "\n");
    for (const std::string& note : view.notes) output.Print("  note: " + note + "\n");
}

int RunShow(const TraceCommand& command, Output& output) {
    const KeyListing listing = ListKey();
    if (listing.error != ERROR_SUCCESS) {
        output.PrintError(std::string("dumpconfig: ") + kTraceKey.title + " cannot be read\n");
        return Failed(output, listing.error);
    }
    const std::vector<ModuleView> views = ViewModules(listing, command.module);
    if (command.json) {
        Json subkeys = Json::array();
        for (const auto& subkey : listing.subkeys)
            subkeys.push_back({{"name", subkey.first}, {"values", ValuesJson(subkey.second)}});
        Json modules = Json::array();
        for (const ModuleView& view : views) modules.push_back(ModuleJson(view));
        const Json json = {{"key",
                            {{"path", kTraceKey.title},
                             {"exists", listing.exists},
                             {"values", ValuesJson(listing.values)},
                             {"subkeys", std::move(subkeys)}}},
                           {"modules", std::move(modules)}};
        output.Print(json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
        return 0;
    }
    output.Print(std::string(kTraceKey.title) + "\n");
    if (!listing.exists) {
        output.Print("  (the key does not exist: the trace is off for every module)\n");
    } else {
        PrintValues(listing.values, "  ", output);
        for (const auto& subkey : listing.subkeys) {
            output.Print("  " + subkey.first + "\\\n");
            PrintValues(subkey.second, "    ", output);
        }
    }
    for (const ModuleView& view : views) PrintModule(view, output);
    return 0;
}

// ---- on, off

using TraceWrite = TraceValueChange;

std::string WriteText(const TraceWrite& write) {
    if (write.deleted) return "deleted";
    return write.type == REG_DWORD ? Hex(write.number) + " (" + std::to_string(write.number) + ")"
                                   : TypeName(write.type) + " \"" + Narrow(write.text) + "\"";
}

std::string PlaceText(const std::string& module) {
    return module.empty() ? std::string(kTraceKey.title)
                          : std::string(kTraceKey.title) + "\\" + module;
}

DWORD Apply(const TraceWrite& write) {
    WideString path;
    std::string title;
    const SettingsKey target = TraceSubkey(write.module, &path, &title);
    const WideString name = Widen(write.name);
    HKEY key = nullptr;
    LSTATUS code = ERROR_SUCCESS;
    // No view flag: the view the library reads (see the help).
    if (write.deleted) {
        code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, target.path, 0, KEY_SET_VALUE | target.view, &key);
        if (code == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;  // nothing to delete
        if (code != ERROR_SUCCESS) return static_cast<DWORD>(code);
        code = RegDeleteValueW(key, name.c_str());
        RegCloseKey(key);
        return code == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(code);
    }
    code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, target.path, 0, nullptr, 0,
                           KEY_SET_VALUE | target.view, nullptr, &key, nullptr);
    if (code != ERROR_SUCCESS) return static_cast<DWORD>(code);
    if (write.type == REG_DWORD)
        code = RegSetValueExW(key, name.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&write.number), sizeof write.number);
    else
        code = RegSetValueExW(key, name.c_str(), 0, write.type,
                              reinterpret_cast<const BYTE*>(write.text.c_str()),
                              static_cast<DWORD>((write.text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return static_cast<DWORD>(code);
}

// The stored number `name` of `values` as the library reads it: 4 bytes or
// fewer, whatever the type.
std::optional<DWORD> StoredNumber(const std::vector<RegistryValue>& values, const char* name) {
    const RegistryValue* value = FindStored(values, Widen(name));
    if (value == nullptr || value->data.size() > 4) return std::nullopt;
    DWORD number = 0;
    std::memcpy(&number, value->data.data(), value->data.size());
    return number;
}

// Prints the plan; with `dry_run` that is all. Stops at the first failed write.
int ApplyWrites(const std::vector<TraceWrite>& writes, bool dry_run, bool verbose,
                const std::string& who, Output& output) {
    std::string plan;
    for (const TraceWrite& write : writes) {
        std::vector<RegistryValue> values;
        (void)ReadStored(write.module, &values);
        const RegistryValue* old = FindStored(values, Widen(write.name));
        plan += "  " + PlaceText(write.module) + "\\" + write.name + ": " +
                (old == nullptr ? "absent" : TypeName(old->type) + " " + DataText(*old)) +
                (old == nullptr && write.deleted ? ", stays absent" : " -> " + WriteText(write)) +
                "\n";
    }
    if (dry_run) {
        output.Print("dumpconfig: --dry-run: nothing is written; " + who + " would write:\n" +
                     plan);
        return 0;
    }
    for (const TraceWrite& write : writes) {
        const DWORD code = Apply(write);
        if (code != ERROR_SUCCESS) {
            output.PrintError("dumpconfig: " + PlaceText(write.module) + "\\" + write.name +
                              " cannot be written\n");
            return Failed(output, code);
        }
    }
    if (verbose) output.Print(who + " wrote:\n" + plan);
    return 0;
}

int ApplyWrites(const std::vector<TraceWrite>& writes, const TraceCommand& command,
                Output& output) {
    return ApplyWrites(writes, command.dry_run, command.verbose,
                       command.action == TraceCommand::Action::kOn ? "trace on" : "trace off",
                       output);
}

// The modules a write to `module` (empty: the key) concerns.
std::vector<ModuleView> Concerned(const std::string& module) {
    const KeyListing listing = ListKey();
    return ViewModules(listing, module);
}

// Where a value read from `from` beats one written at `written`.
void WarnOverride(const ModuleView& view, const char* name, TraceSource from,
                  bool written_in_subkey, Output& output) {
    const bool stronger =
        from == TraceSource::kForce || (from == TraceSource::kModuleKey && !written_in_subkey);
    if (!stronger) return;
    output.PrintError("dumpconfig: warning: " + view.module + ": " +
                      (from == TraceSource::kForce ? std::string("Force") + name + " in the key"
                                                   : std::string(name) + " in its subkey") +
                      " overrides the " + name + " written\n");
}

int RunOn(const TraceCommand& command, Output& output) {
    std::vector<RegistryValue> current;
    const DWORD code = ReadStored(command.module, &current);
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) return Failed(output, code);
    const DWORD old_enable = StoredNumber(current, "EnableMask").value_or(0);
    const DWORD enable =
        command.enable_mask ? *command.enable_mask : (old_enable != 0 ? old_enable : kLevelError);
    const DWORD old_params = StoredNumber(current, "ParamsMask").value_or(0);
    DWORD sinks = command.sinks ? *command.sinks : old_params & kTraceSinkBits;
    if (sinks == 0) sinks = kTraceFileSink;
    const DWORD header = command.header ? *command.header : old_params & kTraceHeaderBits;
    const DWORD keep = command.keep ? kTraceKeepBit : old_params & kTraceKeepBit;
    const DWORD params =
        (old_params & ~(kTraceSinkBits | kTraceHeaderBits | kTraceKeepBit)) | sinks | header | keep;

    std::vector<TraceWrite> writes = {{command.module, "EnableMask", false, REG_DWORD, enable, {}},
                                      {command.module, "ParamsMask", false, REG_DWORD, params, {}}};
    if (command.common)
        writes.push_back({command.module, "CommonFileFlag", false, REG_DWORD, 1, {}});
    if (!command.common_file.empty())
        writes.push_back(
            {command.module, "CommonFileName", false, REG_SZ, 0, Widen(command.common_file)});
    if (command.dir) {
        writes.push_back({{}, "TracePath", false, REG_SZ, 0, Widen(*command.dir)});
        if (!command.module.empty())
            output.PrintError(
                "dumpconfig: TracePath is read from the key only: --dir sets the "
                "directory of every module\n");
    }
    for (const TraceWrite& write : writes) {
        const RegistryValue* old = FindStored(current, Widen(write.name));
        if (old != nullptr && write.module == command.module && write.type == REG_DWORD &&
            (old->type != REG_DWORD || old->data.size() != 4))
            output.PrintError("dumpconfig: warning: " + write.name + " is stored as " +
                              TypeName(old->type) + " of " + std::to_string(old->data.size()) +
                              " bytes; it is written as REG_DWORD\n");
    }
    const int status = ApplyWrites(writes, command, output);
    if (status != 0) return status;
    // What the library makes of it now, module by module.
    for (const ModuleView& view : Concerned(command.module)) {
        const bool in_subkey = !command.module.empty();
        WarnOverride(view, "EnableMask", view.settings.enable_from, in_subkey, output);
        WarnOverride(view, "ParamsMask", view.settings.params_from, in_subkey, output);
        if (command.common)
            WarnOverride(view, "CommonFileFlag", view.settings.common_from, in_subkey, output);
        if (!command.dry_run) output.Print(view.module + ": " + StateText(view) + "\n");
    }
    if (!command.dry_run)
        output.Print(
            "A process reads the trace configuration at its module's first trace line: "
            "running processes keep theirs until they restart.\n");
    return 0;
}

int RunOff(const TraceCommand& command, Output& output) {
    std::vector<TraceWrite> writes;
    const std::vector<ModuleView> views = Concerned(command.module);
    if (!views.front().key_exists) {
        output.Print(std::string(kTraceKey.title) +
                     " does not exist: the trace is off for every module\n");
        return 0;
    }
    const TraceSettings& first = views.front().settings;
    const bool forced_on = first.enable_from == TraceSource::kForce && first.enable_mask != 0;
    if (!command.module.empty()) {
        if (forced_on) {
            output.PrintError("dumpconfig: ForceEnableMask " + Hex(first.enable_mask) +
                              " in the key turns every module on, and no subkey overrides it; "
                              "\"trace off\" without --module sets it to 0. Nothing is written\n");
            return 1;
        }
        if (first.enable_from != TraceSource::kForce)
            writes.push_back({command.module, "EnableMask", false, REG_DWORD, 0, {}});
    } else {
        writes.push_back({{}, "EnableMask", false, REG_DWORD, 0, {}});
        for (const ModuleView& view : views)
            if (view.settings.enable_from == TraceSource::kModuleKey)
                writes.push_back({view.module, "EnableMask", false, REG_DWORD, 0, {}});
        if (forced_on) writes.push_back({{}, "ForceEnableMask", false, REG_DWORD, 0, {}});
    }
    if (writes.empty()) {
        output.Print(views.front().module + ": off already (ForceEnableMask 0 in the key)\n");
        return 0;
    }
    const int status = ApplyWrites(writes, command, output);
    if (status != 0 || command.dry_run) return status;
    for (const ModuleView& view : Concerned(command.module)) {
        output.Print(view.module + ": " + StateText(view) + "\n");
        const TraceSettings& s = view.settings;
        // The library prepares the file whenever the file sink bit is set.
        if ((s.params_mask & kTraceFileSink) != 0 && (s.params_mask & kTraceKeepBit) == 0 &&
            s.common_file_flag == 0)
            output.Print(
                "  note: ParamsMask keeps ParamFileSink without ParamKeepLogFile: the "
                "module still empties " +
                Narrow(s.log_file_path) +
                " when a process starts its trace; trace log shows it before that\n");
    }
    return 0;
}

// ---- log

// The file's last `count` lines, each ended by "\n".
std::string LastLines(const std::string& bytes, unsigned count) {
    size_t start = bytes.size();
    if (start > 0 && bytes[start - 1] == '\n') --start;
    for (unsigned lines = 0; start > 0; --start)
        if (bytes[start - 1] == '\n' && ++lines == count) break;
    std::string text;
    for (size_t i = start; i < bytes.size(); ++i)
        if (bytes[i] != '\r') text += bytes[i];
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

WideString FromCodePage1251(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(1251, 0, bytes.data(), size, nullptr, 0);
    WideString text(static_cast<size_t>(units > 0 ? units : 0), WCHAR{0});
    if (units > 0) MultiByteToWideChar(1251, 0, bytes.data(), size, text.data(), units);
    return text;
}

int RunLog(const TraceCommand& command, Output& output) {
    const std::string module = command.module.empty() ? kTraceModule : command.module;
    ModuleView view;
    view.key_exists = HvBase::ReadTraceSettings(Widen(module), &view.settings);
    if (!view.key_exists) {
        output.PrintError(std::string("dumpconfig: ") + kTraceKey.title +
                          " does not exist: the trace of " + module +
                          " is off and has no log file\n");
        return 1;
    }
    const WideString& path = view.settings.log_file_path;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            output.PrintError("dumpconfig: the log file of " + module + ", " + Narrow(path) +
                              ", does not exist" +
                              ((view.settings.params_mask & kTraceFileSink) == 0
                                   ? " (ParamsMask has no ParamFileSink: nothing is written to it)"
                                   : "") +
                              "\n");
            return 1;
        }
        output.PrintError("dumpconfig: the log file of " + module + ", " + Narrow(path) +
                          ", cannot be read\n");
        return Failed(output, code);
    }
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    BOOL read = FALSE;
    while ((read = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got != 0)
        bytes.append(buffer, got);
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!read) return Failed(output, code);
    output.PrintLog(FromCodePage1251(LastLines(bytes, command.lines)));
    return 0;
}

// ---- export

regfile::Key ExportedKey(const std::string& module, const std::vector<RegistryValue>& values) {
    regfile::Key key;
    key.path = ToU16(TEXT("HKEY_LOCAL_MACHINE\\") + WideString(kTraceKey.path) +
                     (module.empty() ? WideString() : TEXT("\\") + Widen(module)));
    const SettingsKey& place = module.empty() ? kTraceKey : kTraceModuleKey;
    for (const ValueRow& row : ValueRows()) {
        if (row.key != &place) continue;
        const RegistryValue* stored = FindStored(values, Widen(row.name));
        if (stored == nullptr)
            key.values.push_back({ToU16(Widen(row.name)), true, 0, {}, 0});
        else if (InReadForm(row, *stored))
            key.values.push_back({ToU16(stored->name),
                                  false,
                                  stored->type,
                                  {stored->data.begin(), stored->data.end()},
                                  0});
    }
    for (const RegistryValue& value : values) {
        const ValueRow* row = value.name.empty() ? nullptr : FindRow(place, value.name);
        if (row != nullptr && InReadForm(*row, value)) continue;
        const std::string name = value.name.empty() ? "(Default)" : Narrow(value.name);
        key.comments.push_back(ToU16(
            Widen("\"" + name + "\" (" + TypeName(value.type) +
                  (row != nullptr ? ") is not in a form the library reads as it looks; not exported"
                                  : ") is not a value the library reads here; not exported"))));
    }
    return key;
}

}  // namespace

// What the library reads as it looks, and import takes: a REG_DWORD of 4
// bytes for a number, REG_SZ or REG_EXPAND_SZ text that ends with its NUL
// within 520 units for a text.
bool InReadForm(const ValueRow& row, const RegistryValue& value) {
    if (row.kind != ValueKind::kText) return value.type == REG_DWORD && value.data.size() == 4;
    if ((value.type != REG_SZ && value.type != REG_EXPAND_SZ) || value.data.size() % 2 != 0 ||
        value.data.size() > 1040 || value.data.size() < 2)
        return false;
    const WideString text = AsText(value);
    return (text.size() + 1) * sizeof(WCHAR) == value.data.size();
}

DWORD ExportTraceKeys(std::vector<regfile::Key>* keys) {
    const KeyListing listing = ListKey();
    if (listing.error != ERROR_SUCCESS) return listing.error;
    if (!listing.exists) return ERROR_FILE_NOT_FOUND;
    regfile::Key key = ExportedKey({}, listing.values);
    std::vector<regfile::Key> subkeys;
    for (const auto& [module, values] : listing.subkeys) {
        // A key line cannot carry a line break; such a name is only named.
        if (std::any_of(module.begin(), module.end(), [](char c) { return c >= 0 && c < 0x20; }))
            key.comments.push_back(ToU16(Widen(module)) +
                                   u" below this key has a name a .reg file cannot hold; not "
                                   u"exported");
        else
            subkeys.push_back(ExportedKey(module, values));
    }
    keys->push_back(std::move(key));
    for (regfile::Key& subkey : subkeys) keys->push_back(std::move(subkey));
    return ERROR_SUCCESS;
}

int ApplyTraceChanges(const std::vector<TraceValueChange>& changes, bool dry_run, bool verbose,
                      Output& output) {
    return ApplyWrites(changes, dry_run, verbose, "import", output);
}

bool TraceWrites(const TraceCommand& command) {
    return (command.action == TraceCommand::Action::kOn ||
            command.action == TraceCommand::Action::kOff) &&
           !command.dry_run;
}

int RunTrace(const TraceCommand& command, Output& output) {
    switch (command.action) {
        case TraceCommand::Action::kOn:
            return RunOn(command, output);
        case TraceCommand::Action::kOff:
            return RunOff(command, output);
        case TraceCommand::Action::kLog:
            return RunLog(command, output);
        case TraceCommand::Action::kShow:
            break;
    }
    return RunShow(command, output);
}

}  // namespace dumpconfig
