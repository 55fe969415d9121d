/*
 * Answers, from the rows of kTraceKey in the value table, what the trace's values are: where each
 * is read, whether a stored one has the expected form, and which names and words stand for the
 * bits of its masks. The row lookups lead to the bit lists, and the mask functions take such a
 * list, BitNames turning a mask into names and ParseBitWords turning words into a mask. No state
 * is kept between calls.
 */
#include "tools/dumpconfig/trace_values.h"

#include <cstdio>

namespace dumpconfig {

// Only a row bound to the other level is refused, so a row read in both places is found with
// either value of `in_module`.
const ValueRow* FindTraceRow(bool in_module, const WideString& name) {
    const ValueRow* row = FindRow(kTraceKey, std::basic_string_view<WCHAR>(name));
    if (row == nullptr || row->read_in == (in_module ? ReadIn::kKey : ReadIn::kModule))
        return nullptr;
    return row;
}

bool IsTraceValue(const WideString& name) {
    return FindRow(kTraceKey, std::basic_string_view<WCHAR>(name)) != nullptr;
}

// The result of the lookup is used unchecked, here and in the next function: the table must keep
// its rows EnableMask and ParamsMask under these names.
std::span<const NamedBit> TraceLevelBits() { return FindRow(kTraceKey, "EnableMask")->bits; }
std::span<const NamedBit> TraceParamBits() { return FindRow(kTraceKey, "ParamsMask")->bits; }
std::span<const NamedBit> TraceHeaderBits() {
    // Only leading entries are dropped and the rest is returned whole, so the header fields have
    // to stay together at the end of the ParamsMask list.
    std::span<const NamedBit> bits = TraceParamBits();
    while (!bits.empty() && (bits.front().bit & kTraceHeaderBits) == 0) bits = bits.subspan(1);
    return bits;
}

// The returned key points into `*path` and `*title`; both must outlive it and stay unchanged while
// it is used.
SettingsKey TraceSubkey(const std::string& module, WideString* path, std::string* title) {
    SettingsKey key = kTraceKey;
    *path =
        WideString(kTraceKey.path) + (module.empty() ? WideString() : TEXT("\\") + Widen(module));
    *title = std::string(kTraceKey.title) + (module.empty() ? "" : "\\" + module);
    key.path = path->c_str();
    key.title = title->c_str();
    return key;
}

// The limit of 1040 bytes is 520 units of 2 bytes, and the least is 2 bytes, the NUL alone.
bool InReadForm(const ValueRow& row, const RegistryValue& value) {
    if (row.kind != ValueKind::kText) return value.type == REG_DWORD && value.data.size() == 4;
    if ((value.type != REG_SZ && value.type != REG_EXPAND_SZ) || value.data.size() % 2 != 0 ||
        value.data.size() > 1040 || value.data.size() < 2)
        return false;
    const WideString text = AsText(value);
    // The text and one NUL must account for all the stored bytes: a text of 3 units passes only
    // with (3 + 1) * 2 = 8 bytes.
    return (text.size() + 1) * sizeof(WCHAR) == value.data.size();
}

std::string Quoted(const std::string& text) {
    std::string quoted(1, '"');
    return quoted.append(text).append(1, '"');
}

// Each named bit is cleared from the mask once it is listed, so what remains is what has no name.
// With names for 0x1 and 0x8, the mask 0x29 gives those two names and then "0x00000020". A mask of
// 0 gives an empty list.
std::vector<std::string> BitNames(std::span<const NamedBit> bits, DWORD mask) {
    std::vector<std::string> names;
    for (const NamedBit& bit : bits)
        if ((mask & bit.bit) != 0) {
            names.emplace_back(bit.name);
            mask &= ~bit.bit;
        }
    if (mask != 0) {
        char other[16];
        (void)std::snprintf(other, sizeof other, "0x%08lX", static_cast<unsigned long>(mask));
        names.emplace_back(other);
    }
    return names;
}

// `*mask` is written only when every word is known. An empty list, a doubled comma or one at the
// end yields an empty word and is refused.
bool ParseBitWords(std::span<const NamedBit> bits, const std::string& list, DWORD* mask,
                   std::string* error) {
    DWORD result = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        // For the last word `comma` is npos; the length is then larger than what is left, and
        // substr stops at the end of the list.
        const std::string word = list.substr(start, comma - start);
        bool known = false;
        // The loop goes on after a match because "all" has to collect the bit of every entry.
        for (const NamedBit& bit : bits)
            if (word == bit.word || word == "all") {
                result |= bit.bit;
                known = true;
            }
        if (!known) {
            *error = word.empty() ? "an empty word" : Quoted(word);
            return false;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    *mask = result;
    return true;
}

}  // namespace dumpconfig
