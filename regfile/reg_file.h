// The .reg file form of registry keys and values, as regedit writes it and
// reg import reads it, apart from any registry: the bytes of a file to UTF-16
// text, the text to keys, values and deletions, and back. Used by dumpconfig
// (its export and import) and by the Win32 emulation (the file that keeps its
// registry), which is why it depends on nothing but the standard library.
//
// Reading is strict, so that a file that is cut short or damaged is refused
// whole rather than half read: the text ends with a line break; a hex list
// continued by a backslash goes on on the next line, which holds bytes; a
// dword: has the 8 hex digits regedit writes; anything that is not a header,
// a key line, a value line, a ; comment or a blank line is refused with the
// number of its line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace regfile {

using Text = std::u16string;
using TextView = std::u16string_view;

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

// Regedit breaks a hex list once its line is this long.
inline constexpr size_t kHexLineLimit = 77;

// One "name"=data line: a value set, or ("name"=-) deleted.
struct Value {
    Text name;  // empty for the default value (@)
    bool deleted = false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;  // text types as UTF-16LE, as the registry holds them
    size_t line = 0;                 // where it starts, from 1; 0 in what is written
    bool operator==(const Value& other) const {
        return name == other.name && deleted == other.deleted && type == other.type &&
               data == other.data;
    }
};

// One [path] line and the values below it, or a [-path] deletion of the key
// and everything below it, which holds no values.
struct Key {
    Text path;  // from the root: "HKEY_LOCAL_MACHINE\\..."
    bool deleted = false;
    std::vector<Value> values;
    std::vector<Text> comments;  // written after the values as "; <comment>"; not read
    size_t line = 0;
    bool operator==(const Key& other) const {
        return path == other.path && deleted == other.deleted && values == other.values;
    }
};

struct File {
    std::vector<Key> keys;  // in the file's order; a key may appear more than once
    bool operator==(const File& other) const { return keys == other.keys; }
};

// Decodes narrow text of a REGEDIT4 file into UTF-16; false for bytes that
// are not text in its encoding. REGEDIT4 files are in the ANSI code page of
// the machine that wrote them; each user of this codec says which it takes.
using NarrowDecoder = std::function<bool(std::string_view narrow, Text* text)>;

// Strict UTF-8: false for anything that is not well-formed UTF-8.
bool DecodeUtf8(std::string_view utf8, Text* text);

// The bytes of a file as text: UTF-16LE after a byte-order mark; UTF-8 after
// its byte-order mark or when the file does not begin with "REGEDIT4"; else
// through `narrow`. A REGEDIT4 file's hex(1), hex(2) and hex(7) data are
// narrow text too: Parse takes the same decoder for them. False with
// "line <n>: <what>" in `*error` for an odd UTF-16 size or undecodable bytes.
bool DecodeFile(std::string_view bytes, const NarrowDecoder& narrow, Text* text,
                std::string* error);

// Reads `text` into `*file`. False with "line <n>: <what>" in `*error`, and
// `*file` left as it was, when the text is not a whole, well-formed file.
bool Parse(TextView text, const NarrowDecoder& narrow, File* file, std::string* error);

// The text of `file` as regedit writes it: "Windows Registry Editor Version
// 5.00", a blank line before each key, CR LF line ends, REG_SZ in quotes when
// its data are one line of text ended by its one NUL, REG_DWORD of 4 bytes as
// dword:, REG_BINARY as hex:, every other value as hex(<type>):. Comments are
// cleaned of anything that could end their line (see CommentText). None when
// a key's path holds a line break, which the form cannot carry.
std::optional<Text> Format(const File& file);

// `text` as it can stand in a comment line: line breaks and other control
// characters become \x0d-style escapes, so nothing read from a registry can
// make a live line of a file.
Text CommentText(TextView text);

// The bytes of a file as regedit writes them: UTF-16LE after a byte-order mark.
std::string Utf16LeWithMark(TextView text);

// 1 to `max_digits` hex digits, nothing else.
bool ParseHex(TextView digits, size_t max_digits, std::uint32_t* out);

}  // namespace regfile
