// The Win32 registry calls as the library makes them: their results and
// error codes, the two registry views of a 32-bit process, a key deleted
// while a handle to it is open, and the access a handle was opened with.
// Portable: natively they check the emulation, under Wine the real advapi32.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32.h"
#include "tests/support/registry_support.h"

namespace {

using test::Dword;
using test::kScratch;
using test::ReadValue;
using test::StoredValue;
using test::Text;
using test::WString;

// The emulation's values are the SDK's.
static_assert(KEY_QUERY_VALUE == 0x1 && KEY_SET_VALUE == 0x2 && KEY_WOW64_64KEY == 0x100 &&
              KEY_WOW64_32KEY == 0x200 && KEY_READ == 0x20019 && KEY_ALL_ACCESS == 0xF003F);
// Checked when compiling: the tests compare results with these same names, so natively a wrong
// constant in the emulation would agree with itself and pass.
static_assert(REG_SZ == 1 && REG_EXPAND_SZ == 2 && REG_BINARY == 3 && REG_DWORD == 4 &&
              REG_CREATED_NEW_KEY == 1 && REG_OPENED_EXISTING_KEY == 2 &&
              REG_OPTION_NON_VOLATILE == 0);
static_assert(ERROR_MORE_DATA == 234 && ERROR_KEY_DELETED == 1018 && ERROR_INVALID_HANDLE == 6);

// The scratch key below HKLM, in the 32-bit view as 64-bit Windows stores it,
// and a key below HKLM\SYSTEM, which both views share.
constexpr WCHAR kScratch32[] = TEXT("Software\\WOW6432Node\\DaRureDuzezaRur Tests");
constexpr WCHAR kSystemScratch[] = TEXT("SYSTEM\\CurrentControlSet\\Services\\duza0\\Tests");

// An open key that closes itself; the tests check RegCloseKey's own result
// where it matters.
class Key {
public:
    // Starts with no handle, so a Key that never opened anything has nothing to close.
    Key() = default;
    ~Key() { Close(); }
    // Not copyable: two objects holding the same handle would each close it, and the second close
    // could hit a handle opened since.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // Closes the key held so far, so one Key can serve a series of calls. The parent must
    // therefore not be this object's own handle, which would be closed before the call uses it. A
    // null disposition is passed on and asks for no report.
    LSTATUS Create(HKEY parent, LPCWSTR name, REGSAM access, DWORD* disposition = nullptr) {
        Close();
        return RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                               &handle_, disposition);
    }
    LSTATUS Open(HKEY parent, LPCWSTR name, REGSAM access) {
        // Close leaves handle_ null before the call, which is why get() is expected to be null
        // after a failed open rather than to show the previous handle.
        Close();
        return RegOpenKeyExW(parent, name, 0, access, &handle_);
    }
    // Does nothing and succeeds without a handle, so the destructor may follow an explicit Close.
    // The handle is forgotten whatever RegCloseKey returns, so it is passed to RegCloseKey once.
    LSTATUS Close() {
        if (handle_ == nullptr) return ERROR_SUCCESS;
        const LSTATUS code = RegCloseKey(handle_);
        handle_ = nullptr;
        return code;
    }
    // Lends the handle for calls the class doesn't wrap; the Key still owns it, so the caller must
    // not close it.
    HKEY get() const { return handle_; }

    // The value is passed as its four bytes in memory. The result comes back unchecked, since
    // several tests expect this call to fail with a certain code.
    LSTATUS SetDword(LPCWSTR name, DWORD value) const {
        return RegSetValueExW(handle_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof value);
    }
    // The type and the size in bytes that RegQueryValueExW reports without a buffer.
    LSTATUS Query(LPCWSTR name, DWORD* type, DWORD* size) const {
        // The null data pointer makes this a question about size only: nothing is copied, and size
        // needs no starting capacity. A null type is allowed.
        return RegQueryValueExW(handle_, name, nullptr, type, nullptr, size);
    }

private:
    HKEY handle_ = nullptr;
};

class RegistryTest : public ::testing::Test {
protected:
    // Cleared before as well as after each test: several tests expect REG_CREATED_NEW_KEY or an
    // absent value, and keys left by a run that was cut short would break them.
    void SetUp() override { test::ResetTestRegistry(); }
    void TearDown() override { test::ResetTestRegistry(); }
};

