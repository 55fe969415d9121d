// The one platform header of the library. On Windows it is the SDK with
// UNICODE defined; on POSIX it is the project's Win32 emulation, which the
// build puts on the include path under the same name.
#pragma once

#if defined(_WIN32)
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#endif

#include <windows.h>

#if defined(_WIN32)
// The C run-time parts the library uses: locale objects and the bounded
// formatters with their _l forms (the emulation declares its own).
#include <locale.h>
#include <stdio.h>
#include <wchar.h>
#endif
