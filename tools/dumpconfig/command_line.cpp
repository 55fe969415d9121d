/*
 * Turns the argument list of the dumpconfig tool into one parsed command, or into text to print or
 * a usage error. ParseCommandLine builds a CLI11 app whose subcommands are added by one builder
 * function each; a builder binds its options to a heap-allocated command and leaves a closure that
 * yields this command after the parse. Before CLI11 sees the arguments, a pass of its own refuses
 * spellings that CLI11 would accept with another meaning. The options of kernel and apps come from
 * the rows of ValueRows, which also feed the usage lines and that first pass, so the three follow
 * the same table. Nothing here reads or writes the registry: the result describes what is to be
 * done.
 */
#include "tools/dumpconfig/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "reg_file.h"
#include "tools/dumpconfig/trace_command_line.h"

namespace dumpconfig {

namespace {

// NumberValidator puts the refused text in quotes before this, so 12a gives: "12a" is not a number
// from 0 to 4294967295 (0xFFFFFFFF).
constexpr char kNumberError[] = "is not a number from 0 to 4294967295 (0xFFFFFFFF)";

// The help of each command: its usage, written out so that it shows which
// options are required and what their values are, then what the command
// does. The command lists of the tool show the one-line descriptions.
class HelpFormatter : public CLI::Formatter {
public:
    // Registers the usage and text of one app under its address. An app without an entry gets an
    // empty usage, so each builder has to call this, directly or through a callback as AddTrace
    // does. A second call for the same app replaces the first.
    void SetHelp(const CLI::App* app, std::string usage, std::string text) {
        helps_[app] = {std::move(usage), std::move(text)};
    }
    // The usage alone, without the "Usage: " in front, for the error messages that
    // ParseCommandLine composes; make_usage serves the full help.
    std::string Usage(const CLI::App* app) const {
        const auto it = helps_.find(app);
        return it == helps_.end() ? std::string() : it->second.usage;
    }
    // Empty because make_usage already prints the command's text below its usage; the one-line
    // description would otherwise stand above it as well.
    std::string make_description(const CLI::App*) const override { return {}; }
    // The option's value alone: the usage and the help text say what excludes what.
    std::string make_option_opts(const CLI::Option* option) const override {
        // A flag has type size 0 in CLI11 and takes no value, so nothing follows its name in the
        // option list.
        if (option->get_type_size() == 0 || option->get_type_name().empty()) return {};
        return " " + option->get_type_name();
    }
    // CLI11 passes the command's name as the second argument; it is ignored, since the registered
    // usage already contains it.
    std::string make_usage(const CLI::App* app, std::string) const override {
        const auto it = helps_.find(app);
        if (it == helps_.end()) return {};
        return "Usage: " + it->second.usage + "\n\n" + it->second.text;
    }

private:
    struct Help {
        std::string usage, text;
    };
    // Keyed by the address of the app, so the entries are meaningful only while the CLI11 apps of
    // the same parse exist.
    std::map<const CLI::App*, Help> helps_;
};

// In CLI11 a validator returns an empty string to accept a value and an error text to refuse it.
// The text is taken by reference but left as typed, so NumberOf parses the same characters again
// after the parse.
CLI::Validator NumberValidator() {
    return CLI::Validator(
        [](std::string& text) {
            DWORD number = 0;
            return ParseNumber(text, &number) ? std::string() : '"' + text + "\" " + kNumberError;
        },
        "");
}

// A text that is not UTF-8 would reach the registry with its bytes replaced.
CLI::Validator Utf8Validator() {
    return CLI::Validator(
        [](std::string& text) {
            // The decoded text is thrown away; only whether the decoding succeeds counts here.
            // SettingOf widens the text itself later.
            std::u16string decoded;
            return regfile::DecodeUtf8(text, &decoded) ? std::string()
                                                       : std::string("the value is not UTF-8 text");
        },
        "");
}

// Relies on NumberValidator having accepted the text: the result of ParseNumber is not looked at.
// An empty text gives 0, and so would a refused one, because ParseNumber writes its output only
// when it succeeds.
DWORD NumberOf(const std::string& text) {
    DWORD number = 0;
    if (!text.empty()) ParseNumber(text, &number);  // validated by the parse
    return number;
}

// CLI11's messages, folded onto one line.
std::string OneLine(std::string text) {
    // A newline at the end becomes a space here and is then trimmed with the others, so "a\nb\n"
    // ends as "a b".
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

const char kNumbers[] = "Numbers are decimal, or hexadecimal after 0x, from 0 to 4294967295.";

// The rows whose options `command` takes.
std::vector<const ValueRow*> OptionRows(const char* command) {
    // The result points into the table that ValueRows gives and keeps its order, which becomes the
    // order of the options in the help and in the usage. The table has to outlive every parse.
    std::vector<const ValueRow*> rows;
    for (const ValueRow& row : ValueRows())
        if (row.option != nullptr && std::string(row.key->command) == command) rows.push_back(&row);
    return rows;
}

// The options of a command that take a value, and its flags.
struct CommandOptions {
    // UnambiguityError works from these lists before CLI11 runs. An option in neither list passes
    // that check unexamined and is left to CLI11.
    std::string name;
    std::vector<std::string> values;
    std::vector<std::string> flags;
};

// Adds the table's options to the command's fixed flags. A row with a placeholder takes a value,
// one without is a flag. OptionsUsage tells the two apart by the negation and ValueOptions::Bind
// by the kind, so a row has to be consistent in all three: a flag row has kind kFlag, a negation
// and no placeholder.
CommandOptions ValueCommandOptions(const char* command, std::vector<std::string> flags) {
    CommandOptions options{command, {}, std::move(flags)};
    for (const ValueRow* row : OptionRows(command)) {
        if (row->placeholder != nullptr) {
            options.values.push_back(row->option);
        } else {
            options.flags.push_back(row->option);
            if (row->negation != nullptr) options.flags.push_back(row->negation);
        }
    }
    return options;
}

// The names written out here repeat options that the Add functions and AddTraceCommand define. A
// new option needs an entry here too, under values if it takes one, or a missing value or a stray
// "=..." is no longer caught before CLI11 sees it. The rows of kernel and apps come in through the
// table by themselves.
std::vector<CommandOptions> KnownCommands() {
    return {
        ValueCommandOptions("kernel", {"--dry-run", "--verbose"}),
        ValueCommandOptions("apps", {"--off", "--all", "--dry-run", "--verbose"}),
        {"show", {}, {"--json"}},
        {"export", {}, {"--trace"}},
        {"import", {}, {"--dry-run", "--verbose"}},
        {"trace",
         {"--module", "--levels", "--enable-mask", "--header", "--dir"},
         {"--json", "--file", "--debugger", "--console", "--keep", "--dry-run", "--verbose"}},
    };
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The flag row `name` is the option or the --no- form of, or null.
const ValueRow* FlagRow(const std::string& name) {
    // Rows without a negation are passed over, so a plain flag such as --dry-run gives null and
    // its error message suggests no other form.
    for (const ValueRow& row : ValueRows())
        if (row.negation != nullptr && (name == row.option || name == row.negation)) return &row;
    return nullptr;
}

// What CLI11 would take otherwise and the tool refuses: an unknown command,
// an option whose value is missing and that takes the next option as its
// value instead, a flag given a value.
std::string UnambiguityError(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& host_values) {
    // Kept in a local that does not change during the loop, because command points into it.
    const std::vector<CommandOptions> commands = KnownCommands();
    const CommandOptions* command = nullptr;
    // One pass over the arguments in the order typed. The command becomes known at the first
    // argument that does not begin with a dash, and from then on its own option lists apply as
    // well as the host's.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The value of a host option given before the command does not get here, as the step over
        // it below skips it; otherwise it would be taken for an unknown command. Later words, such
        // as a file name or the "on" of "trace on", fail this test because the command is already
        // set.
        if (command == nullptr && !argument.starts_with("-")) {
            for (const CommandOptions& known : commands)
                if (argument == known.name) command = &known;
            if (command == nullptr)
                return "unknown command \"" + argument +
                       "\"; the commands are kernel, apps, show, export, import and trace";
            continue;
        }
        // Short options and plain words are left to CLI11.
        if (!argument.starts_with("--")) continue;
        const size_t equals = argument.find('=');
        // Without an equals sign, find gives npos and substr returns the whole argument, so the
        // name is right for both "--type" and "--type=7".
        const std::string name = argument.substr(0, equals);
        const bool takes_value =
            Has(host_values, name) || (command != nullptr && Has(command->values, name));
        // "--dump-file --type 7" is refused here, since --type would become the path. A value that
        // begins with a single dash goes through, and an option at the very end of the line is
        // left for CLI11 to report.
        if (takes_value && equals == std::string::npos && i + 1 < arguments.size()) {
            const std::string& next = arguments[i + 1];
            if (next.starts_with("--"))
                return name + ": the value is missing (\"" + next +
                       "\" follows it); a value that begins with -- is written " + name + "=" +
                       next;
            // Without this step the value would be examined as an argument in its own right on the
            // next round.
            ++i;  // the value
        }
        // "--dry-run=1" is refused. For a flag with a --no- form, as in "--auto-reboot=0", the
        // message names both forms, because the caller probably meant one of them.
        if (command != nullptr && Has(command->flags, name) && equals != std::string::npos) {
            if (const ValueRow* row = FlagRow(name))
                return name + " takes no value (\"" + argument + "\"): write " + row->option +
                       " or " + row->negation;
            return name + " takes no value (\"" + argument + "\")";
        }
    }
    return {};
}

// "[--dump-file PATH] [--[no-]auto-reboot] ...", broken into lines indented
// under the command's name.
std::string OptionsUsage(const std::string& command_line, const std::vector<const ValueRow*>& rows,
                         const std::vector<std::string>& more) {
    std::vector<std::string> parts;
    parts.reserve(rows.size() + more.size());
    // A flag row is shown once for both of its forms: substr(2) drops the dashes, so --auto-reboot
    // becomes [--[no-]auto-reboot]. A row without a negation needs its placeholder, which is
    // appended as it is.
    for (const ValueRow* row : rows)
        parts.push_back(row->negation != nullptr
                            ? "[--[no-]" + std::string(row->option).substr(2) + "]"
                            : "[" + std::string(row->option) + " " + row->placeholder + "]");
    parts.insert(parts.end(), more.begin(), more.end());
    // For "dumpconfig kernel", 17 characters, the indent is 18 spaces, which is the column where
    // "kernel" starts once make_usage has put "Usage: " in front.
    const std::string indent(command_line.size() + 1, ' ');
    // usage collects the whole text while line holds just its last line, so that the width is
    // measured from the last break and not from the start.
    std::string usage = command_line, line = command_line;
    for (const std::string& part : parts) {
        // The 1 is the space before the part. After a line of 17 characters a part of 70 still
        // fits, making 88, and one of 71 starts a new line. A part is never split, so a very long
        // one may exceed the width on a line of its own.
        if (line.size() + 1 + part.size() > 88) {
            usage += "\n" + indent + part;
            line = indent + part;
        } else {
            usage += " " + part;
            line += " " + part;
        }
    }
    return usage;
}

// What a command builder leaves: the command's CLI11 app and, once the line
// is parsed, the command it names, or a usage error.
struct BuiltCommand {
    // Owned by the parent CLI::App, so the pointer is good only as long as the app in
    // ParseCommandLine.
    CLI::App* app;
    // To be called after a successful parse, since the option targets are filled by then. The
    // closure also holds the shared pointers to those targets, which keeps them alive while CLI11
    // writes to them.
    std::function<std::variant<Command, std::string>()> make;
};

// What the builders share during one parse. The references are to locals of ParseCommandLine, so a
// Builder must not outlive that call.
struct Builder {
    CLI::App& app;
    HelpFormatter& formatter;
    const HostText& host;
    std::string tool;  // "dumpconfig [host options] "
};

// The flags are bound to the fields of options, which therefore has to stay at its address until
// the parse is over. export_name goes into the help text and nowhere else.
void AddWriteOptions(CLI::App* app, WriteOptions* options, const std::string& export_name) {
    app->add_flag("--dry-run", options->dry_run,
                  "Print the record, value by value, old -> new; write nothing");
    app->add_flag("--verbose", options->verbose,
                  "Print the same after " + export_name + " succeeded");
}

// The options of the values a command sets, one per row of its key: --name
// VALUE, or a flag and its --no- form.
class ValueOptions {
public:
    ValueOptions(CLI::App* app, const char* command) {
        const std::vector<const ValueRow*> rows = OptionRows(command);
        // All elements are created before the first Bind, because Bind hands CLI11 references to
        // their members; growing the vector afterwards would move them and leave the options
        // writing to freed memory.
        bound_.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) Bind(app, rows[i], &bound_[i]);
    }

    // What the options given change.
    Changes Given() const {
        Changes changes;
        for (const Bound& bound : bound_) {
            const ValueRow& row = *bound.row;
            if (row.kind == ValueKind::kFlag) {
                // on and off cannot both be set, as Bind makes the two flags exclude each other.
                // If neither was given the value is left out of the changes, which is different
                // from setting it to 0.
                if (bound.on || bound.off) changes[row.name] = Number(bound.on ? 1 : 0);
            } else if (bound.option->count() != 0) {
                // Decided by the count and not by the text, so that a value given as 0 or as an
                // empty string still counts as a change.
                changes[row.name] = SettingOf(row, bound.text);
            }
        }
        return changes;
    }

private:
    // The targets of one row's options: a flag row uses on and off, the others use text. For a
    // flag row, option is the positive form.
    struct Bound {
        const ValueRow* row = nullptr;
        CLI::Option* option = nullptr;
        std::string text;
        bool on = false, off = false;
    };

    // Must be given an element of bound_ at its final address. The kind chooses the form: two
    // mutually exclusive flags, or an option with a value whose validator depends on whether the
    // row holds text or a number.
    static void Bind(CLI::App* app, const ValueRow* row, Bound* bound) {
        bound->row = row;
        if (row->kind == ValueKind::kFlag) {
            bound->option =
                app->add_flag(row->option, bound->on, std::string(row->name) + " 1: " + row->what);
            CLI::Option* off =
                app->add_flag(row->negation, bound->off, std::string(row->name) + " 0");
            bound->option->excludes(off);
            off->excludes(bound->option);
            return;
        }
        bound->option =
            app->add_option(row->option, bound->text, row->help)->type_name(row->placeholder);
        if (row->kind != ValueKind::kPath && row->kind != ValueKind::kFolder)
            bound->option->check(NumberValidator());
        else
            bound->option->check(Utf8Validator());
    }

    // Expects text that the row's validator has accepted. A count of 0 becomes an empty Setting
    // and not the number 0, matching the help of import, where deleting a count stands for the
    // count 0; for the other numeric kinds 0 stays Number(0).
    static Setting SettingOf(const ValueRow& row, const std::string& text) {
        if (row.kind == ValueKind::kPath || row.kind == ValueKind::kFolder)
            return Path(Widen(text));
        const DWORD number = NumberOf(text);
        return row.kind == ValueKind::kCount && number == 0 ? Setting{} : Number(number);
    }

    std::vector<Bound> bound_;  // sized once: the options point into it
};

const char kChangesText[] =
    "Reads the key's current values first, as show does, changes those that the options\n"
    "name and passes the whole record to the export once: what no option names keeps the\n"
    "value the key holds. A value the key lacks, or holds in another form than the export\n"
    "writes, is read as the system's default for it, with a line on standard error that\n"
    "names it and what is written instead; a flag above the record's byte is read as on\n"
    "(1). At least one value must be named. A value given as --name VALUE cannot begin\n"
    "with --; write --name=--VALUE for that.\n";

const char kNothingToChange[] = "nothing to change: name at least one value to set";

BuiltCommand AddKernel(Builder& b) {
    // Shared, because the options bound to it are written during the parse, after this function
    // has returned. The closure returned at the end holds the reference that keeps it alive.
    auto command = std::make_shared<KernelCommand>();
    CLI::App* kernel = b.app.add_subcommand("kernel", "Change the kernel crash-dump settings");
    auto options = std::make_shared<ValueOptions>(kernel, "kernel");
    AddWriteOptions(kernel, &command->options, kCrashControlKey.export_name);
    b.formatter.SetHelp(
        kernel,
        OptionsUsage(b.tool + "kernel", OptionRows("kernel"), {"[--dry-run]", "[--verbose]"}),
        "Changes the kernel crash-dump settings, the values under\n"
        "HKLM\\System\\CurrentControlSet\\Control\\CrashControl, through "
        "DeDaduz::Memory::Config::Set.\n" +
            std::string(kChangesText) +
            "Where the key has no DumpFile or MinidumpDir, the system's defaults are written,\n"
            "%SystemRoot%\\MEMORY.DMP and %SystemRoot%\\Minidump, and standard error says so.\n"
            "The numbers go to the registry unchanged. The kernel reads them when it starts: they\n"
            "take effect after a restart.\n");
    kernel->footer(std::string(kNumbers) +
                   "\nA flag and its --no- form cannot be given together, and neither takes a "
                   "value.\n"
                   "\nExamples:\n"
                   "  dumpconfig kernel --dump-file '%SystemRoot%\\MEMORY.DMP' "
                   "--minidump-dir '%SystemRoot%\\Minidump' \\\n"
                   "      --type 7 --minidumps 50 --auto-reboot --log-event --overwrite\n"
                   "  dumpconfig kernel --type 3            (only CrashDumpEnabled changes)\n"
                   "  dumpconfig kernel --no-auto-reboot --dry-run\n" +
                   b.host.examples_note);
    // Collects the changes after the parse. An empty set is refused, so "dumpconfig kernel
    // --dry-run" ends as a usage error. The returned Command is a copy, independent of the CLI11
    // objects.
    return {kernel, [command, options]() -> std::variant<Command, std::string> {
                command->changes = options->Given();
                if (command->changes.empty()) return kNothingToChange;
                return *command;
            }};
}

BuiltCommand AddApps(Builder& b) {
    auto command = std::make_shared<AppsCommand>();
    CLI::App* apps =
        b.app.add_subcommand("apps", "Change or turn off the local dumps of crashing applications");
    auto options = std::make_shared<ValueOptions>(apps, "apps");
    CLI::Option* off =
        apps->add_flag("--off", command->off, "Delete the LocalDumps key: no more local dumps");
    CLI::Option* all =
        apps->add_flag("--all", command->all, "With --off: its per-application subkeys too");
    // --all alone is a usage error: it only widens what --off deletes.
    all->needs(off);
    // Has to come before the exclusions below, because CLI11's get_option throws for an option
    // that has not been added yet.
    AddWriteOptions(apps, &command->options, kLocalDumpsKey.export_name);
    // --off deletes: it takes no value to set, and nothing to print afterwards.
    for (const ValueRow* row : OptionRows("apps")) off->excludes(apps->get_option(row->option));
    off->excludes(apps->get_option("--verbose"));
    b.formatter.SetHelp(
        apps,
        OptionsUsage(b.tool + "apps", OptionRows("apps"), {"[--dry-run]", "[--verbose]"}) +
            "\n       " + b.tool + "apps --off [--all] [--dry-run]",
        "Changes the local dumps that Windows Error Reporting takes of crashing applications,\n"
        "the values under HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps"
        "\nin the 64-bit view, through DeDaduz::UserApps::Config::Set.\n" +
            std::string(kChangesText) +
            "The numbers go to the registry unchanged.\n"
            "\nWindows Error Reporting takes local dumps while the LocalDumps key exists: where\n"
            "it does not, apps creates it, which turns local dumps on for every application, and\n"
            "says so. --off deletes the key (the tool's own registry call; the library has no\n"
            "export for it) after printing what it removes. Where the key has per-application\n"
            "subkeys (LocalDumps\\<program>.exe), it names them and deletes nothing unless --all\n"
            "is given.\n");
    apps->footer(std::string(kNumbers) +
                 "\n\nExamples:\n"
                 "  dumpconfig apps --folder '%LOCALAPPDATA%\\CrashDumps' --count 10 --type 2\n"
                 "  dumpconfig apps --type 1              (only DumpType changes)\n"
                 "  dumpconfig apps --off\n" +
                 b.host.examples_note);
    return {apps, [command, options]() -> std::variant<Command, std::string> {
                command->changes = options->Given();
                // With --off the changes are empty, as the exclusions above rule out the value
                // options, and that is a complete command. Without it at least one value must be
                // named.
                if (!command->off && command->changes.empty()) return kNothingToChange;
                return *command;
            }};
}

BuiltCommand AddShow(Builder& b) {
    auto command = std::make_shared<ShowCommand>();
    CLI::App* show =
        b.app.add_subcommand("show", "Print the values of both keys and their meaning");
    b.formatter.SetHelp(
        show, b.tool + "show [--json]",
        "Prints every value of the CrashControl and LocalDumps keys with its type and, for the\n"
        "documented values, what it means; numbers as 0x00000007 (7). A documented value that\n"
        "is absent is listed with the default that applies; a key that does not exist is said\n"
        "to (for LocalDumps: local dumps are off). A value in another form than the one the\n"
        "library writes gets a warning on standard error. Per-application subkeys of\n"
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
        "                          \"warning\": (only for a form the library does not write) "
        "string}],\n"
        "              \"subkeys\": [\"<program>.exe\", ...]}]}\n"
        "\"default\" is true for a documented value that is absent: its \"data\" is then the\n"
        "system's default, or null when the system has no fixed one. The hex bytes of an\n"
        "empty value are \"\". A LocalDumps that does not exist lists no values.\n");
    show->add_flag("--json", command->json, "Print one JSON object, for scripts");
    show->footer("Examples:\n  dumpconfig show\n  dumpconfig show --json");
    // There is nothing to check after the parse, so this closure cannot refuse; the same holds for
    // export and import.
    return {show, [command]() -> std::variant<Command, std::string> { return *command; }};
}

BuiltCommand AddExport(Builder& b) {
    CLI::App* export_command = b.app.add_subcommand("export", "Print both keys as a .reg file");
    b.formatter.SetHelp(
        export_command, b.tool + "export [--trace]",
        "Prints the values of both keys that the library writes, in the form it writes them, as\n"
        "a .reg file, \"Windows Registry Editor Version 5.00\", that dumpconfig import, reg "
        "import\nand regedit accept, so that importing it on another machine gives that machine "
        "the\nsame settings: a count that is absent is exported as its deletion\n"
        "(\"MinidumpsCount\"=-), and local dumps that are off as the deletion of the LocalDumps\n"
        "key ([-HKEY_LOCAL_MACHINE\\...\\LocalDumps]). Other values of the keys, and the\n"
        "per-application subkeys of LocalDumps, are named in comment lines and not exported.\n"
        "A console shows the file as text; redirected to a file or a pipe it is written as\n"
        "regedit writes it, UTF-16LE with a byte-order mark.\n"
        "\n--trace adds the trace key, HKLM\\SYSTEM\\CurrentControlSet\\Services\\duza0\\Trace,\n"
        "and each module's subkey: the values the library reads there, in the form it reads\n"
        "as they look (a REG_DWORD; REG_SZ or REG_EXPAND_SZ text), and those of them that\n"
        "are absent as their deletions, so that import gives another machine the same trace.\n"
        "A trace key that does not exist is not exported (its deletion would take away every\n"
        "module's configuration on the machine that imports it).\n");
    auto command = std::make_shared<ExportCommand>();
    export_command->add_flag("--trace", command->trace, "The trace key and its subkeys too");
    export_command->footer(
        "Examples:\n  dumpconfig export > settings.reg\n"
        "  dumpconfig export --trace > settings.reg\n" +
        b.host.export_note);
    return {export_command, [command]() -> std::variant<Command, std::string> { return *command; }};
}

BuiltCommand AddImport(Builder& b) {
    auto command = std::make_shared<ImportCommand>();
    CLI::App* import =
        b.app.add_subcommand("import", "Apply a .reg file of the two keys through the exports");
    b.formatter.SetHelp(
        import, b.tool + "import FILE [--dry-run] [--verbose]",
        "Applies a .reg file, as export and regedit write it (UTF-16LE or UTF-8, \"Windows\n"
        "Registry Editor Version 5.00\", or \"REGEDIT4\" in the ANSI code page), through the\n"
        "two exports: the values it holds change, the others keep what the key holds, as with\n"
        "kernel and apps. It accepts only the values the library writes, in the form it writes\n"
        "them, in the CrashControl and LocalDumps keys, and the deletions export writes: of\n"
        "MinidumpsCount or DumpCount (the count 0), and of the LocalDumps key (as apps --off,\n"
        "refused while it has per-application subkeys). Anything else, and a file that does\n"
        "not end with the empty line that regedit writes after each key's values (one cut\n"
        "short), refuses the whole file, by its line number, and nothing is written.\n");
    import->add_option("FILE", command->file, "The .reg file")->required();
    // An import may concern both keys, hence the plural in place of one export's name.
    AddWriteOptions(import, &command->options, "the exports");
    import->footer(
        "Examples:\n  dumpconfig import settings.reg\n"
        "  dumpconfig import settings.reg --dry-run\n");
    return {import, [command]() -> std::variant<Command, std::string> { return *command; }};
}

BuiltCommand AddTrace(Builder& b) {
    // Filled in by AddTraceCommand, which is given its address, and kept alive by the closure
    // below. line->trace is read only after that call.
    auto line = std::make_shared<TraceCommandLine>();
    AddTraceCommand(
        b.app, b.tool,
        [&b](const CLI::App* command, std::string usage, std::string text) {
            b.formatter.SetHelp(command, std::move(usage), std::move(text));
        },
        line.get());
    return {line->trace, [line]() -> std::variant<Command, std::string> {
                // Runs after the parse and may still refuse the line; an empty string means that
                // it is accepted and line->command can be returned.
                const std::string refused = FinishTraceCommand(line.get());
                if (!refused.empty()) return refused;
                return line->command;
            }};
}

// CLI11's "not expected" error, with the arguments in the order given.
std::string ExtrasText(const std::vector<std::string>& arguments, const CLI::App& app,
                       const std::vector<BuiltCommand>& commands) {
    // CLI11 keeps the leftovers separately in the app and in each command, so both are gathered
    // before they are sorted into the order typed.
    std::vector<std::string> left = app.remaining();
    for (const BuiltCommand& command : commands)
        if (command.app->parsed())
            for (const std::string& extra : command.app->remaining()) left.push_back(extra);
    std::string listed;
    size_t count = 0;
    for (const std::string& argument : arguments) {
        const auto found = std::find(left.begin(), left.end(), argument);
        if (found == left.end()) continue;
        // Each match uses up one leftover, so an argument is listed as often as it was left over:
        // "show x x" lists x twice.
        left.erase(found);
        listed += " " + argument;
        ++count;
    }
    return std::string(count == 1 ? "The following argument was not expected:"
                                  : "The following arguments were not expected:") +
           listed;
}

}  // namespace

// Reads the whole text as an unsigned 32-bit number: "0x1F" gives 1 * 16 + 15 = 31, and "010"
// gives 10, since a leading zero does not mean octal. Signs, spaces and an empty text are refused.
// *number is written only on success.
bool ParseNumber(const std::string& text, DWORD* number) {
    // "0x" alone has size 2 and so counts as decimal, where the x is then refused as a digit.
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
        // Tested after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and the 64-bit arithmetic cannot wrap, however long the text is. 4294967295 passes and
        // 4294967296 does not.
        if (value > 0xFFFFFFFFull) return false;
    }
    *number = static_cast<DWORD>(value);
    return true;
}