TEST_F(RegistryTest, CreateReportsCreatedThenOpened) {
    Key key;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kScratch, KEY_SET_VALUE, &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    disposition = 0;
    // This closes the first handle but not the key it named, so the same call now finds the key
    // and reports it as opened.
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kScratch, KEY_SET_VALUE, &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);

    // Every missing key of a path is made by one call; names are compared
    // without regard to case.
    const WString deep = WString(kScratch) + TEXT("\\One\\Two\\Three");
    ASSERT_EQ(ERROR_SUCCESS,
              key.Create(HKEY_CURRENT_USER, deep.c_str(), KEY_SET_VALUE, &disposition));
    // The disposition speaks of the last key in the path: kScratch was already there, but Three is
    // new, so the answer is created.
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    // Stops at the middle key, which shows that Two exists in its own right and not just as part
    // of the path to Three.
    const WString upper = WString(kScratch) + TEXT("\\ONE\\two");
    EXPECT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, upper.c_str(), KEY_QUERY_VALUE));
    EXPECT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, upper.c_str(), KEY_SET_VALUE, nullptr))
        << "the disposition is optional";
}

TEST_F(RegistryTest, EnumKeyListsEachSubkeyOnceThenNoMoreItems) {
    Key key;
    // Made out of name order, so the sorted list below can't be mere creation order. The third
    // path also makes gamma with a child, which must not appear among the direct subkeys.
    for (const LPCWSTR name : {TEXT("beta"), TEXT("Alpha"), TEXT("gamma\\below")}) {
        const WString path = WString(kScratch) + TEXT("\\") + name;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, path.c_str(), KEY_SET_VALUE));
    }
    // The handles above were opened with KEY_SET_VALUE alone, which doesn't allow listing.
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, kScratch, KEY_ENUMERATE_SUB_KEYS));
    std::vector<WString> names;
    LSTATUS code = ERROR_SUCCESS;
    // Runs until a call fails; with three subkeys, indexes 0 to 2 succeed and index 3 ends the
    // loop. The code is kept outside the loop so that the reason for stopping can be checked.
    for (DWORD index = 0; code == ERROR_SUCCESS; ++index) {
        WCHAR name[256];
        // Set anew for each call because it works both ways: going in it is the room in characters
        // with the NUL, coming out the name's length without it, so "beta" turns 256 into 4. A key
        // name has at most 255 characters, so 256 is enough.
        DWORD size = 256;
        code = RegEnumKeyExW(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (code == ERROR_SUCCESS) names.emplace_back(name, size);
    }
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, code);
    EXPECT_EQ((std::vector<WString>{TEXT("Alpha"), TEXT("beta"), TEXT("gamma")}), names)
        << "direct subkeys only, in name order, as they were named";

    WCHAR small[4];
    DWORD size = 4;  // "Alpha" and its NUL need 6
    EXPECT_EQ(ERROR_MORE_DATA,
              RegEnumKeyExW(key.get(), 0, small, &size, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, kScratch, KEY_QUERY_VALUE));
    size = 4;
    // The buffer is as small as in the call before, yet the answer is no longer ERROR_MORE_DATA:
    // missing access is reported ahead of missing room.
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegEnumKeyExW(key.get(), 0, small, &size, nullptr, nullptr, nullptr, nullptr))
        << "listing subkeys needs KEY_ENUMERATE_SUB_KEYS";
}

