// SIDs, ACLs and security descriptors: their binary layouts, the
// self-relative form that MakeSelfRelativeSD builds, the reading functions
// and the failures. Portable: natively they check the emulation, under Wine
// the real advapi32.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/security_support.h"

namespace {

using test::SidBytes;
using test::SidString;

// The emulation's layouts and values are the SDK's (the absolute form's
// pointers aside).
static_assert(sizeof(SID_IDENTIFIER_AUTHORITY) == 6 && sizeof(SID) == 12 &&
              offsetof(SID, IdentifierAuthority) == 2 && offsetof(SID, SubAuthority) == 8);
// ACEs follow this 8-byte header directly, which is why the tests below put the first ACE at
// offset 8 and a second one at 8 + 20.
static_assert(sizeof(ACL) == 8 && offsetof(ACL, AclSize) == 2 && offsetof(ACL, AceCount) == 4);
// SidStart is the first four bytes of the SID itself, so an ACE takes 8 bytes plus the SID's
// length, not sizeof plus that length: 8 + 12 = 20 for S-1-5-18.
static_assert(sizeof(ACE_HEADER) == 4 && sizeof(ACCESS_ALLOWED_ACE) == 12 &&
              offsetof(ACCESS_ALLOWED_ACE, Mask) == 4 &&
              offsetof(ACCESS_ALLOWED_ACE, SidStart) == 8);
// Owner, Group, Sacl and Dacl are 32-bit offsets from the start of the descriptor here, so the
// size stays 20 whatever the pointer size, and the first part after the header lies at offset 20.
static_assert(sizeof(SECURITY_DESCRIPTOR_RELATIVE) == 20 &&
              offsetof(SECURITY_DESCRIPTOR_RELATIVE, Control) == 2 &&
              offsetof(SECURITY_DESCRIPTOR_RELATIVE, Owner) == 4 &&
              offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl) == 16);
// This form holds pointers. With 8-byte pointers the four leading bytes are padded to 8 and four
// pointers follow, 40 bytes in total; with 4-byte pointers it is 20. Control sits at offset 2 in
// both forms, so SE_SELF_RELATIVE can be read before the form is known.
static_assert(offsetof(SECURITY_DESCRIPTOR, Control) == 2 &&
              offsetof(SECURITY_DESCRIPTOR, Owner) == sizeof(void*) &&
              sizeof(SECURITY_DESCRIPTOR) == sizeof(void*) + 4 * sizeof(void*));
static_assert(GENERIC_ALL == 0x10000000 && GENERIC_EXECUTE == 0x20000000 &&
              GENERIC_WRITE == 0x40000000 && GENERIC_READ == 0x80000000);
static_assert(ACL_REVISION == 2 && ACL_REVISION_DS == 4 && SECURITY_DESCRIPTOR_REVISION == 1 &&
              OBJECT_INHERIT_ACE == 1 && CONTAINER_INHERIT_ACE == 2 && INHERIT_ONLY_ACE == 8 &&
              ACCESS_ALLOWED_ACE_TYPE == 0 && SID_MAX_SUB_AUTHORITIES == 15);
static_assert(SE_OWNER_DEFAULTED == 1 && SE_GROUP_DEFAULTED == 2 && SE_DACL_PRESENT == 4 &&
              SE_DACL_DEFAULTED == 8 && SE_SACL_PRESENT == 0x10 && SE_SELF_RELATIVE == 0x8000);
static_assert(ERROR_UNKNOWN_REVISION == 1305 && ERROR_REVISION_MISMATCH == 1306 &&
              ERROR_INVALID_ACL == 1336 && ERROR_INVALID_SID == 1337 &&
              ERROR_INVALID_SECURITY_DESCR == 1338 && ERROR_ALLOTTED_SPACE_EXCEEDED == 1344);

constexpr DWORD kUntouched = 0x5EED;  // a last-error value that no call here sets