// Whether carrying out the command may change something: true for kernel, apps and import unless
// --dry-run was given, which includes apps --off. For trace the decision is left to TraceWrites.
bool MayWrite(const Command& command) {
    if (const auto* kernel = std::get_if<KernelCommand>(&command)) return !kernel->options.dry_run;
    if (const auto* apps = std::get_if<AppsCommand>(&command)) return !apps->options.dry_run;
    if (const auto* import = std::get_if<ImportCommand>(&command)) return !import->options.dry_run;
    if (const auto* trace = std::get_if<TraceCommand>(&command)) return TraceWrites(*trace);
    // show and export end here. A command type added to the variant also counts as one that writes
    // nothing until it gets a line above.
    return false;
}

// Builds the app, refuses ambiguous spellings, lets CLI11 parse, then asks the parsed command for
// its result. Exactly one outcome is filled in: the command, the output text of --help or
// --version, or an error with the usage exit status. CLI11's parse errors are caught here and do
// not reach the caller.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine result;
    const HostText host = HostHelp();

    CLI::App app("Apply, show, export and import the machine's crash-dump settings", "dumpconfig");
    auto formatter = std::make_shared<HelpFormatter>();
    formatter->column_width(24);
    app.formatter(formatter);  // before the commands, which inherit it
    app.set_version_flag("--version", std::string("dumpconfig ") + DUMPCONFIG_VERSION,
                         "Print the version and exit");
    app.require_subcommand(1);
    app.fallthrough();  // the tool's own options are taken after the command too
    // The host options write straight into the result, so they are present whichever outcome
    // follows.
    AddHostOptions(app, &result.host);
    Builder builder{app, *formatter, host, "dumpconfig " + host.usage_prefix};
    formatter->SetHelp(
        &app, builder.tool + "COMMAND [OPTIONS]",
        "Applies, shows, exports and imports the machine's crash-dump settings through the two\n"
        "exports of DaRureDuzezaRur. kernel and apps read the key's current values, change\n"
        "those that their options name and pass the whole record to the export once; the\n"
        "other values stay as they are.\n" +
            host.registry_note);
    app.footer(
        "Exit status: 0 done; 1 the operation failed or was refused, nothing more written (a\n"
        "failed export leaves the values it wrote before the failure), with the Win32 error\n"
        "code and the system's text for it on standard error; 2 a bad command line, when\n"
        "nothing is read or written. A run whose standard output cannot be written whole\n"
        "(a full disk, a closed pipe) exits with 1, whatever the command, --help included;\n"
        "what it wrote to the registry before stays written.\n"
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

    // The elements of a braced list are evaluated from left to right, so the commands are added,
    // and listed in the help, in this order.
    const std::vector<BuiltCommand> commands = {AddKernel(builder), AddApps(builder),
                                                AddShow(builder),   AddExport(builder),
                                                AddImport(builder), AddTrace(builder)};
    // Ends the parse with a message, the usage of the command that CLI11 reached, or of the tool
    // itself if it reached none, and a pointer to the matching --help. It can therefore be used
    // only after app.parse has run.
    const auto usage_error = [&](const std::string& message) {
        const CLI::App* failed = &app;
        for (const BuiltCommand& command : commands)
            if (command.app->parsed()) failed = command.app;
        const std::string name = failed == &app ? "dumpconfig" : "dumpconfig " + failed->get_name();
        result.exit_status = kExitUsage;
        result.error = "dumpconfig: " + message + "\n" + "Usage: " + formatter->Usage(failed) +
                       "\n" + "Run \"" + name + " --help\" for more.\n";
        return result;
    };

    // CLI11 takes its arguments last first. It takes "--name=" for "--name"
    // alone and then the next argument as its value; an empty value given so
    // is an empty value.
    std::vector<std::string> reversed;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        // Requires the first equals sign to be the last character and a name of at least one
        // letter: "--dir=" is split, while "--=" and "--dir=a=" are passed on unchanged.
        if (it->size() > 3 && it->starts_with("--") && it->back() == '=' &&
            it->find('=') == it->size() - 1) {
            // The empty value is pushed before its option because the list is backwards; CLI11
            // then meets "--dir" first and the empty string as its value.
            reversed.emplace_back();
            reversed.push_back(it->substr(0, it->size() - 1));
        } else {
            reversed.push_back(*it);
        }
    }
    // Looks at the arguments as typed, not at the reversed list, since it depends on what follows
    // what.
    const std::string refused = UnambiguityError(arguments, host.value_options);
    try {
        if (!refused.empty()) {
            // Parsed for the usage of the command named; the refusal stands.
            try {
                // Whatever this parse throws is dropped, a request for help included, so "kernel
                // --dry-run=1 --help" still ends with the refusal.
                app.parse(reversed);
            } catch (const CLI::Error&) {
            }
            return usage_error(refused);
        }
        app.parse(reversed);
    } catch (const CLI::CallForVersion& version) {
        // In CLI11 this exception derives from Success, and Success and ExtrasError derive from
        // ParseError, so the handlers have to go from the specific to the general.
        result.output = std::string(version.what()) + "\n";
        return result;
    } catch (const CLI::Success&) {  // --help: of the command that was named, if any
        result.output = app.help();
        return result;
    } catch (const CLI::ExtrasError&) {
        return usage_error(ExtrasText(arguments, app, commands));
    } catch (const CLI::ParseError& error) {
        return usage_error(OneLine(error.what()));
    }

    // require_subcommand(1) lets a single command through. Its closure may still refuse the line,
    // for example when kernel names no value, and that is reported like any other usage error.
    for (const BuiltCommand& command : commands) {
        if (!command.app->parsed()) continue;
        std::variant<Command, std::string> made = command.make();
        if (const auto* refusal = std::get_if<std::string>(&made)) return usage_error(*refusal);
        result.command = std::get<Command>(std::move(made));
    }
    return result;
}

}  // namespace dumpconfig
