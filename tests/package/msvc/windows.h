// A stand-in for <windows.h> in the freestanding Visual C++ ABI host (Debian
// has no Windows SDK for the -msvc targets): the types the SDK's header uses
// and the system calls the host makes, declared as the Windows SDK declares them.
#pragma once

#include <stddef.h>  // offsetof, from the compiler

typedef unsigned long DWORD;
typedef unsigned int UINT;
typedef long LONG;
typedef int BOOL;
typedef unsigned char BYTE;
typedef BYTE BOOLEAN;
typedef wchar_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef void* HANDLE;
typedef struct HKEY__* HKEY;
typedef DWORD REGSAM;
#if defined(_WIN64)
typedef unsigned __int64 ULONG_PTR;
#else
typedef unsigned long ULONG_PTR;
#endif

#define WINAPI __stdcall
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define REG_EXPAND_SZ 2
#define REG_DWORD 4
#define ERROR_INVALID_PARAMETER 87L

extern "C" {
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD std_handle);
__declspec(dllimport) BOOL WINAPI
    WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(UINT code);
__declspec(dllimport) LONG WINAPI
    RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access, HKEY* result);
__declspec(dllimport) LONG WINAPI
    RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
__declspec(dllimport) LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR name);
__declspec(dllimport) LONG WINAPI RegCloseKey(HKEY key);
}
