// Memory blocks dumped as one trace line on the debugger output.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/trace/trace.h"
#include "tests/support/debug_capture.h"
#include "tests/support/registry_support.h"

namespace {

// Dumps blocks of known bytes and compares the debugger text with the exact rows expected. The
// fixture stores an all-ones EnableMask and the debugger sink in the registry, then builds one
// trace that reads them. Most tests go through Dump, which clears the captured output, makes one
// TraceDump call and returns what that call wrote. Counting gives byte i the value i modulo 256,
// so a byte shows its own offset and a misplaced item is visible. The last test reads the rows
// back into numbers instead of comparing fixed text.
std::vector<BYTE> Counting(size_t size) {
    std::vector<BYTE> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<BYTE>(i);
    return data;
}

class TraceDumpTest : public ::testing::Test {
protected:
    // The values are written before the trace is constructed, so that they are there when it reads
    // its configuration. A later registry change takes effect only after Reload.
    void SetUp() override {
        test::ResetTestRegistry();
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"),
                         test::Dword(0xFFFFFFFF));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                         test::Dword(HvBase::ParamDebuggerSink));
        trace_ = std::make_unique<HvBase::CHvTrace>(TEXT("DaRureDuzezaRur"));
        test::ClearDebugOutput();
    }
    void TearDown() override { test::ResetTestRegistry(); }

    // The size passed on is in bytes whatever the item kind. The default level 0x20 passes the
    // full mask and has no severity prefix, so the text starts with the caption.
    std::string Dump(LPCWSTR caption, const std::vector<BYTE>& data, DWORD flags,
                     DWORD level = 0x20) {
        test::ClearDebugOutput();
        trace_->TraceDump(level, caption, data.data(), static_cast<DWORD>(data.size()), flags);
        return test::DebugOutput();
    }

    std::unique_ptr<HvBase::CHvTrace> trace_;
};

// A row holds 32 bytes: 40 bytes give one full row and a row of 8 at offset 0x20. A partial last
// row is followed by an empty line.
TEST_F(TraceDumpTest, BytesInGroupsOfEightWithAPartialLastRow) {
    EXPECT_EQ(
        "T\r\n"
        " 00: 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F - "
        "10 11 12 13 14 15 16 17 - 18 19 1A 1B 1C 1D 1E 1F\r\n"
        " 20: 20 21 22 23 24 25 26 27\r\n"
        "\r\n",
        Dump(TEXT("T"), Counting(40), 0));
}

TEST_F(TraceDumpTest, WordsAndDoubleWordsInNativeOrder) {
    // 34 bytes are 17 words, 16 of them in the first row. The second offset, 10, is hexadecimal
    // and counts words, not bytes. Bytes 20 21 read as the little-endian word 2120.
    const std::vector<BYTE> data = Counting(34);
    EXPECT_EQ(
        "W\r\n"
        " 00: 0100 0302 0504 0706 0908 0B0A 0D0C 0F0E - "
        "1110 1312 1514 1716 1918 1B1A 1D1C 1F1E\r\n"
        " 10: 2120\r\n"
        "\r\n",
        Dump(TEXT("W"), data, HvBase::DumpWords));
    const std::string dwords =
        "D\r\n"
        " 00: 03020100 07060504 0B0A0908 0F0E0D0C 13121110 17161514 1B1A1918 1F1E1D1C\r\n"
        " 08: 23222120\r\n"
        "\r\n";
    // 38 / 4 gives 9 whole double words. Eight fill the first row, so the ninth stands at item
    // offset 08.
    EXPECT_EQ(dwords, Dump(TEXT("D"), Counting(38), HvBase::DumpDwords)) << "2 bytes left out";
    // With both flags set, double words win.
    EXPECT_EQ(dwords, Dump(TEXT("D"), Counting(38), HvBase::DumpDwords | HvBase::DumpWords));
}

TEST_F(TraceDumpTest, FullLastRowHasNoEmptyLine) {
    // 64 bytes fill two rows exactly, so the only line end at the tail is the last row's own. One
    // byte more starts a third row at 0x40 and brings the empty line back.
    const std::string out = Dump(TEXT(""), Counting(64), 0);
    EXPECT_EQ(std::string::npos, out.find("\r\n\r\n"));
    EXPECT_EQ(out.size() - 2, out.rfind("\r\n"));
    EXPECT_NE(std::string::npos, Dump(TEXT(""), Counting(65), 0).find(" 40: 40\r\n\r\n"));
}

TEST_F(TraceDumpTest, OffsetWidthFollowsTheItemCount) {
    // The width depends on the number of items, not on the last offset printed: 255 and 256 bytes
    // both end with the row at E0, but only 256 needs more than two digits.
    EXPECT_NE(std::string::npos, Dump(TEXT(""), Counting(255), 0).find("\r\n E0: E0"));
    const std::string four = Dump(TEXT(""), Counting(256), 0);
    EXPECT_NE(std::string::npos, four.find("\r\n 0000: 00"));
    EXPECT_NE(std::string::npos, four.find("\r\n 00E0: E0"));
    EXPECT_NE(std::string::npos, Dump(TEXT(""), Counting(0xFFFF), 0).find("\r\n FFE0: E0"))
        << "0xFFFF items keep four digits";
    EXPECT_NE(std::string::npos, Dump(TEXT(""), Counting(0x10000), 0).find("\r\n 0000FFE0: E0"))
        << "0x10000 items take eight";
    // Word 0x10000 starts at byte 0x20000, where Counting has wrapped round to 00 01, hence 0100.
    EXPECT_NE(std::string::npos,
              Dump(TEXT(""), Counting(0x10010 * 2), HvBase::DumpWords).find("\r\n 00010000: 0100"))
        << "more than 0xFFFF items need eight digits";
}

