// The error record: its fields, the debug multi-string and the listing, the
// lifetimes of the pointers it hands out, copies, and the record that the
// registry layer throws. No product locale is stored, so descriptions are the
// platform's Russian texts.
#include "base/error/error.h"

#include <gtest/gtest.h>

#include "common/registry.h"
#include "tests/support/message_support.h"

namespace {

using HvBase::CHvError;
using HvBase::ErrorCode;
using HvBase::IHvErrorW;
using HvBase::WString;

class ErrorRecordTest : public ::testing::Test {
protected:
    void SetUp() override { test::ResetMessageState(); }
    void TearDown() override { test::ResetTestRegistry(); }
};

// The block has NULs between its strings, so building a WString from the pointer alone would stop
// after "File". The caller gives the length it expects, which must not exceed what the record
// holds.
WString DebugInfo(IHvErrorW& record, size_t units) { return WString(record.GetDebugInfo(), units); }

TEST_F(ErrorRecordTest, TheRegistryLayersRecordCarriesItsFields) {
    // Nothing opens this key, so building a Record on it throws ERROR_BADKEY.
    Registry::Key closed(1);
    try {
        Registry::Record record(closed);
        FAIL() << "no exception";
    } catch (IHvErrorW& error) {
        EXPECT_EQ(static_cast<DWORD>(ERROR_BADKEY), error.GetCode());
        EXPECT_EQ(WString(TEXT("Неверный ключ реестра.")), error.GetDescription());
        // The listing is in alphabetical order of field names, while the debug block below keeps
        // File, Line, Function. The place of the throw is pinned as literals in both, so a change
        // to what the registry layer passes has to be matched here. 0x000003F2 is 1010,
        // ERROR_BADKEY.
        EXPECT_EQ(WString(TEXT("Code: 0x000003F2\r\n"
                               "Description: Неверный ключ реестра.\r\n"
                               "File: common\\registry\r\n"
                               "Function: Registry::Record::Record\r\n"
                               "Line: 225\r\n")),
                  error.GetDump());
        const WString expected =
            test::MultiString({TEXT("File"), TEXT("common\\registry"), TEXT("Line"), TEXT("225"),
                               TEXT("Function"), TEXT("Registry::Record::Record")});
        EXPECT_EQ(expected, DebugInfo(error, expected.size()));
    }
}

// The dump can be a plain pointer because it holds no NUL inside. The debug block does, so it is a
// WString that carries its own length.
struct RecordCase {
    DWORD code;
    LPCWSTR file;
    int line;
    LPCWSTR function;
    LPCWSTR dump;
    WString debug_info;  // with its closing NUL
};

TEST_F(ErrorRecordTest, FieldsFollowTheConstructionArguments) {
    // A null file or function and a line of 0 leave their fields out, but an empty file name still
    // gives a "File: " line. The line number is printed unsigned, so -1 becomes 4294967295. A code
    // without a message is described by its number: 0x01234567 gives "0x01234567 (19088743)".
    const RecordCase cases[] = {
        {ERROR_FILE_NOT_FOUND, nullptr, 0, nullptr,
         TEXT("Code: 0x00000002\r\nDescription: Файл не найден.\r\n"), test::MultiString({})},
        {ERROR_ACCESS_DENIED, TEXT(""), -1, TEXT("f"),
         TEXT("Code: 0x00000005\r\nDescription: Доступ запрещён.\r\nFile: \r\nFunction: f\r\n"
              "Line: 4294967295\r\n"),
         test::MultiString({TEXT("File"), TEXT(""), TEXT("Line"), TEXT("4294967295"),
                            TEXT("Function"), TEXT("f")})},
        {0x01234567, TEXT("a.cpp"), 7, nullptr,
         TEXT("Code: 0x01234567\r\nDescription: 0x01234567 (19088743)\r\nFile: a.cpp\r\n"
              "Line: 7\r\n"),
         test::MultiString({TEXT("File"), TEXT("a.cpp"), TEXT("Line"), TEXT("7")})},
        // Each field on its own: no line between a file and a function, a
        // function without a file, a line above 0xFFFF.
        {ERROR_INVALID_DATA, TEXT("b.cpp"), 0, TEXT("G::H"),
         TEXT("Code: 0x0000000D\r\nDescription: Неверные данные.\r\nFile: b.cpp\r\n"
              "Function: G::H\r\n"),
         test::MultiString({TEXT("File"), TEXT("b.cpp"), TEXT("Function"), TEXT("G::H")})},
        {0x00ABCDEF, nullptr, 70000, TEXT("F"),
         TEXT("Code: 0x00ABCDEF\r\nDescription: 0x00ABCDEF (11259375)\r\nFunction: F\r\n"
              "Line: 70000\r\n"),
         test::MultiString({TEXT("Line"), TEXT("70000"), TEXT("Function"), TEXT("F")})},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.code);
        CHvError record(ErrorCode(c.code), c.file, c.line, c.function);
        EXPECT_EQ(c.code, record.GetCode());
        // The dump is taken before the debug block is asked for. Once built, the block becomes a
        // field of the record and would appear in the listing.
        EXPECT_EQ(WString(c.dump), record.GetDump());
        EXPECT_EQ(c.debug_info, DebugInfo(record, c.debug_info.size()));
    }
}

