/*
 * Reads .reg files into a File of keys and values and writes such a File back as text. DecodeFile
 * turns the raw bytes into UTF-16 text, which Parse hands to a Parser that walks it line by line;
 * Format goes the other way, and Utf16LeWithMark makes bytes of text. Both reading steps take a
 * narrow-text decoder, since a REGEDIT4 file can hold narrow text in its lines and inside its hex
 * data. A reading step that fails leaves its result argument as it was and describes the problem
 * in `*error`. Comment lines are skipped on reading, so they do not survive a round trip.
 */
#include "reg_file.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace regfile {

namespace {

constexpr TextView kVersion5 = u"Windows Registry Editor Version 5.00";
constexpr TextView kVersion4 = u"REGEDIT4";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

TextView TrimLeft(TextView text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

TextView Trim(TextView text) {
    text = TrimLeft(text);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool StartsWithNoCase(TextView text, TextView prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
    return true;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The lead byte carries the length and the top bits, each later byte six bits more: U+00E9 becomes
// C3 A9.
void AppendUtf8(char32_t c, std::string* out) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | c >> 6);
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += static_cast<char>(0xE0 | c >> 12);
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | c >> 18);
        *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// For the errors: text as UTF-8, a lone surrogate as U+FFFD.
std::string Utf8(TextView text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one is joined, and the `++i` in the sum steps over
        // the second: D83D DE00 becomes U+1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        AppendUtf8(c, &out);
    }
    return out;
}

// Appends rather than "\"" + text: GCC 12 warns falsely (-Wrestrict) about
// the inlined copy of that concatenation.
std::string Quote(const std::string& text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// The views point into `text`, which must outlive them. A text with n line breaks gives n + 1
// lines: "a\r\nb\r\n" gives "a", "b" and an empty one. One CR at the end of a line is dropped.
std::vector<TextView> SplitLines(TextView text) {
    std::vector<TextView> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find(u'\n', start);
        TextView line = text.substr(start, end == TextView::npos ? TextView::npos : end - start);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == TextView::npos) return lines;
        start = end + 1;
    }
}

std::vector<std::uint8_t> Utf16Le(TextView units) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t c : units) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// Decodes `bytes` line by line, so that a refusal names its line.
bool DecodeLines(std::string_view bytes, const NarrowDecoder& decode, Text* text,
                 std::string* error) {
    Text out;
    size_t number = 1;
    for (size_t start = 0;; ++number) {
        const size_t end = bytes.find('\n', start);
        const std::string_view line = bytes.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        Text decoded;
        if (!line.empty() && !decode(line, &decoded)) {
            *error = "line " + std::to_string(number) + ": not text in the file's encoding";
            return false;
        }
        out += decoded;
        if (end == std::string_view::npos) break;
        out += u'\n';
        start = end + 1;
    }
    *text = std::move(out);
    return true;
}

// Serves one Parse call, which moves file_ or error_ out. The lines are views into the text and
// the decoder is held by reference, so both must outlive the object. The methods share line_:
// ParseLines steps it from line to line, and ParseHexList moves it on over continuation lines, so
// that parsing resumes after the list and errors name the right line.
class Parser {
public:
    Parser(TextView text, const NarrowDecoder& narrow) : lines_(SplitLines(text)), narrow_(narrow) {
        // The text ends with a line break, which leaves one empty last line.
        ends_with_break_ = !text.empty() && text.back() == u'\n';
        // Without this, a hex list continued on the last line would be reported as lacking bytes
        // on a line that the file does not have.
        if (ends_with_break_) lines_.pop_back();
    }

