// The dump of a memory block as one trace line, for random sizes, flags,
// levels and captions: the rows, their count and their length follow from the
// size and the item size, and every item reads back as the block holds it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/trace/trace.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/debug_capture.h"
#include "tests/support/registry_support.h"

namespace {

// Every level written, to the debugger output only, without header fields.
HvBase::CHvTrace& Trace() {
    static HvBase::CHvTrace* trace = [] {
        test::ResetTestRegistry();
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("EnableMask"),
                         test::Dword(0xFFFFFFFF));
        test::WriteValue(HKEY_LOCAL_MACHINE, test::kTraceKey, TEXT("ParamsMask"),
                         test::Dword(HvBase::ParamDebuggerSink));
        return new HvBase::CHvTrace(TEXT("DaRureDuzezaRur"));
    }();
    return *trace;
}

struct Shape {
    size_t item_size;
    size_t row_items;
    bool grouped;  // " - " before every eighth item of a row
};

Shape ShapeOf(DWORD flags) {
    if (flags & HvBase::DumpDwords) return {4, 8, false};
    if (flags & HvBase::DumpWords) return {2, 16, true};
    return {1, 32, true};
}

// Upper-case hexadecimal, padded with '0' to `digits`.
void AppendHex(std::string& out, uint32_t value, size_t digits) {
    char text[8];
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    const auto length = static_cast<size_t>(end - text);
    out.append(digits - length, '0');
    for (const char* c = text; c != end; ++c) out += static_cast<char>(std::toupper(*c));
}

std::string HexText(uint32_t value, size_t digits) {
    std::string out;
    AppendHex(out, value, digits);
    return out;
}

uint32_t ItemAt(const std::vector<BYTE>& block, size_t index, size_t item_size) {
    uint32_t value = 0;
    if (item_size == 4) {
        std::memcpy(&value, &block[index * 4], 4);
    } else if (item_size == 2) {
        uint16_t word = 0;
        std::memcpy(&word, &block[index * 2], 2);
        value = word;
    } else {
        value = block[index];
    }
    return value;
}

// The rows of a dump, each after its CR LF: " <offset>:" and the items, each
// after a blank.
std::string ExpectedRows(const std::vector<BYTE>& block, DWORD flags, size_t* row_count) {
    const Shape shape = ShapeOf(flags);
    const size_t items = block.size() / shape.item_size;
    const size_t offset_digits = items <= 0xFF ? 2 : items <= 0xFFFF ? 4 : 8;
    std::string rows;
    rows.reserve(items * (shape.item_size * 2 + 2) + items / shape.row_items * 16 + 16);
    *row_count = 0;
    for (size_t first = 0; first < items; first += shape.row_items) {
        rows += "\r\n ";
        AppendHex(rows, static_cast<uint32_t>(first), offset_digits);
        rows += ':';
        for (size_t i = first; i < items && i < first + shape.row_items; ++i) {
            rows += shape.grouped && i != first && (i - first) % 8 == 0 ? " - " : " ";
            AppendHex(rows, ItemAt(block, i, shape.item_size), shape.item_size * 2);
        }
        ++*row_count;
    }
    return rows;
}

std::string Prefix(DWORD level) {
    if (level == HvBase::LevelError) return "E> ";
    if (level == HvBase::LevelWarning) return "W> ";
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const DWORD flags = input.ConsumeIntegral<DWORD>();
    // Levels without a break note: plain, warning and error.
    const DWORD level =
        input.PickValueInArray<DWORD>({0x20, HvBase::LevelWarning, HvBase::LevelError});
    const bool null_block = input.ConsumeProbability<float>() < 0.02f;
    // Printable ASCII, the same bytes in code page 1251.
    std::u16string caption;
    for (size_t n = input.ConsumeIntegralInRange<size_t>(0, 24); n > 0; --n)
        caption += static_cast<char16_t>(input.ConsumeIntegralInRange<int>(0x20, 0x7E));
    // Mostly a few rows; now and then up to the sizes with 4- and 8-digit offsets.
    const size_t block_size = input.ConsumeIntegralInRange<int>(0, 63) != 0
                                  ? input.ConsumeIntegralInRange<size_t>(0, 600)
                                  : input.ConsumeIntegralInRange<size_t>(0, 270000);
    const std::vector<BYTE> pattern = input.ConsumeRemainingBytes<BYTE>();
    std::vector<BYTE> block(block_size);
    for (size_t i = 0; i < block_size; ++i)
        block[i] = pattern.empty() ? static_cast<BYTE>(i * 7) : pattern[i % pattern.size()];

    const HvBase::WString caption_text(caption.begin(), caption.end());
    test::ClearDebugOutput();
    Trace().TraceDump(level, caption_text.c_str(), null_block ? nullptr : block.data(),
                      static_cast<DWORD>(block_size), flags);
    const std::string out = test::DebugOutput();

    const Shape shape = ShapeOf(flags);
    const size_t items = block_size / shape.item_size;
    const std::string head = Prefix(level) + std::string(caption.begin(), caption.end());
    if (null_block || block_size == 0 || (items == 0 && caption.empty())) {
        fuzz::Check(out.empty(), "an empty dump writes nothing", fuzz::Printable(out));
        return 0;
    }

    // The line: the caption, each row after a CR LF, a CR LF after a partial
    // last row, and the line's own CR LF.
    size_t model_rows = 0;
    std::string expected = head + ExpectedRows(block, flags, &model_rows);
    const size_t expected_rows = (items + shape.row_items - 1) / shape.row_items;
    fuzz::Check(model_rows == expected_rows, "the model gives one row per row of items");
    if (items % shape.row_items != 0) expected += "\r\n";
    expected += "\r\n";

    const std::string detail = "flags " + HexText(flags, 8) + ", size " +
                               std::to_string(block_size) + ", level " + HexText(level, 2) +
                               "\ngot      " + fuzz::Printable(out.substr(0, 400)) + "\nexpected " +
                               fuzz::Printable(expected.substr(0, 400));
    fuzz::Check(out.compare(0, head.size(), head) == 0, "the line starts with the caption", detail);

    // Row count and row lengths, from the text alone.
    size_t row_count = 0;
    const size_t offset_digits = items <= 0xFF ? 2 : items <= 0xFFFF ? 4 : 8;
    for (size_t start = out.find("\r\n", head.size()); start != std::string::npos;) {
        const size_t end = out.find("\r\n", start + 2);
        if (end == std::string::npos || end == start + 2) break;  // the empty line or the end
        const size_t in_row = std::min(shape.row_items, items - row_count * shape.row_items);
        const size_t groups = shape.grouped ? (in_row - 1) / 8 : 0;
        const size_t length =
            1 + offset_digits + 1 + in_row * (shape.item_size * 2 + 1) + 2 * groups;
        fuzz::Check(end - start - 2 == length, "a row's length follows from its items", detail);
        ++row_count;
        start = end;
    }
    fuzz::Check(row_count == expected_rows, "the row count follows from the size", detail);
    fuzz::Check(out == expected, "the dump text", detail);
    return 0;
}
