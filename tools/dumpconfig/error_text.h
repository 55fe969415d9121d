// The system's text for a Win32 error code.
#pragma once

#include <windows.h>

#include <string>

namespace dumpconfig {

// "error 5: Access is denied." in the user's language, or "error <code>"
// alone when the system has no text for it.
std::string ErrorText(DWORD code);

}  // namespace dumpconfig