// The trace's directory descriptor, from the documented layouts, part by part.
struct DescriptorPart {
    // Printed when the part's bytes differ, so a failure names the part instead of a bare offset.
    const char* what;
    std::vector<BYTE> bytes;
};

// The order and the sizes are tied to the numbers inside the bytes: the header's 20 and the
// group's 16 put the DACL at 36, and the ACL's 96 is 8 + 20 + 20 + 24 + 24. Adding or resizing a
// part means changing these fields too. Multi-byte fields are little-endian, except a SID's six
// authority bytes, which are big-endian.
const DescriptorPart kTraceDescriptorParts[] = {
    {"header: revision 1, SE_SELF_RELATIVE | SE_DACL_PRESENT, no owner, group at 20, no SACL, "
     "DACL at 36",
     {0x01, 0x00, 0x04, 0x80, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00}},
    {"group S-1-5-32-544",
     {0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x20, 0x00, 0x00, 0x00, 0x20, 0x02, 0x00,
      0x00}},
    {"ACL: revision 2, 96 bytes, 4 ACEs", {0x02, 0x00, 0x60, 0x00, 0x04, 0x00, 0x00, 0x00}},
    {"ACE: allowed, flags 3, 20 bytes, GENERIC_ALL, S-1-5-18",
     {0x00, 0x03, 0x14, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0x01,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x12, 0x00, 0x00, 0x00}},
    {"ACE: allowed, flags 3, 20 bytes, GENERIC_READ | WRITE | EXECUTE, S-1-1-0",
     {0x00, 0x03, 0x14, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x01, 0x01,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
    {"ACE: allowed, flags 3, 24 bytes, GENERIC_ALL, S-1-5-32-544",
     {0x00, 0x03, 0x18, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0x02, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x05, 0x20, 0x00, 0x00, 0x00, 0x20, 0x02, 0x00, 0x00}},
    {"ACE: allowed, flags 3, 24 bytes, GENERIC_READ | WRITE | EXECUTE, S-1-15-2-1",
     {0x00, 0x03, 0x18, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x01, 0x02, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x0F, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
};

std::vector<BYTE> TraceDescriptorBytes() {
    std::vector<BYTE> all;
    for (const DescriptorPart& part : kTraceDescriptorParts)
        all.insert(all.end(), part.bytes.begin(), part.bytes.end());
    return all;
}

// The copy lets EXPECT_EQ compare whole ranges and print both on a mismatch. The caller must make
// sure that `size` bytes are readable at `data`.
std::vector<BYTE> Bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(bytes, bytes + size);
}

// ---------------------------------------------------------------- descriptors

TEST(SecurityDescriptorTest, TraceSequenceGivesTheDocumentedBytes) {
    const std::vector<BYTE> descriptor = test::TraceDirectoryDescriptor();
    // The sizes have to agree before the loop runs, because it reads at a running offset with no
    // bounds check and would go past the end of a shorter descriptor.
    ASSERT_EQ(TraceDescriptorBytes().size(), descriptor.size());
    size_t offset = 0;
    for (const DescriptorPart& part : kTraceDescriptorParts) {
        EXPECT_EQ(part.bytes, Bytes(descriptor.data() + offset, part.bytes.size())) << part.what;
        offset += part.bytes.size();
    }
}

TEST(SecurityDescriptorTest, ReadingFunctionsSeeTheTraceDescriptor) {
    std::vector<BYTE> descriptor = test::TraceDirectoryDescriptor();
    ASSERT_FALSE(descriptor.empty());
    // The group, the DACL and the ACEs read below are pointers into this buffer, not copies, so
    // `descriptor` must stay alive and unresized until the end of the test and nothing is freed.
    PSECURITY_DESCRIPTOR sd = descriptor.data();
    EXPECT_TRUE(IsValidSecurityDescriptor(sd));

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
    EXPECT_EQ(SE_SELF_RELATIVE | SE_DACL_PRESENT, control);
    EXPECT_EQ(1u, revision);

    // Any non-null address will do: it shows that the null checked below was written by the call
    // and not left over. It is not read as a SID.
    PSID owner = &revision;
    BOOL defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(sd, &owner, &defaulted));
    EXPECT_EQ(nullptr, owner);
    EXPECT_FALSE(defaulted);
    PSID group = nullptr;
    // Set back to TRUE before the call, so that the FALSE expected afterwards has to come from the
    // function.
    defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorGroup(sd, &group, &defaulted));
    EXPECT_EQ("S-1-5-32-544", SidString(group));
    EXPECT_FALSE(defaulted);

    BOOL present = FALSE;
    PACL dacl = nullptr;
    defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr);
    EXPECT_FALSE(defaulted);
    EXPECT_EQ(ACL_REVISION, dacl->AclRevision);
    ASSERT_EQ(4, dacl->AceCount);
    // The ACEs are matched by index with the support table, so their order is checked as well as
    // their content.
    for (DWORD i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        SidBytes expected(test::kTraceDirectoryAces[i].sid);
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, allowed->Header.AceType);
        EXPECT_EQ(test::kTraceAceFlags, allowed->Header.AceFlags);
        // 8 bytes of header and mask plus the SID: 8 + 12 = 20 with one subauthority, 8 + 16 = 24
        // with two. The braces widen the 16-bit AceSize so that both sides have the same type.
        EXPECT_EQ(8 + expected.Bytes().size(), size_t{allowed->Header.AceSize});
        EXPECT_EQ(test::kTraceDirectoryAces[i].mask, allowed->Mask);
        // The SID starts in SidStart and runs on past the struct's end, within AceSize. The cast
        // is there because EqualSid takes non-const pointers; it doesn't write through them.
        EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), expected.Get()));
    }
    void* beyond = nullptr;
    SetLastError(kUntouched);
    // Indexes start at 0, so with four ACEs index 4 is the first one out of range.
    EXPECT_FALSE(GetAce(dacl, 4, &beyond));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(SecurityDescriptorTest, SizeQueryAndShortBufferReportTheLength) {
    SidBytes owner(TEXT("S-1-5-18"));
    SECURITY_DESCRIPTOR absolute;
    ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&absolute, owner.Get(), FALSE));
    // The relative header plus the SID of S-1-5-18, which is 8 bytes and one 4-byte subauthority.
    const DWORD needed = 20 + 12;
    BYTE buffer[64] = {};
    // Zero goes with a null buffer, the usual way to ask for the size; 31 goes with a real buffer
    // that is one byte short. Both must fail in the same way and report 32.
    for (DWORD offered : {DWORD{0}, needed - 1}) {
        SCOPED_TRACE(offered);
        // The length is both input and output: the call replaces the offered size with the needed
        // one, so each round starts from its own copy.
        DWORD length = offered;
        SetLastError(kUntouched);
        EXPECT_FALSE(MakeSelfRelativeSD(&absolute, offered == 0 ? nullptr : buffer, &length));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
        EXPECT_EQ(needed, length);
    }
    DWORD length = sizeof buffer;
    SetLastError(kUntouched);
    ASSERT_TRUE(MakeSelfRelativeSD(&absolute, buffer, &length));
    EXPECT_EQ(kUntouched, GetLastError());
    // Control is 0x8000, SE_SELF_RELATIVE alone, since an owner that is not defaulted sets no
    // flag. The zeros added by the resize are the group, SACL and DACL offsets, where 0 means
    // absent.
    std::vector<BYTE> expected = {0x01, 0x00, 0x00, 0x80, 0x14, 0, 0, 0};  // owner at 20
    expected.resize(20);                                                   // no other part
    expected.insert(expected.end(), owner.Bytes().begin(), owner.Bytes().end());
    EXPECT_EQ(expected, Bytes(buffer, needed));
}

