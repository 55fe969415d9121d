// Files and directories: dispositions, access, sharing, append-only writes,
// the errors for missing, misnamed and wrong-kind paths, and the forms of a
// name that reach the same file. Portable: natively they check the emulation,
// under Wine the real kernel32.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "tests/support/file_support.h"
#include "tests/support/security_support.h"

namespace {

using test::Handle;
using test::Open;
using test::ReadBytes;
using test::WriteBytes;
using test::WString;

// The emulation's values are the SDK's.
static_assert(FILE_APPEND_DATA == 4 && FILE_WRITE_DATA == 2 && FILE_READ_DATA == 1 &&
              SYNCHRONIZE == 0x100000 && FILE_SHARE_READ == 1 && FILE_SHARE_WRITE == 2 &&
              FILE_SHARE_DELETE == 4 && FILE_ATTRIBUTE_NORMAL == 0x80);
// Consecutive from 1 to 5; the tests for bad dispositions use 0 and TRUNCATE_EXISTING + 1, the
// values just outside this range.
static_assert(CREATE_NEW == 1 && CREATE_ALWAYS == 2 && OPEN_EXISTING == 3 && OPEN_ALWAYS == 4 &&
              TRUNCATE_EXISTING == 5);
// These are combinations of single rights. For writing, 0x120116 is READ_CONTROL and SYNCHRONIZE
// (0x120000) with write data 2, append data 4, write extended attributes 0x10 and write attributes
// 0x100.
static_assert(FILE_GENERIC_READ == 0x120089 && FILE_GENERIC_WRITE == 0x120116 &&
              FILE_GENERIC_EXECUTE == 0x1200A0 && FILE_ALL_ACCESS == 0x1F01FF);
static_assert(STD_OUTPUT_HANDLE == static_cast<DWORD>(-11) && INVALID_FILE_SIZE == 0xFFFFFFFF);
static_assert(ERROR_SHARING_VIOLATION == 32 && ERROR_FILE_EXISTS == 80 &&
              ERROR_INVALID_NAME == 123 && ERROR_ALREADY_EXISTS == 183 &&
              ERROR_DIR_NOT_EMPTY == 145 && ERROR_DIRECTORY == 267);

constexpr DWORD kUntouched = 0x5EED;  // a last-error value that no call here sets
// Leaves out FILE_WRITE_DATA on purpose: append access without it is what sends each write to the
// end of the file instead of to the handle's position.
constexpr DWORD kAppend = SYNCHRONIZE | FILE_APPEND_DATA;  // how the trace opens its log
constexpr DWORD kReadWriteShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = kReadWriteShare | FILE_SHARE_DELETE;

std::string Narrow(const WString& text) { return std::string(text.begin(), text.end()); }

class FilesTest : public ::testing::Test {
protected:
    // Each test gets a new fixture, and so its own empty "dir" and a file.txt of seven bytes. A
    // failed ASSERT here keeps the test body from running on a half-made setup.
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryW(At(TEXT("dir")).c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(At(TEXT("file.txt")), "content"));
    }
    WString At(const WString& name) const { return scratch_.Path(name); }

    test::ScratchDirectory scratch_;
};

// ---------------------------------------------------------------- opening

struct DispositionCase {
    DWORD disposition;
    bool exists;  // the file holds "old" before
    bool opens;
    DWORD error;          // the last error afterwards
    const char* content;  // the file afterwards; null: no file
};

