// Writes the registry file as regedit does (measured with Wine's regedit): a
// blank line before each key, values as "name"=data, strings in quotes with
// backslash, quote and line breaks escaped, REG_DWORD as dword:, everything
// else as a hex list that is broken with a backslash once a line reaches 77
// characters.
#include <cstdio>
#include <cstring>

#include "registry/registry_file_format.h"

namespace emu::internal {
namespace {

constexpr size_t kHexLineLimit = 77;

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// A line break in a name would split its line: it goes as \n or \r, which
// the reader takes back.
std::u16string Quoted(std::u16string_view text) {
    std::u16string out = u"\"";
    for (const char16_t c : text) {
        if (c == u'\\' || c == u'"' || c == u'\n' || c == u'\r') out += u'\\';
        out += c == u'\n' ? u'n' : c == u'\r' ? u'r' : c;
    }
    return out + u'"';
}

// The text of a REG_SZ that its quoted form gives back exactly: whole UTF-16
// units ended by the one NUL. Line breaks stay in hex, which every reader takes.
bool PlainString(const std::vector<BYTE>& data, std::u16string* text) {
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    std::u16string units(data.size() / 2, u'\0');
    std::memcpy(units.data(), data.data(), data.size());
    if (units.back() != 0) return false;
    units.pop_back();
    if (units.find_first_of(std::u16string_view(u"\0\r\n", 3)) != std::u16string::npos)
        return false;
    *text = std::move(units);
    return true;
}

std::u16string HexList(std::u16string line, const std::vector<BYTE>& data) {
    std::u16string out;
    for (size_t i = 0; i < data.size(); ++i) {
        char digits[3];
        (void)std::snprintf(digits, sizeof digits, "%02x", data[i]);
        line += Ascii(digits);
        if (i + 1 == data.size()) break;
        line += u',';
        if (line.size() >= kHexLineLimit) {
            out += line + u"\\\r\n";
            line = u"  ";
        }
    }
    return out + line + u"\r\n";
}

std::u16string ValueLines(const RegistryValueData& value) {
    const std::u16string name = (value.name.empty() ? u"@" : Quoted(value.name)) + u"=";
    std::u16string text;
    if (value.type == REG_SZ && PlainString(value.data, &text))
        return name + Quoted(text) + u"\r\n";
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD number = 0;
        std::memcpy(&number, value.data.data(), 4);
        char digits[16];
        (void)std::snprintf(digits, sizeof digits, "dword:%08x", number);
        return name + Ascii(digits) + u"\r\n";
    }
    if (value.type == REG_BINARY) return HexList(name + u"hex:", value.data);
    char type[24];
    (void)std::snprintf(type, sizeof type, "hex(%x):", value.type);
    return HexList(name + Ascii(type), value.data);
}

std::u16string KeyLine(const RegistryKeyData& key) {
    std::u16string line = u"[";
    for (const RegistryRoot& root : kRegistryRoots)
        if (root.key == key.root) line += root.name;
    if (!key.path.empty()) line += u"\\" + key.path;
    return line + u"]\r\n";
}

std::string Utf16LeWithMark(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

}  // namespace

std::string FormatRegistryFile(const std::vector<RegistryKeyData>& keys) {
    std::u16string text = u"Windows Registry Editor Version 5.00\r\n";
    for (const RegistryKeyData& key : keys) {
        text += u"\r\n" + KeyLine(key);
        for (const RegistryValueData& value : key.values) text += ValueLines(value);
    }
    text += u"\r\n";
    return Utf16LeWithMark(text);
}

}  // namespace emu::internal
