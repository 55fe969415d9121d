// dumpconfig trace on and off, and the trace values import writes: read,
// change, write, then what each module concerned does now.
#include <algorithm>
#include <cstring>
#include <optional>

#include "base/unique_handle.h"
#include "tools/dumpconfig/settings.h"
#include "tools/dumpconfig/trace_values.h"
#include "tools/dumpconfig/trace_view.h"

namespace dumpconfig {

using HvBase::TraceSettings;
using HvBase::TraceSource;

namespace {

using TraceWrite = TraceValueChange;

// Renders the right-hand side of a plan line. The type picks the member shown, number for
// REG_DWORD and text for the rest; a deletion uses neither.
std::string WriteText(const TraceWrite& write) {
    if (write.deleted) return "deleted";
    return write.type == REG_DWORD
               ? HexText(write.number) + " (" + std::to_string(write.number) + ")"
               : TypeName(write.type) + " \"" + Narrow(write.text) + "\"";
}

// Builds the place shown in messages. An empty module stands for the trace key itself, the same
// convention the writes and Concerned use.
std::string PlaceText(const std::string& module) {
    return module.empty() ? std::string(kTraceKey.title)
                          : std::string(kTraceKey.title) + "\\" + module;
}

// Carries out one change and returns a Win32 code, ERROR_SUCCESS when the registry ends up as
// asked. A deletion that finds no key or no value also counts as success, so repeating one is
// harmless to the caller.
DWORD Apply(const TraceWrite& write) {
    // TraceSubkey fills these two strings beside the key it returns; they stay in scope until the
    // registry calls that use target.path are done.
    WideString path;
    std::string title;
    const SettingsKey target = TraceSubkey(write.module, &path, &title);
    const WideString name = Widen(write.name);
    HKEY opened = nullptr;
    LSTATUS code = ERROR_SUCCESS;
    // No view flag: the view the library reads (see the help).
    if (write.deleted) {
        // A deletion opens the key and does not create it, so removing a value from an absent key
        // leaves no empty key behind.
        code =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, target.path, 0, KEY_SET_VALUE | target.view, &opened);
        if (code == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;  // nothing to delete
        if (code != ERROR_SUCCESS) return static_cast<DWORD>(code);
        // The handle is handed over once the open has succeeded; the returns above have nothing to
        // close.
        const HvBase::UniqueRegistryKey key(opened);
        code = RegDeleteValueW(key.Get(), name.c_str());
        // The key can exist without the value; that is the wanted end state too, so the code is
        // mapped to success.
        return code == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(code);
    }
    // Creates the key, with missing parents, or opens the one that is there, so a first write for
    // a module needs no separate step.
    code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, target.path, 0, nullptr, 0,
                           KEY_SET_VALUE | target.view, nullptr, &opened, nullptr);
    if (code != ERROR_SUCCESS) return static_cast<DWORD>(code);
    const HvBase::UniqueRegistryKey key(opened);
    // A number is stored from its own bytes. A text is stored with its terminating null, and the
    // size is in bytes: "ab" takes (2 + 1) * 2 = 6.
    if (write.type == REG_DWORD)
        code = RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&write.number), sizeof write.number);
    else
        code = RegSetValueExW(key.Get(), name.c_str(), 0, write.type,
                              reinterpret_cast<const BYTE*>(write.text.c_str()),
                              static_cast<DWORD>((write.text.size() + 1) * sizeof(WCHAR)));
    return static_cast<DWORD>(code);
}

// The stored number `name` of `values` as the library reads it: 4 bytes or
// fewer, whatever the type.
std::optional<DWORD> StoredNumber(const std::vector<RegistryValue>& values, const char* name) {
    const RegistryValue* value = FindStored(values, Widen(name));
    // No value and a value too long to be a number give the same answer, so callers using
    // value_or(0) treat both as 0.
    if (value == nullptr || value->data.size() > 4) return std::nullopt;
    // Starting from 0 fills the bytes a short value lacks: one byte 08 gives 8, no data gives 0.
    // The type is not looked at, so a REG_SZ "1", bytes 31 00 00 00, gives 0x31.
    DWORD number = 0;
    std::memcpy(&number, value->data.data(), value->data.size());
    return number;
}

