// SIDs, ACLs and security descriptors in their documented binary layouts.
// Callers' buffers may be unaligned, so fields are read and written bytewise.
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "files/files_internal.h"
#include "security/security_internal.h"

namespace {

using emu::internal::InjectLastError;

// Reads, builds and edits SIDs, ACLs and security descriptors in place in callers' memory, through
// bytewise loads and stores at fixed offsets. The exported calls check their arguments, then lean
// on shared helpers: one walks the ACEs of an ACL, and another turns either descriptor form,
// absolute or self-relative, into one set of plain pointers. The getters, the self-relative copy
// and the Everyone access check all start from that set, so they need not know which form they
// were given. Setters accept the absolute form only. Failures are reported through the last error.
template <typename T>
T Load(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const BYTE*>(base) + offset, sizeof value);
    return value;
}

template <typename T>
void Store(void* base, size_t offset, T value) {
    // T is a pointer for the SID and ACL fields of the absolute form.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    std::memcpy(static_cast<BYTE*>(base) + offset, &value, sizeof value);
}

// Sets the last error and yields FALSE, so that a failed check can be written as a single return
// statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// ---- SIDs: revision, count, 6-byte authority, then the sub-authorities

constexpr size_t kSidHeader = 8;

// Computed from the count byte alone, without checking the SID: one sub-authority gives 8 + 4 * 1
// = 12 bytes. Null has length 0, which lets BuildSelfRelative ask for the length of an owner or
// group that is not there.
size_t SidLength(const void* sid) {
    return sid == nullptr ? 0 : kSidHeader + 4 * size_t{Load<BYTE>(sid, 1)};
}

// Bounding the count also bounds the length: with at most 15 sub-authorities a SID takes no more
// than 8 + 4 * 15 = 68 bytes, so an ACE holding one fits the 16-bit ACE size easily.
bool SidIsValid(const void* sid) {
    return sid != nullptr && Load<BYTE>(sid, 0) == SID_REVISION &&
           Load<BYTE>(sid, 1) <= SID_MAX_SUB_AUTHORITIES;
}

// ---- ACLs: revision, padding, size, ACE count, padding; then the ACEs

constexpr size_t kAclHeader = 8;
constexpr size_t kAclSize = 2;
constexpr size_t kAclCount = 4;
constexpr size_t kAceHeader = 4;  // type, flags, size
constexpr size_t kAceSize = 2;
constexpr size_t kAceSid = 8;  // after the header and the mask

// The size is that of the whole ACL, header and free space included, not just the part in use.
// Where the used part ends is found by walking the ACEs with AceOffset.
WORD AclSize(const void* acl) { return Load<WORD>(acl, kAclSize); }
WORD AceCount(const void* acl) { return Load<WORD>(acl, kAclCount); }

// The offset of ACE `index` (AceCount for the free space after the last),
// or 0 when the ACEs run past the ACL.
size_t AceOffset(const void* acl, size_t index) {
    // ACEs vary in length, so the only way to reach one is to add up the sizes of those before it.
    // Two ACEs of 20 bytes put index 1 at 8 + 20 = 28 and the free space at 48. No ACE can start
    // inside the header, which is why 0 can stand for failure.
    size_t offset = kAclHeader;
    for (size_t i = 0; i < index; ++i) {
        // The header must lie within the ACL before its size field is read.
        if (offset + kAceHeader > AclSize(acl)) return 0;
        const WORD size = Load<WORD>(acl, offset + kAceSize);
        // A size below the header's own is refused; a size of 0 would leave the walk standing on
        // the same ACE.
        if (size < kAceHeader) return 0;
        offset += size;
    }
    // An offset equal to the ACL's size is valid: it is the free space of a full ACL, with no
    // bytes left in it.
    return offset <= AclSize(acl) ? offset : 0;
}

// ---- security descriptors

constexpr size_t kControl = 2;
constexpr size_t kRelativeHeader = sizeof(SECURITY_DESCRIPTOR_RELATIVE);