TEST_F(RegistryTest, OpenOfAMissingKeyIsNotFound) {
    Key key;
    const WString missing = WString(kScratch) + TEXT("\\Missing");
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.Open(HKEY_CURRENT_USER, missing.c_str(), KEY_QUERY_VALUE));
    EXPECT_EQ(nullptr, key.get());
    // Here the parent is missing as well, and the code is still ERROR_FILE_NOT_FOUND, not a
    // separate one for a broken path.
    const WString deeper = missing + TEXT("\\Deeper");
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.Open(HKEY_CURRENT_USER, deeper.c_str(), KEY_QUERY_VALUE));
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytes) {
    Key key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kScratch, KEY_SET_VALUE));
    const WString text = TEXT("%SystemRoot%\\x");
    // The size is in bytes and includes the NUL: the text has 14 characters, so with a two-byte
    // WCHAR this is 15 * 2 = 30.
    const auto text_bytes = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    // The zero in the middle would cut the data short if it were handled as text; all three bytes
    // must come back.
    const BYTE odd[] = {0xFF, 0x00, 0x7F};
    ASSERT_EQ(ERROR_SUCCESS, key.SetDword(TEXT("Number"), 0xA1B2C3D4));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key.get(), TEXT("Expand"), 0, REG_EXPAND_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()), text_bytes));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.get(), TEXT("Odd"), 0, REG_BINARY, odd, 3));
    // A null pointer is accepted with a size of 0. The value then exists with no bytes, which the
    // read below tells apart from a value that is absent.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.get(), TEXT("Empty"), 0, REG_BINARY, nullptr, 0));

    EXPECT_EQ(Dword(0xA1B2C3D4), ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("Number")));
    EXPECT_EQ(Text(REG_EXPAND_SZ, text), ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("Expand")))
        << "stored unexpanded";
    EXPECT_EQ((StoredValue{REG_BINARY, {0xFF, 0x00, 0x7F}}),
              ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("Odd")));
    EXPECT_EQ((StoredValue{REG_BINARY, {}}), ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("Empty")));
    EXPECT_EQ(Dword(0xA1B2C3D4), ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("NUMBER")))
        << "value names are compared without regard to case";

    // A second write replaces type and bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.get(), TEXT("number"), 0, REG_BINARY, odd, 1));
    // The value held four bytes as a REG_DWORD and now holds the one byte written, with none of
    // the old ones behind it. The write used the name in lower case, so it also shows that no
    // second value was made.
    EXPECT_EQ((StoredValue{REG_BINARY, {0xFF}}),
              ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("Number")));
}

TEST_F(RegistryTest, NullAndEmptyNameAreTheDefaultValue) {
    Key key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kScratch, KEY_SET_VALUE));
    ASSERT_EQ(ERROR_SUCCESS, key.SetDword(nullptr, 7));
    // Each step uses the other spelling of the name: written as null, read and deleted as empty,
    // then looked up as null. Any difference between the two would show.
    EXPECT_EQ(Dword(7), ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("")));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key.get(), TEXT("")));
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kScratch, nullptr).has_value());
}

// RegQueryValueExW as the library reads: the size alone, then the data into
// a buffer of a given size.
TEST_F(RegistryTest, QueryReportsTheSizeAndRefusesASmallBuffer) {
    {
        // The writer is closed at the end of this block; the checks that follow go through a
        // separate handle that may query and nothing else.
        Key writer;
        ASSERT_EQ(ERROR_SUCCESS, writer.Create(HKEY_CURRENT_USER, kScratch, KEY_SET_VALUE));
        ASSERT_EQ(ERROR_SUCCESS, writer.SetDword(TEXT("Number"), 0x0BADF00D));
    }
    Key key;
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, kScratch, KEY_QUERY_VALUE));
    DWORD type = 0, size = 0;
    ASSERT_EQ(ERROR_SUCCESS, key.Query(TEXT("Number"), &type, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(ERROR_SUCCESS, key.Query(TEXT("Number"), nullptr, &size)) << "the type is optional";

    // The filler makes it visible how far a read writes into the buffer.
    BYTE buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // One byte less than the four the value needs, the nearest size that must be refused.
    size = 3;
    EXPECT_EQ(ERROR_MORE_DATA,
              RegQueryValueExW(key.get(), TEXT("Number"), nullptr, &type, buffer, &size));
    EXPECT_EQ(4u, size) << "the size that is needed";
    // The size is both input and output, so the buffer's full size has to be put back before the
    // next call.
    size = sizeof buffer;
    type = 0;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(key.get(), TEXT("Number"), nullptr, &type, buffer, &size));
    EXPECT_EQ(4u, size) << "the bytes written";
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    // 0x0BADF00D is stored with its lowest byte first, giving 0D F0 AD 0B. The fifth byte is still
    // the filler, so nothing was written past the four bytes reported.
    EXPECT_EQ((std::vector<BYTE>{0x0D, 0xF0, 0xAD, 0x0B, 0xEE}),
              std::vector<BYTE>(buffer, buffer + 5));

    size = sizeof buffer;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExW(key.get(), TEXT("Absent"), nullptr, &type, buffer, &size));
    // A reserved pointer that isn't null is refused even though the value exists and the buffer is
    // large enough; the refusal doesn't depend on what it points to.
    DWORD reserved = 0;
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegQueryValueExW(key.get(), TEXT("Number"), &reserved, &type, buffer, &size));
}