struct ControlCase {
    BOOL owner_defaulted, group_defaulted, dacl_present, dacl_defaulted;
    SECURITY_DESCRIPTOR_CONTROL control;  // of the self-relative form
};

// The low bits are SE_OWNER_DEFAULTED 1, SE_GROUP_DEFAULTED 2, SE_DACL_PRESENT 4 and
// SE_DACL_DEFAULTED 8, on top of SE_SELF_RELATIVE 0x8000. The second row gives 0x8000 + 1 + 4 + 8
// = 0x800D.
const ControlCase kControlCases[] = {
    {FALSE, FALSE, TRUE, FALSE, 0x8004},
    {TRUE, FALSE, TRUE, TRUE, 0x800D},
    {FALSE, TRUE, FALSE, FALSE, 0x8002},
    {FALSE, TRUE, FALSE, TRUE, 0x8002},  // the DACL's defaulted flag needs a DACL
    {TRUE, TRUE, TRUE, TRUE, 0x800F},
};

// A null DACL adds nothing to the self-relative form: owner at 20, group at 32.
TEST(SecurityDescriptorTest, DefaultedAndPresentFlagsReachTheControl) {
    SidBytes owner(TEXT("S-1-5-18"));
    SidBytes group(TEXT("S-1-5-32-544"));
    for (const ControlCase& c : kControlCases) {
        SCOPED_TRACE(c.control);
        SECURITY_DESCRIPTOR absolute;
        ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(SetSecurityDescriptorOwner(&absolute, owner.Get(), c.owner_defaulted));
        ASSERT_TRUE(SetSecurityDescriptorGroup(&absolute, group.Get(), c.group_defaulted));
        // A DACL that is present but null grants everyone full access, while an absent one means
        // that none was given. Both have offset 0 in the relative form, so SE_DACL_PRESENT alone
        // tells them apart.
        ASSERT_TRUE(
            SetSecurityDescriptorDacl(&absolute, c.dacl_present, nullptr, c.dacl_defaulted));
        // 64 bytes are more than the 20 + 12 + 16 = 48 that the header and the two SIDs need, so
        // no size query is made first.
        std::vector<BYTE> relative(64);
        DWORD length = 64;
        ASSERT_TRUE(MakeSelfRelativeSD(&absolute, relative.data(), &length));
        SECURITY_DESCRIPTOR_RELATIVE header;
        std::memcpy(&header, relative.data(), sizeof header);
        EXPECT_EQ(c.control, header.Control);
        EXPECT_EQ(20u, header.Owner);
        EXPECT_EQ(32u, header.Group);
        EXPECT_EQ(0u, header.Dacl);
        BOOL present = TRUE;
        // A non-null start value that is not dereferenced; the call has to replace it with null
        // whether the DACL is present or not.
        PACL dacl = reinterpret_cast<PACL>(&present);
        BOOL defaulted = TRUE;
        ASSERT_TRUE(GetSecurityDescriptorDacl(relative.data(), &present, &dacl, &defaulted));
        EXPECT_EQ(c.dacl_present, present);
        EXPECT_EQ(nullptr, dacl);
        EXPECT_EQ(c.dacl_present && c.dacl_defaulted ? TRUE : FALSE, defaulted);
    }
}

