// Reads a registry file strictly: anything that is not a header, a key line,
// a value line, a comment (;) or a blank line refuses the whole file, with
// the number of the line at fault. Regedit itself skips such lines.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "core/internal.h"
#include "registry/registry_file_format.h"

namespace emu::internal {
namespace {

constexpr std::u16string_view kVersion5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kVersion4 = u"REGEDIT4";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimLeft(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

std::u16string_view Trim(std::u16string_view text) {
    text = TrimLeft(text);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() &&
           CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// 1 to `max_digits` hex digits, nothing else.
bool ParseHex(std::u16string_view digits, size_t max_digits, DWORD* out) {
    if (digits.empty() || digits.size() > max_digits) return false;
    DWORD value = 0;
    for (const char16_t c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value << 4 | static_cast<DWORD>(digit);
    }
    *out = value;
    return true;
}

bool IsUtf8(const std::string& text) { return ToUtf8(FromUtf8(text)) == text; }

std::vector<BYTE> Bytes(std::u16string_view units) {
    std::vector<BYTE> bytes(units.size() * sizeof(char16_t));
    if (!units.empty()) std::memcpy(bytes.data(), units.data(), bytes.size());
    return bytes;
}

std::vector<std::u16string> SplitLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find(u'\n', start);
        std::u16string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::u16string_view::npos) return lines;
        start = end + 1;
    }
}

// The file's text by lines: UTF-16LE after its byte-order mark, else UTF-8.
bool DecodeLines(std::string_view bytes, std::vector<std::u16string>* lines, std::string* error) {
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        bytes.remove_prefix(2);
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        *lines = SplitLines(text);
        if (bytes.size() % 2 == 0) return true;
        *error = "line " + std::to_string(lines->size()) + ": the file ends in half a character";
        return false;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    lines->clear();
    for (size_t start = 0;;) {
        const size_t end = bytes.find('\n', start);
        std::string line(bytes.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!IsUtf8(line)) {
            *error = "line " + std::to_string(lines->size() + 1) + ": not UTF-8 text";
            return false;
        }
        lines->push_back(FromUtf8(line));
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

std::u16string Folded(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = FoldCase(c);
    return out;
}

class Parser {
public:
    explicit Parser(std::vector<std::u16string> lines) : lines_(std::move(lines)) {}

    bool Parse(std::vector<RegistryKeyData>* keys, std::string* error) {
        const bool parsed = ParseLines();
        if (parsed)
            *keys = std::move(keys_);
        else
            *error = std::move(error_);
        return parsed;
    }

private:
    bool ParseLines() {
        const std::u16string_view header = Trim(lines_.front());
        if (header != kVersion5 && header != kVersion4)
            return Fail("not a registry file: the first line is neither \"" + ToUtf8(kVersion5) +
                        "\" nor \"" + ToUtf8(kVersion4) + "\"");
        narrow_ = header == kVersion4;
        for (line_ = 1; line_ < lines_.size(); ++line_) {
            const std::u16string_view line = TrimLeft(lines_[line_]);
            if (line.empty() || line.front() == u';') continue;
            const bool parsed = line.front() == u'[' ? ParseKeyLine(line)
                                : line.front() == u'"' || line.front() == u'@'
                                    ? ParseValueLine(line)
                                    : Fail("expected a [key], a \"value\"= or a ; comment");
            if (!parsed) return false;
        }
        return true;
    }

    bool Fail(const std::string& what) {
        error_ = "line " + std::to_string(line_ + 1) + ": " + what;
        return false;
    }

    bool ParseKeyLine(std::u16string_view line) {
        const size_t close = line.rfind(u']');
        if (close == std::u16string_view::npos || !Trim(line.substr(close + 1)).empty())
            return Fail("a key line ends with ]");
        std::u16string_view path = line.substr(1, close - 1);
        const bool remove = !path.empty() && path.front() == u'-';
        if (remove) path.remove_prefix(1);
        const size_t separator = path.find(u'\\');
        const std::u16string_view root_name = path.substr(0, separator);
        const std::u16string_view subkey =
            separator == std::u16string_view::npos ? u"" : path.substr(separator + 1);
        const RegistryRoot* root = FindRoot(root_name);
        if (root == nullptr) return Fail("unknown root key \"" + ToUtf8(root_name) + "\"");
        if (separator != std::u16string_view::npos &&
            (subkey.empty() || subkey.back() == u'\\' || subkey.find(u"\\\\") != subkey.npos))
            return Fail("a key name in the path is empty");
        if (remove) {
            RemoveTree(*root, subkey);
            current_.reset();
        } else {
            current_ = KeyIndex(*root, subkey);
        }
        return true;
    }

    bool ParseValueLine(std::u16string_view line) {
        RegistryValueData value;
        if (line.front() == u'@')
            line.remove_prefix(1);
        else if (!ReadQuoted(&line, &value.name))
            return false;
        line = TrimLeft(line);
        if (line.empty() || line.front() != u'=') return Fail("expected = after the value name");
        line = TrimLeft(line.substr(1));
        if (!current_) return Fail("a value needs a key line above it");
        auto& values = keys_[*current_].values;
        const auto same_name = [&](const RegistryValueData& v) {
            return CompareNoCase(v.name, value.name) == 0;
        };
        if (Trim(line) == u"-") {
            std::erase_if(values, same_name);
            return true;
        }
        if (!ParseData(line, &value)) return false;
        auto existing = std::find_if(values.begin(), values.end(), same_name);
        if (existing != values.end())
            *existing = std::move(value);
        else
            values.push_back(std::move(value));
        return true;
    }

    // A string in quotes from the start of `*text`, which is left after it.
    bool ReadQuoted(std::u16string_view* text, std::u16string* out) {
        for (size_t i = 1; i < text->size(); ++i) {
            char16_t c = (*text)[i];
            if (c == u'"') {
                text->remove_prefix(i + 1);
                return true;
            }
            if (c == u'\\') {
                if (++i == text->size()) break;
                c = (*text)[i];
                if (c == u'n')
                    c = u'\n';
                else if (c == u'r')
                    c = u'\r';
                else if (c != u'\\' && c != u'"')
                    return Fail("unknown escape \\" + ToUtf8(std::u16string(1, c)));
            }
            *out += c;
        }
        return Fail("a string lacks its closing quote");
    }

    bool ParseData(std::u16string_view data, RegistryValueData* value) {
        if (!data.empty() && data.front() == u'"') {
            std::u16string text;
            if (!ReadQuoted(&data, &text)) return false;
            if (!Trim(data).empty()) return Fail("unexpected text after the string");
            value->type = REG_SZ;
            value->data = Bytes(std::u16string_view(text.c_str(), text.size() + 1));
            return true;
        }
        if (StartsWithNoCase(data, u"dword:")) {
            DWORD number = 0;
            if (!ParseHex(Trim(data.substr(6)), 8, &number))
                return Fail("dword: takes 1 to 8 hex digits");
            value->type = REG_DWORD;
            value->data.resize(4);
            std::memcpy(value->data.data(), &number, 4);
            return true;
        }
        if (StartsWithNoCase(data, u"hex")) return ParseHexData(data.substr(3), value);
        return Fail("unknown value data: expected \"text\", dword:, hex: or hex(type):");
    }

    bool ParseHexData(std::u16string_view data, RegistryValueData* value) {
        value->type = REG_BINARY;
        if (!data.empty() && data.front() == u'(') {
            const size_t close = data.find(u')');
            if (close == std::u16string_view::npos ||
                !ParseHex(data.substr(1, close - 1), 8, &value->type))
                return Fail("hex(type): takes a type of 1 to 8 hex digits");
            data.remove_prefix(close + 1);
        }
        if (data.empty() || data.front() != u':') return Fail("expected : after hex");
        if (!ParseHexList(data.substr(1), &value->data)) return false;
        const bool text_type =
            value->type == REG_SZ || value->type == REG_EXPAND_SZ || value->type == REG_MULTI_SZ;
        if (narrow_ && text_type) return WidenNarrowText(&value->data);
        return true;
    }

    // Bytes separated by commas; a line ending in \ continues on the next.
    bool ParseHexList(std::u16string_view text, std::vector<BYTE>* bytes) {
        for (;;) {
            text = Trim(text);
            const bool continues = !text.empty() && text.back() == u'\\';
            if (continues) text = Trim(text.substr(0, text.size() - 1));
            if (!ParseHexBytes(text, bytes)) return false;
            if (!continues) return true;
            if (line_ + 1 == lines_.size()) return Fail("the hex list continues past the end");
            text = lines_[++line_];
        }
    }

    bool ParseHexBytes(std::u16string_view text, std::vector<BYTE>* bytes) {
        for (size_t start = 0; start < text.size();) {
            const size_t comma = text.find(u',', start);
            const std::u16string_view token = Trim(text.substr(start, comma - start));
            DWORD byte = 0;
            if (!ParseHex(token, 2, &byte))
                return Fail("\"" + ToUtf8(token) + "\" is not a hex byte");
            bytes->push_back(static_cast<BYTE>(byte));
            if (comma == std::u16string_view::npos) break;
            start = comma + 1;
        }
        return true;
    }

    // REGEDIT4 keeps text values as narrow text; the registry holds UTF-16.
    bool WidenNarrowText(std::vector<BYTE>* data) {
        const std::string narrow(data->begin(), data->end());
        if (!IsUtf8(narrow)) return Fail("the text of the value is not UTF-8");
        *data = Bytes(FromUtf8(narrow));
        return true;
    }

    static const RegistryRoot* FindRoot(std::u16string_view name) {
        for (const RegistryRoot& root : kRegistryRoots)
            if (CompareNoCase(name, root.name) == 0) return &root;
        return nullptr;
    }

    static std::u16string KeyId(HKEY root, std::u16string_view subkey) {
        std::u16string id;
        for (const RegistryRoot& known : kRegistryRoots)
            if (known.key == root) id = known.name;
        return Folded(id + u'\\' + std::u16string(subkey));
    }

    size_t KeyIndex(const RegistryRoot& root, std::u16string_view subkey) {
        const auto [it, added] = index_.try_emplace(KeyId(root.key, subkey), keys_.size());
        if (added) keys_.push_back(RegistryKeyData{root.key, std::u16string(subkey), {}});
        return it->second;
    }

    // Drops the key and every key below it that the file named so far.
    void RemoveTree(const RegistryRoot& root, std::u16string_view subkey) {
        std::u16string prefix = KeyId(root.key, subkey);
        if (prefix.back() != u'\\') prefix += u'\\';
        std::erase_if(keys_, [&](const RegistryKeyData& key) {
            return (KeyId(key.root, key.path) + u'\\').starts_with(prefix);
        });
        index_.clear();
        for (size_t i = 0; i < keys_.size(); ++i) index_[KeyId(keys_[i].root, keys_[i].path)] = i;
    }

    std::vector<std::u16string> lines_;
    size_t line_ = 0;      // index of the line being read
    bool narrow_ = false;  // a REGEDIT4 file
    std::vector<RegistryKeyData> keys_;
    std::map<std::u16string, size_t> index_;  // KeyId -> position in keys_
    std::optional<size_t> current_;           // the key that value lines go to
    std::string error_;
};

}  // namespace

bool ParseRegistryFile(std::string_view bytes, std::vector<RegistryKeyData>* keys,
                       std::string* error) {
    std::vector<std::u16string> lines;
    if (!DecodeLines(bytes, &lines, error)) return false;
    return Parser(std::move(lines)).Parse(keys, error);
}

}  // namespace emu::internal
