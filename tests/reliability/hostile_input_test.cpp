// Hostile input, each case with the behaviour it must give: formats the
// formatter cannot finish, huge messages, broken UTF-16, a dump without a
// caption, registry values of the wrong type and size, paths at and beyond
// the 519-character working limit, product locales of odd lengths. Under
// ASan any read or write out of bounds fails the case on the spot.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error/message_text.h"
#include "base/error/product_locale.h"
#include "base/trace/trace.h"
#include "base/trace/trace_config.h"
#include "base/trace/trace_directories.h"
#include "base/trace/trace_file.h"
#include "base/trace/trace_impl.h"
#include "tests/support/debug_capture.h"
#include "tests/support/file_support.h"
#include "tests/support/message_support.h"
#include "tests/support/registry_support.h"

namespace {

using HvBase::CHvTrace;
using HvBase::LevelError;
using HvBase::WString;
using test::Dword;

// Stores exactly `bytes` bytes of `units` as a value's data. A unit that is
// not NUL follows them in memory: the platform adds a terminator that string
// data lacks when the unit after it in memory is NUL.
void WriteUnits(LPCWSTR path, LPCWSTR name, DWORD type, WString units, size_t bytes,
                REGSAM view = 0) {
    units.resize((bytes + 1) / 2, TEXT('p'));
    units += TEXT('X');
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                                             KEY_SET_VALUE | view, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(units.data()),
                             static_cast<DWORD>(bytes)));
    RegCloseKey(key);
}

WString Repeat(size_t count, WCHAR unit) { return WString(count, unit); }

WString WithNul(WString text) {
    text += WCHAR{0};
    return text;
}

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetTestRegistry();
        test::ClearDebugOutput();
    }
    void TearDown() override { test::ResetTestRegistry(); }

    // A trace instance of its own that writes every level to the debugger
    // output, without header fields, so the lines are the same on both builds.
    static std::unique_ptr<CHvTrace> DebuggerTrace() {
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"),
                         Dword(0xFFFFFFFF));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                         Dword(HvBase::ParamDebuggerSink));
        auto trace = std::make_unique<CHvTrace>(TEXT("DaRureDuzezaRur"));
        test::ClearDebugOutput();
        return trace;
    }
};

TEST_F(HostileInputTest, TraceCalls) {
    const std::string ten_mb(10 * 1024 * 1024, 'm');
    const WString ten_mb_wide(10 * 1024 * 1024, TEXT('w'));
    const WString lone = {TEXT('a'), WCHAR(0xD800), TEXT('b'), WCHAR(0xDC00), TEXT('c')};
    const WString reversed = {TEXT('x'), WCHAR(0xDC00), WCHAR(0xD800), TEXT('y')};
    const WString unmappable = {WCHAR(0x4E2D), WCHAR(0x6587), WCHAR(0x5B57), WCHAR(0x3042)};
    const BYTE data[4] = {1, 2, 3, 0xFF};
    struct Case {
        const char* what;
        std::function<void(CHvTrace&)> call;
        std::string line;  // empty: the call writes nothing
    };
    const Case cases[] = {
        {"unknown conversions are read as text",
         [](CHvTrace& t) { t.TraceA(LevelError, "a%yb[%-5y]%", 7); }, "E> ayb[y]\r\n"},
        {"unknown wide conversion, its argument kept for the next",
         [](CHvTrace& t) { t.TraceW(LevelError, TEXT("%y|%hs|%"), "x"); }, "E> y|x|\r\n"},
        {"a conversion the formatter cannot make drops the line: a wide argument the code "
         "page lacks in a narrow line",
         [&](CHvTrace& t) { t.TraceA(LevelError, "[%ls]", unmappable.c_str()); }, ""},
        {"a narrow message of 10 MB",
         [&](CHvTrace& t) { t.TraceA(LevelError, "%s", ten_mb.c_str()); }, "E> " + ten_mb + "\r\n"},
        {"a wide message of 10 MB",
         [&](CHvTrace& t) { t.TraceW(LevelError, TEXT("%s"), ten_mb_wide.c_str()); },
         "E> " + std::string(ten_mb_wide.size(), 'w') + "\r\n"},
        {"lone surrogates, one byte each",
         [&](CHvTrace& t) { t.TraceW(LevelError, TEXT("%s"), lone.c_str()); }, "E> a?b?c\r\n"},
        {"reversed surrogates in the format itself",
         [&](CHvTrace& t) { t.TraceW(LevelError, reversed.c_str()); }, "E> x??y\r\n"},
        {"only characters the code page lacks",
         [&](CHvTrace& t) { t.TraceW(0x20, unmappable.c_str()); }, "????\r\n"},
        {"a null caption with data is an empty caption",
         [&](CHvTrace& t) { t.TraceDump(LevelError, nullptr, data, 4, 0); },
         "E> \r\n 00: 01 02 03 FF\r\n\r\n"},
        {"a null caption with fewer bytes than one item writes nothing",
         [&](CHvTrace& t) { t.TraceDump(LevelError, nullptr, data, 3, HvBase::DumpDwords); }, ""},
    };
    auto trace = DebuggerTrace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ClearDebugOutput();
        SetLastError(1234);
        c.call(*trace);
        EXPECT_EQ(1234u, GetLastError());
        const std::string output = test::DebugOutput();
        EXPECT_EQ(c.line.size(), output.size());
        if (c.line.size() < 4096) {
            EXPECT_EQ(c.line, output);
        } else {
            EXPECT_TRUE(c.line == output) << "a long line differs";
        }
    }
}

