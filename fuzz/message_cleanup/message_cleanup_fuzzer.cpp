// The clean-up of formatter texts: the cut at the last carriage return and the
// removal of insert markers, checked against a one-pass model of the same rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error/message_text.h"
#include "fuzz/fuzz_check.h"

namespace {

// Markers, spaces before them and line ends come often.
std::u16string TextOf(const uint8_t* data, size_t size) {
    std::u16string text = fuzz::UnitsOf(data, size, u"%%  0123456789\r\n\u0416");
    std::erase(text, u'\0');  // the formatter's text ends at its first NUL
    return text;
}

bool IsMarkerPart(char16_t c) { return c == u'%' || (c >= u'0' && c <= u'9'); }

// The same rules read as one pass over the text: everything after the last CR
// goes; a '%' takes the space just before it (if one is left) and the run of
// '%' and digits it starts.
std::u16string Expected(const std::u16string& text) {
    const size_t cut = text.rfind(u'\r');
    const std::u16string kept = cut == std::u16string::npos ? text : text.substr(0, cut);
    std::u16string out;
    for (size_t i = 0; i < kept.size();) {
        if (kept[i] != u'%') {
            out += kept[i++];
            continue;
        }
        if (!out.empty() && out.back() == u' ') out.pop_back();
        while (i < kept.size() && IsMarkerPart(kept[i])) ++i;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = TextOf(data, size);
    HvBase::WString cleaned(text.begin(), text.end());
    HvBase::CleanFormatterText(cleaned);
    const std::u16string got(cleaned.begin(), cleaned.end());

    const std::string detail = "text    \"" + fuzz::Printable(text) + "\"\ncleaned \"" +
                               fuzz::Printable(got) + "\"\nmodel   \"" +
                               fuzz::Printable(Expected(text)) + "\"";
    fuzz::Check(got.find(u'%') == std::u16string::npos, "no insert marker is left", detail);
    const size_t cut = text.rfind(u'\r');
    fuzz::Check(got.size() <= (cut == std::u16string::npos ? text.size() : cut),
                "nothing from the last CR on is kept", detail);
    fuzz::Check(got == Expected(text), "the text equals the one-pass model", detail);
    return 0;
}
