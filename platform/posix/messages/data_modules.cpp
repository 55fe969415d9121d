// Message-table modules opened with LoadLibraryExW(LOAD_LIBRARY_AS_DATAFILE):
// tests register them by name; each load gives a new odd handle, as Windows
// marks data-file handles, so that none equals a dlopen handle.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/internal.h"
#include "messages/message_tables.h"
#include "testing.h"

namespace {

using Table = std::shared_ptr<const std::vector<emu::Message>>;

// Handles run 0x00010001, 0x00020001, 0x00030001: the step leaves the low 16 bits at 0001, so each
// one is odd and 1 modulo 4. IsBuiltInModule relies on the odd bit, and kAdvapi32, which is 3
// modulo 4, relies on the remainder. Keep both properties when changing either constant.
constexpr uintptr_t kFirstHandle = 0x00010001;
constexpr uintptr_t kHandleStep = 0x00010000;
constexpr LANGID kDefaultOrder[] = {0x0000, 0x0409};  // neutral, then the user's default

// Guards the three variables below. It is not recursive, so Registered, which takes no lock
// itself, must run with it already held.
std::mutex g_mutex;
std::vector<std::pair<std::u16string, Table>> g_registered;
// Each open handle shares ownership of the table it was opened on, so registering the name again
// does not change what an open handle reads.
std::map<uintptr_t, Table> g_open;
uintptr_t g_next_handle = kFirstHandle;

Table Registered(std::u16string_view name) {
    for (const auto& [known, table] : g_registered)
        if (emu::internal::CompareNoCase(known, name) == 0) return table;
    return nullptr;
}

bool HasLanguage(const std::vector<emu::Message>& messages, DWORD language) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const emu::Message& m) { return m.language == language; });
}

// Language 0: neutral, the user's default, then whatever language the module has.
DWORD DefaultLanguage(const std::vector<emu::Message>& messages) {
    // The first of these languages that the module has at all is used for the whole lookup,
    // whether or not it has the wanted code.
    for (LANGID language : kDefaultOrder)
        if (HasLanguage(messages, language)) return language;
    // front() needs a non-empty vector; FindModuleMessage returns before calling this for an empty
    // one.
    return messages.front().language;
}

HMODULE OpenDataModule(LPCWSTR name) {
    std::lock_guard lock(g_mutex);
    Table table = Registered(name);
    if (!table) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const uintptr_t handle = g_next_handle;
    // The counter only moves forward, and ResetMessages leaves it alone, so a handle from before a
    // reset does not come to name a later module.
    g_next_handle += kHandleStep;
    g_open[handle] = std::move(table);
    return reinterpret_cast<HMODULE>(handle);
}

}  // namespace

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    // An injected fault comes before the argument checks, so it also hits calls that would be
    // refused.
    if (emu::internal::InjectLastError("LoadLibraryExW", lpLibFileName)) return nullptr;
    if (lpLibFileName == nullptr || hFile != nullptr ||
        (dwFlags != 0 && dwFlags != LOAD_LIBRARY_AS_DATAFILE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Without flags this is an ordinary load, so LoadLibraryW decides; names registered here are
    // searched only for the data-file flag.
    if (dwFlags == 0) return LoadLibraryW(lpLibFileName);
    return OpenDataModule(lpLibFileName);
}

namespace emu {

void RegisterMessageModule(std::u16string_view name, std::vector<Message> messages) {
    auto table = std::make_shared<const std::vector<Message>>(std::move(messages));
    std::lock_guard lock(g_mutex);
    for (auto& [known, registered] : g_registered) {
        // A name that differs only in case replaces the table but keeps the spelling first
        // registered.
        if (internal::CompareNoCase(known, name) == 0) {
            registered = std::move(table);
            return;
        }
    }
    g_registered.emplace_back(std::u16string(name), std::move(table));
}

size_t DataModuleCount() {
    std::lock_guard lock(g_mutex);
    return g_open.size();
}

namespace internal {

bool IsDataModule(HMODULE module) {
    std::lock_guard lock(g_mutex);
    return g_open.count(reinterpret_cast<uintptr_t>(module)) != 0;
}

BOOL FreeDataModule(HMODULE module) {
    std::lock_guard lock(g_mutex);
    // Each load has its own entry, so a module loaded twice must be freed twice, and a second free
    // of one handle fails here.
    if (g_open.erase(reinterpret_cast<uintptr_t>(module)) != 0) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// The checks go from module to table to language to message, and FormatMessageW passes the code of
// the first failure on as the last error. With language 0 and messages in both 0x0000 and 0x0409,
// a code present only in 0x0409 gives ERROR_MR_MID_NOT_FOUND, because the neutral language was
// chosen first.
DWORD FindModuleMessage(HMODULE module, DWORD code, DWORD language, std::u16string* text) {
    std::lock_guard lock(g_mutex);
    const auto it = g_open.find(reinterpret_cast<uintptr_t>(module));
    if (it == g_open.end()) return ERROR_RESOURCE_DATA_NOT_FOUND;
    const std::vector<Message>& messages = *it->second;
    if (messages.empty()) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (language == 0) language = DefaultLanguage(messages);
    if (!HasLanguage(messages, language)) return ERROR_RESOURCE_LANG_NOT_FOUND;
    for (const Message& m : messages) {
        if (m.code == code && m.language == language) {
            *text = m.text;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_MR_MID_NOT_FOUND;
}

void ResetMessages() {
    {
        // The inner block releases this lock before ResetSystemMessages takes its own, so the two
        // mutexes are not held together.
        std::lock_guard lock(g_mutex);
        g_registered.clear();
        g_open.clear();
    }
    ResetSystemMessages();
}

}  // namespace internal
}  // namespace emu
