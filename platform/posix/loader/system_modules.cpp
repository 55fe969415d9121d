// System modules that the emulation provides itself ("Advapi32.dll" with the
// registry functions that callers resolve at run time), the executable's
// handle, and the dispatch of module calls on handles that are not dlopen's.
#include <dlfcn.h>

#include <iterator>
#include <string_view>

#include "core/internal.h"
#include "messages/message_tables.h"

namespace {

// Odd, as data-file handles are, but never one of theirs (those are 1 modulo 4).
const HMODULE kAdvapi32 = reinterpret_cast<HMODULE>(uintptr_t{0x7A000003});

struct Export {
    const char* name;
    void* address;
};

const Export kAdvapi32Exports[] = {
    {"RegOpenKeyExW", reinterpret_cast<void*>(&RegOpenKeyExW)},
    {"RegQueryValueExW", reinterpret_cast<void*>(&RegQueryValueExW)},
    {"RegCloseKey", reinterpret_cast<void*>(&RegCloseKey)},
};

// The name with or without its ".dll", in any case.
bool NamesAdvapi32(std::u16string_view name) {
    using emu::internal::CompareNoCase;
    return CompareNoCase(name, u"Advapi32.dll") == 0 || CompareNoCase(name, u"Advapi32") == 0;
}

FARPROC Advapi32ProcAddress(const char* name) {
    for (const Export& e : kAdvapi32Exports)
        if (std::string_view(e.name) == name) return reinterpret_cast<FARPROC>(e.address);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

}  // namespace

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    if (lpModuleName != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    static const HMODULE executable = static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
    return executable;
}

namespace emu::internal {

bool IsBuiltInModule(HMODULE module) { return (reinterpret_cast<uintptr_t>(module) & 1) != 0; }

HMODULE FindSystemModule(const WCHAR* name) { return NamesAdvapi32(name) ? kAdvapi32 : nullptr; }

// Names below 0x10000 are ordinals, which these modules do not export. A
// data-file module has no exports to look in: 126, as Windows answers.
FARPROC BuiltInProcAddress(HMODULE module, const char* name) {
    if (module != kAdvapi32) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (reinterpret_cast<uintptr_t>(name) <= 0xFFFF) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return Advapi32ProcAddress(name);
}

// A system module stays loaded for the life of the process.
BOOL FreeBuiltInModule(HMODULE module) {
    if (module == kAdvapi32) return TRUE;
    return FreeDataModule(module);
}

}  // namespace emu::internal