// A descriptor of either form with its fields resolved to pointers. They point into the caller's
// memory and own nothing, so they are good only as long as the descriptor and what it refers to.
struct DescriptorParts {
    BYTE revision = 0;
    BYTE sbz1 = 0;
    WORD control = 0;
    BYTE* owner = nullptr;
    BYTE* group = nullptr;
    BYTE* sacl = nullptr;
    BYTE* dacl = nullptr;
};

// Self-relative fields hold a 32-bit distance from the start of the descriptor. Offset 0 would be
// the header itself, so it stands for a part that is absent.
BYTE* RelativePart(void* descriptor, size_t field) {
    const auto offset = Load<DWORD>(descriptor, field);
    return offset == 0 ? nullptr : static_cast<BYTE*>(descriptor) + offset;
}

// Absolute fields hold a native pointer, 8 bytes wide on a 64-bit build, so their offsets differ
// from the relative form's and the two structs cannot share offsetof values.
BYTE* AbsolutePart(const void* descriptor, size_t field) { return Load<BYTE*>(descriptor, field); }

// The control word has to be read first: its SE_SELF_RELATIVE bit decides how the other fields are
// laid out.
DescriptorParts ReadParts(void* descriptor) {
    DescriptorParts parts;
    parts.revision = Load<BYTE>(descriptor, 0);
    parts.sbz1 = Load<BYTE>(descriptor, 1);
    parts.control = Load<WORD>(descriptor, kControl);
    if (parts.control & SE_SELF_RELATIVE) {
        parts.owner = RelativePart(descriptor, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Owner));
        parts.group = RelativePart(descriptor, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Group));
        parts.sacl = RelativePart(descriptor, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Sacl));
        parts.dacl = RelativePart(descriptor, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl));
    } else {
        parts.owner = AbsolutePart(descriptor, offsetof(SECURITY_DESCRIPTOR, Owner));
        parts.group = AbsolutePart(descriptor, offsetof(SECURITY_DESCRIPTOR, Group));
        parts.sacl = AbsolutePart(descriptor, offsetof(SECURITY_DESCRIPTOR, Sacl));
        parts.dacl = AbsolutePart(descriptor, offsetof(SECURITY_DESCRIPTOR, Dacl));
    }
    // An ACL field counts only while its present bit is set; whatever the field still holds is
    // dropped otherwise. The control word is kept as read, so a caller can tell an absent DACL
    // (bit clear) from a null one (bit set, pointer null).
    if (!(parts.control & SE_SACL_PRESENT)) parts.sacl = nullptr;
    if (!(parts.control & SE_DACL_PRESENT)) parts.dacl = nullptr;
    return parts;
}

// The self-relative form: the header, then owner, group, SACL and DACL, as
// Wine's advapi32 lays them out.
std::vector<BYTE> BuildSelfRelative(const DescriptorParts& parts) {
    // The header starts zeroed, so a part that is skipped below keeps offset 0, which RelativePart
    // reads back as null. A null DACL thus survives the copy, since its present bit is carried
    // over in the control word.
    std::vector<BYTE> out(kRelativeHeader);
    out[0] = parts.revision;
    out[1] = parts.sbz1;
    Store<WORD>(out.data(), kControl, static_cast<WORD>(parts.control | SE_SELF_RELATIVE));
    const struct {
        const BYTE* data;
        size_t length;
        size_t field;
    } pieces[] = {
        {parts.owner, SidLength(parts.owner), offsetof(SECURITY_DESCRIPTOR_RELATIVE, Owner)},
        {parts.group, SidLength(parts.group), offsetof(SECURITY_DESCRIPTOR_RELATIVE, Group)},
        {parts.sacl, parts.sacl ? AclSize(parts.sacl) : 0u,
         offsetof(SECURITY_DESCRIPTOR_RELATIVE, Sacl)},
        {parts.dacl, parts.dacl ? AclSize(parts.dacl) : 0u,
         offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl)},
    };
    // The current size is where the next piece will start, so it must be stored before the piece
    // is appended. With a 20-byte header, a 12-byte owner, no group or SACL and a 28-byte DACL,
    // the owner goes to 20, the DACL to 32, and the result is 60 bytes. The data pointer is
    // fetched anew each time because an insert may move the buffer.
    for (const auto& piece : pieces) {
        if (piece.data == nullptr) continue;
        Store<DWORD>(out.data(), piece.field, static_cast<DWORD>(out.size()));
        out.insert(out.end(), piece.data, piece.data + piece.length);
    }
    return out;
}