TEST_F(RegistryTest, DeleteValueRemovesOnceThenIsNotFound) {
    Key key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kScratch, KEY_SET_VALUE));
    ASSERT_EQ(ERROR_SUCCESS, key.SetDword(TEXT("Gone"), 1));
    ASSERT_EQ(ERROR_SUCCESS, key.SetDword(TEXT("Kept"), 2));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key.get(), TEXT("GONE")));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key.get(), TEXT("Gone")));
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("Gone")).has_value());
    // The neighbour must survive both the delete that worked and the one that found nothing.
    EXPECT_EQ(Dword(2), ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("Kept")));
}

TEST_F(RegistryTest, CloseEndsTheHandle) {
    // A bare handle rather than a Key, because Key forgets its handle on closing and this test
    // needs the closed one.
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &handle, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(handle));
    const DWORD one = 1;
    // No key may be opened between the close and these two calls: Windows can hand out the same
    // handle value again, and the stale handle would then name a live key.
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              RegSetValueExW(handle, TEXT("After"), 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&one), sizeof one));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(handle)) << "closed once only";
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER)) << "a predefined root";
    Key after;
    EXPECT_EQ(ERROR_SUCCESS, after.Create(HKEY_CURRENT_USER, kScratch, KEY_SET_VALUE))
        << "the root still works";
}

// The access a handle was opened with decides what it may do with values;
// opening a subkey through it needs none.
TEST_F(RegistryTest, HandlesDoWhatTheirAccessAllows) {
    {
        Key writer;
        ASSERT_EQ(ERROR_SUCCESS, writer.Create(HKEY_CURRENT_USER, kScratch, KEY_SET_VALUE));
        ASSERT_EQ(ERROR_SUCCESS, writer.SetDword(TEXT("Number"), 1));
        Key sub;
        const WString name = WString(kScratch) + TEXT("\\Sub");
        ASSERT_EQ(ERROR_SUCCESS, sub.Create(HKEY_CURRENT_USER, name.c_str(), KEY_SET_VALUE));
    }
    // One row for each access mask, with the code expected from querying, setting and deleting the
    // value in that order.
    struct Case {
        REGSAM access;
        LSTATUS query, set, remove;
    };
    // clang-format off
    const Case cases[] = {
        {KEY_QUERY_VALUE,                 ERROR_SUCCESS,       ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {KEY_SET_VALUE,                   ERROR_ACCESS_DENIED, ERROR_SUCCESS,       ERROR_SUCCESS},
        {KEY_READ,                        ERROR_SUCCESS,       ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE | KEY_SET_VALUE, ERROR_SUCCESS,       ERROR_SUCCESS,       ERROR_SUCCESS},
        {KEY_ALL_ACCESS,                  ERROR_SUCCESS,       ERROR_SUCCESS,       ERROR_SUCCESS},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Names the failing row by its mask in hexadecimal, for example 0x20019 for KEY_READ.
        SCOPED_TRACE(testing::Message() << "access 0x" << std::hex << c.access);
        Key key;
        ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, kScratch, c.access));
        DWORD size = 0;
        // The query comes first because it needs the value to exist, which each row takes for
        // granted; the delete comes last because it removes it.
        EXPECT_EQ(c.query, key.Query(TEXT("Number"), nullptr, &size));
        EXPECT_EQ(c.set, key.SetDword(TEXT("Number"), 2));
        EXPECT_EQ(c.remove, RegDeleteValueW(key.get(), TEXT("Number")));
        if (c.remove == ERROR_SUCCESS) {
            // Puts the value back for the next row. Rows that may delete hold KEY_SET_VALUE, so
            // the same handle can write it again.
            ASSERT_EQ(ERROR_SUCCESS, key.SetDword(TEXT("Number"), 1));
        }
        Key sub;
        // Succeeds in every row, also through a handle with KEY_SET_VALUE alone: the access asked
        // for here is checked against the subkey, not against what the parent handle was granted.
        EXPECT_EQ(ERROR_SUCCESS, sub.Open(key.get(), TEXT("Sub"), KEY_QUERY_VALUE));
    }
}