TEST_F(TraceDumpTest, NothingToShow) {
    EXPECT_EQ("", Dump(TEXT("T"), {}, 0));
    // Three bytes hold no whole double word, so with an empty caption there is nothing to write at
    // all.
    EXPECT_EQ("", Dump(TEXT(""), Counting(3), HvBase::DumpDwords));
    EXPECT_EQ("T\r\n", Dump(TEXT("T"), Counting(3), HvBase::DumpDwords)) << "caption alone";
    test::ClearDebugOutput();
    trace_->TraceDump(0x20, TEXT("T"), nullptr, 16, 0);
    EXPECT_EQ("", test::DebugOutput());
}

// A block whose text could not be held in 32 bits is dropped before any of it
// is read: only the first 16 bytes here exist. On a 32-bit build a wrapped
// length would have allocated a short text and read on past the block.
TEST_F(TraceDumpTest, ABlockTooLargeForItsTextIsDroppedUnread) {
    const std::vector<BYTE> data = Counting(16);
    // Every item kind overflows here: with its separator a byte takes 3 characters, a word 5 and a
    // double word 9, each more than twice the bytes it shows.
    for (DWORD flags : {DWORD{0}, DWORD{HvBase::DumpWords}, DWORD{HvBase::DumpDwords}}) {
        test::ClearDebugOutput();
        trace_->TraceDump(0x20, TEXT("T"), data.data(), 0xFFFFFFF0, flags);
        EXPECT_EQ("", test::DebugOutput()) << flags;
    }
}

TEST_F(TraceDumpTest, PrefixStandsBeforeTheCaption) {
    EXPECT_EQ("E> C\r\n 00: 01\r\n\r\n", Dump(TEXT("C"), {1}, 0, HvBase::LevelError));
    EXPECT_EQ("\r\n 00: 01\r\n\r\n", Dump(nullptr, {1}, 0)) << "a null caption is an empty one";
}

TEST_F(TraceDumpTest, FilteredDumpWritesNothingAndKeepsTheLastError) {
    test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"), test::Dword(0x8));
    ASSERT_TRUE(trace_->Reload());
    // Set after Reload, so that the value checked below is the one the dump calls found.
    SetLastError(5);
    EXPECT_EQ("", Dump(TEXT("T"), Counting(16), 0, 0x4));
    EXPECT_EQ(5u, GetLastError());
    EXPECT_NE("", Dump(TEXT("T"), Counting(16), 0, 0x8));
    EXPECT_EQ(5u, GetLastError());
}

// Every size and item kind: the rows parse back to the block.
TEST_F(TraceDumpTest, RowsParseBackToTheBlock) {
    for (DWORD flags : {0u, 0x40u, 0x80u}) {
        // Flag 0x80 selects 4-byte items, 0x40 2-byte ones and 0 single bytes, giving 8, 16 or 32
        // items to a row.
        const DWORD item = flags == 0x80 ? 4 : flags == 0x40 ? 2 : 1;
        const DWORD row_items = 32 / item;
        // Sizes up to 300 cover empty, partial and full rows, and for single bytes the change to
        // four-digit offsets at 256 items.
        for (size_t size = 1; size <= 300; ++size) {
            const std::vector<BYTE> data = Counting(size);
            std::string out = Dump(TEXT("cap"), data, flags);
            ASSERT_EQ(0u, out.rfind("cap", 0));
            std::istringstream rows(out.substr(3));
            std::string row;
            size_t items = 0;
            while (std::getline(rows, row)) {
                if (!row.empty() && row.back() == '\r') row.pop_back();
                // Skips the rest of the caption line, left empty once its 3 characters are cut
                // off, and the empty line after a partial row.
                if (row.empty()) continue;
                std::istringstream fields(row);
                std::string offset, token;
                fields >> offset;
                // stoul stops at the colon after the offset, which must equal the number of items
                // parsed so far.
                ASSERT_EQ(std::stoul(offset, nullptr, 16), items / 1) << size;
                ASSERT_EQ(0u, items % row_items);
                while (fields >> token) {
                    if (token == "-") continue;
                    unsigned long expected = 0;
                    for (DWORD b = 0; b < item; ++b)
                        expected |= static_cast<unsigned long>(data[items * item + b]) << (8 * b);
                    ASSERT_EQ(expected, std::stoul(token, nullptr, 16)) << size << " " << items;
                    ASSERT_EQ(2 * item, token.size());
                    ++items;
                }
            }
            // The division rounds down: trailing bytes too few for an item are not shown, so 7
            // bytes as double words give 1 item.
            ASSERT_EQ(size / item, items) << size;
            const bool partial = (size / item) % row_items != 0;
            ASSERT_EQ(partial, out.size() >= 4 && out.compare(out.size() - 4, 4, "\r\n\r\n") == 0)
                << size;
        }
    }
}

}  // namespace
