// SIDs as strings: "S-1-<authority>-<sub-authority>..." and the SDDL aliases
// of well-known SIDs that need no domain.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "files/files_internal.h"

namespace {

using emu::internal::CompareNoCase;
using emu::internal::InjectLastError;

struct Alias {
    const char16_t* name;
    const char16_t* sid;
};

// Names match in either case, and ParseSid goes on with the text in `sid` as if the caller had
// written it, so an entry needs a string in the numeric form that ParseSid accepts.
constexpr Alias kAliases[] = {
    {u"WD", u"S-1-1-0"},      {u"CO", u"S-1-3-0"},      {u"CG", u"S-1-3-1"},
    {u"NU", u"S-1-5-2"},      {u"IU", u"S-1-5-4"},      {u"SU", u"S-1-5-6"},
    {u"AN", u"S-1-5-7"},      {u"AU", u"S-1-5-11"},     {u"SY", u"S-1-5-18"},
    {u"LS", u"S-1-5-19"},     {u"NS", u"S-1-5-20"},     {u"BA", u"S-1-5-32-544"},
    {u"BU", u"S-1-5-32-545"}, {u"BG", u"S-1-5-32-546"}, {u"PU", u"S-1-5-32-547"},
    {u"BO", u"S-1-5-32-551"}, {u"AC", u"S-1-15-2-1"},
};

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

struct ParsedSid {
    uint64_t authority = 0;
    std::vector<DWORD> sub_authorities;
};

// A decimal number, or a hexadecimal one after "0x", no larger than `max`.
std::optional<uint64_t> ParseNumber(std::u16string_view* text, uint64_t max) {
    std::u16string_view& s = *text;
    // The prefix counts only with something after it: a bare "0x" is read as 0 and leaves the "x"
    // for the caller to refuse.
    const bool hex = s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X');
    if (hex) s.remove_prefix(2);
    const unsigned base = hex ? 16 : 10;
    uint64_t value = 0;
    size_t digits = 0;
    for (; digits < s.size(); ++digits) {
        const WCHAR c = s[digits];
        // 99 is above both bases, so a character that is no digit ends the number and stays in the
        // text.
        unsigned digit = 99;
        if (c >= u'0' && c <= u'9') digit = static_cast<unsigned>(c - u'0');
        if (hex && c >= u'a' && c <= u'f') digit = static_cast<unsigned>(c - u'a' + 10);
        if (hex && c >= u'A' && c <= u'F') digit = static_cast<unsigned>(c - u'A' + 10);
        if (digit >= base) break;
        value = value * base + digit;
        // Checked after each digit: with the largest `max` used here, 2^48 - 1, the next step
        // stays below 2^52, so `value` cannot wrap.
        if (value > max) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    s.remove_prefix(digits);
    return value;
}

bool TakeDash(std::u16string_view* text) {
    if (text->empty() || text->front() != u'-') return false;
    text->remove_prefix(1);
    return true;
}

// "BA" is swapped for "S-1-5-32-544" and then parsed like it: revision 1, authority 5,
// sub-authorities 32 and 544.
std::optional<ParsedSid> ParseSid(std::u16string_view text) {
    for (const Alias& alias : kAliases) {
        if (CompareNoCase(text, alias.name) == 0) {
            text = alias.sid;
            break;
        }
    }
    if (text.empty() || (text.front() != u'S' && text.front() != u's')) return std::nullopt;
    text.remove_prefix(1);
    ParsedSid sid;
    // An empty optional compares unequal to the revision, so one test refuses both a failed parse
    // and a wrong revision.
    if (!TakeDash(&text) || ParseNumber(&text, 0xFF) != uint64_t{SID_REVISION} || !TakeDash(&text))
        return std::nullopt;
    const auto authority = ParseNumber(&text, 0xFFFFFFFFFFFFull);
    if (!authority) return std::nullopt;
    sid.authority = *authority;
    while (TakeDash(&text)) {
        const auto sub = ParseNumber(&text, 0xFFFFFFFFu);
        // The count is tested before the push, so a sub-authority beyond SID_MAX_SUB_AUTHORITIES
        // refuses the whole string.
        if (!sub || sid.sub_authorities.size() == SID_MAX_SUB_AUTHORITIES) return std::nullopt;
        sid.sub_authorities.push_back(static_cast<DWORD>(*sub));
    }
    // Text left over is something neither a dash nor a number took, as in "S-1-5-32x"; "S-1-5" is
    // refused for want of a sub-authority.
    if (!text.empty() || sid.sub_authorities.empty()) return std::nullopt;
    return sid;
}

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Decimal below 2^32, else "0x" and twelve hexadecimal digits.
std::u16string AuthorityText(const BYTE* value) {
    uint64_t authority = 0;
    // The six bytes run from the most significant down: 0, 0, 0, 0, 0, 5 give 5.
    for (int i = 0; i < 6; ++i) authority = (authority << 8) | value[i];
    if (authority <= 0xFFFFFFFFu) return Ascii(std::to_string(authority));
    static const char kHex[] = "0123456789ABCDEF";
    std::u16string text = u"0x";
    for (int i = 0; i < 6; ++i) {
        text += static_cast<WCHAR>(kHex[value[i] >> 4]);
        text += static_cast<WCHAR>(kHex[value[i] & 0xF]);
    }
    return text;
}

}  // namespace

// Byte 1 of the SID holds the sub-authority count, bytes 2 to 7 the authority, and the
// sub-authorities start at byte 8. `*StringSid` is written only on success, and the caller frees
// it with LocalFree.
BOOL WINAPI ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid) {
    if (InjectLastError("ConvertSidToStringSidW")) return FALSE;
    if (StringSid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsValidSid(Sid)) return Fail(ERROR_INVALID_SID);
    const auto* bytes = static_cast<const BYTE*>(Sid);
    std::u16string text = u"S-1-" + AuthorityText(bytes + 2);
    for (BYTE i = 0; i < bytes[1]; ++i) {
        DWORD sub = 0;
        // Copied because the SID may lie at any address, where reading a DWORD in place could be
        // misaligned.
        std::memcpy(&sub, bytes + 8 + 4 * size_t{i}, sizeof sub);
        text += u'-';
        text += Ascii(std::to_string(sub));
    }
    const SIZE_T size = (text.size() + 1) * sizeof(WCHAR);
    auto* out = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, size));
    if (out == nullptr) return FALSE;  // LocalAlloc set the last error
    std::memcpy(out, text.c_str(), size);
    *StringSid = out;
    return TRUE;
}

BOOL WINAPI ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid) {
    if (InjectLastError("ConvertStringSidToSidW", StringSid)) return FALSE;
    if (StringSid == nullptr || Sid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const std::optional<ParsedSid> parsed = ParseSid(StringSid);
    if (!parsed) return Fail(ERROR_INVALID_SID);
    const size_t count = parsed->sub_authorities.size();
    // Eight fixed bytes, then four for each sub-authority: a SID with two of them takes 16.
    auto* out = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, 8 + 4 * count));
    if (out == nullptr) return FALSE;  // LocalAlloc set the last error
    out[0] = SID_REVISION;
    out[1] = static_cast<BYTE>(count);
    // The shift falls from 40 to 0, which puts the most significant byte first, the order
    // AuthorityText reads.
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<BYTE>(parsed->authority >> (40 - 8 * i));
    std::memcpy(out + 8, parsed->sub_authorities.data(), 4 * count);
    *Sid = out;
    return TRUE;
}
