// The handle owner: its rules on a recording kind of handle, and the two file
// kinds on the platform, whose closes show as the end of a sharing conflict.
#include "base/unique_handle.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "tests/support/file_support.h"

namespace {

using HvBase::LastError;
using HvBase::UniqueHandle;

constexpr DWORD kCloseError = 1234;  // what a close leaves in the last-error value

// Handles are ints, -1 is invalid; every close is recorded with what the
// owner being closed held at that moment.
struct Closed {
    int handle;
    // -1 when the owner was already empty, -2 when the test watches no owner, so the two cases
    // stay apart.
    int owner_held;
};
std::vector<Closed> g_closed;
// The template argument also declares RecordingTraits, which lets this pointer stand before the
// struct whose Close reads it. Null unless a test sets it.
const UniqueHandle<struct RecordingTraits>* g_owner = nullptr;

struct RecordingTraits {
    using Type = int;
    static Type Invalid() { return -1; }
    static void Close(Type handle) {
        // Reading the owner during the close reveals the order inside Reset: replacing 5 by 6
        // records {5, 6} if the new handle is stored first, and {5, 5} if the old one is closed
        // first.
        g_closed.push_back({handle, g_owner != nullptr ? g_owner->Get() : -2});
        // Every close disturbs the last-error value, so a rule that keeps it has something to
        // restore.
        SetLastError(kCloseError);
    }
};
using Owner = UniqueHandle<RecordingTraits>;

// A copy would leave two owners closing the same handle.
static_assert(!std::is_copy_constructible_v<Owner> && !std::is_copy_assignable_v<Owner>);
static_assert(std::is_nothrow_move_constructible_v<Owner> &&
              std::is_nothrow_move_assignable_v<Owner>);

std::vector<int> ClosedHandles() {
    std::vector<int> handles;
    for (const Closed& closed : g_closed) handles.push_back(closed.handle);
    return handles;
}

class UniqueHandleTest : public ::testing::Test {
protected:
    // The recording lives in globals, which outlast a single test, so it has to be emptied before
    // each one.
    void SetUp() override {
        g_closed.clear();
        g_owner = nullptr;
    }
};

TEST_F(UniqueHandleTest, AnEmptyOwnerHoldsTheInvalidValueAndClosesNothing) {
    {
        const Owner owner;
        EXPECT_EQ(owner.Get(), -1);
        EXPECT_FALSE(owner.IsValid());
    }
    EXPECT_TRUE(g_closed.empty());
}

TEST_F(UniqueHandleTest, TheDestructorClosesTheHandleOnce) {
    {
        const Owner owner(5);
        EXPECT_TRUE(owner.IsValid());
    }
    EXPECT_EQ(ClosedHandles(), std::vector<int>{5});
}

// The first Reset records {5, 6} and the second {6, -1}. The third finds the invalid value and
// adds no record, which is why the size stays at 2.
TEST_F(UniqueHandleTest, ResetTakesTheNewHandleBeforeClosingTheOld) {
    Owner owner(5);
    g_owner = &owner;
    owner.Reset(6);
    ASSERT_EQ(g_closed.size(), 1u);
    EXPECT_EQ(g_closed[0].handle, 5);
    EXPECT_EQ(g_closed[0].owner_held, 6);
    owner.Reset();
    owner.Reset();
    ASSERT_EQ(g_closed.size(), 2u);
    EXPECT_EQ(g_closed[1].handle, 6);
    EXPECT_EQ(g_closed[1].owner_held, -1);
    EXPECT_EQ(owner.Get(), -1);
    // The pointer is cleared while the owner still exists, so no later close can read a destroyed
    // object through it.
    g_owner = nullptr;
}

TEST_F(UniqueHandleTest, ReleaseHandsTheHandleOnUnclosed) {
    Owner owner(5);
    EXPECT_EQ(owner.Release(), 5);
    EXPECT_FALSE(owner.IsValid());
    // After Release the owner is empty, so neither this Reset nor the destructor may record a
    // close.
    owner.Reset();
    EXPECT_TRUE(g_closed.empty());
}

TEST_F(UniqueHandleTest, MovesTransferTheHandleAndCloseWhatTheTargetHeld) {
    Owner first(5);
    Owner second(std::move(first));
    EXPECT_FALSE(first.IsValid());  // a moved-from owner holds the invalid value
    EXPECT_EQ(second.Get(), 5);

    Owner third(7);
    third = std::move(second);
    EXPECT_EQ(ClosedHandles(), std::vector<int>{7});
    EXPECT_EQ(third.Get(), 5);

    // Assigning an owner to itself must neither lose nor close its handle: it still holds 5, and
    // the record still contains only the 7 closed by the earlier assignment.
    Owner& same = third;
    third = std::move(same);
    EXPECT_EQ(third.Get(), 5);
    EXPECT_EQ(ClosedHandles(), std::vector<int>{7});
}

// Sets a known error, lets an owner with the given rule close its handle at the end of the inner
// scope, and returns the error left behind: ERROR_ACCESS_DENIED if kept, 1234 if the close was
// allowed to change it.
template <LastError kRule>
DWORD LastErrorAfterClose() {
    SetLastError(ERROR_ACCESS_DENIED);
    { const UniqueHandle<RecordingTraits, kRule> owner(5); }
    return GetLastError();
}

TEST_F(UniqueHandleTest, OnlyTheKeepingRuleKeepsTheLastErrorValueAcrossTheClose) {
    EXPECT_EQ(LastErrorAfterClose<LastError::kKept>(), DWORD{ERROR_ACCESS_DENIED});
    EXPECT_EQ(LastErrorAfterClose<LastError::kMayChange>(), kCloseError);
    // Both rules really closed their handle, so the kept error does not come from a skipped close.
    EXPECT_EQ(ClosedHandles(), (std::vector<int>{5, 5}));
}

// The empty value depends on the kind: INVALID_HANDLE_VALUE for files, null for the others.
TEST(UniqueHandleTraitsTest, EveryKindHoldsItsInvalidValueWhenEmpty) {
    EXPECT_EQ(HvBase::UniqueFileHandle().Get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(HvBase::UniqueKernelHandle().Get(), nullptr);
    EXPECT_EQ(HvBase::UniqueRegistryKey().Get(), nullptr);
    EXPECT_EQ(HvBase::UniqueHeapBlock<>().Get(), nullptr);
    EXPECT_EQ(HvBase::UniqueLocalBlock<>().Get(), nullptr);
    EXPECT_EQ(HvBase::UniqueLocale().Get(), nullptr);
    EXPECT_EQ(HvBase::UniqueModule().Get(), nullptr);
}

// Share mode 0 makes a second open fail while the first handle is open. OPEN_ALWAYS creates the
// file on the first call and opens the existing one later, so the same call serves all three opens
// of the check.
HANDLE OpenExclusively(const HvBase::WString& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// A file opened without sharing refuses a second open until it is closed.
template <typename FileOwner>
void ExpectClosedByOwner() {
    // Declared first and therefore destroyed last, after the handles on the file inside it.
    const test::ScratchDirectory scratch;
    const HvBase::WString path = scratch.Path(TEXT("owned.txt"));
    FileOwner owner(OpenExclusively(path));
    ASSERT_TRUE(owner.IsValid());
    test::Handle refused(OpenExclusively(path));
    EXPECT_EQ(refused.Get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    // An explicit Reset closes the file while the owner is still there to be checked, and before
    // the reopening that proves the close.
    owner.Reset();
    EXPECT_FALSE(owner.IsValid());
    const test::Handle reopened(OpenExclusively(path));
    EXPECT_NE(reopened.Get(), INVALID_HANDLE_VALUE);
}

TEST(UniqueHandleTraitsTest, AFileOwnerClosesItsFile) {
    ExpectClosedByOwner<HvBase::UniqueFileHandle>();
}

// A file handle serves here too, because its close can be observed through the sharing conflict.
TEST(UniqueHandleTraitsTest, AKernelHandleOwnerClosesItsHandle) {
    ExpectClosedByOwner<HvBase::UniqueKernelHandle>();
}

}  // namespace