// Prints the plan; with `dry_run` that is all. Stops at the first failed write.
int ApplyWrites(const std::vector<TraceWrite>& writes, bool dry_run, bool verbose,
                const std::string& who, Output& output) {
    // The plan is complete before the first write, so its left-hand sides are the values from
    // before the run, even when two changes touch the same module.
    std::string plan;
    for (const TraceWrite& write : writes) {
        std::vector<RegistryValue> values;
        (void)ReadStored(write.module, &values);
        // Points into values, which lives for this round of the loop; the text has to be made
        // before the round ends.
        const RegistryValue* old = FindStored(values, Widen(write.name));
        // A line takes one of three forms: old data -> new data, absent -> new data, or "absent,
        // stays absent" for a deletion with nothing to delete.
        plan += "  " + PlaceText(write.module) + "\\" + write.name + ": " +
                (old == nullptr ? "absent" : TypeName(old->type) + " " + DataText(*old)) +
                (old == nullptr && write.deleted ? ", stays absent" : " -> " + WriteText(write)) +
                "\n";
    }
    // Leaves before the first Apply, so a dry run reads the registry and changes nothing.
    if (dry_run) {
        output.Print("dumpconfig: --dry-run: nothing is written; " + who + " would write:\n" +
                     plan);
        return 0;
    }
    // The changes go out in the order given, and RunTraceOff relies on that. There is no rollback:
    // what was written before a failure stays written.
    for (const TraceWrite& write : writes) {
        const DWORD code = Apply(write);
        if (code != ERROR_SUCCESS) {
            output.PrintError("dumpconfig: " + PlaceText(write.module) + "\\" + write.name +
                              " cannot be written\n");
            // The message above names the value; TraceFailed turns the code into the exit status.
            return TraceFailed(output, code);
        }
    }
    // Reached after the last write has succeeded, so "wrote" holds for each line of the plan.
    if (verbose) output.Print(who + " wrote:\n" + plan);
    return 0;
}

// Takes the switches from the command line. An action other than kOn is reported as "trace off".
int ApplyWrites(const std::vector<TraceWrite>& writes, const TraceCommand& command,
                Output& output) {
    return ApplyWrites(writes, command.dry_run, command.verbose,
                       command.action == TraceCommand::Action::kOn ? "trace on" : "trace off",
                       output);
}

// The modules a write to `module` (empty: the key) concerns.
std::vector<ModuleView> Concerned(const std::string& module) {
    // Nothing is kept between calls: a call before the writes gives the old state, one after them
    // the new state.
    const KeyListing listing = ListKey();
    return ViewModules(listing, module);
}

// Where a value read from `from` beats one written at `written`.
void WarnOverride(const ModuleView& view, const char* name, TraceSource from,
                  bool written_in_subkey, Output& output) {
    // A Force value beats a write to either place. A subkey value beats a write to the key but not
    // one to the subkey, where it is the written value itself: EnableMask set in the key warns for
    // a module that reads its own EnableMask.
    const bool stronger =
        from == TraceSource::kForce || (from == TraceSource::kModuleKey && !written_in_subkey);
    if (!stronger) return;
    output.PrintError("dumpconfig: warning: " + view.module + ": " +
                      (from == TraceSource::kForce ? std::string("Force") + name + " in the key"
                                                   : std::string(name) + " in its subkey") +
                      " overrides the " + name + " written\n");
}

}  // namespace

// Merges the options with what is stored at the same place, key or subkey, so settings not named
// on the command line keep their value. It then writes the result and reports from a fresh
// reading. A warning does not change the exit status.
int RunTraceOn(const TraceCommand& command, Output& output) {
    std::vector<RegistryValue> current;
    const DWORD code = ReadStored(command.module, &current);
    // A missing key is the normal first use: current stays empty and the defaults below apply.
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) return TraceFailed(output, code);
    const DWORD old_enable = StoredNumber(current, "EnableMask").value_or(0);
    // A mask on the command line wins, even 0. Without one, stored levels are kept, and a stored 0
    // counts like an absent value and becomes kLevelError; otherwise "trace on" after "trace off"
    // would leave the trace off.
    const DWORD enable =
        command.enable_mask ? *command.enable_mask : (old_enable != 0 ? old_enable : kLevelError);
    const DWORD old_params = StoredNumber(current, "ParamsMask").value_or(0);
    DWORD sinks = command.sinks ? *command.sinks : old_params & kTraceSinkBits;
    // Without a sink the levels would have nowhere to go, so the file is used, also when the
    // command line itself gave 0.
    if (sinks == 0) sinks = kTraceFileSink;
    // A header given as 0 clears the header fields; an option left out keeps the stored ones.
    const DWORD header = command.header ? *command.header : old_params & kTraceHeaderBits;
    // The option can set this bit but not clear it; without the option the stored bit stays.
    const DWORD keep = command.keep ? kTraceKeepBit : old_params & kTraceKeepBit;
    // The three groups are cleared and put back from the values above; other stored bits pass
    // through. With the bit values of kParamBits, a stored 0x00000401 and sinks of 0x00000008 give
    // 0x00000408: the file sink is replaced, the milliseconds stay.
    const DWORD params =
        (old_params & ~(kTraceSinkBits | kTraceHeaderBits | kTraceKeepBit)) | sinks | header | keep;

    // Both masks are written even when unchanged, which also turns a stored value of another type
    // into a REG_DWORD.
    std::vector<TraceWrite> writes = {{command.module, "EnableMask", false, REG_DWORD, enable, {}},
                                      {command.module, "ParamsMask", false, REG_DWORD, params, {}}};
    if (command.common)
        writes.push_back({command.module, "CommonFileFlag", false, REG_DWORD, 1, {}});
    if (!command.common_file.empty())
        writes.push_back(
            {command.module, "CommonFileName", false, REG_SZ, 0, Widen(command.common_file)});
    if (command.dir) {
        // The empty module sends this write to the key whatever --module says, hence the message
        // below.
        writes.push_back({{}, "TracePath", false, REG_SZ, 0, Widen(*command.dir)});
        if (!command.module.empty())
            output.PrintError(
                "dumpconfig: TracePath is read from the key only: --dir sets the "
                "directory of every module\n");
    }
    for (const TraceWrite& write : writes) {
        const RegistryValue* old = FindStored(current, Widen(write.name));
        // current holds the values of command.module alone, so a write to another place must not
        // be compared with it.
        if (old != nullptr && write.module == command.module && write.type == REG_DWORD &&
            (old->type != REG_DWORD || old->data.size() != 4))
            output.PrintError("dumpconfig: warning: " + write.name + " is stored as " +
                              TypeName(old->type) + " of " + std::to_string(old->data.size()) +
                              " bytes; it is written as REG_DWORD\n");
    }
    const int status = ApplyWrites(writes, command, output);
    // A dry run gets past this line: the override warnings below still come, judged by the
    // registry as it stands, while the state lines are left out.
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

