#include "tools/dumpconfig/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

#include "tools/dumpconfig/trace_command_line.h"

namespace dumpconfig {

namespace {

constexpr char kNumberError[] = "is not a number from 0 to 4294967295 (0xFFFFFFFF)";

// The help of each command: its usage, written out so that it shows which
// options are required and what their values are, then what the command
// does. The command lists of the tool show the one-line descriptions.
class HelpFormatter : public CLI::Formatter {
public:
    void SetHelp(const CLI::App* app, std::string usage, std::string text) {
        helps_[app] = {std::move(usage), std::move(text)};
    }
    std::string Usage(const CLI::App* app) const {
        const auto it = helps_.find(app);
        return it == helps_.end() ? std::string() : it->second.usage;
    }
    std::string make_description(const CLI::App*) const override { return {}; }
    // The option's value alone: the usage and the help text say what excludes what.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_type_size() == 0 || option->get_type_name().empty()) return {};
        return " " + option->get_type_name();
    }
    std::string make_usage(const CLI::App* app, std::string) const override {
        const auto it = helps_.find(app);
        if (it == helps_.end()) return {};
        return "Usage: " + it->second.usage + "\n\n" + it->second.text;
    }

private:
    struct Help {
        std::string usage, text;
    };
    std::map<const CLI::App*, Help> helps_;
};

CLI::Validator NumberValidator() {
    return CLI::Validator(
        [](std::string& text) {
            DWORD number = 0;
            return ParseNumber(text, &number) ? std::string() : '"' + text + "\" " + kNumberError;
        },
        "");
}

// Adds `--name N`, kept as text until the parse has validated it.
CLI::Option* AddNumber(CLI::App* app, const std::string& name, std::string* text,
                       const std::string& help) {
    return app->add_option(name, *text, help)->type_name("N")->check(NumberValidator());
}

DWORD NumberOf(const std::string& text) {
    DWORD number = 0;
    if (!text.empty()) ParseNumber(text, &number);  // validated by the parse
    return number;
}

// CLI11's messages, folded onto one line.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

const char kNumbers[] = "Numbers are decimal, or hexadecimal after 0x, from 0 to 4294967295.";

// The options of a command that take a value, and its flags.
struct CommandOptions {
    const char* name;
    std::vector<std::string> values;
    std::vector<std::string> flags;
};

struct FlagPair {
    const char* on;
    const char* off;
    const char* value;
    const char* what;
};

// clang-format off
const FlagPair kKernelFlags[] = {
    {"--always-keep", "--no-always-keep", "AlwaysKeepMemoryDump", "keep the dump when disk space is low"},
    {"--auto-reboot", "--no-auto-reboot", "AutoReboot", "restart after a crash"},
    {"--log-event", "--no-log-event", "LogEvent", "write an event to the system log"},
    {"--overwrite", "--no-overwrite", "Overwrite", "overwrite an existing dump file"},
    {"--send-alert", "--no-send-alert", "SendAlert", "send an administrative alert"},
};
// clang-format on

std::vector<CommandOptions> KnownCommands() {
    std::vector<std::string> kernel_flags = {"--dry-run", "--verbose"};
    for (const FlagPair& pair : kKernelFlags) {
        kernel_flags.push_back(pair.on);
        kernel_flags.push_back(pair.off);
    }
    return {
        {"kernel", {"--dump-file", "--minidump-dir", "--type", "--minidumps"}, kernel_flags},
        {"apps", {"--folder", "--count", "--type"}, {"--off", "--all", "--dry-run", "--verbose"}},
        {"show", {}, {"--json"}},
        {"export", {}, {}},
        {"import", {}, {"--dry-run", "--verbose"}},
        {"trace",
         {"--module", "--levels", "--enable-mask", "--header", "--dir"},
         {"--json", "--file", "--debugger", "--console", "--keep", "--dry-run", "--verbose"}},
    };
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// What CLI11 would take otherwise and the tool refuses: an unknown command,
// an option whose value is missing and that takes the next option as its
// value instead, a flag given a value.
std::string UnambiguityError(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& host_values) {
    const std::vector<CommandOptions> commands = KnownCommands();
    const CommandOptions* command = nullptr;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (command == nullptr && !argument.starts_with("-")) {
            for (const CommandOptions& known : commands)
                if (argument == known.name) command = &known;
            if (command == nullptr)
                return "unknown command \"" + argument +
                       "\"; the commands are kernel, apps, show, export, import and trace";
            continue;
        }
        if (!argument.starts_with("--")) continue;
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const bool takes_value =
            Has(host_values, name) || (command != nullptr && Has(command->values, name));
        if (takes_value && equals == std::string::npos && i + 1 < arguments.size()) {
            const std::string& next = arguments[i + 1];
            if (next.starts_with("--"))
                return name + ": the value is missing (\"" + next +
                       "\" follows it); a value that begins with -- is written " + name + "=" +
                       next;
            ++i;  // the value
        }
        if (command != nullptr && Has(command->flags, name) && equals != std::string::npos) {
            for (const FlagPair& pair : kKernelFlags)
                if (name == pair.on || name == pair.off)
                    return name + " takes no value (\"" + argument + "\"): write " + pair.on +
                           " or " + pair.off;
            return name + " takes no value (\"" + argument + "\")";
        }
    }
    return {};
}

// An on/off pair of flags for one flag byte of the record.
void AddFlagPair(CLI::App* app, const FlagPair& pair, bool* on, bool* off) {
    CLI::Option* on_option =
        app->add_flag(pair.on, *on, std::string(pair.value) + " 1: " + pair.what);
    CLI::Option* off_option = app->add_flag(pair.off, *off, std::string(pair.value) + " 0");
    on_option->excludes(off_option);
    off_option->excludes(on_option);
}

void AddWriteOptions(CLI::App* app, WriteOptions* options, const std::string& export_name) {
    app->add_flag("--dry-run", options->dry_run,
                  "Print the record, value by value, old -> new; write nothing");
    app->add_flag("--verbose", options->verbose,
                  "Print the same after " + export_name + " succeeded");
}

}  // namespace

