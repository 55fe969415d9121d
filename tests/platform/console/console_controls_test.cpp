// The emulated console: what is written and the title, captured for tests;
// a process started with or without a console; the handles that writes
// accept. POSIX only: the capture exists in the emulation alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "testing.h"
#include "tests/support/file_support.h"

namespace {

constexpr DWORD kUntouched = 0x5EED;

class ConsoleControlsTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
    void TearDown() override { emu::Reset(); }
};

TEST_F(ConsoleControlsTest, WritesAndTitleAreCaptured) {
    ASSERT_TRUE(emu::HasConsole());
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD count = 0;
    SetLastError(kUntouched);
    ASSERT_TRUE(WriteConsoleA(output, "line one\r\n", 10, &count, nullptr));
    EXPECT_EQ(10u, count);
    ASSERT_TRUE(WriteConsoleA(GetStdHandle(STD_ERROR_HANDLE), "err ", 4, nullptr, nullptr));
    ASSERT_TRUE(WriteFile(output, "\xC0\xFF", 2, &count, nullptr)) << "bytes pass unchanged";
    EXPECT_TRUE(WriteConsoleA(output, "", 0, &count, nullptr));
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(SetConsoleTitleW(TEXT("Заголовок")));
    EXPECT_EQ(kUntouched, GetLastError());
    EXPECT_EQ("line one\r\nerr \xC0\xFF", emu::ConsoleOutput());
    EXPECT_EQ("line one\r\n\xC0\xFF", emu::ConsoleOutputThrough(STD_OUTPUT_HANDLE));
    EXPECT_EQ("err ", emu::ConsoleOutputThrough(STD_ERROR_HANDLE));
    EXPECT_EQ("", emu::ConsoleOutputThrough(STD_INPUT_HANDLE));
    EXPECT_EQ(u"Заголовок", emu::ConsoleTitle());

    emu::ClearConsoleOutput();
    EXPECT_EQ("", emu::ConsoleOutput());
    EXPECT_EQ("", emu::ConsoleOutputThrough(STD_OUTPUT_HANDLE));
    EXPECT_EQ("", emu::ConsoleOutputThrough(STD_ERROR_HANDLE));
    emu::Reset();
    EXPECT_EQ(u"", emu::ConsoleTitle());
}

TEST_F(ConsoleControlsTest, ProcessWithoutConsoleAllocatesOne) {
    emu::SetHasConsole(false);
    EXPECT_FALSE(emu::HasConsole());
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        EXPECT_EQ(nullptr, GetStdHandle(which)) << "as a detached process";
    SetLastError(kUntouched);
    EXPECT_FALSE(SetConsoleTitleW(TEXT("none")));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());

    ASSERT_TRUE(AllocConsole());
    EXPECT_TRUE(emu::HasConsole());
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_NE(nullptr, output);
    EXPECT_TRUE(WriteConsoleA(output, "hi", 2, nullptr, nullptr));
    EXPECT_TRUE(SetConsoleTitleW(TEXT("DaRureDuzezaRur")));
    EXPECT_EQ(u"DaRureDuzezaRur", emu::ConsoleTitle());
    EXPECT_EQ("hi", emu::ConsoleOutput());
    EXPECT_EQ("hi", emu::ConsoleOutputThrough(STD_OUTPUT_HANDLE)) << "the new console's handles";

    ASSERT_TRUE(FreeConsole());
    EXPECT_FALSE(emu::HasConsole());
    SetLastError(kUntouched);
    EXPECT_FALSE(WriteConsoleA(output, "gone", 4, nullptr, nullptr)) << "the freed console's";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ("hi", emu::ConsoleOutput());
}

TEST_F(ConsoleControlsTest, WritesNeedALiveOutputHandle) {
    test::ScratchDirectory scratch;
    const test::Handle file = test::Open(scratch.Path(TEXT("f.txt")), GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_TRUE(file.Valid());
    const HANDLE closed = GetStdHandle(STD_ERROR_HANDLE);
    ASSERT_TRUE(CloseHandle(closed));
    const std::vector<std::pair<const char*, HANDLE>> refused = {
        {"input", GetStdHandle(STD_INPUT_HANDLE)},
        {"file", file.Get()},
        {"null", nullptr},
        {"closed", closed},
    };
    for (const auto& [name, handle] : refused) {
        SCOPED_TRACE(name);
        DWORD count = 77;
        SetLastError(kUntouched);
        EXPECT_FALSE(WriteConsoleA(handle, "x", 1, &count, nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
        EXPECT_EQ(0u, count);
    }
    EXPECT_EQ(closed, GetStdHandle(STD_ERROR_HANDLE)) << "closing keeps the standard handle";
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_TRUE(WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), "x", 1, nullptr, nullptr));
    EXPECT_EQ("x", emu::ConsoleOutput());
}

TEST_F(ConsoleControlsTest, ConsoleCallsFailByName) {
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"AllocConsole", [] { return AllocConsole() != FALSE; }},
        {"FreeConsole", [] { return FreeConsole() != FALSE; }},
        {"GetStdHandle", [] { return GetStdHandle(STD_OUTPUT_HANDLE) != INVALID_HANDLE_VALUE; }},
        {"SetConsoleTitleW", [] { return SetConsoleTitleW(TEXT("t")) != FALSE; }},
        {"WriteConsoleA",
         [] { return WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), "x", 1, nullptr, nullptr); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        emu::Reset();
        emu::FailCall(name, ERROR_NOT_ENOUGH_MEMORY, 1);
        SetLastError(kUntouched);
        EXPECT_FALSE(call());
        EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
        EXPECT_EQ(1u, emu::CallCount(name));
        EXPECT_TRUE(emu::HasConsole()) << "a failed call changes nothing";
        EXPECT_EQ("", emu::ConsoleOutput());
    }
}

}  // namespace