TEST_F(HostileInputTest, NumberValuesOfTheWrongTypeAndSize) {
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
        DWORD enable;  // the key's 4 when the module's value counts as absent
    };
    const Case cases[] = {
        {"0 bytes: present, 0", REG_DWORD, {}, 0},
        {"3 bytes: zero-extended", REG_DWORD, {1, 2, 3}, 0x030201},
        {"4 bytes of a text", REG_SZ, {'8', 0, 0, 0}, 0x38},
        {"5 bytes: absent", REG_BINARY, {1, 2, 3, 4, 5}, 4},
        {"8 bytes: absent", REG_QWORD, {8, 0, 0, 0, 0, 0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ResetTestRegistry();
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), Dword(4));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceModuleKey, TEXT("EnableMask"),
                         test::Raw(c.type, c.data));
        HvBase::TraceConfig config(TEXT("DaRureDuzezaRur"));
        ASSERT_TRUE(config.ReadConfig());
        EXPECT_EQ(c.enable, config.EnableMask());
    }
}

// Text values are read into 520 units: the stored characters up to the first
// NUL are the text; data beyond 1,040 bytes, or 1,040 bytes without a NUL,
// count as absent.
TEST_F(HostileInputTest, TextValuesOfEverySizeAroundTheLimit) {
    const WString log_name = TEXT("\\DaRureDuzezaRur.log");
    HvBase::TraceConfig reference(TEXT("DaRureDuzezaRur"));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), Dword(0));
    ASSERT_TRUE(reference.ReadConfig());
    const WString absent = *reference.LogFilePath();  // the default directory's file

    struct Case {
        const char* what;
        DWORD type;
        WString units;  // padded with 'p' to the size
        size_t bytes;
        std::optional<WString> text;  // nothing: absent
    };
    const Case cases[] = {
        {"1,039 bytes with a terminator", REG_SZ, WithNul(Repeat(518, TEXT('p'))), 1039,
         Repeat(518, TEXT('p'))},
        {"1,039 bytes without one: its 519 whole units", REG_SZ, TEXT(""), 1039,
         Repeat(519, TEXT('p'))},
        {"1,040 bytes with a terminator: 519 characters", REG_EXPAND_SZ,
         WithNul(Repeat(519, TEXT('p'))), 1040, Repeat(519, TEXT('p'))},
        {"1,040 bytes without one", REG_SZ, TEXT(""), 1040, std::nullopt},
        {"1,042 bytes with a terminator: 520 characters", REG_SZ, WithNul(Repeat(520, TEXT('p'))),
         1042, std::nullopt},
        {"1,042 bytes without one", REG_BINARY, TEXT(""), 1042, std::nullopt},
        {"a DWORD read as text", REG_DWORD, {TEXT('d'), WCHAR{0}}, 4, WString(TEXT("d"))},
        {"no data at all", REG_SZ, TEXT(""), 0, WString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ResetTestRegistry();
        WriteUnits(test::kTraceKey, TEXT("TracePath"), c.type, c.units, c.bytes);
        HvBase::TraceConfig config(TEXT("DaRureDuzezaRur"));
        ASSERT_TRUE(config.ReadConfig());
        EXPECT_EQ(c.text ? *c.text + log_name : absent, *config.LogFilePath());
    }
}

