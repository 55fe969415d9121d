// Test controls of the Win32 emulation. Only tests include this header: it
// seeds and inspects the emulated system and makes named calls fail. Library
// code never sees it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define WIN32EMU_TEST_API __attribute__((visibility("default")))

namespace emu {

// Returns the whole emulated system to its start: an empty registry with its
// roots, no faults, no call counts, no captured debugger output; the real
// clock, identifiers and environment, and session 1; no open files, the
// default file root, and a console with nothing written; no registered or open
// message modules. The heap and LocalAlloc blocks are left as they are.
WIN32EMU_TEST_API void Reset();

// ---- faults and call counts

// Makes the Win32 call named `call` (for example "RegSetValueExW") fail with
// `code`. `nth` counts the matching uses from 1 and fails only that one; 0
// fails every use. A non-empty `name` restricts the fault to uses that name
// that key or value (compared case-insensitively).
WIN32EMU_TEST_API void FailCall(const char* call, DWORD code, unsigned nth = 0,
                                std::u16string_view name = {});
WIN32EMU_TEST_API void ClearFaults();
// How often `call` was entered since the last Reset, failed uses included,
// on every thread, ended ones too.
WIN32EMU_TEST_API unsigned CallCount(const char* call);
// FailCall and CallCount stop the process with a message when no emulated
// call is named `call` (the names are those of core/call_names.h): a misspelt
// name would otherwise fail or count nothing, unseen.

// ---- registry

// Open key handles, the predefined roots not counted.
WIN32EMU_TEST_API size_t OpenKeyCount();
// Makes every later successful RegCreateKeyExW report `disposition`
// instead of the true one; 0 restores the true one.
WIN32EMU_TEST_API void SetCreateDisposition(DWORD disposition);

// The arguments of one RegCreateKeyExW, RegOpenKeyExW or RegSetValueExW call
// that the calls themselves do not show: what a successful call did with
// them looks the same whatever they were.
struct RegistryCall {
    std::string call;             // "RegCreateKeyExW", "RegOpenKeyExW" or "RegSetValueExW"
    std::u16string name;          // the subkey or value name, "" for null
    REGSAM access = 0;            // create, open: the access asked for
    bool class_given = false;     // create: a class was passed
    bool security_given = false;  // create: security attributes were passed
    DWORD type = 0;               // set: the value's type
    DWORD size = 0;               // set: the size of its data in bytes
    bool operator==(const RegistryCall&) const = default;
};
// The latest 64 of those calls since the last Reset, oldest first, the
// failed ones included.
WIN32EMU_TEST_API std::vector<RegistryCall> RegistryCalls();

// ---- debugger output

// Everything passed to OutputDebugStringA since the last clear, concatenated.
WIN32EMU_TEST_API std::string DebugOutput();
WIN32EMU_TEST_API void ClearDebugOutput();

// ---- loader

struct DllMainCall {
    std::string module;  // file name of the module, e.g. "libDaRureDuzezaRur.so"
    DWORD reason;
    BOOL result;
};
// Every DllMain call the loader made, in order, since the last Reset.
WIN32EMU_TEST_API std::vector<DllMainCall> DllMainCalls();
// Whether the module called DisableThreadLibraryCalls for itself.
WIN32EMU_TEST_API bool ThreadCallsDisabled(HMODULE module);

// ---- clock, identifiers, environment, heap

// Makes GetLocalTime return `time` until UseRealClock. The fixed clock has no
// time-zone offset: GetSystemTime returns the same time.
WIN32EMU_TEST_API void SetLocalTime(const SYSTEMTIME& time);
WIN32EMU_TEST_API void UseRealClock();

// Fixes what GetCurrentProcessId and GetCurrentThreadId return, the same
// thread identifier on every thread; 0 returns to the real identifier.
WIN32EMU_TEST_API void SetProcessId(DWORD id);
WIN32EMU_TEST_API void SetThreadId(DWORD id);
// The session ProcessIdToSessionId gives for the current process.
WIN32EMU_TEST_API void SetSessionId(DWORD session);

// Replaces the environment that the emulated calls see by `variables`
// (name, value), until UseRealEnvironment. The process's POSIX environment is
// neither read nor written meanwhile.
WIN32EMU_TEST_API void SetEnvironment(
    std::vector<std::pair<std::u16string, std::u16string>> variables);
WIN32EMU_TEST_API void UseRealEnvironment();

// Blocks of the process heap allocated and not yet freed.
WIN32EMU_TEST_API size_t HeapBlockCount();
// Bytes those blocks hold, and the most they held since the last
// ResetHeapPeak (which sets the peak to the bytes held now).
WIN32EMU_TEST_API size_t HeapBytes();
WIN32EMU_TEST_API size_t HeapPeakBytes();
WIN32EMU_TEST_API void ResetHeapPeak();

// ---- message tables, message modules, local memory

// One entry of a message table: the text as the message compiler stores it,
// with its inserts and its final "\r\n".
struct Message {
    DWORD code;
    LANGID language;
    std::u16string text;
};
// Makes LoadLibraryExW(name, nullptr, LOAD_LIBRARY_AS_DATAFILE) open a module
// holding `messages` until the next Reset, in place of any module registered
// under that name before. No messages: a module without a message table.
WIN32EMU_TEST_API void RegisterMessageModule(std::u16string_view name,
                                             std::vector<Message> messages);
// Adds `messages` to the system message table until the next Reset, ahead of
// its own texts: the codes a system table holds differ between Windows
// versions. Only en-US and ru-RU texts are installed.
WIN32EMU_TEST_API void AddSystemMessages(std::vector<Message> messages);
// Modules opened as data files and not yet freed.
WIN32EMU_TEST_API size_t DataModuleCount();
// Blocks of LocalAlloc not yet freed; Reset leaves them as they are.
WIN32EMU_TEST_API size_t LocalBlockCount();
// "Advapi32.dll" is a system module of the emulation whose GetProcAddress
// gives RegOpenKeyExW, RegQueryValueExW and RegCloseKey. Faults remove it
// (FailCall("LoadLibraryW", ERROR_MOD_NOT_FOUND, 0, u"Advapi32.dll")) or one
// function (FailCall("GetProcAddress", ERROR_PROC_NOT_FOUND, 0, u"RegCloseKey")).

// ---- files, directories, console

// Moves the emulated file system to the host directory `host_directory`
// (created when missing, with its drive C:): X:\a is <root>/X/a there and
// \\server\share\a is <root>/UNC/server/share/a. Reset returns to the default
// root of files.h.
WIN32EMU_TEST_API void SetFileRoot(const std::string& host_directory);
WIN32EMU_TEST_API std::string FileRoot();
// The drive of paths that start with one separator; C at the start.
WIN32EMU_TEST_API void SetCurrentDrive(char letter);
// The host path that a Windows path names, "" when it names none.
WIN32EMU_TEST_API std::string HostPath(std::u16string_view windows_path);
// Open file handles; Reset closes them all.
WIN32EMU_TEST_API size_t OpenFileCount();
// The self-relative form of the security descriptor that CreateDirectoryW was
// given for the directory `path`; nothing when it was given none, or did not
// create that directory since the last Reset.
WIN32EMU_TEST_API std::optional<std::vector<BYTE>> DirectorySecurity(std::u16string_view path);

// Makes the process have a console, as one started from a terminal (the state
// after Reset), or none, as one started detached: then the standard handles
// are null until AllocConsole.
WIN32EMU_TEST_API void SetHasConsole(bool has_console);
WIN32EMU_TEST_API bool HasConsole();
// Makes the next `callers` calls of AllocConsole wait at their start until all
// of them have come, so that callers racing to allocate the console enter it
// together; one left waiting goes on after a second. 0 holds nobody (as after
// Reset).
WIN32EMU_TEST_API void GatherAllocConsole(unsigned callers);
// Everything written to the console since the last clear or Reset.
WIN32EMU_TEST_API std::string ConsoleOutput();
// The part of it written through the console's output handle
// (STD_OUTPUT_HANDLE) or through its error handle (STD_ERROR_HANDLE); "" for
// any other. Both are handles of the console's one screen buffer, so a reader
// of the screen cannot tell them apart: only this control can.
WIN32EMU_TEST_API std::string ConsoleOutputThrough(DWORD std_handle);
WIN32EMU_TEST_API void ClearConsoleOutput();
WIN32EMU_TEST_API std::u16string ConsoleTitle();

}  // namespace emu
