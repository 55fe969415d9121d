// The hexadecimal dump of a memory block as one trace line: the caption, then
// rows of 8-, 16- or 32-bit items, each row led by the index of its first item.
#include <cstring>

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
            std::memcpy(&value, data + index * 4, 4);
            return value;
        }
        case 2: {
            WORD value;
            std::memcpy(&value, data + index * 2, 2);
            return value;
        }
        default:
            return data[index];
    }
}

// Writes `digits` upper-case hexadecimal digits of `value`.
WCHAR* PutHex(WCHAR* out, DWORD value, DWORD digits) {
    for (DWORD i = digits; i > 0; --i) {
        out[i - 1] = TEXT("0123456789ABCDEF")[value & 0xF];
        value >>= 4;
    }
    return out + digits;
}

// The text's exact length, so that it is allocated once.
size_t TextLength(size_t caption, const DumpLayout& layout) {
    const size_t rows = (layout.items + layout.row_items - 1) / layout.row_items;
    const size_t row_prefix = 3 + layout.offset_digits + 2;  // CR LF blank, offset, colon blank
    const size_t groups = layout.grouped ? (layout.row_items / 8 - 1) : 0;
    size_t length = caption + rows * row_prefix + size_t{layout.items} * (layout.item_digits + 1);
    length -= rows;                   // the first item of a row has no separator of its own
    length += rows * groups * 2;      // " - " instead of " " inside a row, for full rows
    if (layout.items % layout.row_items != 0) {
        const size_t last = layout.items % layout.row_items;
        const size_t missing_groups = groups - (last - 1) / 8;
        length -= missing_groups * 2;
        length += 2;  // CR LF after the partial last row
    }
    return length;
}

}  // namespace

void CTraceImpl::TraceDump(DWORD level, LPCWSTR caption, const void* data, DWORD size,
                           DWORD flags) {
    const LastErrorGuard guard;
    if (data == nullptr || size == 0) return;
    if (!Filter(level)) return;

    const DumpLayout layout = LayoutFor(size, flags);
    const size_t caption_length = caption != nullptr ? static_cast<size_t>(lstrlenW(caption)) : 0;
    const size_t length = TextLength(caption_length, layout);
    if (length == 0) return;
    if (length > 0xFFFFFFFF - 256) throw std::bad_alloc();

    WString text(length, WCHAR{0});
    WCHAR* out = text.data();
    if (caption_length != 0) out = std::copy(caption, caption + caption_length, out);
    const auto* bytes = static_cast<const BYTE*>(data);
    for (DWORD i = 0; i < layout.items; ++i) {
        const DWORD column = i % layout.row_items;
        if (column == 0) {
            *out++ = TEXT('\r');
            *out++ = TEXT('\n');
            *out++ = TEXT(' ');
            out = PutHex(out, i, layout.offset_digits);
            *out++ = TEXT(':');
            *out++ = TEXT(' ');
        } else if (layout.grouped && column % 8 == 0) {
            *out++ = TEXT(' ');
            *out++ = TEXT('-');
            *out++ = TEXT(' ');
        } else {
            *out++ = TEXT(' ');
        }
        out = PutHex(out, ItemAt(bytes, i, layout.item_size), layout.item_digits);
    }
    if (layout.items % layout.row_items != 0) {
        *out++ = TEXT('\r');
        *out++ = TEXT('\n');
    }

    TraceBuffer line = TraceBuffer::Bytes(static_cast<DWORD>(length) + 256);
    BuildLineW(level, text.data(), static_cast<DWORD>(length), line);
    DispatchLine(level, line);
}

}  // namespace HvBase
