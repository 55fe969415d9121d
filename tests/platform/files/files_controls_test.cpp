// The emulated file system's controls: where Windows paths land on the host,
// the descriptors that directories were created with and the host modes they
// give, open-handle counts and faults by path. POSIX only: the mapping and
// the controls exist in the emulation alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"
#include "testing.h"
#include "tests/support/file_support.h"
#include "tests/support/security_support.h"

namespace {

using test::WString;

// Keeps one char for each UTF-16 unit, which is right for ASCII only. That is enough for the trace
// labels built here, since the paths passed in are plain ASCII.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// Reads through the host's own stream instead of the emulated calls, so a file stored in the wrong
// place cannot be hidden by the same mapping on the way back. A file that is missing reads as "",
// so compare against content that is not empty.
std::string HostContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilesControlsTest : public ::testing::Test {
protected:
    // Runs while scratch_ is still alive, because gtest calls TearDown before it destroys the
    // fixture. Faults, the current drive and open handles set up by one test therefore do not
    // reach the next.
    void TearDown() override { emu::Reset(); }

    test::ScratchDirectory scratch_;  // resets the emulation and moves its root
    // Must stay below scratch_: members are initialized in declaration order, and the root has to
    // be read after scratch_ has moved it.
    const std::string root_ = emu::FileRoot();
};

struct MappingCase {
    const char16_t* windows;
    const char* host;  // below the root; "" when the path has no host form
};

// Rows without a drive letter count on the current drive being C:. Going up stops at the drive or
// at the share, so C:\..\..\b gives /C/b and \\server\share\..\..\x stays below share. Trailing
// dots and spaces fall away, as in "b. ." becoming "b", and a server without a share has no host
// form.
const MappingCase kMappings[] = {
    {u"C:\\a\\b.txt", "/C/a/b.txt"},
    {u"c:/a/b.txt", "/C/a/b.txt"},
    {u"D:\\x", "/D/x"},
    {u"C:a\\b", "/C/a/b"},
    {u"\\a\\b", "/C/a/b"},
    {u"/a", "/C/a"},
    {u"\\\\server\\share\\dir\\f.log", "/UNC/server/share/dir/f.log"},
    {u"//server/share", "/UNC/server/share"},
    {u"C:\\a\\..\\b", "/C/b"},
    {u"C:\\..\\..\\b", "/C/b"},
    {u"\\\\server\\share\\..\\..\\x", "/UNC/server/share/x"},
    {u"C:\\a\\.\\b\\\\c", "/C/a/b/c"},
    {u"C:\\a\\b. .", "/C/a/b"},
    {u"C:\\", "/C"},
    {u"C:\\a<b", ""},
    {u"\\\\server", ""},
    {u"\\\\?\\C:\\a", ""},
    {u"\\\\.\\CONOUT$", ""},
    {u"", ""},
};

TEST_F(FilesControlsTest, WindowsPathsMapBelowTheRoot) {
    for (const MappingCase& c : kMappings) {
        SCOPED_TRACE(Narrow(c.windows));
        // An empty host form expects a wholly empty result and not the bare root, hence the test
        // of the first character before root_ is put in front.
        const std::string expected = *c.host ? root_ + c.host : "";
        EXPECT_EQ(expected, emu::HostPath(c.windows));
    }
}

TEST_F(FilesControlsTest, CurrentDriveAndWorkingDirectoryAnchorShortPaths) {
    // A lower-case drive letter still selects the upper-case host directory, /E. Only paths that
    // name no drive follow this setting; C:\a below stays on C:.
    emu::SetCurrentDrive('e');
    EXPECT_EQ(root_ + "/E/a", emu::HostPath(u"\\a"));
    EXPECT_EQ(root_ + "/C/a", emu::HostPath(u"C:\\a"));
    // A relative path is anchored at the working directory of the host process and so lies outside
    // root_. Its ".." is kept in the result, where a path with a drive has it folded away.
    EXPECT_EQ(std::filesystem::current_path().string() + "/rel/f.txt",
              emu::HostPath(u"rel\\f.txt"));
    EXPECT_EQ(std::filesystem::current_path().string() + "/../f.txt", emu::HostPath(u"..\\f.txt"));
}

TEST_F(FilesControlsTest, FilesLandAtTheirHostPathsWhoseCaseIsMatched) {
    ASSERT_TRUE(CreateDirectoryW(TEXT("C:\\Logs"), nullptr));
    ASSERT_TRUE(test::WriteBytes(TEXT("c:\\LOGS\\Trace.log"), "line\r\n"));
    EXPECT_EQ("line\r\n", HostContent(root_ + "/C/Logs/Trace.log"));
    // The two lookups differ in what exists. Trace.log is on disk, so its stored spelling replaces
    // TRACE.LOG; New.log is not, so only its parent is matched, to Logs, and the last part stays
    // as given.
    EXPECT_EQ(root_ + "/C/Logs/Trace.log", emu::HostPath(u"C:\\logs\\TRACE.LOG"));
    EXPECT_EQ(root_ + "/C/Logs/New.log", emu::HostPath(u"C:\\logs\\New.log")) << "keeps new case";

    // The share is made on the host side, since CreateDirectoryW does not create a share root. Its
    // lower-case names are then found from \\SERVER\Share.
    std::filesystem::create_directories(root_ + "/UNC/server/share");
    ASSERT_TRUE(test::WriteBytes(TEXT("\\\\SERVER\\Share\\f.log"), "unc"));
    EXPECT_EQ("unc", HostContent(root_ + "/UNC/server/share/f.log"));
}

TEST_F(FilesControlsTest, MissingDriveIsAMissingPath) {
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              test::Open(TEXT("Q:\\f.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS).Get());
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    // A directory with the drive's letter below the root is all that makes the drive exist; the
    // same file name can then be created on it.
    std::filesystem::create_directory(root_ + "/Q");
    EXPECT_TRUE(test::WriteBytes(TEXT("q:\\f.txt"), "on Q"));
}

// A drive or share root exists when its directory does: creating it reports
// 183 then, and a missing path before (as opening a file there does).
TEST_F(FilesControlsTest, CreatingARootFindsItOnlyWhenItsDirectoryExists) {
    for (const char16_t* root : {u"R:\\", u"\\\\server\\share", u"//other/share/"}) {
        SCOPED_TRACE(Narrow(root));
        // WString is built from a pair of pointers, so each char16_t converts to the string's own
        // character type. The length from char_traits supplies the end of that range.
        const WString path(root, root + std::char_traits<char16_t>::length(root));
        SetLastError(0);
        EXPECT_FALSE(CreateDirectoryW(path.c_str(), nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
        // HostPath gives a location even though nothing exists there yet. The plural
        // create_directories is needed for the shares, whose UNC and server levels are missing
        // too.
        std::filesystem::create_directories(emu::HostPath(root));
        EXPECT_FALSE(CreateDirectoryW(path.c_str(), nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    }
}

TEST_F(FilesControlsTest, RootComesFromTheEnvironmentForPrograms) {
    const std::string chosen = root_ + "/chosen";
    setenv("WIN32EMU_ROOT", chosen.c_str(), 1);
    // The variable is looked at during Reset, so it has to be set before this call.
    emu::Reset();
    EXPECT_EQ(chosen, emu::FileRoot());
    EXPECT_TRUE(std::filesystem::is_directory(chosen + "/C")) << "made with its drive C:";
    // Reached even when a check above fails, because those are EXPECTs. It has to come before the
    // Reset in TearDown, which would otherwise choose this root again.
    unsetenv("WIN32EMU_ROOT");
}

TEST_F(FilesControlsTest, OpenHandlesAreCountedAndResetClosesThem) {
    // Held as a raw HANDLE so that the test itself can try to close it after the Reset.
    const HANDLE first = CreateFileW(TEXT("C:\\a.txt"), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    const test::Handle second = test::Open(TEXT("C:\\b.txt"), GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_TRUE(first != INVALID_HANDLE_VALUE && second.Valid());
    EXPECT_EQ(2u, emu::OpenFileCount());
    emu::Reset();
    EXPECT_EQ(0u, emu::OpenFileCount());
    EXPECT_FALSE(CloseHandle(first)) << "closed by the Reset";
}

TEST_F(FilesControlsTest, CallsFailByPath) {
    const WString target = TEXT("C:\\scratch\\target.txt");
    const WString other = TEXT("C:\\scratch\\other.txt");
    // The fault is given in another case than target is spelled in, so it takes effect only if
    // paths are compared without regard to case.
    emu::FailCall("CreateFileW", ERROR_ACCESS_DENIED, 0, u"c:\\SCRATCH\\target.txt");
    emu::FailCall("CreateDirectoryW", ERROR_DISK_FULL, 0, u"C:\\scratch\\dir");
    SetLastError(0);
    EXPECT_FALSE(test::WriteBytes(target, "x"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(test::WriteBytes(other, "x"));
    EXPECT_FALSE(CreateDirectoryW(TEXT("C:\\scratch\\dir"), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
    EXPECT_FALSE(std::filesystem::exists(emu::HostPath(u"C:\\scratch\\dir")));
    // The refused open of target counts as a call as well: one for target and one for other. The
    // check must precede the open below, which would add a third.
    EXPECT_EQ(2u, emu::CallCount("CreateFileW"));

    const test::Handle file = test::Open(other, GENERIC_WRITE, 0, OPEN_EXISTING);
    emu::FailCall("WriteFile", ERROR_DISK_FULL, 1);
    // Starts at a value no write here would report, so the 0 checked below must have been stored
    // by the failing call.
    DWORD count = 77;
    EXPECT_FALSE(WriteFile(file.Get(), "y", 1, &count, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(WriteFile(file.Get(), "y", 1, &count, nullptr)) << "only the first use";
}

// ---------------------------------------------------------------- directory descriptors

TEST_F(FilesControlsTest, DirectoryKeepsTheDescriptorItWasCreatedWith) {
    std::vector<BYTE> relative = test::TraceDirectoryDescriptor();
    ASSERT_FALSE(relative.empty());
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, relative.data(), TRUE};
    ASSERT_TRUE(CreateDirectoryW(TEXT("C:\\scratch\\logs"), &attributes));
    // The lookup ignores case and a trailing backslash, like the file calls. Equality of the
    // vectors means the descriptor is kept byte for byte.
    EXPECT_EQ(relative, emu::DirectorySecurity(u"c:\\Scratch\\LOGS\\"));

    ASSERT_TRUE(CreateDirectoryW(TEXT("C:\\scratch\\plain"), nullptr));
    // No descriptor and no directory give the same answer, so nullopt alone does not tell whether
    // the path exists.
    EXPECT_EQ(std::nullopt, emu::DirectorySecurity(u"C:\\scratch\\plain"));
    EXPECT_EQ(std::nullopt, emu::DirectorySecurity(u"C:\\scratch\\never"));

    // The kept descriptor goes away with its directory, so one created later under that name does
    // not inherit a stale record.
    ASSERT_TRUE(RemoveDirectoryW(TEXT("C:\\scratch\\logs")));
    EXPECT_EQ(std::nullopt, emu::DirectorySecurity(u"C:\\scratch\\logs"));
}

TEST_F(FilesControlsTest, AbsoluteDescriptorIsKeptInSelfRelativeForm) {
    test::SidBytes group(TEXT("S-1-5-32-544"));
    SECURITY_DESCRIPTOR absolute;
    ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorGroup(&absolute, group.Get(), TRUE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE));
    DWORD length = 0;
    // Expected to fail: without a buffer it only stores the needed size in length, which sizes the
    // vector for the second call.
    MakeSelfRelativeSD(&absolute, nullptr, &length);
    std::vector<BYTE> relative(length);
    ASSERT_TRUE(MakeSelfRelativeSD(&absolute, relative.data(), &length));

    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &absolute, FALSE};
    ASSERT_TRUE(CreateDirectoryW(TEXT("C:\\scratch\\open"), &attributes));
    EXPECT_EQ(relative, emu::DirectorySecurity(u"C:\\scratch\\open"));
}

// One directory is made for each case, with an ACL that allows SYSTEM everything and Everyone the
// given mask.
struct ModeCase {
    const char* name;
    std::optional<DWORD> everyone;  // the mask Everyone is allowed; nothing: no ACE for it
    mode_t mode;
};

// The owner keeps everything; group and others get Everyone's rights, and the
// sticky bit when Everyone may add entries but not delete others'.
const ModeCase kModes[] = {
    {"trace", GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE, 01777},
    {"full", GENERIC_ALL, 0777},
    {"read and traverse", GENERIC_READ | GENERIC_EXECUTE, 0755},
    {"list only", FILE_LIST_DIRECTORY, 0744},
    {"add without delete", FILE_ADD_FILE | FILE_TRAVERSE, 01733},
    {"add and delete", FILE_ADD_FILE | FILE_TRAVERSE | FILE_DELETE_CHILD, 0733},
    {"no ACE", std::nullopt, 0700},
};

TEST_F(FilesControlsTest, DirectoryModeFollowsWhatEveryoneIsAllowed) {
    test::SidBytes system(TEXT("S-1-5-18"));
    test::SidBytes everyone(TEXT("S-1-1-0"));
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.name);
        // DWORDs give the storage the alignment an ACL needs. Of its 128 bytes the header takes 8
        // and each ACE with a one-part SID 20, so two ACEs use 48.
        DWORD acl_storage[32] = {};
        auto* acl = reinterpret_cast<PACL>(acl_storage);
        ASSERT_TRUE(InitializeAcl(acl, sizeof acl_storage, ACL_REVISION));
        // The flags 3 are OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE: the ACE passes to children
        // and also applies to the directory itself. SYSTEM's full access must not leak into the
        // mode, as the "no ACE" case shows with 0700.
        ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, 3, GENERIC_ALL, system.Get()));
        if (c.everyone) {
            ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, 3, *c.everyone, everyone.Get()));
        }
        SECURITY_DESCRIPTOR absolute;
        ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE));
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, &absolute, TRUE};
        const WString path = TEXT("C:\\scratch\\") + WString(c.name, c.name + strlen(c.name));
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), &attributes));
        struct stat info {};
        ASSERT_EQ(0, stat(emu::HostPath(path).c_str(), &info));
        // The mask drops the file type but keeps the sticky bit, so 01777 and 0777 remain
        // distinct. The match is exact, so a umask such as 022 must not have turned 0777 into
        // 0755.
        EXPECT_EQ(c.mode, info.st_mode & 07777);
    }
}