    bool Parse(File* file, std::string* error) {
        const bool parsed = ParseLines();
        if (parsed)
            *file = std::move(file_);
        else
            *error = std::move(error_);
        return parsed;
    }

private:
    bool ParseLines() {
        const TextView header = lines_.empty() ? TextView() : Trim(lines_.front());
        if (header != kVersion5 && header != kVersion4)
            return Fail("not a .reg file: the first line is neither \"" + Utf8(kVersion5) +
                        "\" nor \"" + Utf8(kVersion4) + "\"");
        // The header, not the encoding of the file, decides whether text values in hex are narrow.
        regedit4_ = header == kVersion4;
        for (line_ = 1; line_ < lines_.size(); ++line_) {
            const TextView line = TrimLeft(lines_[line_]);
            if (line.empty() || line.front() == u';') continue;
            const bool parsed = line.front() == u'[' ? ParseKeyLine(line)
                                : line.front() == u'"' || line.front() == u'@'
                                    ? ParseValueLine(line)
                                    : Fail("expected a [key], a \"value\"= or a ; comment");
            if (!parsed) return false;
        }
        // A line that was cut can still parse, as "a"=hex:01,02 does when more bytes followed, so
        // the missing line break is the only sign. Tested last, so that a syntax error in the
        // lines is reported first.
        if (!ends_with_break_) {
            line_ = lines_.size() - 1;
            return Fail("the file ends inside a line: it is cut short or was not saved whole");
        }
        return true;
    }

    bool Fail(const std::string& what) {
        error_ = "line " + std::to_string(line_ + 1) + ": " + what;
        return false;
    }

    bool ParseKeyLine(TextView line) {
        // The last ] closes the line, so a key name may hold one itself: [HKEY_CURRENT_USER\a]b]
        // gives the path HKEY_CURRENT_USER\a]b.
        const size_t close = line.rfind(u']');
        if (close == TextView::npos || !Trim(line.substr(close + 1)).empty())
            return Fail("a key line ends with ]");
        TextView path = line.substr(1, close - 1);
        const bool deleted = !path.empty() && path.front() == u'-';
        if (deleted) path.remove_prefix(1);
        // Refuses [], [-], [\a], [a\] and [a\\b], in each of which a part of the path has no name.
        if (path.empty() || path.front() == u'\\' || path.back() == u'\\' ||
            path.find(u"\\\\") != TextView::npos)
            return Fail("a key name in the path is empty");
        // A lone CR, which the line may hold: no file can write it back.
        if (path.find(u'\r') != TextView::npos) return Fail("a key name holds a line break");
        Key key;
        key.path = Text(path);
        key.deleted = deleted;
        key.line = line_ + 1;
        file_.keys.push_back(std::move(key));
        return true;
    }

    bool ParseValueLine(TextView line) {
        Value value;
        // Taken before the data is read, because a continued hex list moves line_ on.
        value.line = line_ + 1;
        if (line.front() == u'@')
            line.remove_prefix(1);
        else if (!ReadQuoted(&line, &value.name))
            return false;
        line = TrimLeft(line);
        if (line.empty() || line.front() != u'=') return Fail("expected = after the value name");
        line = TrimLeft(line.substr(1));
        // The value joins the last key read, and a key marked for removal takes none.
        if (file_.keys.empty() || file_.keys.back().deleted)
            return Fail("a value needs a key line above it");
        // Only a bare dash removes the value; the string "-" starts with a quote and goes to
        // ParseData.
        if (Trim(line) == u"-")
            value.deleted = true;
        else if (!ParseData(line, &value))
            return false;
        file_.keys.back().values.push_back(std::move(value));
        return true;
    }

    // A string in quotes from the start of `*text`, which is left after it.
    bool ReadQuoted(TextView* text, Text* out) {
        for (size_t i = 1; i < text->size(); ++i) {
            char16_t c = (*text)[i];
            if (c == u'"') {
                text->remove_prefix(i + 1);
                return true;
            }
            if (c == u'\\') {
                // A backslash that ends the line escapes nothing, so it leaves the loop for the
                // error about the closing quote.
                if (++i == text->size()) break;
                c = (*text)[i];
                if (c == u'n')
                    c = u'\n';
                else if (c == u'r')
                    c = u'\r';
                else if (c != u'\\' && c != u'"')
                    return Fail("unknown escape \\" + Utf8(TextView(&c, 1)));
            }
            *out += c;
        }
        return Fail("a string lacks its closing quote");
    }

