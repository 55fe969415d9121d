// dumpconfig trace log: the last lines of a module's log file, from code page 1251.
#include "base/unique_handle.h"
#include "tools/dumpconfig/trace_values.h"
#include "tools/dumpconfig/trace_view.h"

namespace dumpconfig {

namespace {

// The file's last `count` lines, each ended by "\n".
std::string LastLines(const std::string& bytes, unsigned count) {
    // The scan goes backwards and stops just after the line break that precedes the wanted lines.
    // With "a\nb\nc\n" and a count of 2, start goes from 6 to 5, meets the breaks at 3 and 1, and
    // stops at 2, which leaves "b\nc\n". A file with fewer lines is taken from its beginning.
    size_t start = bytes.size();
    // A break at the very end closes the last line; counted, it would use up one of the wanted
    // lines.
    if (start > 0 && bytes[start - 1] == '\n') --start;
    for (unsigned lines = 0; start > 0; --start)
        if (bytes[start - 1] == '\n' && ++lines == count) break;
    std::string text;
    for (size_t i = start; i < bytes.size(); ++i)
        if (bytes[i] != '\r') text += bytes[i];
    // A last line still without its break gets one; an empty file stays empty.
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

// The first call, without a buffer, only measures; the second converts. Empty input returns early
// because MultiByteToWideChar fails on a length of 0, and a failed conversion gives an empty text.
WideString FromCodePage1251(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(1251, 0, bytes.data(), size, nullptr, 0);
    WideString text(static_cast<size_t>(units > 0 ? units : 0), WCHAR{0});
    if (units > 0) MultiByteToWideChar(1251, 0, bytes.data(), size, text.data(), units);
    return text;
}

}  // namespace

int RunTraceLog(const TraceCommand& command, Output& output) {
    const std::string module = command.module.empty() ? kTraceModule : command.module;
    ModuleView view;
    // The path comes from the library's own reading, so it is the file the module would use,
    // whichever directory source was chosen.
    view.key_exists = HvBase::ReadTraceSettings(Widen(module), &view.settings);
    if (!view.key_exists) {
        output.PrintError(std::string("dumpconfig: ") + kTraceKey.title +
                          " does not exist: the trace of " + module +
                          " is off and has no log file\n");
        return 1;
    }
    const WideString& path = view.settings.log_file_path;
    // Sharing for writing lets the open succeed while a traced module still holds its log open for
    // writing.
    const HvBase::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        // The code is taken before anything else runs, as a later call could replace the thread's
        // last error.
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            // A missing file is often just a sink that is off, so the message adds that reason
            // when the file bit of ParamsMask is clear.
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
        return TraceFailed(output, code);
    }
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    BOOL read = FALSE;
    // Success with 0 bytes is the end of the file, while FALSE is a failure; `read` keeps the two
    // apart after the loop.
    while ((read = ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) && got != 0)
        bytes.append(buffer, got);
    const DWORD code = GetLastError();
    if (!read) return TraceFailed(output, code);
    // Lines are cut while the text is still bytes, so only the wanted part is converted. That
    // works because code page 1251 has one byte per character, and a '\n' byte is never part of
    // another one.
    output.PrintLog(FromCodePage1251(LastLines(bytes, command.lines)));
    return 0;
}

}  // namespace dumpconfig