struct FailureCase {
    const char* call;
    // Returns the call's own result; the loop sets the last-error value just before running it and
    // reads it right after.
    std::function<BOOL()> run;
    DWORD error;
};

TEST(SecurityDescriptorTest, WrongRevisionOrFormFails) {
    SidBytes sid(TEXT("S-1-5-18"));
    // Its revision is 0, which is not SECURITY_DESCRIPTOR_REVISION. The cases share it, which
    // works because each call on it is expected to be refused and so leaves it without a revision.
    SECURITY_DESCRIPTOR zeroed = {};
    // This one has a valid revision but is self-relative. The setters store pointers, which a form
    // made of offsets cannot hold, hence a different error from the one for a missing revision.
    std::vector<BYTE> relative = test::TraceDirectoryDescriptor();
    ASSERT_FALSE(relative.empty());
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL flag = FALSE;
    PACL acl = nullptr;
    // The lambdas capture by reference, so the locals above must outlive the loop that runs them.
    const FailureCase cases[] = {
        {"Owner, no revision", [&] { return SetSecurityDescriptorOwner(&zeroed, sid.Get(), 0); },
         ERROR_UNKNOWN_REVISION},
        {"Dacl, no revision", [&] { return SetSecurityDescriptorDacl(&zeroed, 1, nullptr, 0); },
         ERROR_UNKNOWN_REVISION},
        {"Group, self-relative",
         [&] { return SetSecurityDescriptorGroup(relative.data(), sid.Get(), 0); },
         ERROR_INVALID_SECURITY_DESCR},
        {"Dacl, self-relative",
         [&] { return SetSecurityDescriptorDacl(relative.data(), 1, nullptr, 0); },
         ERROR_INVALID_SECURITY_DESCR},
        {"GetDacl, no revision",
         [&] { return GetSecurityDescriptorDacl(&zeroed, &flag, &acl, &flag); },
         ERROR_UNKNOWN_REVISION},
        {"GetControl, no revision",
         [&] { return GetSecurityDescriptorControl(&zeroed, &control, &revision); },
         ERROR_UNKNOWN_REVISION},
        {"IsValid, no revision", [&] { return IsValidSecurityDescriptor(&zeroed); },
         ERROR_UNKNOWN_REVISION},
        {"Initialize revision 2", [&] { return InitializeSecurityDescriptor(&zeroed, 2); },
         ERROR_UNKNOWN_REVISION},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.call);
        SetLastError(kUntouched);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(c.error, GetLastError());
    }
    EXPECT_EQ(TraceDescriptorBytes(), relative) << "left unchanged";
}

