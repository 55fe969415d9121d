// dumpconfig trace show: the key as stored, then each module as the library reads it.
#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "tools/dumpconfig/settings.h"
#include "tools/dumpconfig/trace_values.h"
#include "tools/dumpconfig/trace_view.h"

namespace dumpconfig {

using HvBase::TraceSettings;
using HvBase::TraceSource;
using HvBase::TraceValueRead;
using HvBase::TraceValueState;
using Json = nlohmann::ordered_json;

namespace {

// The forms are tried in order: number, text, then hex for what is left. A text with an odd byte
// count cannot be whole UTF-16 units, so it is shown as hex too.
Json DataJson(const RegistryValue& value) {
    DWORD number = 0;
    if (AsDword(value, &number)) return number;
    if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && value.data.size() % 2 == 0)
        return Narrow(AsText(value));
    return HexBytes(value.data);
}

Json ValuesJson(const std::vector<RegistryValue>& values) {
    // Starting from an array makes an empty list come out as [] and not as null.
    Json json = Json::array();
    for (const RegistryValue& value : values)
        json.push_back({{"name", Narrow(value.name)},
                        {"type", TypeName(value.type)},
                        {"data", DataJson(value)}});
    return json;
}

// An empty `bits` marks a value whose bits have no names, and the "bits" member is then left out.
// For a named mask of 0 the member is there, as an empty list.
Json MaskJson(DWORD value, TraceSource from, std::span<const NamedBit> bits) {
    Json json = {{"value", value}, {"from", SourceName(from)}};
    if (!bits.empty()) json["bits"] = BitNames(bits, value);
    return json;
}

// Json is the ordered kind, so members are written in the order they are added here.
Json ModuleJson(const ModuleView& view) {
    const TraceSettings& s = view.settings;
    Json json = {{"module", view.module},
                 {"subkey", view.has_subkey},
                 {"enabled", IsOn(view)},
                 {"state", StateText(view)}};
    // Without the key there are no settings to report: a reader of the output must expect only the
    // four members above, with no masks, reads or notes.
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
        // Only a value that was really read has content worth showing; for the other states "read"
        // alone tells what happened. The table row chooses between text and number, and a name
        // without a row counts as a number.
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

// Used for the key and, with a deeper indent, for its subkeys. An empty list is said in words, so
// that it differs from a key that does not exist.
void PrintValues(const std::vector<RegistryValue>& values, const std::string& indent,
                 Output& output) {
    if (values.empty()) output.Print(indent + "(no values)\n");
    for (const RegistryValue& value : values) {
        const std::string name = value.name.empty() ? "(Default)" : Narrow(value.name);
        const std::string type = TypeName(value.type);
        // The name fills 22 columns and the type 15. A name of 10 characters gets 12 spaces; one
        // of 22 or more still gets a single space, so the columns shift but never run together.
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

// Prints the state line first, then one row for each setting with its source, then the notes that
// explain surprises in the stored values.
void PrintModule(const ModuleView& view, Output& output) {
    const TraceSettings& s = view.settings;
    output.Print("\n" + view.module + (view.has_subkey ? "" : " (no subkey)") + ": " +
                 StateText(view) + "\n");
    if (!view.key_exists) return;
    // The name must have at most 16 characters, since 16 minus its length is unsigned and would
    // wrap round: "CommonFileFlag" has 14 and gets 2 spaces. The source column has no such limit,
    // as a long text falls back to one space.
    const auto row = [&](const char* name, DWORD value, TraceSource from, const std::string& bits) {
        const std::string source = SourceText(from);
        output.Print("  " + std::string(name) + std::string(16 - std::strlen(name), ' ') +
                     HexText(value) + "  " + source +
                     std::string(source.size() < 28 ? 28 - source.size() : 1, ' ') + bits + "\n");
    };
    row("EnableMask", s.enable_mask, s.enable_from,
        Joined(BitNames(TraceLevelBits(), s.enable_mask)));
    row("ParamsMask", s.params_mask, s.params_from,
        Joined(BitNames(TraceParamBits(), s.params_mask)));
    row("CommonFileFlag", s.common_file_flag, s.common_from,
        s.common_file_flag != 0 ? "the shared log file" : "the module's own log file");
    row("ContextMask", s.context_mask, s.context_from, "compared by IsContext");
    // The label is padded by hand to the same 18 columns that the rows above take for indent and
    // name.
    output.Print("  log file        " + Narrow(s.log_file_path) + ", " +
                 DirectoryText(s.directory_from) + "\n");
    for (const std::string& note : view.notes) output.Print("  note: " + note + "\n");
}

}  // namespace

// A missing key is an answer and not a failure: it is shown as such with status 0. Only a key that
// cannot be read ends with status 1, and it does so before anything goes to the normal output.
int RunTraceShow(const TraceCommand& command, Output& output) {
    const KeyListing listing = ListKey();
    if (listing.error != ERROR_SUCCESS) {
        output.PrintError(std::string("dumpconfig: ") + kTraceKey.title + " cannot be read\n");
        return TraceFailed(output, listing.error);
    }
    // Both output forms are made from the same listing and views; a new field has to be added to
    // each of them separately.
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
    // The views are printed without the key as well; each then consists of its "off" line alone.
    for (const ModuleView& view : views) PrintModule(view, output);
    return 0;
}

}  // namespace dumpconfig