TEST_F(ErrorRecordTest, TheTextsAreCopies) {
    WString file = TEXT("x.cpp");
    WString function = TEXT("F");
    CHvError record(ErrorCode(ERROR_INVALID_DATA), file.c_str(), 1, function.c_str());
    // Overwriting the caller's strings would show in the listing if the record had kept their
    // pointers.
    file.assign(TEXT("changed"));
    function.assign(TEXT("changed"));
    EXPECT_EQ(WString(TEXT("Code: 0x0000000D\r\nDescription: Неверные данные.\r\nFile: x.cpp\r\n"
                           "Function: F\r\nLine: 1\r\n")),
              record.GetDump());
}

TEST_F(ErrorRecordTest, CodeFFFFFFFFKeepsItsCodeAndDescribesTheLastError) {
    // The description is looked up from the thread's last error, so it is set immediately before
    // the record is built. The code itself stays 0xFFFFFFFF.
    SetLastError(ERROR_ACCESS_DENIED);
    CHvError record(ErrorCode(0xFFFFFFFF), nullptr, 0, nullptr);
    EXPECT_EQ(0xFFFFFFFFu, record.GetCode());
    EXPECT_EQ(WString(TEXT("Доступ запрещён.")), record.GetDescription());
}

TEST_F(ErrorRecordTest, DebugInfoIsBuiltOnceAndListedWithItsSeparators) {
    CHvError record(ErrorCode(ERROR_BADKEY), TEXT("f.cpp"), 9, nullptr);
    // Taken before the debug block and the listing exist. The comparison at the end checks the
    // address as well as the text, so adding fields must not move a string already handed out.
    LPCWSTR description = record.GetDescription();
    LPCWSTR first = record.GetDebugInfo();
    // Both sides are raw pointers, so this compares addresses: the second call returns the same
    // block and builds no new one.
    EXPECT_EQ(first, record.GetDebugInfo());
    const WString expected =
        test::MultiString({TEXT("File"), TEXT("f.cpp"), TEXT("Line"), TEXT("9")});
    EXPECT_EQ(expected, WString(first, expected.size()));
    // The listing holds the value whole, NULs included: read as a C string it
    // ends inside the DebugInfo line, which sorts after "Code".
    EXPECT_EQ(WString(TEXT("Code: 0x000003F2\r\nDebugInfo: File")), record.GetDump());
    EXPECT_EQ(first, record.GetDebugInfo());
    EXPECT_EQ(description, record.GetDescription());
    EXPECT_EQ(WString(TEXT("Неверный ключ реестра.")), description);
}

