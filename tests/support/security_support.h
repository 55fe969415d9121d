// Security-descriptor helpers for tests that run on both builds: SIDs from
// their strings, and the directory descriptor built with the same calls, in
// the same order, as the trace builds it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base/wstring.h"
#include "platform/win32.h"
// sddl.h needs <windows.h> before it.
#include <sddl.h>

namespace test {

// A SID parsed from its string form, kept in ordinary memory.
class SidBytes {
public:
    explicit SidBytes(LPCWSTR text) {
        PSID sid = nullptr;
        if (!ConvertStringSidToSidW(text, &sid)) return;
        const auto* bytes = static_cast<const BYTE*>(sid);
        bytes_.assign(bytes, bytes + GetLengthSid(sid));
        LocalFree(sid);
    }
    PSID Get() { return bytes_.data(); }
    const std::vector<BYTE>& Bytes() const { return bytes_; }

private:
    std::vector<BYTE> bytes_;
};

inline std::string SidString(PSID sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return "<invalid>";
    std::string narrow;
    for (const WCHAR* p = text; *p != 0; ++p) narrow += static_cast<char>(*p);
    LocalFree(text);
    return narrow;
}

struct AceEntry {
    LPCWSTR sid;
    DWORD mask;
};

// Local System and the administrators may do everything; Everyone and all
// application packages may read, write and traverse.
inline const AceEntry kTraceDirectoryAces[] = {
    {TEXT("S-1-5-18"), GENERIC_ALL},
    {TEXT("S-1-1-0"), GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE},
    {TEXT("S-1-5-32-544"), GENERIC_ALL},
    {TEXT("S-1-15-2-1"), GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE},
};
inline constexpr BYTE kTraceAceFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// The self-relative descriptor of the trace's log directories: no owner,
// group BUILTIN\Administrators, a DACL of the four ACEs above. Empty when a
// call fails.
inline std::vector<BYTE> TraceDirectoryDescriptor() {
    SidBytes group(TEXT("S-1-5-32-544"));
    std::vector<SidBytes> sids;
    for (const AceEntry& entry : kTraceDirectoryAces) sids.emplace_back(entry.sid);
    SECURITY_DESCRIPTOR absolute;
    if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&absolute, nullptr, FALSE) ||
        !SetSecurityDescriptorGroup(&absolute, group.Get(), FALSE))
        return {};
    DWORD acl_size = sizeof(ACL);
    for (SidBytes& sid : sids)
        acl_size += GetLengthSid(sid.Get()) + DWORD{sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)};
    std::vector<DWORD> acl_storage((acl_size + 3) / 4);  // DWORD-aligned, as HeapAlloc gives
    auto* acl = reinterpret_cast<PACL>(acl_storage.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION)) return {};
    for (size_t i = 0; i < sids.size(); ++i)
        if (!AddAccessAllowedAceEx(acl, ACL_REVISION, kTraceAceFlags, kTraceDirectoryAces[i].mask,
                                   sids[i].Get()))
            return {};
    if (!SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE)) return {};
    DWORD length = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &length);
    std::vector<BYTE> relative(length);
    if (!MakeSelfRelativeSD(&absolute, relative.data(), &length)) return {};
    return relative;
}

}  // namespace test
