// The Microsoft C run-time functions the library calls: locale objects and
// bounded printf-style formatting with the Microsoft conventions, narrow and
// UTF-16. Included by the emulation's windows.h.
#pragma once
