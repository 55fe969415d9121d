// What the fuzz programs share: a check that stops the run with a message,
// so that libFuzzer records the input that broke a rule, and the printing of
// UTF-16 text in such messages.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Units above 0x7E and below 0x20 as \uXXXX, so that a message shows every unit.
inline std::string Printable(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
            out += escape;
        }
    }
    return out;
}

inline std::string Printable(std::string_view bytes) {
    std::u16string units;
    for (const char byte : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return Printable(units);
}

[[noreturn]] inline void Fail(const char* rule, const std::string& detail) {
    std::fprintf(stderr, "\n*** rule broken: %s\n%s\n", rule, detail.c_str());
    std::abort();
}

inline void Check(bool holds, const char* rule, const std::string& detail = {}) {
    if (!holds) Fail(rule, detail);
}

}  // namespace fuzz