TEST_F(RegistryTest, DeletedKeyRefusesItsOpenHandles) {
    const WString doomed = WString(kScratch) + TEXT("\\Doomed");
    const WString child = doomed + TEXT("\\Child");
    Key key, sub;
    // Both handles get full access, so that a refusal below can only come from the deletion and
    // not from a missing right.
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, doomed.c_str(), KEY_ALL_ACCESS));
    ASSERT_EQ(ERROR_SUCCESS, sub.Create(HKEY_CURRENT_USER, child.c_str(), KEY_ALL_ACCESS));
    ASSERT_EQ(ERROR_SUCCESS, key.SetDword(TEXT("Number"), 1));
    // Named through its parent, the key goes together with everything below it, so both open
    // handles now refer to deleted keys.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, doomed.c_str()));

    // The child was removed only as part of the tree, and its handle must answer just as the one
    // for the named key does.
    for (const Key* handle : {&key, &sub}) {
        DWORD size = 0;
        EXPECT_EQ(ERROR_KEY_DELETED, handle->SetDword(TEXT("Number"), 2));
        EXPECT_EQ(ERROR_KEY_DELETED, handle->Query(TEXT("Number"), nullptr, &size));
        EXPECT_EQ(ERROR_KEY_DELETED, RegDeleteValueW(handle->get(), TEXT("Number")));
        // Receives a handle only if the create succeeds, which the check below says it must not.
        HKEY below = nullptr;
        EXPECT_EQ(ERROR_KEY_DELETED,
                  RegCreateKeyExW(handle->get(), TEXT("Below"), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &below, nullptr));
    }
    // A key of the same name made afterwards is a new one; the old handles stay dead.
    DWORD disposition = 0;
    Key again;
    ASSERT_EQ(ERROR_SUCCESS,
              again.Create(HKEY_CURRENT_USER, doomed.c_str(), KEY_SET_VALUE, &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    // The new key starts empty: the value written before the deletion doesn't come back with the
    // name.
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, doomed.c_str(), TEXT("Number")).has_value());
    // Now a live key has the old path again. A handle that looked its key up by path on each use
    // would succeed here.
    EXPECT_EQ(ERROR_KEY_DELETED, key.SetDword(TEXT("Number"), 3));
    EXPECT_EQ(ERROR_SUCCESS, key.Close()) << "a handle of a deleted key still closes";
    EXPECT_EQ(ERROR_SUCCESS, sub.Close());
}

TEST_F(RegistryTest, DeleteTreeWithoutASubkeyEmptiesTheKey) {
    const WString child = WString(kScratch) + TEXT("\\Child");
    Key key, sub;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kScratch, KEY_ALL_ACCESS));
    ASSERT_EQ(ERROR_SUCCESS, key.SetDword(TEXT("Number"), 1));
    ASSERT_EQ(ERROR_SUCCESS, sub.Create(HKEY_CURRENT_USER, child.c_str(), KEY_ALL_ACCESS));
    // A null subkey means the key behind the handle itself: its values and subkeys go, but it
    // stays. That is why key can still write below while sub reports ERROR_KEY_DELETED.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(key.get(), nullptr));
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("Number")).has_value());
    EXPECT_FALSE(test::KeyExists(HKEY_CURRENT_USER, child.c_str()));
    EXPECT_EQ(ERROR_SUCCESS, key.SetDword(TEXT("Number"), 2)) << "the key itself stays";
    EXPECT_EQ(ERROR_KEY_DELETED, sub.SetDword(TEXT("Number"), 2));
}

// A process reaches HKLM\SOFTWARE in two views: the 32-bit one
// (KEY_WOW64_32KEY, stored below WOW6432Node) and the 64-bit one
// (KEY_WOW64_64KEY); without a flag, its own. HKLM\SYSTEM and HKCU\Software
// are one key in both. The emulation is a 32-bit process, as the product is;
// the x64 build runs as a 64-bit one.
#if defined(_WIN64)
constexpr bool k64BitProcess = true;
#else
constexpr bool k64BitProcess = false;
#endif

