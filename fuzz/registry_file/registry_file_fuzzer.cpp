// The registry file reader of the emulation on any bytes: it never crashes, a
// file it refuses leaves the registry as it was, and a registry it loaded
// saves to a file that loads back to the same registry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "registry_file.h"
#include "testing.h"

namespace {

// What the registry holds before each input, so that a refused file has
// something to leave alone.
constexpr char kBefore[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Before]\r\n"
    "\"Kept\"=dword:00000001\r\n";

std::string Hex(std::string_view bytes) {
    std::string out;
    for (const char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x ", static_cast<unsigned char>(byte));
        out += digits;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    emu::Reset();
    std::string error;
    fuzz::Check(emu::LoadRegistryBytes(kBefore, &error), "the starting registry loads", error);
    const std::string before = emu::RegistryFileBytes();

    const std::string_view file(reinterpret_cast<const char*>(data), size);
    if (!emu::LoadRegistryBytes(file, &error)) {
        fuzz::Check(error.rfind("line ", 0) == 0, "a refusal names its line", error);
        fuzz::Check(emu::RegistryFileBytes() == before, "a refused file changes nothing", error);
        return 0;
    }
    const std::string saved = emu::RegistryFileBytes();
    error.clear();
    fuzz::Check(emu::LoadRegistryBytes(saved, &error), "a saved registry loads again",
                error + "\nsaved: " + Hex(saved));
    const std::string again = emu::RegistryFileBytes();
    fuzz::Check(again == saved, "a saved registry reloads to the same registry",
                "saved:    " + Hex(saved) + "\nreloaded: " + Hex(again));
    return 0;
}