// Turns the levels off and leaves ParamsMask as it is, so a later "trace on" finds the sinks and
// header fields again. The views are read before the writes to decide what is needed, and again
// afterwards to show the result.
int RunTraceOff(const TraceCommand& command, Output& output) {
    std::vector<TraceWrite> writes;
    const std::vector<ModuleView> views = Concerned(command.module);
    // Returns before any write, since Apply would create the missing key. front() needs Concerned
    // to give at least one view.
    if (!views.front().key_exists) {
        output.Print(std::string(kTraceKey.title) +
                     " does not exist: the trace is off for every module\n");
        return 0;
    }
    const TraceSettings& first = views.front().settings;
    // A Force value lies in the key and holds for all modules, so the first view is enough to see
    // it. ForceEnableMask 0 does not count here: it already holds the modules off.
    const bool forced_on = first.enable_from == TraceSource::kForce && first.enable_mask != 0;
    if (!command.module.empty()) {
        if (forced_on) {
            output.PrintError("dumpconfig: ForceEnableMask " + HexText(first.enable_mask) +
                              " in the key turns every module on, and no subkey overrides it; "
                              "\"trace off\" without --module removes it. Nothing is written\n");
            return 1;
        }
        // With ForceEnableMask 0 the module is off whatever its subkey says; writes stays empty
        // and the message further down explains it.
        if (first.enable_from != TraceSource::kForce)
            writes.push_back({command.module, "EnableMask", false, REG_DWORD, 0, {}});
    } else {
        writes.push_back({{}, "EnableMask", false, REG_DWORD, 0, {}});
        // A subkey's own levels count once the Force value below is gone.
        const auto holds_levels = [](const ModuleView& view) {
            // While a Force value rules, enable_from says kForce and hides the subkey, so the
            // single reads are searched instead. With ForceEnableMask 0x4 and a subkey EnableMask
            // of 0x8, removing the Force value alone would leave that module on with 0x8.
            return std::any_of(view.reads.begin(), view.reads.end(), [](const auto& read) {
                return read.in_module_key && read.name == TEXT("EnableMask") &&
                       read.state == HvBase::TraceValueState::kRead && read.number != 0;
            });
        };
        // A 0 in the key does not reach a module whose subkey has its own EnableMask, so those
        // subkeys get a 0 too. They come before the removal of the Force value, so no hidden level
        // comes into effect in between.
        for (const ModuleView& view : views)
            if (view.settings.enable_from == TraceSource::kModuleKey ||
                (forced_on && holds_levels(view)))
                writes.push_back({view.module, "EnableMask", false, REG_DWORD, 0, {}});
        // Removed rather than set to 0: a Force value of 0 would hold every
        // module off, and no later trace on could turn one back on.
        if (forced_on) writes.push_back({{}, "ForceEnableMask", true, REG_DWORD, 0, {}});
    }
    // Reached with --module alone, as the other branch has at least the write to the key.
    if (writes.empty()) {
        output.Print(views.front().module + ": off already (ForceEnableMask 0 in the key)\n");
        return 0;
    }
    const int status = ApplyWrites(writes, command, output);
    // After a dry run the registry is unchanged, and the state below would show the trace as still
    // on.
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

// Runs the changes of an import through the same plan, dry run and stop at the first failure as
// the trace commands. It gives no override warnings and prints no module state.
int ApplyTraceChanges(const std::vector<TraceValueChange>& changes, bool dry_run, bool verbose,
                      Output& output) {
    return ApplyWrites(changes, dry_run, verbose, "import", output);
}

}  // namespace dumpconfig