// ---------------------------------------------------------------- ACLs

struct InitializeCase {
    DWORD size, revision;
    DWORD error;  // 0: succeeds
};

// The sizes sit at the limits: 8 is the bare header, 7 is one byte less, 0xFFFF is the most that
// the 16-bit AclSize can hold and 0x10000 is one more. 31 shows that a size that is not a multiple
// of 4 is accepted and stored unrounded. Revisions 1 and 5 lie just outside 2 to 4.
const InitializeCase kInitializeCases[] = {
    {8, 2, 0},
    {31, 2, 0},
    {0xFFFF, 4, 0},
    {7, 2, ERROR_INSUFFICIENT_BUFFER},
    {8, 1, ERROR_INVALID_PARAMETER},
    {8, 5, ERROR_INVALID_PARAMETER},
    {0x10000, 2, ERROR_INVALID_PARAMETER},
};

TEST(AclTest, InitializeWritesTheHeaderOrFails) {
    for (const InitializeCase& c : kInitializeCases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, revision " << c.revision);
        // DWORD elements give the ACL its alignment, and the 0xCC filling proves that the zero
        // bytes of the header were written.
        std::vector<DWORD> storage(0x10000 / 4, 0xCCCCCCCC);  // room for the largest ACL
        SetLastError(kUntouched);
        const BOOL ok = InitializeAcl(reinterpret_cast<PACL>(storage.data()), c.size, c.revision);
        EXPECT_EQ(c.error == 0, ok != FALSE);
        EXPECT_EQ(c.error == 0 ? kUntouched : c.error, GetLastError());
        const std::vector<BYTE> header = {static_cast<BYTE>(c.revision),
                                          0,
                                          static_cast<BYTE>(c.size),
                                          static_cast<BYTE>(c.size >> 8),
                                          0,
                                          0,
                                          0,
                                          0};
        if (ok) {
            EXPECT_EQ(header, Bytes(storage.data(), header.size()));
        }
    }
}

