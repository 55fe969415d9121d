// The .reg codec (regfile/) on any bytes: it never crashes, a refusal names
// its line, and whatever it reads it writes back to text that reads to the
// same keys, values and deletions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const regfile::NarrowDecoder utf8 = regfile::DecodeUtf8;
    std::u16string text;
    std::string error;
    if (!regfile::DecodeFile(bytes, utf8, &text, &error)) {
        fuzz::Check(error.rfind("line ", 0) == 0, "a refusal names its line", error);
        return 0;
    }
    regfile::File file;
    if (!regfile::Parse(text, utf8, &file, &error)) {
        fuzz::Check(error.rfind("line ", 0) == 0, "a refusal names its line", error);
        return 0;
    }
    const std::optional<std::u16string> written = regfile::Format(file);
    fuzz::Check(written.has_value(), "what was read can be written", fuzz::Printable(text));
    regfile::File again;
    error.clear();
    fuzz::Check(regfile::Parse(*written, utf8, &again, &error), "what was written reads again",
                error + "\nwritten: " + fuzz::Printable(*written));
    fuzz::Check(again == file, "what was written reads to the same",
                "read:    " + fuzz::Printable(text) + "\nwritten: " + fuzz::Printable(*written));
    return 0;
}
