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

// The same UTF-16 units as the .reg codec holds them (WCHAR is wchar_t on Windows).
std::u16string ToU16(std::basic_string_view<WCHAR> wide);
WideString FromU16(std::u16string_view text);

// Text in the ANSI code page (a REGEDIT4 file's), strictly: false for bytes
// that are not text in it, rather than a replacement character.
bool DecodeAnsi(std::string_view narrow, std::u16string* text);

}  // namespace dumpconfig
