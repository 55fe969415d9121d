// The hexadecimal dump of a memory block as one trace line: the caption, then
// rows of 8-, 16- or 32-bit items, each row led by the index of its first item.
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/digits.h"
#include "base/trace/trace.h"
#include "base/trace/trace_impl.h"

namespace HvBase {

namespace {

struct DumpLayout {
    DWORD item_size;      // bytes per item
    DWORD row_items;      // items per row
    DWORD item_digits;    // hexadecimal digits per item
    DWORD offset_digits;  // digits of a row's first item index
    DWORD items;          // whole items in the block
    bool grouped;         // a blank, dash and blank before every eighth item
};

DumpLayout LayoutFor(DWORD size, DWORD flags) {
    DumpLayout layout{1, 32, 2, 0, 0, true};
    if (flags & DumpDwords)
        layout = {4, 8, 8, 0, 0, false};
    else if (flags & DumpWords)
        layout = {2, 16, 4, 0, 0, true};
    layout.items = size / layout.item_size;
    layout.offset_digits = layout.items <= 0xFF ? 2 : layout.items <= 0xFFFF ? 4 : 8;
    return layout;
}

DWORD ItemAt(const BYTE* data, DWORD index, DWORD item_size) {
    switch (item_size) {
        case 4: {
            DWORD value;
            std::memcpy(&value, data + size_t{index} * 4, 4);
            return value;
        }
        case 2: {
            WORD value;
            std::memcpy(&value, data + size_t{index} * 2, 2);
            return value;
        }
        default:
            return data[index];
    }
}

// The text's exact length, so that it is allocated once. Counted in 64 bits:
// a large block's text outgrows a 32-bit size_t, and a wrapped count would
// allocate too little.
uint64_t TextLength(uint64_t caption, const DumpLayout& layout) {
    const uint64_t items = layout.items;
    const uint64_t row_items = layout.row_items;
    const uint64_t rows = (items + row_items - 1) / row_items;
    const uint64_t row_prefix =
        3 + uint64_t{layout.offset_digits} + 2;  // CR LF blank, offset, colon blank
    const uint64_t groups = layout.grouped ? (row_items / 8 - 1) : 0;
    uint64_t length = caption + rows * row_prefix + items * (uint64_t{layout.item_digits} + 1);
    length -= rows;               // the first item of a row has no separator of its own
    length += rows * groups * 2;  // " - " instead of " " inside a row, for full rows
    if (items % row_items != 0) {
        const uint64_t last = items % row_items;
        const uint64_t missing_groups = groups - (last - 1) / 8;
        length -= missing_groups * 2;
        length += 2;  // CR LF after the partial last row
    }
    return length;
}

// The rows of all items, each led by CR LF, a blank, its first index, a
// colon and a blank. The item size is fixed per instance, so the loop over a
// row has no division and every item a fixed count of digits.
template <DWORD kItemSize>
WCHAR* PutRows(WCHAR* out, const BYTE* bytes, const DumpLayout& layout) {
    constexpr DWORD kRowItems = 32 / kItemSize;
    constexpr bool kGrouped = kItemSize != 4;  // " - " before every eighth item
    for (DWORD first = 0; first < layout.items; first += kRowItems) {
        *out++ = TEXT('\r');
        *out++ = TEXT('\n');
        *out++ = TEXT(' ');
        out = PutHex(out, first, layout.offset_digits);
        *out++ = TEXT(':');
        const DWORD count = layout.items - first < kRowItems ? layout.items - first : kRowItems;
        for (DWORD column = 0; column < count; ++column) {
            if (kGrouped && column != 0 && column % 8 == 0) {
                *out++ = TEXT(' ');
                *out++ = TEXT('-');
            }
            *out++ = TEXT(' ');
            out = PutHex(out, ItemAt(bytes, first + column, kItemSize), 2 * kItemSize);
        }
    }
    return out;
}

}  // namespace

void CTraceImpl::TraceDump(DWORD level, LPCWSTR caption, const void* data, DWORD size,
                           DWORD flags) {
    const LastErrorGuard guard;
    if (data == nullptr || size == 0) return;
    if (!Filter(level)) return;

    const DumpLayout layout = LayoutFor(size, flags);
    const size_t caption_length = caption != nullptr ? static_cast<size_t>(lstrlenW(caption)) : 0;
    const uint64_t length = TextLength(caption_length, layout);
    if (length == 0) return;
    if (length > 0xFFFFFFFF - kLineReserve) throw std::bad_alloc();

    // Every unit is written below, so the text is not filled first.
    const std::unique_ptr<WCHAR[]> text(new WCHAR[static_cast<size_t>(length)]);
    WCHAR* out = text.get();
    if (caption_length != 0) out = std::copy(caption, caption + caption_length, out);
    const auto* bytes = static_cast<const BYTE*>(data);
    switch (layout.item_size) {
        case 4:
            out = PutRows<4>(out, bytes, layout);
            break;
        case 2:
            out = PutRows<2>(out, bytes, layout);
            break;
        default:
            out = PutRows<1>(out, bytes, layout);
            break;
    }
    if (layout.items % layout.row_items != 0) {
        *out++ = TEXT('\r');
        *out++ = TEXT('\n');
    }

    TraceBuffer line = TraceBuffer::Bytes(static_cast<DWORD>(length) + kLineReserve);
    BuildLineW(level, text.get(), static_cast<DWORD>(length), line);
    DispatchLine(level, line);
}

}  // namespace HvBase
