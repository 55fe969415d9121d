// The Win32 emulation for POSIX builds: the types, constants and functions of
// the Windows API that the library and its tests use, with their documented
// widths, values and behaviour. Text is UTF-16 (WCHAR is char16_t), so byte
// counts of wide text are the same as on Windows.
//
// Callers include <windows.h> as they would on Windows; the POSIX build puts
// this directory on the include path.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>  // before the UTF-16 overloads of CRT names below

#define WIN32EMU_API extern "C" __attribute__((visibility("default")))

// Calling conventions do not exist on x86-64 System V; keep the names.
#define WINAPI
#define APIENTRY
#define CALLBACK

// ---------------------------------------------------------------- types

typedef uint8_t BYTE;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int BOOL;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG LSTATUS;
typedef DWORD REGSAM;

typedef char CHAR;
typedef char16_t WCHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef BOOL* LPBOOL;
typedef LONG* PLONG;

typedef void* HANDLE;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef HANDLE HLOCAL;
typedef INT_PTR(WINAPI* FARPROC)();

#define TEXT(s) u##s
#define TRUE 1
#define FALSE 0

// ---------------------------------------------------------------- codes

#include "winerror.h"

// ---------------------------------------------------------------- registry

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define SYNCHRONIZE 0x00100000L
#define KEY_READ 0x00020019L
#define KEY_WRITE 0x00020006L
#define KEY_ALL_ACCESS 0x000F003FL

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

WIN32EMU_API LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved,
                                            LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                                            const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                                            PHKEY phkResult, LPDWORD lpdwDisposition);
WIN32EMU_API LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions,
                                          REGSAM samDesired, PHKEY phkResult);
WIN32EMU_API LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                             LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
WIN32EMU_API LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved,
                                           DWORD dwType, const BYTE* lpData, DWORD cbData);
WIN32EMU_API LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
WIN32EMU_API LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
WIN32EMU_API LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
                                          LPDWORD lpcchValueName, LPDWORD lpReserved,
                                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
WIN32EMU_API LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName,
                                          LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                                          LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
WIN32EMU_API LSTATUS WINAPI RegCloseKey(HKEY hKey);

// ---------------------------------------------------------------- threads, errors

WIN32EMU_API DWORD WINAPI GetLastError(void);
WIN32EMU_API void WINAPI SetLastError(DWORD dwErrCode);

// ---------------------------------------------------------------- modules

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

WIN32EMU_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
WIN32EMU_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
WIN32EMU_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
WIN32EMU_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);

// ---------------------------------------------------------------- debugger

WIN32EMU_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString);

// ---------------------------------------------------------------- strings

WIN32EMU_API int WINAPI lstrlenW(LPCWSTR lpString);
WIN32EMU_API int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
// Copies at most iMaxLength - 1 characters and a terminator; null for a null
// source or destination.
WIN32EMU_API LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);

// ---------------------------------------------------------------- C run-time
// The Microsoft C run-time functions the library calls, for UTF-16 text.

// As the CRT's wcstoul, for 32-bit unsigned long: saturates at 0xFFFFFFFF.
__attribute__((visibility("default"))) unsigned long wcstoul(const WCHAR* str, WCHAR** end,
                                                             int base);

// ---------------------------------------------------------------- further areas

#include "crt.h"
#include "files.h"
#include "kernel.h"
#include "messages.h"
