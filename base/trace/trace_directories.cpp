#include "base/trace/trace_directories.h"

#include <iterator>

#include "base/trace/trace_config.h"
#include "base/unique_handle.h"

namespace HvBase {

namespace {

// SIDs in their binary form, as constant data.
struct StaticSid {
    BYTE revision;
    BYTE sub_authority_count;
    BYTE authority[6];
    DWORD sub_authority[2];
};

constexpr StaticSid kLocalSystem = {1, 1, {0, 0, 0, 0, 0, 5}, {18, 0}};             // S-1-5-18
constexpr StaticSid kEveryone = {1, 1, {0, 0, 0, 0, 0, 1}, {0, 0}};                 // S-1-1-0
constexpr StaticSid kAdministrators = {1, 2, {0, 0, 0, 0, 0, 5}, {32, 544}};        // S-1-5-32-544
constexpr StaticSid kAllApplicationPackages = {1, 2, {0, 0, 0, 0, 0, 15}, {2, 1}};  // S-1-15-2-1

// The platform takes SIDs through non-const pointers but never writes them.
constexpr PSID Sid(const StaticSid& sid) { return const_cast<StaticSid*>(&sid); }

// Full control stays with the system and the administrators. Everyone else,
// sandboxed applications included, may read, write and traverse (create and
// append to the shared log files) but not change owner, ACL or delete others'
// files through inherited rights.
constexpr DWORD kFullControl = GENERIC_ALL;
constexpr DWORD kReadWriteExecute = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE;

constexpr SidAccess kDirectoryAccess[] = {
    {Sid(kLocalSystem), kFullControl},
    {Sid(kEveryone), kReadWriteExecute},
    {Sid(kAdministrators), kFullControl},
    {Sid(kAllApplicationPackages), kReadWriteExecute},
};

constexpr BYTE kInheritToFilesAndDirectories = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// Zeroed storage on the process heap, released at the end of a scope unless
// handed on; null when the heap refuses.
UniqueHeapBlock<> AllocateZeroed(SIZE_T size) {
    return UniqueHeapBlock<>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
}

// Length of the root including its backslash, or 0 when the path has none.
size_t RootLength(const WCHAR* path, size_t length) {
    const size_t from = path[0] == TEXT('\\') ? 3 : 0;
    for (size_t i = from; i < length; ++i)
        if (path[i] == TEXT('\\')) return i + 1;
    return 0;
}

bool IsSeparator(WCHAR c) { return c == TEXT('\\') || c == TEXT('/'); }

}  // namespace

bool CreatePathDirectories(LPCWSTR path) {
    const size_t length = static_cast<size_t>(lstrlenW(path));
    if (length == 0 || length >= kTraceTextUnits) return false;
    const size_t root = RootLength(path, length);
    if (root == 0) return false;

    WCHAR work[kTraceTextUnits] = {};
    for (size_t i = 0; i < root; ++i) work[i] = path[i];

    // Released once the directories are made.
    const UniqueHeapBlock<> descriptor(GetDirectorySecurity());
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), TRUE};
    bool created = true;
    for (size_t i = root; i < length && created; ++i) {
        work[i] = path[i] == TEXT('/') ? TEXT('\\') : path[i];
        if (i + 1 < length && IsSeparator(path[i + 1]) && !CreateDirectoryW(work, &attributes) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            created = false;
    }
    return created;
}

DWORD CreateDirectorySecurity(DWORD count, const SidAccess* table, BYTE ace_flags, PSID owner,
                              PSID group, PSECURITY_DESCRIPTOR* out) {
    *out = nullptr;
    SECURITY_DESCRIPTOR absolute;
    if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&absolute, owner, FALSE) ||
        !SetSecurityDescriptorGroup(&absolute, group, FALSE))
        return GetLastError();

    DWORD acl_size = sizeof(ACL);
    for (DWORD i = 0; i < count; ++i)
        acl_size += GetLengthSid(table[i].sid) + DWORD{sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)};
    const UniqueHeapBlock<> acl_storage = AllocateZeroed(acl_size);
    auto* acl = static_cast<PACL>(acl_storage.Get());
    if (acl == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    if (!InitializeAcl(acl, acl_size, ACL_REVISION)) return GetLastError();
    for (DWORD i = 0; i < count; ++i)
        AddAccessAllowedAceEx(acl, ACL_REVISION, ace_flags, table[i].access_mask, table[i].sid);
    if (!SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE)) return GetLastError();

    DWORD length = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &length);
    UniqueHeapBlock<> relative = AllocateZeroed(length);
    if (relative.Get() == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    if (!MakeSelfRelativeSD(&absolute, relative.Get(), &length)) return GetLastError();
    *out = relative.Release();
    return ERROR_SUCCESS;
}

PSECURITY_DESCRIPTOR GetDirectorySecurity() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD code = CreateDirectorySecurity(static_cast<DWORD>(std::size(kDirectoryAccess)),
                                               kDirectoryAccess, kInheritToFilesAndDirectories,
                                               nullptr, Sid(kAdministrators), &descriptor);
    return code == ERROR_SUCCESS ? descriptor : nullptr;
}

}  // namespace HvBase
