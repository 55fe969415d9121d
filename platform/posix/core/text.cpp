// Text helpers of the emulation: case folding and UTF-8 conversion.
#include <algorithm>

#include "core/internal.h"

namespace emu::internal {

// Folds by fixed offsets within a few ranges, so the result does not depend on a locale; a unit
// outside them comes back unchanged.
WCHAR FoldCase(WCHAR c) {
    if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 0x20);
    if (c < 0x80) return c;
    // U+00F7 is the division sign, not a letter, and U+00FF stays as it is because its capital,
    // U+0178, lies outside Latin-1.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 0x20);  // Latin-1
    if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 0x20);             // а..я
    if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 0x50);             // ѐ..џ
    return c;
}

// Orders by folded unit values, not by a language's alphabet. When one text is a prefix of the
// other the shorter comes first: "Ab" against "aBc" gives -1.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const WCHAR x = FoldCase(a[i]);
        const WCHAR y = FoldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // The bound on i + 1 is tested before the next unit is read, so a high surrogate that ends
        // the text falls to the lone-surrogate branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra increment then skips
            // the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Malformed input never stops the conversion: c starts as U+FFFD and len as 1, which is what a
// stray continuation byte or a lead of 0xF8 and above keeps.
std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > text.size()) {
                // A sequence cut off by the end of the text gives U+FFFD for its lead alone; the
                // bytes left are then read on their own.
                len = 1;
            } else {
                // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for len 2, 3
                // or 4.
                c = b & (0x7F >> len);
                for (size_t k = 1; k < len; ++k) {
                    const auto t = static_cast<unsigned char>(text[i + k]);
                    if ((t & 0xC0) != 0x80) {
                        c = 0xFFFD;
                        // Consumes just the bytes before the offending one, which may start a
                        // character itself: E2 41 becomes U+FFFD and then 'A'.
                        len = k;
                        break;
                    }
                    c = (c << 6) | (t & 0x3F);
                }
            }
        }
        i += len;
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            // Four bytes can encode up to 0x1FFFFF, and values past U+10FFFF have no surrogate
            // pair.
            out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}

}  // namespace emu::internal