    bool ParseData(TextView data, Value* value) {
        if (!data.empty() && data.front() == u'"') {
            Text text;
            if (!ReadQuoted(&data, &text)) return false;
            if (!Trim(data).empty()) return Fail("unexpected text after the string");
            value->type = kRegSz;
            // One unit more than size() takes in the NUL that c_str() guarantees: "A" is stored as
            // 41 00 00 00.
            value->data = Utf16Le(TextView(text.c_str(), text.size() + 1));
            return true;
        }
        if (StartsWithNoCase(data, u"dword:")) {
            std::uint32_t number = 0;
            const TextView digits = Trim(data.substr(6));
            // ParseHex alone would take fewer digits, so the length is tested as well: dword:1 is
            // refused.
            if (digits.size() != 8 || !ParseHex(digits, 8, &number))
                return Fail("dword: takes 8 hex digits, as regedit writes them");
            value->type = kRegDword;
            value->data = {
                static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
            return true;
        }
        if (StartsWithNoCase(data, u"hex")) return ParseHexData(data.substr(3), value);
        return Fail("unknown value data: expected \"text\", dword:, hex: or hex(type):");
    }

    bool ParseHexData(TextView data, Value* value) {
        value->type = kRegBinary;
        if (!data.empty() && data.front() == u'(') {
            const size_t close = data.find(u')');
            // ParseHex writes straight into the type: hex(2): gives 2, while hex(): fails because
            // it has no digits.
            if (close == TextView::npos || !ParseHex(data.substr(1, close - 1), 8, &value->type))
                return Fail("hex(type): takes a type of 1 to 8 hex digits");
            data.remove_prefix(close + 1);
        }
        if (data.empty() || data.front() != u':') return Fail("expected : after hex");
        if (!ParseHexList(data.substr(1), &value->data)) return false;
        const bool text_type =
            value->type == kRegSz || value->type == kRegExpandSz || value->type == kRegMultiSz;
        if (regedit4_ && text_type) return WidenNarrowText(&value->data);
        return true;
    }

    // Bytes of two hex digits separated by commas; a line ending in a comma
    // and a backslash continues on the next, which holds bytes again.
    bool ParseHexList(TextView text, std::vector<std::uint8_t>* bytes) {
        for (bool first = true;; first = false) {
            text = Trim(text);
            const bool continues = !text.empty() && text.back() == u'\\';
            if (continues) {
                text = Trim(text.substr(0, text.size() - 1));
                if (text.empty() || text.back() != u',')
                    return Fail("a hex list is continued after a comma: \",\\\"");
                // The comma goes as well as the backslash, because ParseHexBytes refuses a list
                // that ends with one.
                text.remove_suffix(1);
            }
            // Only a first line that is not continued may be empty: hex: with nothing after it is
            // a value without data.
            if (text.empty() && !(first && !continues))
                return Fail(first ? "a hex list is continued after a comma: \",\\\""
                                  : "a continued hex list goes on with bytes on the next line");
            if (!ParseHexBytes(text, bytes)) return false;
            if (!continues) return true;
            if (line_ + 1 == lines_.size()) return Fail("the hex list continues past the end");
            text = lines_[++line_];
        }
    }

    bool ParseHexBytes(TextView text, std::vector<std::uint8_t>* bytes) {
        for (size_t start = 0; start < text.size();) {
            const size_t comma = text.find(u',', start);
            const TextView token =
                Trim(text.substr(start, comma == TextView::npos ? TextView::npos : comma - start));
            std::uint32_t byte = 0;
            if (token.size() != 2 || !ParseHex(token, 2, &byte))
                return Fail(Quote(Utf8(token)) + " is not a hex byte of two digits");
            bytes->push_back(static_cast<std::uint8_t>(byte));
            if (comma == TextView::npos) return true;
            start = comma + 1;
            if (start == text.size()) return Fail("a hex list ends with a comma");
        }
        return true;
    }

    // REGEDIT4 keeps text values as narrow text; the registry holds UTF-16.
    bool WidenNarrowText(std::vector<std::uint8_t>* data) {
        Text text;
        // The NUL that ends the text goes through the decoder with the rest: with DecodeUtf8, 41
        // 00 becomes 41 00 00 00.
        const std::string narrow(data->begin(), data->end());
        if (!narrow.empty() && !narrow_(narrow, &text))
            return Fail("the text of the value is not text in the file's encoding");
        *data = Utf16Le(text);
        return true;
    }

    std::vector<TextView> lines_;
    const NarrowDecoder& narrow_;
    bool ends_with_break_ = false;
    size_t line_ = 0;        // index of the line being read
    bool regedit4_ = false;  // a REGEDIT4 file
    File file_;
    std::string error_;
};

Text Ascii(const char* text) { return Text(text, text + std::strlen(text)); }

// A line break in a name would split its line: it goes as \n or \r, which
// the reader takes back.
Text Quoted(TextView text) {
    Text out = u"\"";
    for (const char16_t c : text) {
        // These four are the characters that ReadQuoted can take back after a backslash; an escape
        // added here must be added there, or the reader refuses the file.
        if (c == u'\\' || c == u'"' || c == u'\n' || c == u'\r') out += u'\\';
        out += c == u'\n' ? u'n' : c == u'\r' ? u'r' : c;
    }
    return out + u'"';
}

// The text of a REG_SZ that its quoted form gives back exactly: whole UTF-16
// units ended by the one NUL. Line breaks stay in hex, which every reader takes.
std::optional<Text> PlainString(const std::vector<std::uint8_t>& data) {
    // Empty data and data with half a unit have no quoted form; ValueLines then writes them in
    // hex, which keeps the bytes as they are.
    if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
    Text units;
    for (size_t i = 0; i < data.size(); i += 2)
        units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (units.back() != 0) return std::nullopt;
    units.pop_back();
    // The length is given because the set starts with a NUL, which would otherwise end it at once.
    if (units.find_first_of(TextView(u"\0\r\n", 3)) != Text::npos) return std::nullopt;
    return units;
}

// `line` comes in holding the name and the hex prefix, so these count towards the length of the
// first line. Empty data gives the prefix alone, which ParseHexList reads back as no bytes.
Text HexList(Text line, const std::vector<std::uint8_t>& data) {
    Text out;
    for (size_t i = 0; i < data.size(); ++i) {
        char digits[3];
        (void)std::snprintf(digits, sizeof digits, "%02x", data[i]);
        line += Ascii(digits);
        if (i + 1 == data.size()) break;
        line += u',';
        // Tested after the comma, so the break falls between two bytes and leaves the comma and
        // backslash that ParseHexList expects.
        if (line.size() >= kHexLineLimit) {
            out += line + u"\\\r\n";
            line = u"  ";
        }
    }
    return out + line + u"\r\n";
}

// A REG_SZ is quoted only when PlainString accepts it, and dword: is used only for exactly four
// bytes. Otherwise both fall through to hex(type):, which can hold data of any size and so loses
// nothing.
Text ValueLines(const Value& value) {
    const Text name = (value.name.empty() ? Text(u"@") : Quoted(value.name)) + u"=";
    if (value.deleted) return name + u"-\r\n";
    if (value.type == kRegSz)
        if (const std::optional<Text> text = PlainString(value.data))
            return name + Quoted(*text) + u"\r\n";
    if (value.type == kRegDword && value.data.size() == 4) {
        std::uint32_t number = 0;
        // Goes from the last byte to the first, since the data is little-endian: 01 00 00 00 gives
        // dword:00000001.
        for (size_t i = 4; i-- > 0;) number = number << 8 | value.data[i];
        char digits[16];
        (void)std::snprintf(digits, sizeof digits, "dword:%08lx",
                            static_cast<unsigned long>(number));
        return name + Ascii(digits) + u"\r\n";
    }
    if (value.type == kRegBinary) return HexList(name + u"hex:", value.data);
    char type[24];
    (void)std::snprintf(type, sizeof type, "hex(%lx):", static_cast<unsigned long>(value.type));
    return HexList(name + Ascii(type), value.data);
}

}  // namespace

