#include "tools/dumpconfig/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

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

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine result;
    const HostText host = HostHelp();
    const std::string tool = "dumpconfig " + host.usage_prefix;

    CLI::App app("Apply, show and export the machine's crash-dump settings", "dumpconfig");
    auto formatter = std::make_shared<HelpFormatter>();
    formatter->column_width(22);
    app.formatter(formatter);  // before the commands, which inherit it
    app.set_version_flag("--version", std::string("dumpconfig ") + DUMPCONFIG_VERSION,
                         "Print the version and exit");
    app.require_subcommand(1);
    app.fallthrough();  // the tool's own options are taken after the command too
    AddHostOptions(app, &result.host);
    formatter->SetHelp(&app, tool + "COMMAND [OPTIONS]",
                       "Applies, shows and exports the machine's crash-dump settings through the "
                       "two exports of\nDaRureDuzezaRur. " +
                           host.registry_note);
    app.footer(
        "Exit status: 0 on success; 1 when the operation failed, after its Win32 error code and\n"
        "the system's text for it; 2 for a bad command line, when nothing is read or written.\n"
        "\nExamples:\n"
        "  dumpconfig kernel --dump-file '%SystemRoot%\\MEMORY.DMP' "
        "--minidump-dir '%SystemRoot%\\Minidump' --type 7\n"
        "  dumpconfig apps --folder '%LOCALAPPDATA%\\CrashDumps' --count 10 --type 2\n"
        "  dumpconfig show\n"
        "  dumpconfig export > settings.reg\n" +
        host.examples_note + "\nRun \"dumpconfig COMMAND --help\" for the options of a command.");

    // ---- kernel
    KernelCommand kernel_command;
    std::string dump_file, minidump_dir, kernel_type, minidumps;
    CLI::App* kernel = app.add_subcommand("kernel", "Write the kernel crash-dump settings");
    formatter->SetHelp(
        kernel,
        tool +
            "kernel --dump-file PATH --minidump-dir DIR [--type N] [--minidumps N]\n"
            "         [--always-keep] [--auto-reboot] [--log-event] [--overwrite] "
            "[--send-alert]",
        "Writes the kernel crash-dump settings, the values under\n"
        "HKLM\\System\\CurrentControlSet\\Control\\CrashControl, through "
        "DeDaduz::Memory::Config::Set.\n"
        "They go to the registry unchanged; a number or a flag that is not given is 0, as the\n"
        "members of the record. The kernel reads them when it starts: they take effect after a\n"
        "restart.\n");
    kernel->add_option("--dump-file", dump_file, "DumpFile, the memory dump (REG_EXPAND_SZ)")
        ->type_name("PATH")
        ->required();
    kernel
        ->add_option("--minidump-dir", minidump_dir,
                     "MinidumpDir, the folder of small dumps (REG_EXPAND_SZ)")
        ->type_name("DIR")
        ->required();
    AddNumber(kernel, "--type", &kernel_type,
              "CrashDumpEnabled: 0 none, 1 complete, 2 kernel, 3 small,\n7 automatic memory dump");
    AddNumber(kernel, "--minidumps", &minidumps,
              "MinidumpsCount, small dumps to keep; 0 or none removes the value\n"
              "and the system keeps its own default");
    kernel->add_flag("--always-keep", kernel_command.always_keep,
                     "AlwaysKeepMemoryDump 1: keep the dump when disk space is low");
    kernel->add_flag("--auto-reboot", kernel_command.auto_reboot,
                     "AutoReboot 1: restart after a crash");
    kernel->add_flag("--log-event", kernel_command.log_event,
                     "LogEvent 1: write an event to the system log");
    kernel->add_flag("--overwrite", kernel_command.overwrite,
                     "Overwrite 1: overwrite an existing dump file");
    kernel->add_flag("--send-alert", kernel_command.send_alert,
                     "SendAlert 1: send an administrative alert");
    kernel->footer(std::string(kNumbers) +
                   "\n\nExamples:\n"
                   "  dumpconfig kernel --dump-file '%SystemRoot%\\MEMORY.DMP' "
                   "--minidump-dir '%SystemRoot%\\Minidump' \\\n"
                   "      --type 7 --minidumps 50 --auto-reboot --log-event --overwrite\n"
                   "  dumpconfig kernel --dump-file 'D:\\Dumps\\MEMORY.DMP' "
                   "--minidump-dir 'D:\\Dumps\\Mini' --type 3\n" +
                   host.examples_note);

    // ---- apps
    AppsCommand apps_command;
    std::string folder, count, apps_type;
    CLI::App* apps = app.add_subcommand("apps", "Write the local dumps of crashing applications");
    formatter->SetHelp(
        apps, tool + "apps [--folder DIR] [--count N] [--type N]",
        "Writes the local dumps that Windows Error Reporting takes of crashing applications, the\n"
        "values under HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps "
        "in the\n64-bit view, through DeDaduz::UserApps::Config::Set. They go to the registry "
        "unchanged.\n");
    CLI::Option* folder_option =
        apps->add_option("--folder", folder,
                         "DumpFolder (REG_EXPAND_SZ); none leaves the value as it is")
            ->type_name("DIR");
    AddNumber(apps, "--count", &count,
              "DumpCount, dumps to keep; 0 or none removes the value\n"
              "and the system's default of 10 applies");
    AddNumber(apps, "--type", &apps_type, "DumpType: 0 custom, 1 mini, 2 full dump; none is 0");
    apps->footer(std::string(kNumbers) +
                 "\n\nExamples:\n"
                 "  dumpconfig apps --folder '%LOCALAPPDATA%\\CrashDumps' --count 10 --type 2\n"
                 "  dumpconfig apps --type 1     (DumpFolder stays as it is, DumpCount goes)\n" +
                 host.examples_note);

    // ---- show, export
    CLI::App* show = app.add_subcommand("show", "Print the values of both keys and their meaning");
    formatter->SetHelp(
        show, tool + "show",
        "Prints every value of the CrashControl and LocalDumps keys with its type and, for the\n"
        "documented values, what it means; a documented value that is absent is listed with\n"
        "what the system does without it.\n");
    show->footer("Example:\n  dumpconfig show");
    CLI::App* export_command = app.add_subcommand("export", "Print both keys as a .reg file");
    formatter->SetHelp(
        export_command, tool + "export",
        "Prints both keys as a .reg file, \"Windows Registry Editor Version 5.00\", that reg "
        "import\nand regedit accept. A console shows it as text; redirected to a file or a pipe "
        "it is\nwritten as regedit writes it, UTF-16LE with a byte-order mark.\n");
    export_command->footer("Example:\n  dumpconfig export > settings.reg\n" + host.export_note);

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
    try {
        app.parse(reversed);
    } catch (const CLI::CallForVersion& version) {
        result.output = std::string(version.what()) + "\n";
        return result;
    } catch (const CLI::Success&) {  // --help: of the command that was named, if any
        result.output = app.help();
        return result;
    } catch (const CLI::ParseError& error) {
        const CLI::App* failed = &app;
        for (const CLI::App* command : {kernel, apps, show, export_command})
            if (command->parsed()) failed = command;
        const std::string name = failed == &app ? "dumpconfig" : "dumpconfig " + failed->get_name();
        result.exit_status = kExitUsage;
        result.error = "dumpconfig: " + OneLine(error.what()) + "\n" +
                       "Usage: " + formatter->Usage(failed) + "\n" + "Run \"" + name +
                       " --help\" for more.\n";
        return result;
    }

    if (kernel->parsed()) {
        kernel_command.dump_file = Widen(dump_file);
        kernel_command.minidump_dir = Widen(minidump_dir);
        kernel_command.type = NumberOf(kernel_type);
        kernel_command.minidumps = NumberOf(minidumps);
        result.command = kernel_command;
    } else if (apps->parsed()) {
        if (folder_option->count() != 0) apps_command.folder = Widen(folder);
        apps_command.count = NumberOf(count);
        apps_command.type = NumberOf(apps_type);
        result.command = apps_command;
    } else if (show->parsed()) {
        result.command = ShowCommand{};
    } else {
        result.command = ExportCommand{};
    }
    return result;
}

}  // namespace dumpconfig
