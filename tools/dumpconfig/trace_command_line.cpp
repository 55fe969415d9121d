/*
 * Declares the trace command with its four actions to CLI11, then turns what was parsed into a
 * TraceCommand. The work has two phases around the parse: AddTraceCommand binds the options to
 * fields of a TraceCommandLine, the parser fills them, and FinishTraceCommand checks them and
 * completes the command inside that same object. Plain flags and the module name go straight into
 * the command, while masks, word lists and the line count stay text until the second phase, which
 * reports a bad one in its own words. The tables of level and header bits feed both the help and
 * the parsing, so the two agree.
 */
#include "tools/dumpconfig/trace_command_line.h"

#include <CLI/CLI.hpp>

#include "reg_file.h"
#include "tools/dumpconfig/command_line.h"
#include "tools/dumpconfig/trace_values.h"
#include "tools/dumpconfig/value_table.h"

namespace dumpconfig {

namespace {

// Joins the words with commas, the separator going before each word but the first: a and b give
// "a,b". The help and the error messages both use it.
std::string Words(std::span<const NamedBit> bits) {
    std::string text;
    for (const NamedBit& bit : bits) text += (text.empty() ? "" : ",") + std::string(bit.word);
    return text;
}

// Writes one help line for each bit. The word is padded to 10 columns, so a word of 6 letters gets
// 4 spaces and the numbers line up. A word must not be longer than 10: the padding is an unsigned
// subtraction and would wrap around. %04lX is a minimum width, so 0x8 prints as 0x0008, and a full
// 32-bit value takes 10 characters and a NUL of the 16 reserved.
std::string BitTable(std::span<const NamedBit> bits) {
    std::string text;
    for (const NamedBit& bit : bits) {
        char number[16];
        (void)std::snprintf(number, sizeof number, "0x%04lX", static_cast<unsigned long>(bit.bit));
        const std::string word = bit.word;
        text += "  " + word + std::string(10 - word.size(), ' ') + number + "  " + bit.name + ": " +
                bit.meaning + "\n";
    }
    return text;
}

// The four actions bind their --module to the same string, which works because only one action is
// parsed in a run. Afterwards the string alone does not tell whether the option was given, so
// FinishTraceCommand asks the counts.
void AddModule(CLI::App* command, TraceCommandLine* line, const char* help) {
    command->add_option("--module", line->command.module, help)->type_name("NAME");
}

// Shared by on and off, the two actions that TraceWrites can report as writing.
void AddWriteFlags(CLI::App* command, TraceCommandLine* line) {
    command->add_flag("--dry-run", line->command.dry_run,
                      "Print what would be written; write nothing");
    command->add_flag("--verbose", line->command.verbose, "Print what was written");
}

}  // namespace

// CLI11 keeps references to the bound fields and fills them during the parse, so `line` must stay
// at its address until the parse is over. The app owns the subcommands. The pointers stored in
// `line` are what FinishTraceCommand later asks for counts and for the parsed action, so the app
// has to outlive that call too.
void AddTraceCommand(CLI::App& app, const std::string& tool, const SetCommandHelp& set_help,
                     TraceCommandLine* line) {
    TraceCommand& command = line->command;
    line->trace = app.add_subcommand(
        "trace", "Show, turn on and off the library's trace, and print its log file");
    CLI::App* trace = line->trace;
    // Exactly one action must follow. FinishTraceCommand relies on this: it has no case for none
    // or for two.
    trace->require_subcommand(1);
    // Shared by the help of trace itself, on and off. It starts with a newline, which leaves a
    // blank line after the text before it.
    const std::string where =
        "\nThe trace is configured in " + std::string(kTraceKey.title) +
        ":\nvalues in the key apply to every module, a subkey named after a module refines\n"
        "them, and the key's ForceEnableMask, ForceParamsMask, ForceCommonFileFlag and\n"
        "DisableContextFlag override both. The tool opens the key without a view flag, as\n"
        "the library does: a 32-bit dumpconfig.exe, like the 32-bit DLL, reads and writes\n"
        "the 32-bit view, the 64-bit one the 64-bit view (Windows keeps one SYSTEM hive for\n"
        "both). Runs that write take turns as the other commands' runs do.\n";
    set_help(trace, tool + "trace show|on|off|log [OPTIONS]",
             "Shows which trace configuration is in effect for each module and why, turns it on\n"
             "and off, and prints a module's log file.\n" +
                 where);
    trace->footer("Run \"dumpconfig trace ACTION --help\" for the options of an action.");

    line->show = trace->add_subcommand("show", "Print the trace key and what each module does");
    set_help(
        line->show, tool + "trace show [--module NAME] [--json]",
        "Prints the values of the key and of each module subkey as stored, then for each\n"
        "module (every subkey, and DaRureDuzezaRur always) whether its trace is on, its\n"
        "effective EnableMask, ParamsMask, CommonFileFlag and ContextMask with where each\n"
        "came from (built-in, the key, the subkey, a Force value, DisableContextFlag), the\n"
        "bits by name, and its log file with where its directory came from. The values are\n"
        "those the library's own reading derives. A stored value read otherwise than it\n"
        "looks gets a note: a number is any 4 bytes or fewer, whatever the type (a REG_SZ\n"
        "\"8\" is 0x00000038), longer data counts as absent, a text over 520 units counts\n"
        "as absent, %NAME% in a text is not expanded.\n"
        "\n--json prints the same as one JSON object: {\"key\": {\"path\", \"exists\",\n"
        "\"values\": [{\"name\", \"type\", \"data\"}], \"subkeys\": [{\"name\", \"values\"}]},\n"
        "\"modules\": [{\"module\", \"subkey\", \"enabled\", \"state\", \"EnableMask\" and\n"
        "\"ParamsMask\": {\"value\", \"from\", \"bits\"}, \"CommonFileFlag\" and \"ContextMask\":\n"
        "{\"value\", \"from\"}, \"log_file\": {\"path\", \"directory_from\"}, \"reads\":\n"
        "[{\"value\", \"in\", \"read\", \"number\" | \"text\"}], \"notes\": [...]}]}; \"from\" is\n"
        "built-in, key, subkey, force or DisableContextFlag; \"directory_from\" is\n"
        "CommonFileName, TracePath, Temp, Tmp, windir or C:\\.\n");
    AddModule(line->show, line, "Only this module");
    line->show->add_flag("--json", command.json, "Print one JSON object, for scripts");

    line->on = trace->add_subcommand("on", "Turn the trace on, in the key or a module's subkey");
    set_help(line->on,
             tool +
                 "trace on [--module NAME] [--levels LIST | --enable-mask N] [--file]\n"
                 "         [--debugger] [--console] [--header LIST] [--keep] [--dir DIR]\n"
                 "         [--common [FILE]] [--dry-run] [--verbose]",
             "Writes EnableMask and ParamsMask, in the module's subkey with --module, otherwise\n"
             "in the key (every module), keeping what no option names: without --levels the\n"
             "stored levels stay, or errors when there are none (every line of this library is\n"
             "an error); without a sink option the stored sinks stay, or the log file; without\n"
             "--header the stored header fields stay. --dir writes TracePath, which only the key\n"
             "holds; --common writes CommonFileFlag 1 and --common FILE the subkey's\n"
             "CommonFileName too (with --module only: no other key holds it). Afterwards it\n"
             "prints what each module concerned does, and warns where a Force value in the key,\n"
             "or a module's subkey, overrides what it wrote. A process reads the configuration\n"
             "at its module's first trace line.\n" +
                 where + "\nLevels (--levels, or all for every bit, 0xFFFFFFFF):\n" +
                 BitTable(TraceLevelBits()) + "\nHeader fields (--header, or all):\n" +
                 BitTable(TraceHeaderBits()));
    AddModule(line->on, line, "In this module's subkey");
    // Both ways to name the mask are kept as text, because FinishTraceCommand has to tell an
    // option left out from one that gives 0.
    CLI::Option* levels =
        line->on
            ->add_option("--levels", line->levels, "Levels: " + Words(TraceLevelBits()) + ", all")
            ->type_name("LIST");
    CLI::Option* mask =
        line->on->add_option("--enable-mask", line->enable_mask, "EnableMask as a number")
            ->type_name("N");
    // Naming both options is a parse error, so at most one of them reaches FinishTraceCommand,
    // where both write the same enable_mask and the later would silently win.
    levels->excludes(mask);
    mask->excludes(levels);
    line->on->add_flag("--file", line->file, "Lines to the log file (ParamFileSink)");
    line->on->add_flag("--debugger", line->debugger, "Lines to the debugger output");
    line->on->add_flag("--console", line->console, "Lines to a console of the process");
    line->on
        ->add_option("--header", line->header,
                     "Header fields: " + Words(TraceHeaderBits()) + ", all")
        ->type_name("LIST");
    line->on->add_flag("--keep", command.keep, "The log file keeps its lines when a module starts");
    line->on->add_option("--dir", line->dir, "TracePath of the key: the directory of the log files")
        ->type_name("DIR");
    // Takes no value or one. A bare --common leaves the file text empty but still counts as given,
    // which is how FinishTraceCommand tells it from a missing option.
    line->on->add_option("--common", line->common_file, "The shared log file; FILE: its path")
        ->expected(0, 1)
        ->type_name("[FILE]");
    AddWriteFlags(line->on, line);
    line->on->footer(
        "Examples:\n"
        "  dumpconfig trace on --file --dir C:\\Logs --header all\n"
        "  dumpconfig trace on --module DaRureDuzezaRur --levels errors,warnings --debugger\n");

    line->off = trace->add_subcommand("off", "Turn the trace off, for one module or all");
    set_help(line->off, tool + "trace off [--module NAME] [--dry-run] [--verbose]",
             "Writes EnableMask 0 where it takes effect, so the module (every module without\n"
             "--module) writes nothing more; the other values stay, and trace on later turns it\n"
             "back on with the same sinks and file. With --module, in the module's subkey, which\n"
             "beats the key. Without, in the key and in each subkey that holds an EnableMask of\n"
             "its own, and it removes a ForceEnableMask that is not 0 (a Force value of 0 would\n"
             "keep a later trace on from taking effect). A ForceEnableMask that is not 0 turns\n"
             "every module on, whatever a subkey says: then\n"
             "--module refuses and writes nothing. A file sink without ParamKeepLogFile still\n"
             "empties the module's own log file when a process starts its trace.\n" +
                 where);
    AddModule(line->off, line, "Only this module");
    AddWriteFlags(line->off, line);

    line->log = trace->add_subcommand("log", "Print the last lines of a module's log file");
    // Unlike on and off, this help leaves out the shared text about the key, since the action
    // prints a file.
    set_help(line->log, tool + "trace log [--module NAME] [-n N]",
             "Prints the last N lines (20 unless -n says) of the log file the module's\n"
             "configuration names, converted from code page 1251, the trace's encoding: UTF-8\n"
             "natively; on Windows UTF-16 to a console and the console's code page when\n"
             "redirected. A missing file is said, with its path, and the status is 1.\n");
    AddModule(line->log, line, "This module's file (default: DaRureDuzezaRur)");
    line->log->add_option("-n", line->lines, "How many lines")->type_name("N");
}

// Call it once the parse has succeeded. It returns an empty string when the command is complete,
// otherwise the message for the first check that failed, and then the command may be only partly
// filled and must not be run. The text checks come first, because later steps and messages use
// these strings.
std::string FinishTraceCommand(TraceCommandLine* line) {
    TraceCommand& command = line->command;
    // A text that is not UTF-8 would reach the registry with its bytes replaced.
    for (const auto& [option, text] :
         {std::pair{"--module", &command.module}, std::pair{"--dir", &line->dir},
          std::pair{"--common", &line->common_file}}) {
        std::u16string decoded;
        if (!regfile::DecodeUtf8(*text, &decoded))
            return std::string(option) + ": the value is not UTF-8 text";
    }
    // A module is one subkey of the trace key: an empty name would reach the
    // key itself (every module), a backslash a key below the subkey.
    const bool module_given = line->show->count("--module") + line->on->count("--module") +
                                  line->off->count("--module") + line->log->count("--module") !=
                              0;
    // Only a module that was given is checked, because an empty name without the option is valid
    // and stands for the key or the default module. Thus --module "" is refused instead of acting
    // on every module, and a name such as a\b is refused for its backslash.
    if (module_given && (command.module.empty() || command.module.find('\\') != std::string::npos))
        return "--module: \"" + command.module +
               "\" is not a module name: give the name of one subkey, not empty and without \\";
    using Action = TraceCommand::Action;
    // parsed() is true for the one action on the command line, so at most one of these assignments
    // takes effect.
    if (line->show->parsed()) command.action = Action::kShow;
    if (line->on->parsed()) command.action = Action::kOn;
    if (line->off->parsed()) command.action = Action::kOff;
    if (line->log->parsed()) command.action = Action::kLog;
    // Only on has these options. For the other actions the optional fields stay unset.
    if (line->on->parsed()) {
        std::string error;
        DWORD mask = 0;
        // Leaves enable_mask unset when no level is named, which means that the stored levels are
        // kept. The word all is handled here and sets all 32 bits, including those the table has
        // no word for.
        if (!line->levels.empty()) {
            if (line->levels == "all")
                mask = 0xFFFFFFFF;
            else if (!ParseBitWords(TraceLevelBits(), line->levels, &mask, &error))
                return "--levels: " + error + " is not a level; the levels are " +
                       Words(TraceLevelBits()) + " and all";
            command.enable_mask = mask;
        }
        if (!line->enable_mask.empty()) {
            if (!ParseNumber(line->enable_mask, &mask))
                return "--enable-mask: \"" + line->enable_mask +
                       "\" is not a number from 0 to 4294967295 (0xFFFFFFFF)";
            command.enable_mask = mask;
        }
        // Tested after both branches, so it covers a 0 from either option. An unset mask passes,
        // since it asks for no change of levels.
        if (command.enable_mask && *command.enable_mask == 0)
            return "--levels or --enable-mask 0 turns nothing on: use trace off";
        // Collects the sink flags into one mask: --file with --console gives 0x1 | 0x10 = 0x11.
        // With no flag the sum is 0 and sinks stays unset, so that the stored sinks are kept
        // rather than overwritten with none.
        DWORD sinks = 0;
        if (line->file) sinks |= 0x1;
        if (line->debugger) sinks |= 0x8;
        if (line->console) sinks |= 0x10;
        if (sinks != 0) command.sinks = sinks;
        // Asks the count and not the text, so a list that was given is parsed even when it is
        // empty, and without the option header stays unset and the stored fields are kept.
        if (line->on->count("--header") != 0) {
            if (!ParseBitWords(TraceHeaderBits(), line->header, &mask, &error))
                return "--header: " + error + " is not a header field; the fields are " +
                       Words(TraceHeaderBits()) + " and all";
            command.header = mask;
        }
        command.common = line->on->count("--common") != 0;
        command.common_file = line->common_file;
        // A bare --common passes without a module, because it names no file. With a file the
        // module is needed, and its name has already been checked above.
        if (!command.common_file.empty() && command.module.empty())
            return "--common FILE: CommonFileName is read from a module's subkey only; give "
                   "--module";
        // The count separates --dir "" from no --dir at all: the first sets an empty directory,
        // which the next check refuses, and the second leaves dir unset.
        if (line->on->count("--dir") != 0) command.dir = line->dir;
        if (command.dir && command.dir->empty())
            return "--dir: an empty TracePath puts the log files in the root of the current drive; "
                   "give a directory";
    }
    // Without -n the text is empty and the command keeps its default of 20 lines. With -n 50 it
    // becomes 50, while 0 is refused along with text that is not a number.
    if (line->log->parsed() && !line->lines.empty()) {
        DWORD lines = 0;
        if (!ParseNumber(line->lines, &lines) || lines == 0)
            return "-n: \"" + line->lines + "\" is not a number of lines from 1 to 4294967295";
        command.lines = lines;
    }
    return {};
}

}  // namespace dumpconfig