TEST_F(ErrorRecordTest, TheListingIsRebuiltAndNeverListsItself) {
    CHvError record(ErrorCode(ERROR_BADKEY), nullptr, 3, nullptr);
    // Copied into a WString because a later GetDump rebuilds the listing and may invalidate the
    // earlier pointer. If the listing were kept as an ordinary field, the second dump would
    // contain the first.
    const WString first = record.GetDump();
    EXPECT_EQ(first, record.GetDump());
    EXPECT_EQ(first, record.GetText());
    EXPECT_EQ(
        WString(TEXT("Code: 0x000003F2\r\nDescription: Неверный ключ реестра.\r\nLine: 3\r\n")),
        first);
}

// Overrides only GetDump. GetText, called through the interface, must then return "custom", which
// shows that it dispatches to the override and does not build the listing itself.
class CustomDump : public CHvError {
public:
    CustomDump() : CHvError(ErrorCode(ERROR_BADKEY), nullptr, 0, nullptr) {}
    LPCWSTR GetDump() override { return TEXT("custom"); }
};

TEST_F(ErrorRecordTest, GetTextGoesThroughTheVirtualGetDump) {
    CustomDump record;
    EXPECT_EQ(WString(TEXT("custom")), static_cast<IHvErrorW&>(record).GetText());
}

TEST_F(ErrorRecordTest, ACopyIsIndependentOfItsOriginal) {
    CHvError original(ErrorCode(ERROR_BADKEY), TEXT("f.cpp"), 4, TEXT("F"));
    // The raw pointer is kept beside the copied text, so that the checks below can tell whether
    // work on the copy disturbs the buffer the original handed out.
    LPCWSTR original_dump = original.GetDump();
    const WString listing = original_dump;
    CHvError copy(original);
    EXPECT_EQ(listing, copy.GetDump()) << "the same fields, the old listing left out";
    // Adds the DebugInfo field to the copy alone. Its listing changes, while the original's must
    // not.
    copy.GetDebugInfo();
    EXPECT_NE(listing, WString(copy.GetDump()));
    EXPECT_EQ(listing, original_dump) << "the original's listing is untouched";
    EXPECT_EQ(listing, original.GetDump()) << "the original has no DebugInfo";
}

TEST_F(ErrorRecordTest, AHandlerByInterfaceReferenceWorksOnTheThrownRecord) {
    const IHvErrorW* seen = nullptr;
    try {
        try {
            HvBase::ThrowError(ErrorCode(ERROR_BADKEY), TEXT("f.cpp"), 1, TEXT("F"));
        } catch (IHvErrorW& error) {
            seen = &error;
            error.GetDebugInfo();
            // A bare throw passes on the same exception object, so the block added through the
            // interface is still there in the outer handler.
            throw;
        }
    } catch (CHvError& again) {
        // The outer handler's reference is converted to the interface first, so that both
        // addresses refer to the same base part of the object.
        EXPECT_EQ(seen, static_cast<IHvErrorW*>(&again));
        EXPECT_NE(WString::npos, WString(again.GetDump()).find(TEXT("DebugInfo: ")))
            << "the same record";
    }
    // Proves that the inner handler ran. Had nothing been thrown, both handlers and their checks
    // would have been skipped and the test would pass.
    EXPECT_NE(nullptr, seen);
}

// Reports its destruction through a flag owned by the test. Deleting through an IHvErrorW pointer
// reaches this destructor only while the interface's destructor is virtual.
class DestructionProbe : public CHvError {
public:
    explicit DestructionProbe(bool* destroyed)
        : CHvError(ErrorCode(ERROR_BADKEY), TEXT("f.cpp"), 1, TEXT("F")), destroyed_(destroyed) {}
    ~DestructionProbe() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

TEST_F(ErrorRecordTest, DeletingThroughTheInterfaceDestroysTheWholeRecord) {
    bool destroyed = false;
    IHvErrorW* record = new DestructionProbe(&destroyed);
    // Builds a listing first, so the record has that text to release when it is destroyed.
    record->GetDump();
    delete record;  // the sanitizer build reports anything left behind
    EXPECT_TRUE(destroyed);
}

}  // namespace
