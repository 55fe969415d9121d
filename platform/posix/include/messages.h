// Message tables, message-table modules and locale names: FormatMessageW and
// its companions. Included by the emulation's windows.h.
#pragma once

typedef DWORD LCID;
typedef WORD LANGID;

// ---------------------------------------------------------------- local memory

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// Fixed blocks only (LMEM_FIXED, LMEM_ZEROINIT); other flags fail with 87.
WIN32EMU_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
// Null on success; the block itself, with 6 as the last error, when it is not
// a block of LocalAlloc.
WIN32EMU_API HLOCAL WINAPI LocalFree(HLOCAL hMem);

// ---------------------------------------------------------------- message tables

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// The system message table holds en-US and ru-RU texts; language 0 takes
// neutral, then en-US (the emulated user and system default), then any
// language a module has. Fails with 317 when the chosen language has no such
// message, 1815 when a module has no texts in the language asked for, 15100
// when the system table has none, 1813 for a data-file module without a
// message table and 1812 for any other module (shared objects, and the
// executable that a null module stands for, carry no resources). Inserts (%1
// to %99) are read as strings from an array (FORMAT_MESSAGE_ARGUMENT_ARRAY);
// other argument forms, FORMAT_MESSAGE_FROM_STRING and a maximum width fail
// with 87.
WIN32EMU_API DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                         DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize,
                                         va_list* Arguments);

// ---------------------------------------------------------------- modules

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002

// With LOAD_LIBRARY_AS_DATAFILE, opens a message-table module that a test
// registered under that name (compared case-insensitively, relative paths
// as given); 2 when there is none. Flags 0 are LoadLibraryW; others fail with 87.
WIN32EMU_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// The executable for a null name; other names fail with 87.
WIN32EMU_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);

// ---------------------------------------------------------------- locales

#define LOCALE_INVARIANT 0x007F

// Common locale names (case-insensitive), "" for the invariant locale and null
// for the user default (en-US); 0 with 87 for other names and for flags.
WIN32EMU_API LCID WINAPI LocaleNameToLCID(LPCWSTR lpName, DWORD dwFlags);
