#include "tools/dumpconfig/reg_import.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace dumpconfig {

namespace {

using View = std::basic_string_view<WCHAR>;

bool SameNoCase(View a, View b) {
    return lstrcmpiW(WideString(a).c_str(), WideString(b).c_str()) == 0;
}

// Appends rather than "literal" + string: GCC 12 warns falsely (-Wrestrict)
// about the inlined copy of that concatenation.
std::string Joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text.append(part);
    return text;
}

bool IsBlank(WCHAR c) { return c == ' ' || c == '\t'; }

View Trim(View text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

int HexDigit(WCHAR c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHex(View digits, size_t max_digits, DWORD* out) {
    if (digits.empty() || digits.size() > max_digits) return false;
    DWORD value = 0;
    for (const WCHAR c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value << 4 | static_cast<DWORD>(digit);
    }
    *out = value;
    return true;
}

std::vector<WideString> SplitLines(View text) {
    std::vector<WideString> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        View line = text.substr(start, end == View::npos ? View::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == View::npos) return lines;
        start = end + 1;
    }
}

WideString Decode(std::string_view bytes) {
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        WideString text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<WCHAR>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
        return text;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return Widen(bytes);
}

class Importer {
public:
    explicit Importer(std::vector<WideString> lines) : lines_(std::move(lines)) {}

    bool Parse(ImportedSettings* settings, std::string* error) {
        if (!ParseLines()) {
            *error = error_;
            return false;
        }
        *settings = std::move(settings_);
        return true;
    }

private:
    bool ParseLines() {
        const View header = Trim(lines_.front());
        if (header == View(TEXT("REGEDIT4")))
            narrow_ = true;
        else if (header != View(TEXT("Windows Registry Editor Version 5.00")))
            return Fail(
                "not a .reg file: the first line is neither \"Windows Registry Editor "
                "Version 5.00\" nor \"REGEDIT4\"");
        for (line_ = 1; line_ < lines_.size(); ++line_) {
            View line = Trim(lines_[line_]);
            if (line.empty() || line.front() == ';') continue;
            const bool parsed = line.front() == '['   ? ParseKeyLine(line)
                                : line.front() == '"' ? ParseValueLine(line)
                                : line.front() == '@'
                                    ? Fail("the default value (@) is not one the library writes")
                                    : Fail("expected a [key], a \"value\"= or a ; comment");
            if (!parsed) return false;
        }
        return true;
    }

    bool Fail(const std::string& what) {
        error_ = "line " + std::to_string(line_ + 1) + ": " + what;
        return false;
    }

    bool ParseKeyLine(View line) {
        if (line.back() != ']') return Fail("a key line ends with ]");
        const View path = line.substr(1, line.size() - 2);
        if (!path.empty() && path.front() == '-')
            return Fail(Joined({"[-", Narrow(path.substr(1)),
                                "] deletes a key; import only sets values (apps --off turns "
                                "local dumps off)"}));
        for (const WrittenKey* key : {&kKernelValues, &kAppsValues}) {
            if (SameNoCase(path, TEXT("HKEY_LOCAL_MACHINE\\") + WideString(key->key.path))) {
                key_ = key;
                if (!Changes(key)) Changes(key).emplace();
                return true;
            }
        }
        return Fail(Joined({"the key ", Narrow(path),
                            " is not one the library writes (only HKEY_LOCAL_MACHINE\\",
                            Narrow(kKernelValues.key.path), " and HKEY_LOCAL_MACHINE\\",
                            Narrow(kAppsValues.key.path), ")"}));
    }

    std::optional<dumpconfig::Changes>& Changes(const WrittenKey* key) {
        return key == &kKernelValues ? settings_.kernel : settings_.apps;
    }

    bool ParseValueLine(View line) {
        WideString name;
        size_t i = 1;
        for (; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            name += line[i];
        }
        if (i == line.size()) return Fail("a value name lacks its closing quote");
        View rest = Trim(line.substr(i + 1));
        if (rest.empty() || rest.front() != '=') return Fail("expected = after the value name");
        rest = Trim(rest.substr(1));
        if (key_ == nullptr) return Fail("a value needs a key line above it");
        const WrittenValue* value = nullptr;
        for (const WrittenValue& written : key_->values)
            if (SameNoCase(name, Widen(written.name))) value = &written;
        const std::string quoted = Joined({"\"", Narrow(name), "\""});
        if (value == nullptr)
            return Fail(quoted + " is not a value the library writes in " + key_->short_name);
        if (rest == View(TEXT("-")))
            return Fail(quoted + "=- deletes the value; import only sets values");
        Setting setting;
        const bool text = value->kind == ValueKind::kPath || value->kind == ValueKind::kFolder;
        if (!(text ? ParseText(rest, quoted, &setting)
                   : ParseNumber(rest, *value, quoted, &setting)))
            return false;
        (*Changes(key_))[value->name] = setting;
        return true;
    }

    bool ParseNumber(View data, const WrittenValue& value, const std::string& quoted,
                     Setting* setting) {
        const View prefix = TEXT("dword:");
        if (data.size() < prefix.size() || !SameNoCase(data.substr(0, prefix.size()), prefix))
            return Fail(quoted +
                        " must be a REG_DWORD, written dword:<hex digits>, as the "
                        "library writes it");
        DWORD number = 0;
        if (!ParseHex(Trim(data.substr(prefix.size())), 8, &number))
            return Fail("dword: takes 1 to 8 hex digits");
        if (value.kind == ValueKind::kFlag && number > 0xFF)
            return Fail(quoted + " " + NumberText(number) +
                        " is more than the record's flag byte carries");
        *setting = value.kind == ValueKind::kCount && number == 0 ? Setting{} : Number(number);
        return true;
    }

    bool ParseText(View data, const std::string& quoted, Setting* setting) {
        const View prefix = TEXT("hex(2):");
        if (data.size() < prefix.size() || !SameNoCase(data.substr(0, prefix.size()), prefix))
            return Fail(quoted +
                        " must be a REG_EXPAND_SZ, written hex(2):<bytes>, as the "
                        "library writes it");
        std::vector<BYTE> bytes;
        View list = data.substr(prefix.size());
        for (;;) {
            list = Trim(list);
            const bool continues = !list.empty() && list.back() == '\\';
            if (continues) list = Trim(list.substr(0, list.size() - 1));
            for (size_t start = 0; start < list.size();) {
                const size_t comma = list.find(',', start);
                const View token =
                    Trim(list.substr(start, comma == View::npos ? View::npos : comma - start));
                DWORD byte = 0;
                if (!ParseHex(token, 2, &byte))
                    return Fail(Joined({"\"", Narrow(token), "\" is not a hex byte"}));
                bytes.push_back(static_cast<BYTE>(byte));
                if (comma == View::npos) break;
                start = comma + 1;
            }
            if (!continues) break;
            if (line_ + 1 == lines_.size()) return Fail("the hex list continues past the end");
            list = lines_[++line_];
        }
        WideString text;
        if (narrow_) {
            text = Widen(std::string(bytes.begin(), bytes.end()));
        } else {
            if (bytes.size() % sizeof(WCHAR) != 0)
                return Fail(quoted + " has an odd number of bytes for UTF-16 text");
            text.resize(bytes.size() / sizeof(WCHAR));
            if (!text.empty()) std::memcpy(text.data(), bytes.data(), bytes.size());
        }
        const size_t end = text.find(WCHAR{0});
        if (end != WideString::npos && text.find_first_not_of(WCHAR{0}, end) != WideString::npos)
            return Fail(quoted + " holds text after its terminating NUL");
        *setting = Path(text.substr(0, end));
        return true;
    }

    std::vector<WideString> lines_;
    size_t line_ = 0;
    bool narrow_ = false;
    const WrittenKey* key_ = nullptr;
    ImportedSettings settings_;
    std::string error_;
};

}  // namespace

bool ParseImport(std::string_view bytes, ImportedSettings* settings, std::string* error) {
    if (bytes.substr(0, 2) == "\xFF\xFE" && bytes.size() % 2 != 0) {
        *error = "the file ends in half a UTF-16 character";
        return false;
    }
    return Importer(SplitLines(Decode(bytes))).Parse(settings, error);
}

}  // namespace dumpconfig
