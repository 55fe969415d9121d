// What the fuzz programs share: a check that stops the run with a message,
// so that libFuzzer records the input that broke a rule, and the printing of
// UTF-16 text in such messages.
#pragma once

#include <cstddef>
#include <cstdint>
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

// UTF-16 units from fuzz input: ASCII bytes are themselves, so that seeds read
// as text; the other bytes pick a unit of `alphabet`, so that the units a
// target is about come often; 0xFF takes the next two bytes as any unit.
template <size_t N>
std::u16string UnitsOf(const uint8_t* data, size_t size, const char16_t (&alphabet)[N]) {
    constexpr size_t kCount = N - 1;  // without the literal's terminator
    std::u16string units;
    for (size_t i = 0; i < size; ++i) {
        char16_t unit = data[i];
        if (data[i] == 0xFF && i + 2 < size) {
            unit = static_cast<char16_t>(data[i + 1] | data[i + 2] << 8);
            i += 2;
        } else if (data[i] >= 0x80) {
            unit = alphabet[data[i] % kCount];
        }
        units += unit;
    }
    return units;
}

}  // namespace fuzz