TEST_F(RegistryTest, TheViewsOfTheRegistry) {
    // The view flag used for writing, and whether the value should then be found through the
    // 32-bit and the 64-bit view.
    struct Case {
        const char* what;
        REGSAM write_view;
        bool in_32, in_64;
    };
    // Only the first row depends on the build: a 32-bit process without a flag writes to the
    // 32-bit view, a 64-bit process to the other.
    const Case cases[] = {
        {"default view", 0, !k64BitProcess, k64BitProcess},
        {"32-bit view", KEY_WOW64_32KEY, true, false},
        {"64-bit view", KEY_WOW64_64KEY, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a clean start. Otherwise the value from the 32-bit row would still be
        // there when the 64-bit row expects that view to be empty.
        test::ResetTestRegistry();
        {
            Key key;
            // The view is chosen by a flag among the access bits: KEY_SET_VALUE with
            // KEY_WOW64_32KEY is 0x2 | 0x200 = 0x202.
            ASSERT_EQ(ERROR_SUCCESS,
                      key.Create(HKEY_LOCAL_MACHINE, kScratch, KEY_SET_VALUE | c.write_view));
            ASSERT_EQ(ERROR_SUCCESS, key.SetDword(TEXT("Number"), 1));
        }
        const auto read = [](REGSAM view) {
            return ReadValue(HKEY_LOCAL_MACHINE, kScratch, TEXT("Number"), view);
        };
        // A read without a flag uses the process's own view. In a 32-bit process the row that
        // writes to the 64-bit view must therefore find nothing here.
        EXPECT_EQ(k64BitProcess ? c.in_64 : c.in_32, read(0).has_value());
        EXPECT_EQ(c.in_32, read(KEY_WOW64_32KEY).has_value());
        EXPECT_EQ(c.in_64, read(KEY_WOW64_64KEY).has_value());
        EXPECT_EQ(
            c.in_32,
            ReadValue(HKEY_LOCAL_MACHINE, kScratch32, TEXT("Number"), KEY_WOW64_64KEY).has_value())
            << "the 32-bit view is stored below WOW6432Node";
    }

    // The opposite case: the value is written once without a flag and must be found through both
    // views, whichever one the process uses by default.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const LPCWSTR path = root == HKEY_LOCAL_MACHINE ? kSystemScratch : kScratch;
        {
            Key key;
            ASSERT_EQ(ERROR_SUCCESS, key.Create(root, path, KEY_SET_VALUE));
            ASSERT_EQ(ERROR_SUCCESS, key.SetDword(TEXT("Shared"), 1));
        }
        EXPECT_TRUE(ReadValue(root, path, TEXT("Shared"), KEY_WOW64_64KEY).has_value());
        EXPECT_TRUE(ReadValue(root, path, TEXT("Shared"), KEY_WOW64_32KEY).has_value());
    }
}

// The three roots of the registry layer are three places.
TEST_F(RegistryTest, PredefinedRootsAreApart) {
    // Goes with names by index: each root gets one value under a name that no other root is given.
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT};
    const LPCWSTR names[] = {TEXT("Machine"), TEXT("User"), TEXT("Classes")};
    for (size_t i = 0; i < 3; ++i) {
        Key key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(roots[i], kScratch, KEY_SET_VALUE)) << i;
        ASSERT_EQ(ERROR_SUCCESS, key.SetDword(names[i], 1)) << i;
    }
    // Nine reads for three writes: each name must be found below its own root and be absent below
    // the other two.
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(i == j, ReadValue(roots[i], kScratch, names[j]).has_value()) << i << " " << j;
}

TEST_F(RegistryTest, CallsRefuseBadHandlesAndArguments) {
    // A value that no call here returned as a handle; the integer is first widened to pointer size
    // so that the cast to HKEY is well formed.
    const auto bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x4321));
    HKEY out = nullptr;
    DWORD size = 0;
    const DWORD one = 1;
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              RegCreateKeyExW(bogus, TEXT("X"), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                              nullptr, &out, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(bogus, TEXT("X"), 0, KEY_QUERY_VALUE, &out));
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              RegQueryValueExW(bogus, TEXT("X"), nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExW(bogus, TEXT("X"), 0, REG_DWORD,
                                                   reinterpret_cast<const BYTE*>(&one), 4));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteValueW(bogus, TEXT("X")));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(bogus));

    // Root and path are valid here, so the reserved argument of 1 is the only thing left to
    // refuse.
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 1, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &out, nullptr))
        << "reserved is not 0";
    // The refusal has to come before any work is done: a call that fails must not leave the key
    // behind.
    EXPECT_FALSE(test::KeyExists(HKEY_CURRENT_USER, kScratch));
}

}  // namespace