TEST(AclTest, AceFillsTheSpaceExactlyAndNoMore) {
    SidBytes system(TEXT("S-1-5-18"));
    // The array has 32 bytes but the ACL is told 28, so the second ACE is refused because of
    // AclSize and not because of the array's end.
    DWORD storage[8] = {};
    auto* acl = reinterpret_cast<PACL>(storage);
    ASSERT_TRUE(InitializeAcl(acl, 8 + 20, ACL_REVISION));
    SetLastError(kUntouched);
    ASSERT_TRUE(
        AddAccessAllowedAceEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, 0x1F01FF, system.Get()));
    EXPECT_EQ(kUntouched, GetLastError());
    const BYTE expected[] = {2, 0, 28, 0, 1,    0,    0,    0,                   // ACL
                             0, 2, 20, 0, 0xFF, 0x01, 0x1F, 0x00,                // ACE, mask
                             1, 1, 0,  0, 0,    0,    0,    5,    18, 0, 0, 0};  // S-1-5-18
    EXPECT_EQ(Bytes(expected, sizeof expected), Bytes(storage, sizeof expected));

    // The first ACE took the 20 bytes after the header, so none are left. AceCount must stay 1: a
    // failed call leaves no half-added entry.
    EXPECT_FALSE(AddAccessAllowedAceEx(acl, ACL_REVISION, 0, 1, system.Get()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED), GetLastError());
    EXPECT_EQ(1, acl->AceCount);
}

TEST(AclTest, InvalidSidIsRefusedAndHigherRevisionRaisesTheAcl) {
    DWORD storage[32] = {};
    auto* acl = reinterpret_cast<PACL>(storage);
    ASSERT_TRUE(InitializeAcl(acl, sizeof storage, ACL_REVISION));
    // S-1-5-18 with its first byte, the revision, set to 2 in place of 1; the rest is well formed,
    // so the revision alone causes the refusal. The 128-byte ACL has ample room.
    BYTE revision_two[12] = {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    SetLastError(kUntouched);
    EXPECT_FALSE(AddAccessAllowedAceEx(acl, ACL_REVISION, 0, 1, revision_two));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SID), GetLastError());
    EXPECT_EQ(0, acl->AceCount);

    SidBytes world(TEXT("S-1-1-0"));
    // The ACL was made with revision 2; adding with 4 raises it. The next call passes 2 again and
    // has to leave it at 4.
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION_DS, 0, 1, world.Get()));
    EXPECT_EQ(ACL_REVISION_DS, acl->AclRevision);
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, 0, 2, world.Get()));
    EXPECT_EQ(ACL_REVISION_DS, acl->AclRevision) << "never lowered";
    EXPECT_EQ(2, acl->AceCount);
    void* second = nullptr;
    ASSERT_TRUE(GetAce(acl, 1, &second));
    EXPECT_EQ(reinterpret_cast<BYTE*>(storage) + 8 + 20, second);
}

// ---------------------------------------------------------------- SIDs

struct SidCase {
    LPCWSTR text;
    // What converting back gives. It differs from `text` for the two-letter aliases, for a
    // lower-case prefix and for a hexadecimal authority: S-1-0x10-1 comes back as S-1-16-1.
    const char* canonical;
    std::vector<BYTE> bytes;
};

