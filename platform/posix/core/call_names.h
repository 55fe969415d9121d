// The emulated calls that count themselves and take injected faults, each
// known by a small number. A call names itself with a string literal, which
// becomes its number when the emulation is compiled, so a call costs no
// lookup while it runs; a name missing here does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace emu::internal {

// Sorted, so that a test's name is found by a binary search.
inline constexpr std::string_view kCallNames[] = {
    "AddAccessAllowedAceEx",
    "AllocConsole",
    "CloseHandle",
    "ConvertSidToStringSidW",
    "ConvertStringSidToSidW",
    "CreateDirectoryW",
    "CreateFileW",
    "DeleteFileW",
    "FormatMessageW",
    "FreeConsole",
    "GetCurrentProcessId",
    "GetCurrentThreadId",
    "GetEnvironmentVariableW",
    "GetFileSize",
    "GetLocalTime",
    "GetProcAddress",
    "GetProcessHeap",
    "GetStdHandle",
    "GetSystemTime",
    "HeapAlloc",
    "HeapFree",
    "HeapReAlloc",
    "HeapSize",
    "InitializeAcl",
    "InitializeSecurityDescriptor",
    "LoadLibraryExW",
    "LoadLibraryW",
    "LocalAlloc",
    "LocaleNameToLCID",
    "MakeSelfRelativeSD",
    "MultiByteToWideChar",
    "ProcessIdToSessionId",
    "ReadFile",
    "RegCloseKey",
    "RegCreateKeyExW",
    "RegDeleteTreeW",
    "RegDeleteValueW",
    "RegEnumKeyExW",
    "RegEnumValueW",
    "RegOpenKeyExW",
    "RegQueryValueExW",
    "RegSetValueExW",
    "RemoveDirectoryW",
    "SetConsoleTitleW",
    "SetEnvironmentVariableW",
    "SetSecurityDescriptorDacl",
    "SetSecurityDescriptorGroup",
    "SetSecurityDescriptorOwner",
    "WideCharToMultiByte",
    "WriteConsoleA",
    "WriteFile",
};
inline constexpr size_t kCallCount = std::size(kCallNames);

// The number of `name`, or nothing when no emulated call has that name.
constexpr std::optional<uint8_t> FindCall(std::string_view name) {
    size_t low = 0;
    size_t high = kCallCount;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (kCallNames[middle] == name) return static_cast<uint8_t>(middle);
        if (kCallNames[middle] < name)
            low = middle + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

constexpr bool IsSorted() {
    for (size_t i = 1; i < kCallCount; ++i)
        if (!(kCallNames[i - 1] < kCallNames[i])) return false;
    return true;
}
static_assert(IsSorted(), "kCallNames must be sorted and without repeats");
static_assert(kCallCount <= 256, "a call's number must fit in a byte");

// An emulated call, named by a literal: Call("HeapAlloc").
class Call {
public:
    // Not explicit: the emulation's calls pass their names as they are.
    consteval Call(const char* name) : id_(IdOf(name)) {}
    constexpr uint8_t id() const { return id_; }
    constexpr std::string_view name() const { return kCallNames[id_]; }

private:
    static consteval uint8_t IdOf(const char* name) {
        const std::optional<uint8_t> id = FindCall(name);
        if (!id) throw "not an emulated call: add its name to kCallNames";
        return *id;
    }

    uint8_t id_;
};

}  // namespace emu::internal
