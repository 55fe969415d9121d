/*
 * Builds the text of a .reg file from keys already read, and separately turns such text into the
 * bytes to store. RegFileText writes the header, then for each key an empty line, its path, its
 * values and its comment lines. ValueLines picks the form of a value, falling back to hex for data
 * that a more readable form would not give back exactly.
 */
#include "tools/dumpconfig/reg_export.h"

#include <cstdio>
#include <cstring>

namespace dumpconfig {

namespace {

constexpr size_t kHexLineLimit = 77;  // regedit breaks a hex line once it is this long

WideString Ascii(const char* text) { return WideString(text, text + std::strlen(text)); }

WideString Quoted(const WideString& text) {
    WideString out = TEXT("\"");
    for (const WCHAR c : text) {
        // Backslash and quote are the escaped characters: C:\a comes out as "C:\\a".
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + TEXT("\"");
}

// Text ended by its one NUL, without line breaks, which the quoted form
// cannot hold for every reader.
bool IsPlainString(const RegistryValue& value) {
    const size_t units = value.data.size() / sizeof(WCHAR);
    if (value.type != REG_SZ || units == 0 || value.data.size() % sizeof(WCHAR) != 0) return false;
    WideString text(units, WCHAR{0});
    std::memcpy(text.data(), value.data.data(), value.data.size());
    // The first NUL must also be the last unit. Units a, NUL, b, NUL have their first NUL at 1,
    // not 3, so that value goes out as hex.
    return text.find_first_of(TEXT("\r\n")) == WideString::npos && text.find(WCHAR{0}) == units - 1;
}

WideString HexList(WideString line, const std::vector<BYTE>& data) {
    WideString out;
    for (size_t i = 0; i < data.size(); ++i) {
        char digits[3];
        (void)std::snprintf(digits, sizeof digits, "%02x", data[i]);
        line += Ascii(digits);
        // The last byte gets no comma and no continuation. Empty data leaves the prefix alone on
        // its line.
        if (i + 1 == data.size()) break;
        line += ',';
        // Tested after the comma, so a break never splits a byte. A continuation line starts with
        // 2 spaces and takes 3 characters a byte, so it breaks after 25 bytes, at 77.
        if (line.size() >= kHexLineLimit) {
            out += line + TEXT("\\\r\n");
            line = TEXT("  ");
        }
    }
    return out + line + TEXT("\r\n");
}

WideString ValueLines(const RegistryValue& value) {
    const WideString name = (value.name.empty() ? TEXT("@") : Quoted(value.name)) + TEXT("=");
    DWORD number = 0;
    // The order matters: a REG_SZ that fails this test ends up as hex(1):, and a REG_DWORD of 8
    // bytes as hex(4):.
    if (IsPlainString(value)) return name + Quoted(AsText(value)) + TEXT("\r\n");
    if (AsDword(value, &number)) {
        char text[16];
        (void)std::snprintf(text, sizeof text, "dword:%08lx", static_cast<unsigned long>(number));
        return name + Ascii(text) + TEXT("\r\n");
    }
    if (value.type == REG_BINARY) return HexList(name + TEXT("hex:"), value.data);
    char type[24];
    (void)std::snprintf(type, sizeof type, "hex(%lx):", static_cast<unsigned long>(value.type));
    return HexList(name + Ascii(type), value.data);
}

}  // namespace

WideString RegFileText(const std::vector<ExportedKey>& keys) {
    WideString text = TEXT("Windows Registry Editor Version 5.00\r\n");
    for (const ExportedKey& key : keys) {
        text += TEXT("\r\n[") + key.path + TEXT("]\r\n");
        for (const RegistryValue& value : key.values) text += ValueLines(value);
        for (const WideString& comment : key.comments) text += comment + TEXT("\r\n");
    }
    return text + TEXT("\r\n");
}

std::string Utf16LeWithMark(const WideString& text) {
    std::string bytes = "\xFF\xFE";
    for (const WCHAR c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

}  // namespace dumpconfig
