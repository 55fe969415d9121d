#include "tools/dumpconfig/trace_values.h"

#include <cstdio>

namespace dumpconfig {

namespace {

// clang-format off
constexpr TraceValueRow kRows[] = {
    {"EnableMask", true, true, false, "the levels written", "0: nothing is written"},
    {"ParamsMask", true, true, false, "the sinks, the header fields, keeping the log file", "0: no sink"},
    {"CommonFileFlag", true, true, false, "not 0: the shared log file", "0: the module's own file"},
    {"ContextMask", false, true, false, "the context value callers compare", "0xFFFFFFFF"},
    {"CommonFileName", false, true, true, "the shared log file's full path, read while CommonFileFlag is set", "HvTrace.log in the log directory"},
    {"ForceEnableMask", true, false, false, "replaces EnableMask for every module", "no effect"},
    {"ForceParamsMask", true, false, false, "replaces ParamsMask for every module", "no effect"},
    {"ForceCommonFileFlag", true, false, false, "replaces CommonFileFlag for every module", "no effect"},
    {"DisableContextFlag", true, false, false, "not 0: ContextMask becomes 0xFFFFFFFF", "no effect"},
    {"TracePath", true, false, true, "the directory of the log files, used as written", "Temp, Tmp, windir, else C:\\"},
};

constexpr TraceBit kLevels[] = {
    {0x00000004, "LevelWarning", "warnings", "warnings, with W> before them"},
    {0x00000008, "LevelError", "errors", "errors, with E> before them: every line of this library"},
    {0x00000010, "LevelBreak", "breaks", "break requests, noted on the debugger output"},
};

constexpr TraceBit kParams[] = {
    {0x00000001, "ParamFileSink", "file", "lines to the log file"},
    {0x00000008, "ParamDebuggerSink", "debugger", "lines to the debugger output"},
    {0x00000010, "ParamConsoleSink", "console", "lines to a console of the process"},
    {0x00000100, "ParamKeepLogFile", "keep", "the module's own log file keeps its lines at a start"},
    {0x00000400, "ParamMilliseconds", "ms", "header: milliseconds after the time"},
    {0x00000800, "ParamProcessThread", "ids", "header: process and thread ids"},
    {0x00001000, "ParamTime", "time", "header: the time"},
    {0x00002000, "ParamDate", "date", "header: the date"},
    {0x00004000, "ParamSession", "session", "header: the session id"},
    {0x00008000, "ParamModuleName", "module", "header: the module name"},
};
// clang-format on

}  // namespace

std::span<const TraceValueRow> TraceValueRows() { return kRows; }

const TraceValueRow* FindTraceRow(const WideString& name) {
    for (const TraceValueRow& row : kRows)
        if (lstrcmpiW(Widen(row.name).c_str(), name.c_str()) == 0) return &row;
    return nullptr;
}

std::span<const TraceBit> TraceLevelBits() { return kLevels; }
std::span<const TraceBit> TraceParamBits() { return kParams; }
std::span<const TraceBit> TraceHeaderBits() {
    return std::span<const TraceBit>(kParams).subspan(4);
}

std::vector<std::string> BitNames(std::span<const TraceBit> bits, DWORD mask) {
    std::vector<std::string> names;
    for (const TraceBit& bit : bits)
        if ((mask & bit.bit) != 0) {
            names.emplace_back(bit.name);
            mask &= ~bit.bit;
        }
    if (mask != 0) {
        char other[16];
        (void)std::snprintf(other, sizeof other, "0x%08lX", static_cast<unsigned long>(mask));
        names.emplace_back(other);
    }
    return names;
}

bool ParseBitWords(std::span<const TraceBit> bits, const std::string& list, DWORD* mask,
                   std::string* error) {
    DWORD result = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string word = list.substr(start, comma - start);
        bool known = false;
        for (const TraceBit& bit : bits)
            if (word == bit.word || word == "all") {
                result |= bit.bit;
                known = true;
            }
        if (!known) {
            *error = word.empty() ? "an empty word" : "\"" + word + "\"";
            return false;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    *mask = result;
    return true;
}

}  // namespace dumpconfig