bool ParseHex(TextView digits, size_t max_digits, std::uint32_t* out) {
    // Eight digits fill the 32 bits; with a larger max_digits the shifts could push the top digits
    // out, so it is refused.
    if (digits.empty() || digits.size() > max_digits || max_digits > 8) return false;
    std::uint32_t value = 0;
    for (const char16_t c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    *out = value;
    return true;
}

bool DecodeUtf8(std::string_view utf8, Text* text) {
    Text out;
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = [&](size_t at) { return static_cast<unsigned char>(utf8[at]); };
        const unsigned char lead = byte(i);
        size_t length = 0;
        char32_t c = 0;
        // The smallest code point that needs this length; a smaller result is an overlong form,
        // such as E0 80 80 for U+0000.
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // Tested before the continuation bytes are read, so that a sequence cut short does not
        // lead past the end.
        if (i + length > utf8.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return false;
            c = c << 6 | (byte(i + k) & 0x3F);
        }
        // Besides overlong forms this refuses surrogates, as ED A0 80 giving D800, and values
        // above the Unicode range, as F4 90 80 80 giving 110000.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        if (c >= 0x10000) {
            // U+1F600 leaves F600 after the subtraction: its upper bits, 3D, give D83D and its
            // lower ten, 200, give DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    *text = std::move(out);
    return true;
}

// A byte-order mark decides first; without one, a file that starts with REGEDIT4 goes to `narrow`
// and the rest is read as UTF-8. After a UTF-8 mark even REGEDIT4 lines are UTF-8, though Parser
// still gives their hex text to its own decoder.
bool DecodeFile(std::string_view bytes, const NarrowDecoder& narrow, Text* text,
                std::string* error) {
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        bytes.remove_prefix(2);
        Text units;
        // Stops before an odd last byte. The whole units are decoded before the size is tested, so
        // that the error can name the last line.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (bytes.size() % 2 != 0) {
            *error = "line " + std::to_string(SplitLines(units).size()) +
                     ": the file ends in half a character";
            return false;
        }
        *text = std::move(units);
        return true;
    }
    const NarrowDecoder utf8 = DecodeUtf8;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return DecodeLines(bytes.substr(3), utf8, text, error);
    if (bytes.substr(0, 8) == "REGEDIT4") return DecodeLines(bytes, narrow, text, error);
    return DecodeLines(bytes, utf8, text, error);
}