bool ParseNumber(const std::string& text, DWORD* number) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t start = hex ? 2 : 0;
    if (text.size() == start) return false;
    unsigned long long value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull) return false;
    }
    *number = static_cast<DWORD>(value);
    return true;
}

bool MayWrite(const Command& command) {
    if (const auto* kernel = std::get_if<KernelCommand>(&command)) return !kernel->options.dry_run;
    if (const auto* apps = std::get_if<AppsCommand>(&command)) return !apps->options.dry_run;
    if (const auto* import = std::get_if<ImportCommand>(&command)) return !import->options.dry_run;
    if (const auto* trace = std::get_if<TraceCommand>(&command)) return TraceWrites(*trace);
    return false;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine result;
    const HostText host = HostHelp();
    const std::string tool = "dumpconfig " + host.usage_prefix;

    CLI::App app("Apply, show, export and import the machine's crash-dump settings", "dumpconfig");
    auto formatter = std::make_shared<HelpFormatter>();
    formatter->column_width(24);
    app.formatter(formatter);  // before the commands, which inherit it
    app.set_version_flag("--version", std::string("dumpconfig ") + DUMPCONFIG_VERSION,
                         "Print the version and exit");
    app.require_subcommand(1);
    app.fallthrough();  // the tool's own options are taken after the command too
    AddHostOptions(app, &result.host);
    formatter->SetHelp(
        &app, tool + "COMMAND [OPTIONS]",
        "Applies, shows, exports and imports the machine's crash-dump settings through the two\n"
        "exports of DaRureDuzezaRur. kernel and apps read the key's current values, change\n"
        "those that their options name and pass the whole record to the export once; the\n"
        "other values stay as they are.\n" +
            host.registry_note);
    app.footer(
        "Exit status: 0 done; 1 the operation failed or was refused, nothing more written (a\n"
        "failed export leaves the values it wrote before the failure), with the Win32 error\n"
        "code and the system's text for it on standard error; 2 a bad command line, when\n"
        "nothing is read or written.\n"
        "\nExamples:\n"
        "  dumpconfig kernel --type 7 --minidumps 50 --auto-reboot\n"
        "  dumpconfig apps --folder '%LOCALAPPDATA%\\CrashDumps' --count 10 --type 2\n"
        "  dumpconfig kernel --no-auto-reboot --dry-run\n"
        "  dumpconfig show --json\n"
        "  dumpconfig export > settings.reg\n"
        "  dumpconfig import settings.reg\n"
        "  dumpconfig trace on --file --dir C:\\Logs\n"
        "  dumpconfig trace show\n" +
        host.examples_note + "\nRun \"dumpconfig COMMAND --help\" for the options of a command.");

    const char* const changes_text =
        "Reads the key's current values first, as show does, changes those that the options\n"
        "name and passes the whole record to the export once: what no option names keeps the\n"
        "value the key holds. A value the key lacks, or holds with another type than the\n"
        "export writes, is read as the system's default for it, with a line on standard error\n"
        "that names it and what is written instead. A value given as --name VALUE cannot begin\n"
        "with --; write --name=--VALUE for that.\n";

    // ---- kernel
    KernelCommand kernel_command;
    std::string dump_file, minidump_dir, kernel_type, minidumps;
    bool kernel_on[std::size(kKernelFlags)] = {}, kernel_off[std::size(kKernelFlags)] = {};
    CLI::App* kernel = app.add_subcommand("kernel", "Change the kernel crash-dump settings");
    formatter->SetHelp(
        kernel,
        tool +
            "kernel [--dump-file PATH] [--minidump-dir DIR] [--type N] [--minidumps N]\n"
            "         [--[no-]always-keep] [--[no-]auto-reboot] [--[no-]log-event]\n"
            "         [--[no-]overwrite] [--[no-]send-alert] [--dry-run] [--verbose]",
        "Changes the kernel crash-dump settings, the values under\n"
        "HKLM\\System\\CurrentControlSet\\Control\\CrashControl, through "
        "DeDaduz::Memory::Config::Set.\n" +
            std::string(changes_text) +
            "Where the key has no DumpFile or MinidumpDir, the system's defaults are written,\n"
            "%SystemRoot%\\MEMORY.DMP and %SystemRoot%\\Minidump, and standard error says so.\n"
            "The numbers go to the registry unchanged. The kernel reads them when it starts: they\n"
            "take effect after a restart.\n");
    kernel->add_option("--dump-file", dump_file, "DumpFile, the memory dump (REG_EXPAND_SZ)")
        ->type_name("PATH");
    kernel
        ->add_option("--minidump-dir", minidump_dir,
                     "MinidumpDir, the folder of small dumps (REG_EXPAND_SZ)")
        ->type_name("DIR");
    AddNumber(kernel, "--type", &kernel_type,
              "CrashDumpEnabled: 0 none, 1 complete, 2 kernel, 3 small,\n"
              "7 automatic memory dump (1 with FilterPages 1: active)");
    AddNumber(kernel, "--minidumps", &minidumps,
              "MinidumpsCount, small dumps to keep; 0 removes the value\n"
              "and the system keeps its own default");
    for (size_t i = 0; i < std::size(kKernelFlags); ++i)
        AddFlagPair(kernel, kKernelFlags[i], &kernel_on[i], &kernel_off[i]);
    AddWriteOptions(kernel, &kernel_command.options, "DeDaduz::Memory::Config::Set");
    kernel->footer(std::string(kNumbers) +
                   "\nA flag and its --no- form cannot be given together, and neither takes a "
                   "value.\n"
                   "\nExamples:\n"
                   "  dumpconfig kernel --dump-file '%SystemRoot%\\MEMORY.DMP' "
                   "--minidump-dir '%SystemRoot%\\Minidump' \\\n"
                   "      --type 7 --minidumps 50 --auto-reboot --log-event --overwrite\n"
                   "  dumpconfig kernel --type 3            (only CrashDumpEnabled changes)\n"
                   "  dumpconfig kernel --no-auto-reboot --dry-run\n" +
                   host.examples_note);

    // ---- apps
    AppsCommand apps_command;
    std::string folder, count, apps_type;
    CLI::App* apps =
        app.add_subcommand("apps", "Change or turn off the local dumps of crashing applications");
    formatter->SetHelp(
        apps,
        tool +
            "apps [--folder DIR] [--count N] [--type N] [--dry-run] [--verbose]\n"
            "       " +
            tool + "apps --off [--all] [--dry-run]",
        "Changes the local dumps that Windows Error Reporting takes of crashing applications,\n"
        "the values under HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps"
        "\nin the 64-bit view, through DeDaduz::UserApps::Config::Set.\n" +
            std::string(changes_text) +
            "The numbers go to the registry unchanged.\n"
            "\nWindows Error Reporting takes local dumps while the LocalDumps key exists. --off\n"
            "deletes the key (the tool's own registry call; the library has no export for it)\n"
            "after printing what it removes. Where the key has per-application subkeys\n"
            "(LocalDumps\\<program>.exe), it names them and deletes nothing unless --all is "
            "given.\n");
    apps->add_option("--folder", folder, "DumpFolder (REG_EXPAND_SZ)")->type_name("DIR");
    AddNumber(apps, "--count", &count,
              "DumpCount, dumps to keep; 0 removes the value\n"
              "and the system's default of 10 applies");
    AddNumber(apps, "--type", &apps_type, "DumpType: 0 custom, 1 mini, 2 full dump");
    CLI::Option* off =
        apps->add_flag("--off", apps_command.off, "Delete the LocalDumps key: no more local dumps");
    CLI::Option* all =
        apps->add_flag("--all", apps_command.all, "With --off: its per-application subkeys too");
    all->needs(off);
    for (const char* name : {"--folder", "--count", "--type"})
        off->excludes(apps->get_option(name));
    AddWriteOptions(apps, &apps_command.options, "DeDaduz::UserApps::Config::Set");
    apps->footer(std::string(kNumbers) +
                 "\n\nExamples:\n"
                 "  dumpconfig apps --folder '%LOCALAPPDATA%\\CrashDumps' --count 10 --type 2\n"
                 "  dumpconfig apps --type 1              (only DumpType changes)\n"
                 "  dumpconfig apps --off\n" +
                 host.examples_note);

    // ---- show, export, import
    ShowCommand show_command;
    CLI::App* show = app.add_subcommand("show", "Print the values of both keys and their meaning");
    formatter->SetHelp(
        show, tool + "show [--json]",
        "Prints every value of the CrashControl and LocalDumps keys with its type and, for the\n"
        "documented values, what it means; numbers as 0x00000007 (7). A documented value that\n"
        "is absent is listed with the default that applies. A value of another type than the\n"
        "one the library writes gets a warning on standard error. Per-application subkeys of\n"
        "LocalDumps are listed by name; the tool does not change them.\n"
        "\n--json prints the same as one JSON object:\n"
        "  {\"keys\": [{\"name\": \"CrashControl\" | \"LocalDumps\", \"path\": \"HKLM\\\\...\",\n"
        "              \"view\": \"default\" | \"64-bit\", \"exists\": true | false,\n"
        "              \"error\": (only when the key cannot be read) \"error 5: ...\",\n"
        "              \"values\": [{\"name\": \"...\", \"type\": \"REG_DWORD\" | ... | null "
        "when absent,\n"
        "                          \"data\": number | string | [strings] | \"hex bytes\",\n"
        "                          \"meaning\": string | null, \"default\": true | false,\n"
        "                          \"documented\": true | false,\n"
        "                          \"warning\": (only for a type the library does not write) "
        "string}],\n"
        "              \"subkeys\": [\"<program>.exe\", ...]}]}\n"
        "\"default\" is true for a documented value that is absent: its \"data\" is then the\n"
        "system's default, or null when the system has no fixed one.\n");
    show->add_flag("--json", show_command.json, "Print one JSON object, for scripts");
    show->footer("Examples:\n  dumpconfig show\n  dumpconfig show --json");
    CLI::App* export_command = app.add_subcommand("export", "Print both keys as a .reg file");
    formatter->SetHelp(
        export_command, tool + "export",
        "Prints the values of both keys that the library writes, in the form it writes them, as\n"
        "a .reg file, \"Windows Registry Editor Version 5.00\", that dumpconfig import, reg "
        "import\nand regedit accept. Other values of the keys, and the per-application subkeys "
        "of\nLocalDumps, are named in comment lines and not exported. A console shows the file "
        "as\ntext; redirected to a file or a pipe it is written as regedit writes it, UTF-16LE "
        "with\na byte-order mark.\n");
    export_command->footer("Example:\n  dumpconfig export > settings.reg\n" + host.export_note);
    ImportCommand import_command;
    CLI::App* import =
        app.add_subcommand("import", "Apply a .reg file of the two keys through the exports");
    formatter->SetHelp(
        import, tool + "import FILE [--dry-run] [--verbose]",
        "Applies a .reg file, as export and regedit write it (UTF-16LE or UTF-8, \"Windows\n"
        "Registry Editor Version 5.00\" or \"REGEDIT4\"), through the two exports: the values\n"
        "it holds change, the others keep what the key holds, as with kernel and apps. It\n"
        "accepts only the values the library writes, with the types it writes them, in the\n"
        "CrashControl and LocalDumps keys; anything else refuses the whole file, by its line\n"
        "number, and nothing is written.\n");
    import->add_option("FILE", import_command.file, "The .reg file")->required();
    AddWriteOptions(import, &import_command.options, "the exports");
    import->footer(
        "Examples:\n  dumpconfig import settings.reg\n"
        "  dumpconfig import settings.reg --dry-run\n");

    // ---- trace
    TraceCommandLine trace;
    AddTraceCommand(
        app, tool,
        [&](const CLI::App* command, std::string usage, std::string text) {
            formatter->SetHelp(command, std::move(usage), std::move(text));
        },
        &trace);

    const std::vector<CLI::App*> commands = {kernel,    apps,        show,       export_command,
                                             import,    trace.trace, trace.show, trace.on,
                                             trace.off, trace.log};
    const auto usage_error = [&](const std::string& message) {
        const CLI::App* failed = &app;
        for (const CLI::App* command : commands)
            if (command->parsed()) failed = command;
        std::string name = failed == &app ? "dumpconfig" : "dumpconfig " + failed->get_name();
        if (failed->get_parent() == trace.trace) name = "dumpconfig trace " + failed->get_name();
        result.exit_status = kExitUsage;
        result.error = "dumpconfig: " + message + "\n" + "Usage: " + formatter->Usage(failed) +
                       "\n" + "Run \"" + name + " --help\" for more.\n";
        return result;
    };

    // CLI11 takes "--name=" for "--name" alone and then the next argument as
    // its value; an empty value given so is an empty value.
    std::vector<std::string> reversed;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        if (it->size() > 3 && it->starts_with("--") && it->back() == '=' &&
            it->find('=') == it->size() - 1) {
            reversed.emplace_back();
            reversed.push_back(it->substr(0, it->size() - 1));
        } else {
            reversed.push_back(*it);
        }
    }
    const std::string refused = UnambiguityError(arguments, host.value_options);
    try {
        if (!refused.empty()) {
            // Parsed for the usage of the command named; the refusal stands.
            try {
                app.parse(reversed);
            } catch (const CLI::Error&) {
            }
            return usage_error(refused);
        }
        app.parse(reversed);
    } catch (const CLI::CallForVersion& version) {
        result.output = std::string(version.what()) + "\n";
        return result;
    } catch (const CLI::Success&) {  // --help: of the command that was named, if any
        result.output = app.help();
        return result;
    } catch (const CLI::ParseError& error) {
        return usage_error(OneLine(error.what()));
    }

    if (kernel->parsed()) {
        Changes& changes = kernel_command.changes;
        if (kernel->count("--dump-file") != 0) changes["DumpFile"] = Path(Widen(dump_file));
        if (kernel->count("--minidump-dir") != 0)
            changes["MinidumpDir"] = Path(Widen(minidump_dir));
        if (!kernel_type.empty()) changes["CrashDumpEnabled"] = Number(NumberOf(kernel_type));
        if (!minidumps.empty()) {
            const DWORD number = NumberOf(minidumps);
            changes["MinidumpsCount"] = number == 0 ? Setting{} : Number(number);
        }
        for (size_t i = 0; i < std::size(kKernelFlags); ++i)
            if (kernel_on[i] || kernel_off[i])
                changes[kKernelFlags[i].value] = Number(kernel_on[i] ? 1 : 0);
        result.command = kernel_command;
    } else if (apps->parsed()) {
        Changes& changes = apps_command.changes;
        if (apps->count("--folder") != 0) changes["DumpFolder"] = Path(Widen(folder));
        if (!count.empty()) {
            const DWORD number = NumberOf(count);
            changes["DumpCount"] = number == 0 ? Setting{} : Number(number);
        }
        if (!apps_type.empty()) changes["DumpType"] = Number(NumberOf(apps_type));
        result.command = apps_command;
    } else if (show->parsed()) {
        result.command = show_command;
    } else if (export_command->parsed()) {
        result.command = ExportCommand{};
    } else if (trace.trace->parsed()) {
        const std::string refused_trace = FinishTraceCommand(&trace);
        if (!refused_trace.empty()) return usage_error(refused_trace);
        result.command = trace.command;
    } else {
        result.command = import_command;
    }
    return result;
}

}  // namespace dumpconfig
