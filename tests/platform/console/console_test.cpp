// The console's allocation rules, which the trace relies on: a process that
// has a console cannot allocate another, and one that freed it can.
// Portable: test programs have a console on both builds (under Wine as a
// console program does). What is written to it is checked natively only
// (console_controls_test.cpp): without a display, Wine's consoles refuse writes.
#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

constexpr DWORD kUntouched = 0x5EED;  // a last-error value that no call here sets

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

TEST(ConsoleTest, SecondConsoleIsRefusedUntilTheFirstIsFreed) {
    SetLastError(kUntouched);
    EXPECT_FALSE(AllocConsole()) << "the test program has a console";
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(Usable(GetStdHandle(STD_OUTPUT_HANDLE)));

    ASSERT_TRUE(FreeConsole());
    EXPECT_TRUE(FreeConsole()) << "also without a console";
    SetLastError(kUntouched);
    ASSERT_TRUE(AllocConsole());
    EXPECT_EQ(0u, GetLastError());
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    EXPECT_TRUE(Usable(output));
    EXPECT_TRUE(Usable(GetStdHandle(STD_ERROR_HANDLE)));
    EXPECT_NE(output, GetStdHandle(STD_ERROR_HANDLE));

    SetLastError(kUntouched);
    EXPECT_FALSE(AllocConsole());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(FreeConsole());
    EXPECT_EQ(output, GetStdHandle(STD_OUTPUT_HANDLE)) << "freeing keeps the standard handles";
    EXPECT_TRUE(AllocConsole()) << "the program ends with a console, as it started";
}

TEST(ConsoleTest, UnknownStandardHandleIsInvalid) {
    SetLastError(kUntouched);
    EXPECT_EQ(INVALID_HANDLE_VALUE, GetStdHandle(5));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

}  // namespace
