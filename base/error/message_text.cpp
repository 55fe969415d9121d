#include "base/error/message_text.h"

#include <atomic>
#include <cstdarg>

#include "base/error/message_module.h"
#include "base/error/product_locale.h"
#include "base/text_format.h"
#include "base/unique_handle.h"

namespace HvBase {

namespace {

constexpr LCID kFallbackLanguage = 0x0419;  // Russian - Russia
constexpr DWORD kLocaleNameCapacity = 8;

// Written by whichever thread looks up first; all of them store the same value.
std::atomic<LCID> g_message_language{0};

// The text FormatMessageW allocates, released with LocalFree.
using FormatterText = UniqueLocalBlock<WCHAR>;

DWORD FormatFlags(HMODULE module, const DWORD_PTR* arguments) {
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER;
    flags |= module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
    // An array of inserts is only read as one with FORMAT_MESSAGE_ARGUMENT_ARRAY;
    // without it the formatter would take the array for a va_list.
    flags |= arguments != nullptr ? FORMAT_MESSAGE_ARGUMENT_ARRAY : FORMAT_MESSAGE_IGNORE_INSERTS;
    return flags;
}

// The formatter's text and its length in characters.
FormatterText Format(DWORD flags, HMODULE module, DWORD code, DWORD language,
                     const DWORD_PTR* arguments, DWORD* length) {
    WCHAR* text = nullptr;
    va_list* inserts = reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments));
    *length =
        FormatMessageW(flags, module, code, language, reinterpret_cast<LPWSTR>(&text), 0, inserts);
    if (*length == 0) return FormatterText();
    return FormatterText(text);
}

bool IsMarkerPart(WCHAR c) { return c == TEXT('%') || (c >= TEXT('0') && c <= TEXT('9')); }

// Where `text` is cut (at its last carriage return, else its end), and
// whether a percent sign comes before that: one pass over the text.
struct TextCut {
    size_t length;
    bool has_percent;
};

TextCut CutAtLastCarriageReturn(const WCHAR* text, size_t length) {
    size_t cut = length;
    size_t first_percent = length;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == TEXT('\r'))
            cut = i;
        else if (text[i] == TEXT('%') && first_percent == length)
            first_percent = i;
    }
    return {cut, first_percent < cut};
}

void RemoveInsertMarkers(WString& text) {
    size_t p = 0;
    while ((p = text.find(TEXT('%'), p)) != WString::npos) {
        if (p > 0 && text[p - 1] == TEXT(' ')) --p;
        size_t end = text[p] == TEXT(' ') ? p + 1 : p;
        while (end < text.size() && IsMarkerPart(text[end])) ++end;
        text.erase(p, end - p);
    }
}

}  // namespace

WString NumericErrorText(DWORD code) {
    return TEXT("0x") + HexText(code, 8) + TEXT(" (") + SignedDecimalText(static_cast<LONG>(code)) +
           TEXT(")");
}

WString GetErrorText(DWORD code) {
    if (code == 0xFFFFFFFF) code = GetLastError();
    const MessageModule module(code);
    return FormatErrorText(code, module.Handle());
}

WString FormatErrorText(DWORD code, HMODULE module, const DWORD_PTR* arguments) {
    const DWORD flags = FormatFlags(module, arguments);
    DWORD length = 0;
    FormatterText text = Format(flags, module, code, GetMessageLanguage(), arguments, &length);
    if (!text.IsValid()) text = Format(flags, module, code, 0, arguments, &length);
    if (!text.IsValid()) return NumericErrorText(code);
    // Cut while copying, so the text is read and copied once; the formatter
    // gives its length.
    const TextCut cut = CutAtLastCarriageReturn(text.Get(), length);
    WString result(text.Get(), cut.length);
    if (cut.has_percent) RemoveInsertMarkers(result);
    return result;
}

void CleanFormatterText(WString& text) {
    const TextCut cut = CutAtLastCarriageReturn(text.data(), text.size());
    text.resize(cut.length);
    if (cut.has_percent) RemoveInsertMarkers(text);
}

LCID GetMessageLanguage() {
    LCID language = g_message_language.load(std::memory_order_relaxed);
    if (language == 0) {
        language = DetermineMessageLanguage();
        g_message_language.store(language, std::memory_order_relaxed);
    }
    return language;
}

LCID DetermineMessageLanguage() {
    WCHAR name[kLocaleNameCapacity] = {};
    DWORD length = kLocaleNameCapacity;
    LCID language = 0;
    if (GetProductLocale(HKEY_LOCAL_MACHINE, name, &length) == ERROR_SUCCESS)
        language = LocaleNameToLCID(name, 0);
    return language != 0 ? language : kFallbackLanguage;
}

}  // namespace HvBase
