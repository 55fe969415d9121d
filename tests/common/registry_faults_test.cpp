// The registry layer when platform calls fail. POSIX only: the failures are
// injected through the emulation's test controls.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "common/registry.h"
#include "tests/support/module_trace.h"
#include "tests/support/registry_support.h"

namespace {

using test::kScratch;

// A text of `length` units and its terminator that takes a few megabytes
// whatever its length: one chunk of units mapped again and again over a
// reserved range, the terminator in a chunk of its own.
class LongText {
public:
    explicit LongText(size_t length) {
        if (!Map(length) && base_ != nullptr) {
            munmap(base_, size_);
            base_ = nullptr;
        }
    }
    ~LongText() {
        if (base_ != nullptr) munmap(base_, size_);
    }
    LongText(const LongText&) = delete;
    LongText& operator=(const LongText&) = delete;

    // Null when the text could not be made.
    LPCWSTR get() const { return base_; }

private:
    static constexpr size_t kChunk = size_t{1} << 20;
    static constexpr size_t kUnits = kChunk / sizeof(WCHAR);

    bool Map(size_t length) {
        const size_t chunks = length / kUnits + 1;
        size_ = chunks * kChunk;
        void* range =
            mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range == MAP_FAILED) return false;
        base_ = static_cast<WCHAR*>(range);
        const int fd = memfd_create("long-text", 0);
        if (fd < 0) return false;
        bool mapped = ftruncate(fd, kChunk) == 0;
        void* fill =
            mapped ? mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        mapped = fill != MAP_FAILED;
        if (mapped) {
            std::fill_n(static_cast<WCHAR*>(fill), kUnits, WCHAR{u'x'});
            munmap(fill, kChunk);
        }
        for (size_t i = 0; mapped && i + 1 < chunks; ++i)
            mapped = mmap(base_ + i * kUnits, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) !=
                     MAP_FAILED;
        close(fd);
        WCHAR* last = base_ + (chunks - 1) * kUnits;
        if (!mapped || mmap(last, kChunk, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            return false;
        std::fill_n(last, kUnits, WCHAR{u'x'});
        base_[length] = 0;
        return true;
    }

    WCHAR* base_ = nullptr;
    size_t size_ = 0;
};

class RegistryFaultTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
    void TearDown() override { emu::Reset(); }
};

TEST_F(RegistryFaultTest, CreateFailureLeavesItsCode) {
    for (DWORD code : {5u, 6u, 1009u, 1018u}) {
        emu::Reset();
        emu::FailCall("RegCreateKeyExW", code);
        Registry::Key key(1);
        EXPECT_EQ(Registry::Key::Failed, key.CreateSubKey(kScratch, KEY_SET_VALUE));
        EXPECT_EQ(code, GetLastError());
        EXPECT_EQ(0u, emu::OpenKeyCount());
    }
}

TEST_F(RegistryFaultTest, InvalidNamesMakeNoPlatformCall) {
    Registry::Key key(1);
    key.CreateSubKey(nullptr, KEY_SET_VALUE);
    key.CreateSubKey(TEXT(""), KEY_SET_VALUE);
    EXPECT_EQ(0u, emu::CallCount("RegCreateKeyExW"));
}

TEST_F(RegistryFaultTest, CloseWithoutOpenKeyMakesNoPlatformCall) {
    {
        Registry::Key key(0);
        EXPECT_EQ(Registry::Key::NothingOpen, key.Close());
    }
    EXPECT_EQ(0u, emu::CallCount("RegCloseKey"));
}

TEST_F(RegistryFaultTest, FailedCloseKeepsTheHandleAndTheDestructorRetries) {
    {
        Registry::Key key(1);
        ASSERT_EQ(Registry::Key::Created, key.CreateSubKey(kScratch, KEY_SET_VALUE));
        emu::FailCall("RegCloseKey", 6, 1);
        EXPECT_EQ(Registry::Key::Failed, key.Close());
        EXPECT_EQ(6u, GetLastError());
        EXPECT_EQ(1u, emu::OpenKeyCount());
        Registry::Record record(key);  // still open: binding works
        EXPECT_TRUE(record.SetValue_DWORD(TEXT("StillOpen"), 1));
    }
    EXPECT_EQ(0u, emu::OpenKeyCount()) << "the destructor closed it";
}

TEST_F(RegistryFaultTest, OtherDispositionCountsAsOpened) {
    emu::SetCreateDisposition(7);
    Registry::Key key(1);
    EXPECT_EQ(Registry::Key::Opened, key.CreateSubKey(kScratch, KEY_SET_VALUE));
    Registry::Record record(key);
    EXPECT_TRUE(record.SetValue_DWORD(TEXT("Usable"), 1));
}

TEST_F(RegistryFaultTest, RecordFailuresLeaveTheirCodes) {
    Registry::Key key(1);
    ASSERT_NE(Registry::Key::Failed, key.CreateSubKey(kScratch, KEY_SET_VALUE));
    Registry::Record record(key);
    for (DWORD code : {5u, 6u, 1009u, 1018u}) {
        emu::FailCall("RegSetValueExW", code, 1);
        EXPECT_FALSE(record.SetValue_DWORD(TEXT("Number"), 1));
        EXPECT_EQ(code, GetLastError());
        emu::ClearFaults();

        emu::FailCall("RegSetValueExW", code, 1);
        EXPECT_FALSE(record.SetValue_String(TEXT("Text"), TEXT("x"), true));
        EXPECT_EQ(code, GetLastError());
        emu::ClearFaults();

        emu::FailCall("RegDeleteValueW", code, 1);
        EXPECT_FALSE(record.DeleteValue(TEXT("Number")));
        EXPECT_EQ(code, GetLastError());
        emu::ClearFaults();
    }
    EXPECT_FALSE(test::ReadValue(HKEY_CURRENT_USER, kScratch, TEXT("Number")).has_value());
}

// CreateSubKey closes the key it holds before it looks at the name, so one
// key object never holds two handles, whether the next create works or not.
TEST_F(RegistryFaultTest, CreateSubKeyClosesTheKeyItHoldsFirst) {
    Registry::Key key(1);
    ASSERT_EQ(Registry::Key::Created, key.CreateSubKey(kScratch, KEY_SET_VALUE));
    EXPECT_EQ(1u, emu::OpenKeyCount());
    ASSERT_EQ(Registry::Key::Opened, key.CreateSubKey(kScratch, KEY_QUERY_VALUE));
    EXPECT_EQ(1u, emu::OpenKeyCount());
    for (LPCWSTR name : {static_cast<LPCWSTR>(nullptr), TEXT(""), kScratch}) {
        ASSERT_EQ(Registry::Key::Opened, key.CreateSubKey(kScratch, KEY_SET_VALUE));
        emu::FailCall("RegCreateKeyExW", ERROR_ACCESS_DENIED, 1);
        EXPECT_EQ(Registry::Key::Failed, key.CreateSubKey(name, KEY_SET_VALUE));
        EXPECT_EQ(0u, emu::OpenKeyCount()) << (name ? "failed create" : "null name");
        emu::ClearFaults();
    }
}

// CreateSubKey passes the access unchanged, no class and no security
// attributes (the platform's default security for a new key); the emulation
// refuses a reserved argument or options other than 0.
TEST_F(RegistryFaultTest, CreateSubKeyPassesTheAccessAndNoClassOrSecurity) {
    for (REGSAM access : {REGSAM{KEY_SET_VALUE}, REGSAM{KEY_SET_VALUE | KEY_WOW64_64KEY},
                          REGSAM{KEY_ALL_ACCESS}, REGSAM{0x000F013F}}) {
        emu::Reset();
        {
            Registry::Key key(1);
            ASSERT_NE(Registry::Key::Failed, key.CreateSubKey(kScratch, access)) << access;
        }
        const emu::RegistryCall expected{"RegCreateKeyExW", kScratch, access, false, false, 0, 0};
        EXPECT_EQ(std::vector<emu::RegistryCall>{expected}, emu::RegistryCalls()) << access;
    }
}

// A text of 2^30 characters or more (2 GiB) used to overflow the size's
// arithmetic. The size is 2 * length + 2 in a DWORD, and a text whose size
// does not fit one is refused before the platform is called. POSIX only: the
// 4 GiB texts are one chunk mapped many times (mmap), in a 64-bit process.
TEST_F(RegistryFaultTest, StringSizeIsADwordOrTheTextIsRefused) {
    static_assert(sizeof(void*) == 8, "the texts need more address space than 4 GiB");
    Registry::Key key(1);
    ASSERT_NE(Registry::Key::Failed, key.CreateSubKey(kScratch, KEY_SET_VALUE));
    Registry::Record record(key);
    {
        const LongText longest(0x7FFFFFFE);  // 0xFFFFFFFE bytes with the terminator
        ASSERT_NE(nullptr, longest.get());
        emu::FailCall("RegSetValueExW", ERROR_NOT_ENOUGH_MEMORY, 1);  // nothing is copied
        EXPECT_FALSE(record.SetValue_String(TEXT("Text"), longest.get(), true));
        EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
        const emu::RegistryCall passed{"RegSetValueExW", TEXT("Text"), 0, false, false,
                                       REG_EXPAND_SZ,    0xFFFFFFFE};
        EXPECT_EQ(passed, emu::RegistryCalls().back());
    }
    const LongText too_long(0x7FFFFFFF);  // 0x100000000 bytes
    ASSERT_NE(nullptr, too_long.get());
    test::ClearDebugOutput();
    const unsigned writes = emu::CallCount("RegSetValueExW");
    SetLastError(0);
    EXPECT_FALSE(record.SetValue_String(TEXT("Text"), too_long.get(), false));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(writes, emu::CallCount("RegSetValueExW"));
    EXPECT_EQ("E> [Registry::Record::SetValue_String] String String: TOO LONG\r\n",
              test::DebugOutput());
    EXPECT_TRUE(record.SetValue_String(TEXT("Text"), TEXT("abc"), false))
        << "the record stays usable";
}

}  // namespace