TEST_F(HostileInputTest, CommonFileNameOf519And520Characters) {
    const WString taken = TEXT("C:\\") + Repeat(516, TEXT('c'));  // 519 characters
    const WString too_long = taken + TEXT("c");
    for (const WString& name : {taken, too_long}) {
        SCOPED_TRACE(name.size());
        test::ResetTestRegistry();
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("CommonFileFlag"), Dword(1));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("TracePath"),
                         test::Text(REG_SZ, TEXT("D:\\Logs")));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceModuleKey, TEXT("CommonFileName"),
                         test::Text(REG_SZ, name));
        HvBase::TraceConfig config(TEXT("DaRureDuzezaRur"));
        ASSERT_TRUE(config.ReadConfig());
        EXPECT_EQ(name.size() == 519 ? name : WString(TEXT("D:\\Logs\\HvTrace.log")),
                  *config.LogFilePath());
    }
}

// Paths beyond the working limit: nothing is created, the file sink drops the
// line, the other sinks still get it.
TEST_F(HostileInputTest, LongLogPaths) {
    test::ScratchDirectory scratch;
    const auto deep = [&](size_t length) {
        WString path = scratch.Path(TEXT(""));
        while (path.size() < length) path += path.size() % 10 == 9 ? TEXT('\\') : TEXT('q');
        path.back() = TEXT('g');
        return path;
    };
    const WString six_hundred = deep(600);
    ASSERT_EQ(600u, six_hundred.size());
    EXPECT_FALSE(HvBase::CreatePathDirectories(six_hundred.c_str()));
    for (bool common : {false, true}) {
        const HvBase::TraceFile file(six_hundred.c_str(), common, true);
        EXPECT_FALSE(file.IsOpen()) << common;
    }

    // A TracePath of 519 characters makes a log path of 539.
    const WString directory = deep(519);
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), Dword(0xFFFFFFFF));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                     Dword(HvBase::ParamDebuggerSink | HvBase::ParamFileSink));
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("TracePath"),
                     test::Text(REG_SZ, directory));
    HvBase::CTraceImpl impl(TEXT("DaRureDuzezaRur"));
    EXPECT_EQ(directory + TEXT("\\DaRureDuzezaRur.log"), *impl.Config().LogFilePath());
    CHvTrace trace(TEXT("DaRureDuzezaRur"));
    test::ClearDebugOutput();
    trace.TraceW(LevelError, TEXT("still written"));
    EXPECT_EQ("E> still written\r\n", test::DebugOutput());
    // Both long paths start with this directory.
    const WString first =
        six_hundred.substr(0, six_hundred.find(TEXT('\\'), scratch.Path(TEXT("")).size()));
    EXPECT_FALSE(RemoveDirectoryW(first.c_str())) << "no directory of the long paths was created";
}

// The stored name has 5 units and its terminator, or it is malformed.
TEST_F(HostileInputTest, ProductLocalesOf5And6And17Units) {
    struct Case {
        const char* what;
        WString units;
        size_t count;
        DWORD result;
        LCID language;
    };
    const Case cases[] = {
        {"5 units with a terminator", WithNul(TEXT("en-U")), 5, ERROR_INVALID_DATA, 0x0419},
        {"5 units without one", TEXT("en-US"), 5, ERROR_INVALID_DATA, 0x0419},
        {"6 units with a terminator", WithNul(TEXT("en-US")), 6, ERROR_SUCCESS, 0x0409},
        {"6 units without one", TEXT("en-USx"), 6, ERROR_INVALID_DATA, 0x0419},
        {"17 units with a terminator", WithNul(TEXT("abcdefghijklmnop")), 17, ERROR_MORE_DATA,
         0x0419},
        {"17 units without one", TEXT("abcdefghijklmnopq"), 17, ERROR_MORE_DATA, 0x0419},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ResetMessageState();
        WriteUnits(test::kProductKey, test::kProductLocale, REG_SZ, c.units, 2 * c.count,
                   KEY_WOW64_64KEY);
        WCHAR name[8] = {};
        DWORD length = 8;
        EXPECT_EQ(c.result, HvBase::GetProductLocale(HKEY_LOCAL_MACHINE, name, &length));
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(WString(TEXT("en-US")), WString(name));
        }
        EXPECT_EQ(c.language, HvBase::DetermineMessageLanguage());
    }
}

}  // namespace