bool Parse(TextView text, const NarrowDecoder& narrow, File* file, std::string* error) {
    return Parser(text, narrow).Parse(file, error);
}

Text CommentText(TextView text) {
    Text out;
    for (const char16_t c : text) {
        if (c >= 0x20 && c != 0x7F && c != 0x85 && c != 0x2028 && c != 0x2029) {
            out += c;
            continue;
        }
        char escape[8];
        (void)std::snprintf(escape, sizeof escape, c < 0x100 ? "\\x%02x" : "\\u%04x",
                            static_cast<unsigned>(c));
        out += Ascii(escape);
    }
    return out;
}

std::optional<Text> Format(const File& file) {
    Text text = u"Windows Registry Editor Version 5.00\r\n";
    for (const Key& key : file.keys) {
        // A path has no escapes, unlike a value name, so a line break in it cannot be written; the
        // whole File is refused rather than one key left out.
        if (key.path.find_first_of(u"\r\n") != Text::npos) return std::nullopt;
        text += u"\r\n[" + Text(key.deleted ? u"-" : u"") + key.path + u"]\r\n";
        for (const Value& value : key.values) text += ValueLines(value);
        for (const Text& comment : key.comments) text += u"; " + CommentText(comment) + u"\r\n";
    }
    return text + u"\r\n";
}

std::string Utf16LeWithMark(TextView text) {
    // DecodeFile knows UTF-16 by these two bytes and then expects the low byte of each unit first.
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

}  // namespace regfile
