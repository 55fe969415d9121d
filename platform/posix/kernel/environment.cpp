// The process environment as kernel32 shows it: UTF-16 names compared
// case-insensitively. The emulated calls read the real POSIX environment
// (UTF-8) until a test replaces it or SetEnvironmentVariableW changes it; from
// then on they work on a block of their own, and the POSIX environment of the
// process is never written.
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/internal.h"
#include "testing.h"

extern char** environ;

namespace {

using emu::internal::CompareNoCase;
using emu::internal::FromUtf8;
using Variables = std::vector<std::pair<std::u16string, std::u16string>>;

std::mutex g_mutex;
std::optional<Variables> g_block;  // empty: the real environment

// A variable's name ends at the first '=' after its first character: Windows
// keeps names such as "=C:" for the current directories of drives.
std::pair<std::u16string, std::u16string> Split(const char* entry) {
    const std::u16string text = FromUtf8(entry);
    const size_t equals = text.find(u'=', 1);
    if (equals == std::u16string::npos) return {text, u""};
    return {text.substr(0, equals), text.substr(equals + 1)};
}

Variables RealEnvironment() {
    Variables variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        variables.push_back(Split(*entry));
    return variables;
}

std::optional<std::u16string> Find(const Variables& variables, std::u16string_view name) {
    for (const auto& [key, value] : variables)
        if (CompareNoCase(key, name) == 0) return value;
    return std::nullopt;
}

std::optional<std::u16string> Lookup(std::u16string_view name) {
    std::lock_guard lock(g_mutex);
    if (g_block) return Find(*g_block, name);
    return Find(RealEnvironment(), name);
}

// Names are not empty and hold no '=' (Windows refuses to set such names).
bool IsValidName(LPCWSTR name) {
    return name != nullptr && *name != 0 &&
           std::u16string_view(name).find(u'=') == std::u16string_view::npos;
}

}  // namespace

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
    if (emu::internal::InjectLastError("GetEnvironmentVariableW", lpName)) return 0;
    const std::optional<std::u16string> value = lpName != nullptr ? Lookup(lpName) : std::nullopt;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const auto length = static_cast<DWORD>(value->size());
    if (nSize <= length) return length + 1;  // the buffer is left as it was
    if (lpBuffer == nullptr) {               // Windows would write through it
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    value->copy(lpBuffer, length);
    lpBuffer[length] = 0;
    // An empty value gives 0 and leaves the last-error value, as measured under Wine.
    return length;
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
    if (emu::internal::InjectLastError("SetEnvironmentVariableW", lpName)) return FALSE;
    if (!IsValidName(lpName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(g_mutex);
    if (!g_block) g_block = RealEnvironment();
    std::erase_if(*g_block, [&](const auto& v) { return CompareNoCase(v.first, lpName) == 0; });
    if (lpValue != nullptr) g_block->emplace_back(lpName, lpValue);  // null deletes
    return TRUE;
}

namespace emu {

void SetEnvironment(std::vector<std::pair<std::u16string, std::u16string>> variables) {
    std::lock_guard lock(g_mutex);
    g_block = std::move(variables);
}

void UseRealEnvironment() { internal::ResetEnvironment(); }

namespace internal {
void ResetEnvironment() {
    std::lock_guard lock(g_mutex);
    g_block.reset();
}
}  // namespace internal
}  // namespace emu
