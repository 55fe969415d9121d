// Where the tool's text goes. Lines end with "\n"; the host adapts them to
// its console. Tests capture the text instead.
#pragma once

#include <string_view>

#include "tools/dumpconfig/text.h"

namespace dumpconfig {

class Output {
public:
    virtual ~Output() = default;
    virtual void Print(std::string_view utf8) = 0;       // standard output
    virtual void PrintError(std::string_view utf8) = 0;  // standard error
    // A .reg file's text, lines ended by CR LF: shown as text on a console,
    // written in regedit's encoding (UTF-16LE with a byte-order mark) to a
    // file or a pipe, so that what is redirected imports as it is.
    virtual void PrintRegFile(const WideString& text) = 0;
    // Text read from elsewhere (a log file), lines ended by "\n": UTF-8 here;
    // on Windows a console gets it as UTF-16 and a redirection in the
    // console's code page.
    virtual void PrintLog(const WideString& text) { Print(Narrow(text)); }
};

}  // namespace dumpconfig