// Reads through the pointer without a null check, so callers test for null first, as WritableError
// does.
bool HasRevision(const void* descriptor) {
    return Load<BYTE>(descriptor, 0) == SECURITY_DESCRIPTOR_REVISION;
}

bool IsSelfRelative(const void* descriptor) {
    return (Load<WORD>(descriptor, kControl) & SE_SELF_RELATIVE) != 0;
}

// Changes one bit and writes the others back as they were, since the present, defaulted and form
// bits share this word.
void SetControlBit(void* descriptor, WORD bit, bool on) {
    const WORD control = Load<WORD>(descriptor, kControl);
    Store<WORD>(descriptor, kControl, static_cast<WORD>(on ? control | bit : control & ~bit));
}

// The checks before changing an absolute descriptor.
DWORD WritableError(const void* descriptor) {
    if (descriptor == nullptr) return ERROR_INVALID_PARAMETER;
    if (!HasRevision(descriptor)) return ERROR_UNKNOWN_REVISION;
    if (IsSelfRelative(descriptor)) return ERROR_INVALID_SECURITY_DESCR;
    return ERROR_SUCCESS;
}

// Shared by the owner and group setters. The descriptor keeps the pointer, not a copy, so the SID
// must outlive its use through the descriptor. A null SID is stored like any other and later reads
// back as no owner or group.
BOOL SetSid(PSECURITY_DESCRIPTOR descriptor, size_t field, PSID sid, WORD defaulted_bit,
            BOOL defaulted) {
    if (const DWORD error = WritableError(descriptor)) return Fail(error);
    Store<PSID>(descriptor, field, sid);
    SetControlBit(descriptor, defaulted_bit, defaulted != FALSE);
    return TRUE;
}

// Shared by the owner and group getters; the member pointer picks which part to return. The result
// points into existing memory and is not the caller's to free. A missing part is no error: the
// call returns TRUE with a null SID.
BOOL GetSid(PSECURITY_DESCRIPTOR descriptor, BYTE* DescriptorParts::*part, WORD defaulted_bit,
            PSID* sid, LPBOOL defaulted) {
    if (descriptor == nullptr || sid == nullptr || defaulted == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    const DescriptorParts parts = ReadParts(descriptor);
    *sid = parts.*part;
    *defaulted = (parts.control & defaulted_bit) != 0;
    return TRUE;
}

}  // namespace

// ---------------------------------------------------------------- SIDs

DWORD WINAPI GetLengthSid(PSID pSid) { return static_cast<DWORD>(SidLength(pSid)); }

BOOL WINAPI IsValidSid(PSID pSid) { return SidIsValid(pSid) ? TRUE : FALSE; }

BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2) {
    // Cleared up front, so FALSE leaves ERROR_SUCCESS behind whether the SIDs differ or one of
    // them is invalid.
    SetLastError(ERROR_SUCCESS);
    if (!SidIsValid(pSid1) || !SidIsValid(pSid2)) return FALSE;
    // Lengths are compared first so that memcmp stays within both SIDs.
    const size_t length = SidLength(pSid1);
    return length == SidLength(pSid2) && std::memcmp(pSid1, pSid2, length) == 0;
}

// ---------------------------------------------------------------- ACLs

BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
    if (InjectLastError("InitializeAcl")) return FALSE;
    if (pAcl == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (nAclLength < kAclHeader) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // The ACL's size field is a WORD, so a length over 0xFFFF could not be recorded.
    if (nAclLength > 0xFFFF || dwAclRevision < MIN_ACL_REVISION || dwAclRevision > MAX_ACL_REVISION)
        return Fail(ERROR_INVALID_PARAMETER);
    // The size recorded is the caller's whole buffer and the ACE count is 0, so everything after
    // the 8-byte header is free space. Those bytes are not cleared.
    const ACL header = {static_cast<BYTE>(dwAclRevision), 0, static_cast<WORD>(nAclLength), 0, 0};
    std::memcpy(pAcl, &header, sizeof header);
    return TRUE;
}

// Appends one ACE in the ACL's free space. Every check comes before the first write, so a failed
// call leaves the ACL as it was.
BOOL WINAPI AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask,
                                  PSID pSid) {
    if (InjectLastError("AddAccessAllowedAceEx")) return FALSE;
    if (!SidIsValid(pSid)) return Fail(ERROR_INVALID_SID);
    if (pAcl == nullptr) return Fail(ERROR_INVALID_ACL);
    const BYTE acl_revision = Load<BYTE>(pAcl, 0);
    if (acl_revision > MAX_ACL_REVISION || dwAceRevision > MAX_ACL_REVISION)
        return Fail(ERROR_REVISION_MISMATCH);
    if ((AceFlags & ~DWORD{VALID_INHERIT_FLAGS}) != 0) return Fail(ERROR_INVALID_FLAGS);
    // Asking for the index one past the last ACE gives the start of the free space.
    const size_t offset = AceOffset(pAcl, AceCount(pAcl));
    if (offset == 0) return Fail(ERROR_INVALID_ACL);
    const size_t sid_length = SidLength(pSid);
    const size_t ace_size = kAceSid + sid_length;
    // An ACE for a 12-byte SID takes 8 + 12 = 20 bytes. An empty ACL of 28 bytes has room for
    // exactly one (8 + 20 = 28); a second would need 48 and is refused.
    if (offset + ace_size > AclSize(pAcl)) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    const ACE_HEADER header = {ACCESS_ALLOWED_ACE_TYPE, static_cast<BYTE>(AceFlags),
                               static_cast<WORD>(ace_size)};
    BYTE* ace = reinterpret_cast<BYTE*>(pAcl) + offset;
    std::memcpy(ace, &header, sizeof header);
    Store<DWORD>(ace, kAceHeader, AccessMask);
    std::memcpy(ace + kAceSid, pSid, sid_length);
    Store<WORD>(pAcl, kAclCount, static_cast<WORD>(AceCount(pAcl) + 1));
    // The ACL's revision is only ever raised here, so adding an ACE of a lower revision does not
    // lower it.
    if (dwAceRevision > acl_revision) Store<BYTE>(pAcl, 0, static_cast<BYTE>(dwAceRevision));
    return TRUE;
}

// Hands out a pointer into the ACL itself, not a copy: writes through it change the ACL, and it is
// valid no longer than the ACL is.
BOOL WINAPI GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce) {
    if (pAcl == nullptr || pAce == nullptr || dwAceIndex >= AceCount(pAcl))
        return Fail(ERROR_INVALID_PARAMETER);
    const size_t offset = AceOffset(pAcl, dwAceIndex);
    if (offset == 0) return Fail(ERROR_INVALID_PARAMETER);
    *pAce = reinterpret_cast<BYTE*>(pAcl) + offset;
    return TRUE;
}