TEST(SidTest, StringsConvertBothWays) {
    // The authority is six big-endian bytes and the subauthorities are little-endian: 16777216 is
    // 0x01000000 and becomes 0, 0, 1, 0, 0, 0, while the subauthority 7 becomes 7, 0, 0, 0.
    const SidCase cases[] = {
        {TEXT("S-1-5-18"), "S-1-5-18", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}},
        {TEXT("S-1-1-0"), "S-1-1-0", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {TEXT("S-1-5-32-544"),
         "S-1-5-32-544",
         {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}},
        {TEXT("S-1-15-2-1"), "S-1-15-2-1", {1, 2, 0, 0, 0, 0, 0, 15, 2, 0, 0, 0, 1, 0, 0, 0}},
        {TEXT("s-1-5-18"), "S-1-5-18", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}},
        {TEXT("S-1-0x10-1"), "S-1-16-1", {1, 1, 0, 0, 0, 0, 0, 16, 1, 0, 0, 0}},
        {TEXT("S-1-65535-4294967295"),
         "S-1-65535-4294967295",
         {1, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {TEXT("S-1-16777216-7"), "S-1-16777216-7", {1, 1, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0}},
        {TEXT("WD"), "S-1-1-0", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {TEXT("sy"), "S-1-5-18", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}},
        {TEXT("BA"), "S-1-5-32-544", {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}},
        {TEXT("AC"), "S-1-15-2-1", {1, 2, 0, 0, 0, 0, 0, 15, 2, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const SidCase& c : cases) {
        SCOPED_TRACE(c.canonical);
        PSID sid = nullptr;
        SetLastError(kUntouched);
        ASSERT_TRUE(ConvertStringSidToSidW(c.text, &sid));
        EXPECT_EQ(kUntouched, GetLastError());
        EXPECT_TRUE(IsValidSid(sid));
        ASSERT_EQ(c.bytes.size(), GetLengthSid(sid));
        EXPECT_EQ(c.bytes, Bytes(sid, c.bytes.size()));
        EXPECT_EQ(c.canonical, SidString(sid));
        // The conversion allocates the SID with LocalAlloc and hands it to the caller, so it is
        // released here once the last comparison is done.
        LocalFree(sid);
    }
}

TEST(SidTest, FifteenSubAuthoritiesAreTheMost) {
    SidBytes longest(TEXT("S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"));
    ASSERT_EQ(8u + 15 * 4, longest.Bytes().size());
    EXPECT_EQ("S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", SidString(longest.Get()));
    // The count byte is raised and four bytes are appended, so the length agrees with the count, 8
    // + 16 * 4 = 72, and the limit of 15 is the one rule broken.
    std::vector<BYTE> sixteen = longest.Bytes();
    sixteen[1] = 16;
    sixteen.insert(sixteen.end(), {16, 0, 0, 0});
    EXPECT_FALSE(IsValidSid(sixteen.data()));
}

TEST(SidTest, MalformedStringsAreInvalidSids) {
    for (LPCWSTR text : {TEXT(""), TEXT("XX"), TEXT("S-1"), TEXT("S-2-5-18"), TEXT("S-1-5-18 "),
                         TEXT("S-1-5-+1"), TEXT("X-1-5-18")}) {
        PSID sid = &text;
        SetLastError(kUntouched);
        EXPECT_FALSE(ConvertStringSidToSidW(text, &sid));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SID), GetLastError());
    }
    PSID sid = nullptr;
    SetLastError(kUntouched);
    // A null string is a wrong argument, not a malformed SID, and so has its own error code.
    EXPECT_FALSE(ConvertStringSidToSidW(nullptr, &sid));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(SidTest, ValidityAndEquality) {
    SidBytes system(TEXT("S-1-5-18"));
    SidBytes admins(TEXT("S-1-5-32-544"));
    BYTE revision_two[12] = {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    EXPECT_TRUE(IsValidSid(system.Get()));
    EXPECT_FALSE(IsValidSid(revision_two));
    EXPECT_FALSE(IsValidSid(nullptr));
    // The length follows from the count byte alone: 8 + 1 * 4 = 12, whatever the revision is.
    EXPECT_EQ(12u, GetLengthSid(revision_two)) << "the length needs no valid SID";

    LPWSTR text = nullptr;
    SetLastError(kUntouched);
    EXPECT_FALSE(ConvertSidToStringSidW(revision_two, &text));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SID), GetLastError());

    // The same SID in a separate block, so that equality has to come from the contents and not
    // from the address.
    SidBytes system_again(TEXT("SY"));
    struct EqualCase {
        PSID a, b;
        BOOL equal;
    };
    // The last row compares a SID with itself and still expects FALSE: its revision is invalid,
    // and identical bytes don't make up for that.
    const EqualCase cases[] = {{system.Get(), system_again.Get(), TRUE},
                               {system.Get(), admins.Get(), FALSE},
                               {revision_two, revision_two, FALSE}};
    for (const EqualCase& c : cases) {
        SetLastError(kUntouched);
        EXPECT_EQ(c.equal, EqualSid(c.a, c.b));
        EXPECT_EQ(0u, GetLastError()) << "EqualSid always sets it";
    }
}

}  // namespace