// An open that succeeds can still report an error code: CREATE_ALWAYS and OPEN_ALWAYS set 183 when
// the file was there already, which tells the caller whether it is new. CREATE_NEW reports 80 for
// the same finding, because there it is a failure. Only the two dispositions that need an existing
// file leave none behind.
const DispositionCase kDispositions[] = {
    {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
    {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
    {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
    {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
    {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
    {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
    {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
    {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
};

TEST_F(FilesTest, DispositionsCreateKeepOrEmpty) {
    const WString path = At(TEXT("disposed.txt"));
    for (const DispositionCase& c : kDispositions) {
        SCOPED_TRACE(testing::Message()
                     << "disposition " << c.disposition << ", exists " << c.exists);
        // The result is ignored because the first round has nothing to delete; later rounds clear
        // what the previous case left.
        DeleteFileW(path.c_str());
        if (c.exists) {
            ASSERT_TRUE(WriteBytes(path, "old"));
        }
        // Set only after the setup calls, which change the last error themselves.
        SetLastError(kUntouched);
        {
            // Opened without sharing, so the handle must be closed before ReadBytes can open the
            // file; the inner block does that. A plain success is expected to store ERROR_SUCCESS
            // and not to leave kUntouched in place.
            const Handle file = Open(path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
            EXPECT_EQ(c.opens, file.Valid());
            EXPECT_EQ(c.error, GetLastError());
        }
        // Keeps a missing file (nullopt) apart from one that exists and is empty ("").
        const std::optional<std::string> expected =
            c.content ? std::optional<std::string>(c.content) : std::nullopt;
        EXPECT_EQ(expected, ReadBytes(path));
    }
}

struct PathErrorCase {
    const WCHAR* name;  // below the scratch directory, which holds dir\ and file.txt
    DWORD disposition;
    DWORD error;
};

// A missing last part gives 2 and a missing or non-directory parent gives 3. Bad characters give
// 123 even inside a parent that does not exist, as bad|dir shows. A directory refuses to be opened
// as a file with 5, except for CREATE_NEW, which sees the name as taken. The control character is
// split over two literals because "\x01b" would read the b as a further hex digit.
const PathErrorCase kPathErrors[] = {
    {TEXT("missing\\new.txt"), OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
    {TEXT("missing\\deeper\\new.txt"), CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
    {TEXT("missing\\new.txt"), OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    {TEXT("file.txt\\new.txt"), OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
    {TEXT("dir\\never.txt"), OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
    {TEXT("dir"), OPEN_EXISTING, ERROR_ACCESS_DENIED},
    {TEXT("dir"), OPEN_ALWAYS, ERROR_ACCESS_DENIED},
    {TEXT("dir"), CREATE_ALWAYS, ERROR_ACCESS_DENIED},
    {TEXT("dir"), CREATE_NEW, ERROR_FILE_EXISTS},
    {TEXT("dir\\"), OPEN_EXISTING, ERROR_ACCESS_DENIED},
    {TEXT("file.txt\\"), OPEN_EXISTING, ERROR_INVALID_NAME},
    {TEXT("a<b.txt"), CREATE_ALWAYS, ERROR_INVALID_NAME},
    {TEXT("a>b.txt"), CREATE_ALWAYS, ERROR_INVALID_NAME},
    {TEXT("a\"b.txt"), CREATE_ALWAYS, ERROR_INVALID_NAME},
    {TEXT("a|b.txt"), CREATE_ALWAYS, ERROR_INVALID_NAME},
    {TEXT("a?b.txt"), OPEN_ALWAYS, ERROR_INVALID_NAME},
    {TEXT("a*b.txt"), OPEN_ALWAYS, ERROR_INVALID_NAME},
    {TEXT("a\x01") TEXT("b.txt"), CREATE_ALWAYS, ERROR_INVALID_NAME},
    {TEXT("bad|dir\\new.txt"), CREATE_ALWAYS, ERROR_INVALID_NAME},
    {TEXT("file.txt"), 0, ERROR_INVALID_PARAMETER},
    {TEXT("file.txt"), TRUNCATE_EXISTING + 1, ERROR_INVALID_PARAMETER},
};

TEST_F(FilesTest, PathsThatCannotBeOpenedSayWhy) {
    for (const PathErrorCase& c : kPathErrors) {
        SCOPED_TRACE(Narrow(c.name));
        SetLastError(kUntouched);
        // Write access and full read/write sharing are the same for every row, so only the name
        // and the disposition can decide the error.
        const Handle file = Open(At(c.name), GENERIC_WRITE, kReadWriteShare, c.disposition);
        EXPECT_EQ(INVALID_HANDLE_VALUE, file.Get());
        EXPECT_EQ(c.error, GetLastError());
    }
    // None of the refused opens may have emptied or replaced the file, in particular not the two
    // with a disposition out of range.
    EXPECT_EQ(std::optional<std::string>("content"), ReadBytes(At(TEXT("file.txt"))));
}

TEST_F(FilesTest, EmptyPathIsAMissingPath) {
    SetLastError(kUntouched);
    // The name goes in directly and not through At, which would place the scratch directory in
    // front of it. The same error is wanted from opening, deleting and creating a directory.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(TEXT(""), GENERIC_READ, 0, OPEN_EXISTING).Get());
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    SetLastError(kUntouched);
    EXPECT_FALSE(DeleteFileW(TEXT("")));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    SetLastError(kUntouched);
    EXPECT_FALSE(CreateDirectoryW(TEXT(""), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

struct NameFormCase {
    const WCHAR* created;
    const WCHAR* opened;
};

const NameFormCase kNameForms[] = {
    {TEXT("Mixed.txt"), TEXT("mIXED.TXT")},    {TEXT("dir\\Inner.txt"), TEXT("DIR/inner.TXT")},
    {TEXT("dots.txt"), TEXT("dots.txt.")},     {TEXT("spaces.txt"), TEXT("spaces.txt  ")},
    {TEXT("up.txt"), TEXT("dir\\..\\up.txt")}, {TEXT("up2.txt"), TEXT("nowhere\\..\\up2.txt")},
    {TEXT("here.txt"), TEXT(".\\here.txt")},   {TEXT("dir\\double.txt"), TEXT("dir\\\\double.txt")},
};

TEST_F(FilesTest, NameFormsReachTheSameFile) {
    for (const NameFormCase& c : kNameForms) {
        SCOPED_TRACE(Narrow(c.opened));
        // The content names its own file, so reaching a different file by mistake shows in the
        // comparison.
        const std::string content = "from " + Narrow(c.created);
        ASSERT_TRUE(WriteBytes(At(c.created), content));
        EXPECT_EQ(std::optional<std::string>(content), ReadBytes(At(c.opened)));
    }
}

// ---------------------------------------------------------------- reading, writing

struct AccessCase {
    DWORD access;
    bool reads;
    bool writes;
};

// The generic and the specific rights must come to the same result. Append access counts as
// writing, and SYNCHRONIZE alone gives a handle that opens but transfers nothing.
const AccessCase kAccessCases[] = {
    {GENERIC_READ, true, false},
    {GENERIC_WRITE, false, true},
    {GENERIC_READ | GENERIC_WRITE, true, true},
    {GENERIC_ALL, true, true},
    {FILE_READ_DATA, true, false},
    {FILE_WRITE_DATA, false, true},
    {kAppend, false, true},
    {SYNCHRONIZE, false, false},
};

TEST_F(FilesTest, HandlesReadAndWriteAsTheirAccessAllows) {
    for (const AccessCase& c : kAccessCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.access);
        // The handle closes at the end of each round, so rounds do not meet in sharing. Earlier
        // rounds may overwrite or lengthen the file but never empty it, so a reader always finds a
        // byte at position 0.
        const Handle file = Open(At(TEXT("file.txt")), c.access, kShareAll, OPEN_EXISTING);
        ASSERT_TRUE(file.Valid());
        char byte = 0;
        DWORD count = 77;
        SetLastError(kUntouched);
        EXPECT_EQ(c.reads, ReadFile(file.Get(), &byte, 1, &count, nullptr) != FALSE);
        // A transfer that succeeds leaves the last error alone, unlike a successful open, which
        // clears it. A refused one sets 5 and stores 0 in the count, replacing the 77.
        EXPECT_EQ(c.reads ? kUntouched : ERROR_ACCESS_DENIED, GetLastError());
        EXPECT_EQ(c.reads ? 1u : 0u, count);
        count = 77;
        SetLastError(kUntouched);
        EXPECT_EQ(c.writes, WriteFile(file.Get(), "C", 1, &count, nullptr) != FALSE);
        EXPECT_EQ(c.writes ? kUntouched : ERROR_ACCESS_DENIED, GetLastError());
        EXPECT_EQ(c.writes ? 1u : 0u, count);
    }
}

// The trace's open: every write lands at the end, whatever the file pointer
// of this or any other handle says.
TEST_F(FilesTest, AppendOnlyWritesLandAtTheEnd) {
    // Traced through the writes: "0123456789" becomes "ab23456789", then X and Y go to the end,
    // "cd" replaces the 2 and 3 at the positioned handle's own offset, and Z goes to the end
    // again. The result has 13 bytes.
    const WString path = At(TEXT("log.txt"));
    ASSERT_TRUE(WriteBytes(path, "0123456789"));
    SetLastError(kUntouched);
    const Handle append = Open(path, kAppend, kReadWriteShare, OPEN_ALWAYS);
    ASSERT_TRUE(append.Valid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    // A second append handle shows that the end is found anew at each write: Y must follow the X
    // written through the first handle and not overwrite it.
    const Handle other_append = Open(path, kAppend, kReadWriteShare, OPEN_ALWAYS);
    const Handle positioned = Open(path, GENERIC_WRITE, kReadWriteShare, OPEN_EXISTING);
    ASSERT_TRUE(other_append.Valid() && positioned.Valid());

    EXPECT_TRUE(test::Write(positioned, "ab"));  // at 0
    EXPECT_TRUE(test::Write(append, "X"));
    EXPECT_TRUE(test::Write(other_append, "Y"));
    EXPECT_TRUE(test::Write(positioned, "cd"));  // at 2, its own position
    EXPECT_TRUE(test::Write(append, "Z"));
    EXPECT_EQ(std::optional<std::string>("abcd456789XYZ"), ReadBytes(path));
    DWORD high = 77;
    // The size is available on a handle that has no read access, and it includes what the other
    // handles wrote. The high half must be stored as 0, replacing the 77.
    EXPECT_EQ(13u, GetFileSize(append.Get(), &high));
    EXPECT_EQ(0u, high);
}

TEST_F(FilesTest, TransfersReportTheirCountsAndKeepTheLastError) {
    const Handle file = Open(At(TEXT("io.txt")), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_TRUE(file.Valid());
    DWORD count = 77;
    SetLastError(kUntouched);
    EXPECT_TRUE(WriteFile(file.Get(), "0123456789", 10, &count, nullptr));
    EXPECT_EQ(10u, count);
    // Writing no bytes is a success that reports 0 and leaves the file's size unchanged.
    EXPECT_TRUE(WriteFile(file.Get(), "", 0, &count, nullptr));
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(WriteFile(file.Get(), "!", 1, nullptr, nullptr)) << "the count is optional";
    EXPECT_EQ(kUntouched, GetLastError());
    // 10 + 0 + 1 bytes. The size is asked through the open handle, since no second open would be
    // admitted here.
    EXPECT_EQ(11u, GetFileSize(file.Get(), nullptr));

    char buffer[16] = {};
    count = 77;
    // The three writes moved the handle's position to 11, the end of the file. Reading there
    // succeeds with a count of 0, so a caller must detect the end by the count and not by the
    // result.
    EXPECT_TRUE(ReadFile(file.Get(), buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(0u, count) << "at the end";
    EXPECT_EQ(kUntouched, GetLastError());
    // Offering every kind of sharing does not help the second open, because the first handle has
    // to agree as well.
    const Handle reader = Open(At(TEXT("io.txt")), GENERIC_READ, kShareAll, OPEN_EXISTING);
    EXPECT_FALSE(reader.Valid()) << "the first handle shares nothing";
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
}

TEST_F(FilesTest, ClosedAndUnknownHandlesAreInvalid) {
    // A raw HANDLE is needed because the test goes on using the value after it has been closed.
    HANDLE file = CreateFileW(At(TEXT("file.txt")).c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    SetLastError(kUntouched);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(kUntouched, GetLastError());
    // INVALID_HANDLE_VALUE has the same value, -1, as the pseudo-handle for the current process,
    // so closing it succeeds and does nothing. It is still no file, and GetFileSize refuses it
    // below.
    EXPECT_TRUE(CloseHandle(INVALID_HANDLE_VALUE)) << "the current process";

    DWORD count = 77;
    // The lambdas hold file and count by reference and run later, in the loop. No handle is opened
    // after the close, as a new one could be given the old value and make it valid again.
    // GetFileSize returns a size and not a BOOL, so its entry compares with INVALID_FILE_SIZE to
    // yield false on failure like the others.
    const std::vector<std::pair<const char*, std::function<BOOL()>>> calls = {
        {"CloseHandle twice", [&] { return CloseHandle(file); }},
        {"CloseHandle null", [&] { return CloseHandle(nullptr); }},
        {"WriteFile closed", [&] { return WriteFile(file, "x", 1, &count, nullptr); }},
        {"WriteFile null", [&] { return WriteFile(nullptr, "x", 1, &count, nullptr); }},
        {"ReadFile closed", [&] { return ReadFile(file, &count, 1, &count, nullptr); }},
        {"GetFileSize invalid",
         [&] { return GetFileSize(INVALID_HANDLE_VALUE, nullptr) != INVALID_FILE_SIZE; }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        count = 77;
        SetLastError(kUntouched);
        EXPECT_FALSE(call());
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    }
}

// ---------------------------------------------------------------- sharing

struct ShareCase {
    DWORD first_access, first_share;
    DWORD second_access, second_share;
    bool second_opens;
};

// Sharing is checked both ways: the first handle must share what the second asks for, and the
// second must share what the first already holds. In the second row both append, but the second
// open shares reading only, so the first handle's write access refuses it. DELETE fails the other
// way round, because the first handle does not share deletion.
const ShareCase kShareCases[] = {
    {kAppend, kReadWriteShare, kAppend, kReadWriteShare, true},
    {kAppend, kReadWriteShare, kAppend, FILE_SHARE_READ, false},
    {kAppend, kReadWriteShare, GENERIC_READ, kReadWriteShare, true},
    {kAppend, kReadWriteShare, GENERIC_READ, FILE_SHARE_READ, false},
    {kAppend, kReadWriteShare, DELETE, kShareAll, false},
    // opens without read, write or delete access take no part in sharing
    {kAppend, kReadWriteShare, SYNCHRONIZE, 0, true},
    {kAppend, kReadWriteShare, FILE_READ_ATTRIBUTES, 0, true},
    {SYNCHRONIZE, 0, GENERIC_READ, 0, true},
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kReadWriteShare, false},
    {GENERIC_READ, 0, GENERIC_READ, kShareAll, false},
    {GENERIC_READ, kShareAll, GENERIC_WRITE, kShareAll, true},
};

TEST_F(FilesTest, SharingModesAdmitOrRefuseASecondOpen) {
    const WString path = At(TEXT("file.txt"));
    for (const ShareCase& c : kShareCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first_access << "/" << c.first_share
                                        << " then " << c.second_access << "/" << c.second_share);
        // Opens only if the previous round's two handles are closed, which the end of the loop
        // body does.
        const Handle first = Open(path, c.first_access, c.first_share, OPEN_EXISTING);
        ASSERT_TRUE(first.Valid());
        SetLastError(kUntouched);
        const Handle second = Open(path, c.second_access, c.second_share, OPEN_EXISTING);
        EXPECT_EQ(c.second_opens, second.Valid());
        // Comparing with ERROR_SUCCESS relies on a successful open clearing the last error;
        // kUntouched would remain if the open left it alone.
        EXPECT_EQ(c.second_opens ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION, GetLastError());
    }
    // Asks for reading and writing and shares nothing, so a handle left over with read, write or
    // delete access would refuse it.
    EXPECT_TRUE(Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING).Valid())
        << "closed handles share nothing any more";
}

// ---------------------------------------------------------------- deleting

TEST_F(FilesTest, DeleteRemovesFilesOnly) {
    // The errors separate a missing file (2), a missing parent (3), a directory (5) and a bad name
    // (123), in the same way as opening does.
    const std::pair<const WCHAR*, DWORD> failures[] = {
        {TEXT("never.txt"), ERROR_FILE_NOT_FOUND},
        {TEXT("missing\\never.txt"), ERROR_PATH_NOT_FOUND},
        {TEXT("dir"), ERROR_ACCESS_DENIED},
        {TEXT("a|b.txt"), ERROR_INVALID_NAME},
    };
    for (const auto& [name, error] : failures) {
        SCOPED_TRACE(Narrow(name));
        SetLastError(kUntouched);
        EXPECT_FALSE(DeleteFileW(At(name).c_str()));
        EXPECT_EQ(error, GetLastError());
    }
    SetLastError(kUntouched);
    EXPECT_TRUE(DeleteFileW(At(TEXT("file.txt")).c_str()));
    // Deleting leaves the last error as it was on success, so a caller may look at it only after a
    // failure.
    EXPECT_EQ(kUntouched, GetLastError());
    EXPECT_EQ(std::nullopt, ReadBytes(At(TEXT("file.txt"))));
}

TEST_F(FilesTest, OpenHandleThatDoesNotShareDeletionKeepsTheFile) {
    const WString path = At(TEXT("file.txt"));
    {
        const Handle log = Open(path, kAppend, kReadWriteShare, OPEN_ALWAYS);
        ASSERT_TRUE(log.Valid());
        // Deletion needs the consent of every handle that takes part in sharing. The log is opened
        // with read and write sharing but without FILE_SHARE_DELETE, so the call fails with 32 and
        // the content stays.
        EXPECT_FALSE(DeleteFileW(path.c_str()));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
        EXPECT_EQ(std::optional<std::string>("content"), ReadBytes(path));
    }
    // The block above has closed the log by now. The same call succeeds, so the handle was the
    // only obstacle.
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

// ---------------------------------------------------------------- directories

struct CreateDirectoryCase {
    const WCHAR* name;
    DWORD error;  // 0: created
};

// Only the last part is created: missing\new fails with 3 instead of making both levels. A name
// already taken gives 183 whether a directory or a file holds it, and DIR counts as taken by dir.
// One trailing backslash is accepted.
const CreateDirectoryCase kCreateDirectoryCases[] = {
    {TEXT("new"), ERROR_SUCCESS},
    {TEXT("dir\\nested"), ERROR_SUCCESS},
    {TEXT("trailing\\"), ERROR_SUCCESS},
    {TEXT("dir"), ERROR_ALREADY_EXISTS},
    {TEXT("DIR"), ERROR_ALREADY_EXISTS},
    {TEXT("file.txt"), ERROR_ALREADY_EXISTS},
    {TEXT("missing\\new"), ERROR_PATH_NOT_FOUND},
    {TEXT("file.txt\\new"), ERROR_PATH_NOT_FOUND},
    {TEXT("d<x"), ERROR_INVALID_NAME},
};

TEST_F(FilesTest, CreateDirectoryMakesOneLevel) {
    for (const CreateDirectoryCase& c : kCreateDirectoryCases) {
        SCOPED_TRACE(Narrow(c.name));
        SetLastError(kUntouched);
        EXPECT_EQ(c.error == 0, CreateDirectoryW(At(c.name).c_str(), nullptr) != FALSE);
        // ERROR_SUCCESS in the table only marks a case that should work. The call itself does not
        // store 0 but leaves the last error unchanged.
        EXPECT_EQ(c.error == 0 ? kUntouched : c.error, GetLastError());
        if (c.error == 0) {
            // Putting a file inside shows that the directory can be used under the given name. For
            // "trailing\" the path then contains a doubled backslash, which is accepted as one.
            EXPECT_TRUE(WriteBytes(At(c.name) + TEXT("\\inside.txt"), "x"));
        }
    }
}

struct RemoveDirectoryCase {
    const WCHAR* name;
    DWORD error;  // 0: removed
};

// A file is refused as being no directory (267) and an occupied directory as not empty (145), so
// neither may be removed by this call.
const RemoveDirectoryCase kRemoveDirectoryCases[] = {
    {TEXT("empty"), ERROR_SUCCESS},
    {TEXT("never"), ERROR_FILE_NOT_FOUND},
    {TEXT("missing\\never"), ERROR_PATH_NOT_FOUND},
    {TEXT("file.txt"), ERROR_DIRECTORY},
    {TEXT("dir"), ERROR_DIR_NOT_EMPTY},
};

TEST_F(FilesTest, RemoveDirectoryTakesEmptyDirectoriesOnly) {
    ASSERT_TRUE(CreateDirectoryW(At(TEXT("empty")).c_str(), nullptr));
    // SetUp leaves dir empty, so it needs a file before it can stand for the directory that is
    // refused.
    ASSERT_TRUE(WriteBytes(At(TEXT("dir\\f.txt")), "x"));
    for (const RemoveDirectoryCase& c : kRemoveDirectoryCases) {
        SCOPED_TRACE(Narrow(c.name));
        SetLastError(kUntouched);
        EXPECT_EQ(c.error == 0, RemoveDirectoryW(At(c.name).c_str()) != FALSE);
        EXPECT_EQ(c.error == 0 ? kUntouched : c.error, GetLastError());
    }
    // Creating the name again would fail with 183 if the directory were still there.
    EXPECT_TRUE(CreateDirectoryW(At(TEXT("empty")).c_str(), nullptr)) << "it is gone";
}

TEST_F(FilesTest, CreateDirectoryTakesTheTraceDescriptorAndRefusesABadOne) {
    std::vector<BYTE> descriptor = test::TraceDirectoryDescriptor();
    ASSERT_FALSE(descriptor.empty());
    // The descriptor is passed as a pointer into the vector, so the vector must outlive the call
    // that uses these attributes.
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.data(), TRUE};
    SetLastError(kUntouched);
    ASSERT_TRUE(CreateDirectoryW(At(TEXT("logs")).c_str(), &attributes));
    EXPECT_EQ(kUntouched, GetLastError());
    EXPECT_TRUE(WriteBytes(At(TEXT("logs\\trace.log")), "line"));

    // All zero, so its revision is 0 where SECURITY_DESCRIPTOR_REVISION is 1. The descriptor is
    // refused for that, with its own error.
    SECURITY_DESCRIPTOR no_revision = {};
    attributes.lpSecurityDescriptor = &no_revision;
    EXPECT_FALSE(CreateDirectoryW(At(TEXT("refused")).c_str(), &attributes));
    EXPECT_EQ(static_cast<DWORD>(ERROR_UNKNOWN_REVISION), GetLastError());
    // Works only if the refused call left no directory behind, so the descriptor has to be checked
    // before anything is created.
    EXPECT_TRUE(CreateDirectoryW(At(TEXT("refused")).c_str(), nullptr)) << "it was not made";
}

}  // namespace
