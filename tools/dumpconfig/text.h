// Text of the tool: UTF-8 for the command line and the console, UTF-16 for
// the registry and the library.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace dumpconfig {

using WideString = std::basic_string<WCHAR>;

// Invalid input becomes U+FFFD, as the system's conversion does.
WideString Widen(std::string_view utf8);
std::string Narrow(std::basic_string_view<WCHAR> wide);

}  // namespace dumpconfig