// ---------------------------------------------------------------- descriptors

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                         DWORD dwRevision) {
    if (InjectLastError("InitializeSecurityDescriptor")) return FALSE;
    if (pSecurityDescriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (dwRevision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
    // Control 0 means absolute form with no ACL present, the state that the setters' WritableError
    // check accepts.
    const SECURITY_DESCRIPTOR empty = {
        SECURITY_DESCRIPTOR_REVISION, 0, 0, nullptr, nullptr, nullptr, nullptr};
    std::memcpy(pSecurityDescriptor, &empty, sizeof empty);
    return TRUE;
}

BOOL WINAPI SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pOwner,
                                       BOOL bOwnerDefaulted) {
    if (InjectLastError("SetSecurityDescriptorOwner")) return FALSE;
    return SetSid(pSecurityDescriptor, offsetof(SECURITY_DESCRIPTOR, Owner), pOwner,
                  SE_OWNER_DEFAULTED, bOwnerDefaulted);
}

BOOL WINAPI SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pGroup,
                                       BOOL bGroupDefaulted) {
    if (InjectLastError("SetSecurityDescriptorGroup")) return FALSE;
    return SetSid(pSecurityDescriptor, offsetof(SECURITY_DESCRIPTOR, Group), pGroup,
                  SE_GROUP_DEFAULTED, bGroupDefaulted);
}

BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent,
                                      PACL pDacl, BOOL bDaclDefaulted) {
    if (InjectLastError("SetSecurityDescriptorDacl")) return FALSE;
    if (const DWORD error = WritableError(pSecurityDescriptor)) return Fail(error);
    SetControlBit(pSecurityDescriptor, SE_DACL_PRESENT, bDaclPresent != FALSE);
    // When the DACL is marked absent, the old pointer and defaulted bit stay in place. They have
    // no effect, because ReadParts and GetSecurityDescriptorDacl go by the present bit.
    if (!bDaclPresent) return TRUE;
    Store<PACL>(pSecurityDescriptor, offsetof(SECURITY_DESCRIPTOR, Dacl), pDacl);
    SetControlBit(pSecurityDescriptor, SE_DACL_DEFAULTED, bDaclDefaulted != FALSE);
    return TRUE;
}

BOOL WINAPI GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner,
                                       LPBOOL lpbOwnerDefaulted) {
    return GetSid(pSecurityDescriptor, &DescriptorParts::owner, SE_OWNER_DEFAULTED, pOwner,
                  lpbOwnerDefaulted);
}

BOOL WINAPI GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pGroup,
                                       LPBOOL lpbGroupDefaulted) {
    return GetSid(pSecurityDescriptor, &DescriptorParts::group, SE_GROUP_DEFAULTED, pGroup,
                  lpbGroupDefaulted);
}

BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                      LPBOOL lpbDaclPresent, PACL* pDacl, LPBOOL lpbDaclDefaulted) {
    if (pSecurityDescriptor == nullptr || lpbDaclPresent == nullptr || pDacl == nullptr ||
        lpbDaclDefaulted == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!HasRevision(pSecurityDescriptor)) return Fail(ERROR_UNKNOWN_REVISION);
    const DescriptorParts parts = ReadParts(pSecurityDescriptor);
    // Success with present TRUE and a null pointer means a null DACL, whereas present FALSE means
    // there is none. Without a DACL the other two outputs are still written, as null and FALSE.
    const bool present = (parts.control & SE_DACL_PRESENT) != 0;
    *lpbDaclPresent = present;
    *pDacl = present ? reinterpret_cast<PACL>(parts.dacl) : nullptr;
    *lpbDaclDefaulted = present && (parts.control & SE_DACL_DEFAULTED) != 0;
    return TRUE;
}

BOOL WINAPI GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                         PSECURITY_DESCRIPTOR_CONTROL pControl,
                                         LPDWORD lpdwRevision) {
    if (pSecurityDescriptor == nullptr || pControl == nullptr || lpdwRevision == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    *lpdwRevision = Load<BYTE>(pSecurityDescriptor, 0);
    // The revision has already been handed out at this point, so a caller refused for an unknown
    // revision can still see which one it was. The control word is left unwritten in that case.
    if (!HasRevision(pSecurityDescriptor)) return Fail(ERROR_UNKNOWN_REVISION);
    *pControl = Load<WORD>(pSecurityDescriptor, kControl);
    return TRUE;
}

BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    if (pSecurityDescriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!HasRevision(pSecurityDescriptor)) return Fail(ERROR_UNKNOWN_REVISION);
    return TRUE;
}

