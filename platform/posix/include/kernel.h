// kernel32 functions for the environment, time, process and thread
// identifiers, the process heap and code-page conversion. Included by the
// emulation's windows.h.
#pragma once

// ---------------------------------------------------------------- environment

WIN32EMU_API DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
// In the Win32 contract a null lpValue deletes the variable, while an empty string is a value.
WIN32EMU_API BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);

// ---------------------------------------------------------------- time

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    // The weekday sits between month and day, so a positional initializer has to supply it before
    // wDay.
    WORD wDayOfWeek;  // 0 is Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

WIN32EMU_API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
WIN32EMU_API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);

// ---------------------------------------------------------------- process and thread

WIN32EMU_API DWORD WINAPI GetCurrentProcessId(void);
WIN32EMU_API DWORD WINAPI GetCurrentThreadId(void);
WIN32EMU_API BOOL WINAPI ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId);

// ---------------------------------------------------------------- process heap

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

WIN32EMU_API HANDLE WINAPI GetProcessHeap(void);
WIN32EMU_API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// By the Win32 contract a failed call leaves lpMem allocated, so keep the old pointer until the
// result is checked.
WIN32EMU_API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
WIN32EMU_API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
WIN32EMU_API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);

// ---------------------------------------------------------------- code pages

#define CP_ACP 0  // emulated as code page 1252
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
// Refused with ERROR_NOT_SUPPORTED for single-byte pages, but with ERROR_INVALID_FLAGS for
// CP_UTF8.
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
// With CP_UTF8, malformed input fails with ERROR_NO_UNICODE_TRANSLATION instead of becoming
// U+FFFD.
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
// CP_UTF8 only: a lone surrogate then fails the call; single-byte pages answer
// ERROR_INVALID_FLAGS.
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
// Without it, fullwidth U+FF21 narrows to 0x41 ('A'); with it, the unit becomes the default
// character.
#define WC_NO_BEST_FIT_CHARS 0x00000400

// A cbMultiByte of -1 includes the terminator in the count: "Hi" returns 3, an explicit length of
// 2 returns 2 and adds no NUL.
WIN32EMU_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                            int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
// For CP_UTF8 both lpDefaultChar and lpUsedDefaultChar must be null, or the call fails with
// ERROR_INVALID_PARAMETER.
WIN32EMU_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                            int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                            LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