TEST_F(FilesControlsTest, InheritOnlyAceAndNullDaclShapeTheMode) {
    test::SidBytes everyone(TEXT("S-1-1-0"));
    DWORD acl_storage[16] = {};
    auto* acl = reinterpret_cast<PACL>(acl_storage);
    ASSERT_TRUE(InitializeAcl(acl, sizeof acl_storage, ACL_REVISION));
    // INHERIT_ONLY_ACE makes the entry count for children alone. Even GENERIC_ALL for Everyone
    // then gives no right on the directory itself, hence 0700.
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE,
                                      GENERIC_ALL, everyone.Get()));
    SECURITY_DESCRIPTOR absolute;
    ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &absolute, TRUE};
    const struct {
        const char16_t* path;
        PACL dacl;
        mode_t mode;
    } cases[] = {{u"C:\\scratch\\inherit-only", acl, 0700},
                 {u"C:\\scratch\\null-dacl", nullptr, 0777}};
    for (const auto& c : cases) {
        // attributes points at this same descriptor, so replacing its DACL changes what the next
        // creation uses. A DACL that is present but null allows everyone everything, which gives
        // 0777; it is the opposite of an ACL that grants nothing.
        ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, c.dacl, FALSE));
        ASSERT_TRUE(CreateDirectoryW(c.path, &attributes));
        struct stat info {};
        ASSERT_EQ(0, stat(emu::HostPath(c.path).c_str(), &info));
        EXPECT_EQ(c.mode, info.st_mode & 07777);
    }
}

}  // namespace