BOOL WINAPI MakeSelfRelativeSD(PSECURITY_DESCRIPTOR pAbsoluteSecurityDescriptor,
                               PSECURITY_DESCRIPTOR pSelfRelativeSecurityDescriptor,
                               LPDWORD lpdwBufferLength) {
    if (InjectLastError("MakeSelfRelativeSD")) return FALSE;
    if (pAbsoluteSecurityDescriptor == nullptr || lpdwBufferLength == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    // Built in a separate buffer first, as the length is known only once all parts are laid out.
    // An empty result can only mean an unknown revision, because a built descriptor has at least
    // its header.
    const std::vector<BYTE> bytes = emu::internal::SelfRelativeBytes(pAbsoluteSecurityDescriptor);
    if (bytes.empty()) return Fail(ERROR_UNKNOWN_REVISION);
    const auto length = static_cast<DWORD>(bytes.size());
    // A null or short buffer gets the needed length back, so callers can ask for the size first
    // and call again. On success the length is left as the caller passed it.
    if (pSelfRelativeSecurityDescriptor == nullptr || *lpdwBufferLength < length) {
        *lpdwBufferLength = length;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(pSelfRelativeSecurityDescriptor, bytes.data(), bytes.size());
    return TRUE;
}

namespace emu::internal {

// Takes either form, since ReadParts resolves both, and returns a copy that no longer depends on
// the caller's pointers. The descriptor must not be null.
std::vector<BYTE> SelfRelativeBytes(PSECURITY_DESCRIPTOR descriptor) {
    if (!HasRevision(descriptor)) return {};
    return BuildSelfRelative(ReadParts(descriptor));
}

// The file rights the DACL gives to Everyone: nullopt when there is no DACL, 0 when it has no
// matching ACE.
std::optional<DWORD> EveryoneAccess(const std::vector<BYTE>& self_relative) {
    static const BYTE kEveryone[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};  // S-1-1-0
    // ReadParts takes a non-const pointer, but nothing here writes through it.
    auto* descriptor = const_cast<BYTE*>(self_relative.data());
    const DescriptorParts parts = ReadParts(descriptor);
    if (!(parts.control & SE_DACL_PRESENT)) return std::nullopt;
    if (parts.dacl == nullptr) return FILE_ALL_ACCESS;  // a null DACL restricts nothing
    DWORD allowed = 0;
    DWORD denied = 0;
    for (size_t i = 0; i < AceCount(parts.dacl); ++i) {
        const size_t offset = AceOffset(parts.dacl, i);
        if (offset == 0) break;
        const BYTE* ace = parts.dacl + offset;
        // Skips ACEs that apply only to children and those for other SIDs. The size is checked
        // before the compare, so a shorter ACE is not read past its end.
        if ((ace[1] & INHERIT_ONLY_ACE) || Load<WORD>(ace, kAceSize) < kAceSid + sizeof kEveryone ||
            std::memcmp(ace + kAceSid, kEveryone, sizeof kEveryone) != 0)
            continue;
        const DWORD mask = MapGenericFileRights(Load<DWORD>(ace, kAceHeader));
        if (ace[0] == ACCESS_ALLOWED_ACE_TYPE) allowed |= mask;
        if (ace[0] == ACCESS_DENIED_ACE_TYPE) denied |= mask;
    }
    // A denied right is removed wherever its ACE stands in the list: allowed 0x3 with denied 0x1
    // leaves 0x2, even if the allowing ACE comes first.
    return allowed & ~denied;
}

}  // namespace emu::internal
