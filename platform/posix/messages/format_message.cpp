// FormatMessageW over the system message table and message-table modules.
// The expansion of a message follows what Windows (measured on Wine 8.0)
// does: a bare CR or LF becomes CR LF, %n is CR LF, %r a CR, %t a tab, %0
// ends the text; with FORMAT_MESSAGE_IGNORE_INSERTS every other %-sequence
// stays as it is, otherwise %1 to %99 take the inserts and %x stands for x.
// A message that expands to nothing fails with ERROR_NO_WORK_DONE.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/internal.h"
#include "messages/message_tables.h"

namespace {

constexpr DWORD kSupportedFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                  FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                                  FORMAT_MESSAGE_ARGUMENT_ARRAY;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
size_t DigitValue(char16_t c) { return static_cast<size_t>(c - u'0'); }

DWORD FindMessage(DWORD flags, LPCVOID source, DWORD code, DWORD language, std::u16string* text) {
    if ((flags & FORMAT_MESSAGE_FROM_HMODULE) != 0) {
        // A null module is the executable, which has no resources here.
        const DWORD found = source != nullptr ? emu::internal::FindModuleMessage(
                                                    static_cast<HMODULE>(const_cast<void*>(source)),
                                                    code, language, text)
                                              : ERROR_RESOURCE_DATA_NOT_FOUND;
        if (found == ERROR_SUCCESS || (flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0) return found;
    }
    return emu::internal::FindSystemMessage(code, language, text);
}

class Expansion {
public:
    Expansion(const std::u16string& raw, bool ignore_inserts, const DWORD_PTR* inserts)
        : raw_(raw), ignore_inserts_(ignore_inserts), inserts_(inserts) {}

    // False when the message is malformed or needs inserts that were not given
    // as an array of strings.
    bool Run() {
        while (at_ < raw_.size()) {
            const char16_t c = raw_[at_];
            if (c == u'%') {
                if (!Escape()) return false;
                if (ended_) break;
            } else {
                Plain(c);
            }
        }
        return true;
    }

    const std::u16string& Text() const { return out_; }

private:
    void Plain(char16_t c) {
        if (c == u'\r' && at_ + 1 < raw_.size() && raw_[at_ + 1] == u'\n') ++at_;
        if (c == u'\r' || c == u'\n') {
            out_ += u"\r\n";
        } else {
            out_ += c;
        }
        ++at_;
    }

    bool Escape() {
        if (at_ + 1 >= raw_.size()) return false;
        const char16_t c = raw_[at_ + 1];
        if (IsDigit(c) && c != u'0') return Insert();
        at_ += 2;
        if (c == u'0') {
            ended_ = true;
        } else if (c == u'n') {
            out_ += u"\r\n";
        } else if (c == u'r') {
            out_ += u'\r';
        } else if (c == u't') {
            out_ += u'\t';
        } else {
            if (ignore_inserts_) out_ += u'%';
            out_ += c;
        }
        return true;
    }

    bool Insert() {
        const size_t start = at_;
        size_t number = DigitValue(raw_[++at_]);
        if (++at_ < raw_.size() && IsDigit(raw_[at_]))
            number = number * 10 + DigitValue(raw_[at_++]);
        if (ignore_inserts_) {
            out_.append(raw_, start, at_ - start);
            return true;
        }
        if (inserts_ == nullptr || !SkipStringFormat()) return false;
        const auto* insert = reinterpret_cast<const char16_t*>(inserts_[number - 1]);
        out_ += insert != nullptr ? insert : u"(null)";
        return true;
    }

    // Only the default form, a wide string, is supported: "!s!" or none.
    bool SkipStringFormat() {
        if (at_ >= raw_.size() || raw_[at_] != u'!') return true;
        const size_t close = raw_.find(u'!', at_ + 1);
        if (close == std::u16string::npos || raw_.compare(at_, close - at_ + 1, u"!s!") != 0)
            return false;
        at_ = close + 1;
        return true;
    }

    const std::u16string& raw_;
    const bool ignore_inserts_;
    const DWORD_PTR* inserts_;
    std::u16string out_;
    size_t at_ = 0;
    bool ended_ = false;
};

// A message that expands to nothing (it starts with %0) is a failure, 235:
// no buffer is allocated and the caller's pointer is set to null; a buffer of
// the caller's gets the empty text.
DWORD Deliver(DWORD flags, const std::u16string& text, LPWSTR buffer, DWORD size) {
    const size_t units = text.size() + 1;
    WCHAR* target = buffer;
    if (text.empty()) {
        if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0)
            *reinterpret_cast<LPWSTR*>(buffer) = nullptr;
        else if (size != 0)
            buffer[0] = 0;
        SetLastError(ERROR_NO_WORK_DONE);
        return 0;
    }
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        const size_t capacity = std::max<size_t>(units, size);
        target = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, capacity * sizeof(WCHAR)));
        if (target == nullptr) return 0;
        *reinterpret_cast<LPWSTR*>(buffer) = target;
    } else if (units > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(target, text.c_str(), units * sizeof(WCHAR));
    return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPWSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    if (emu::internal::InjectLastError("FormatMessageW")) return 0;
    if ((dwFlags & ~kSupportedFlags) != 0 ||
        (dwFlags & (FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM)) == 0 ||
        lpBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string raw;
    const DWORD found = FindMessage(dwFlags, lpSource, dwMessageId, dwLanguageId, &raw);
    if (found != ERROR_SUCCESS) {
        SetLastError(found);
        return 0;
    }
    const bool as_array = (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0;
    Expansion expansion(raw, (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0,
                        as_array ? reinterpret_cast<const DWORD_PTR*>(Arguments) : nullptr);
    if (!expansion.Run()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(dwFlags, expansion.Text(), lpBuffer, nSize);
}
