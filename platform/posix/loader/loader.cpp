// The loader: modules are shared objects. LoadLibraryW runs a module's static
// initialisation (dlopen) and then its DllMain with DLL_PROCESS_ATTACH; the
// last FreeLibrary runs DllMain with DLL_PROCESS_DETACH and then the module's
// static destructions (dlclose). A module learns of its entry point through
// the startup object that every emulated DLL links (dll_entry.cpp).
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "core/internal.h"
#include "testing.h"

using DllEntry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// Called by a module's startup object while dlopen runs its constructors.
extern "C" __attribute__((visibility("default"))) void Win32EmuRegisterDllEntry(DllEntry entry);

namespace {

struct Module {
    void* handle;
    std::string file;
    DllEntry entry;
    unsigned references;
    bool thread_calls_disabled;
};

std::recursive_mutex g_mutex;  // DllMain may load further modules
std::vector<Module> g_modules;
std::vector<emu::DllMainCall> g_calls;
thread_local DllEntry t_pending_entry = nullptr;

Module* Find(HMODULE module) {
    for (Module& m : g_modules)
        if (m.handle == module) return &m;
    return nullptr;
}

std::string ExecutableDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string dir(path, static_cast<size_t>(n));
    return dir.substr(0, dir.rfind('/'));
}

// Windows names a module "Name.dll"; its POSIX build is "libName.so". Like
// Windows, the application's directory is searched first.
std::vector<std::string> Candidates(const std::string& name) {
    std::string base = name;
    const auto slash = base.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? "" : base.substr(0, slash + 1);
    if (slash != std::string::npos) base = base.substr(slash + 1);
    if (base.size() > 4 && (base.compare(base.size() - 4, 4, ".dll") == 0 ||
                            base.compare(base.size() - 4, 4, ".DLL") == 0))
        base = "lib" + base.substr(0, base.size() - 4) + ".so";
    if (!dir.empty()) return {dir + base};
    return {ExecutableDirectory() + "/" + base, base};
}

// Windows finds only a module's own exports; dlsym also searches the objects
// that the module depends on (for the executable, every global object).
bool DefinedIn(void* handle, void* symbol) {
    link_map* module = nullptr;
    link_map* owner = nullptr;
    Dl_info info;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &module) != 0) return false;
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0)
        return false;
    return owner == module;
}

BOOL CallEntry(Module& m, DWORD reason) {
    const BOOL result = m.entry(reinterpret_cast<HINSTANCE>(m.handle), reason, nullptr);
    g_calls.push_back(emu::DllMainCall{m.file, reason, result});
    return result;
}

}  // namespace

void Win32EmuRegisterDllEntry(DllEntry entry) { t_pending_entry = entry; }

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    if (emu::internal::InjectLastError("LoadLibraryW", lpLibFileName)) return nullptr;
    if (lpLibFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (const HMODULE system = emu::internal::FindSystemModule(lpLibFileName)) return system;
    std::lock_guard lock(g_mutex);
    for (const std::string& path : Candidates(emu::internal::ToUtf8(lpLibFileName))) {
        t_pending_entry = nullptr;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const DllEntry entry = t_pending_entry;
        t_pending_entry = nullptr;
        if (handle == nullptr) continue;
        if (Module* known = Find(static_cast<HMODULE>(handle))) {
            ++known->references;
            dlclose(handle);  // the module table holds the first reference
            return static_cast<HMODULE>(handle);
        }
        g_modules.push_back(Module{handle, path.substr(path.rfind('/') + 1), entry, 1, false});
        Module& m = g_modules.back();
        if (m.entry != nullptr && !CallEntry(m, DLL_PROCESS_ATTACH)) {
            g_modules.pop_back();
            dlclose(handle);
            SetLastError(1114);  // ERROR_DLL_INIT_FAILED
            return nullptr;
        }
        return static_cast<HMODULE>(handle);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    if (emu::internal::IsBuiltInModule(hLibModule))
        return emu::internal::FreeBuiltInModule(hLibModule);
    std::lock_guard lock(g_mutex);
    Module* m = Find(hLibModule);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--m->references != 0) return TRUE;
    if (m->entry != nullptr) CallEntry(*m, DLL_PROCESS_DETACH);
    void* handle = m->handle;
    g_modules.erase(g_modules.begin() + (m - g_modules.data()));
    dlclose(handle);
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    // Below 0x10000 the "name" is an ordinal, which shared objects do not have.
    const bool by_name = reinterpret_cast<uintptr_t>(lpProcName) > 0xFFFF;
    const std::u16string name = by_name ? emu::internal::FromUtf8(lpProcName) : std::u16string();
    if (emu::internal::InjectLastError("GetProcAddress", by_name ? name.c_str() : nullptr))
        return nullptr;
    if (hModule == nullptr || lpProcName == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (emu::internal::IsBuiltInModule(hModule))
        return emu::internal::BuiltInProcAddress(hModule, lpProcName);
    void* symbol = by_name ? dlsym(hModule, lpProcName) : nullptr;
    if (symbol == nullptr || !DefinedIn(hModule, symbol)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
    std::lock_guard lock(g_mutex);
    Module* m = Find(hLibModule);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    m->thread_calls_disabled = true;
    return TRUE;
}

namespace emu {

std::vector<DllMainCall> DllMainCalls() {
    std::lock_guard lock(g_mutex);
    return g_calls;
}

bool ThreadCallsDisabled(HMODULE module) {
    std::lock_guard lock(g_mutex);
    const Module* m = Find(module);
    return m != nullptr && m->thread_calls_disabled;
}

namespace internal {
void ResetLoader() {
    std::lock_guard lock(g_mutex);
    g_calls.clear();
}
}  // namespace internal
}  // namespace emu
