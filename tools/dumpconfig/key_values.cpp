/*
 * Copies the values or the subkey names of one key under HKEY_LOCAL_MACHINE out of the registry,
 * and turns a copied value's raw bytes into a number, text or hex digits. Both readers open the
 * key with just the right they need and count an index up from 0 until the registry reports that
 * no more items are left. The converters work on the copy alone, so they need no open key.
 */
#include "tools/dumpconfig/key_values.h"

#include <cstdio>
#include <cstring>

#include "base/unique_handle.h"

namespace dumpconfig {

namespace {

constexpr DWORD kMaxValueName = 16383;  // characters, the registry's limit

// The value at `index`, its data buffer grown until the data fit.
LSTATUS ReadValueAt(HKEY key, DWORD index, RegistryValue* value) {
    WideString name(kMaxValueName + 1, WCHAR{0});
    std::vector<BYTE> data(256);
    for (;;) {
        // Both sizes go in as capacities and come back as lengths, so each pass must set them
        // again. The name's length comes back without its NUL.
        DWORD name_size = static_cast<DWORD>(name.size());
        DWORD data_size = static_cast<DWORD>(data.size());
        const LSTATUS code = RegEnumValueW(key, index, name.data(), &name_size, nullptr,
                                           &value->type, data.data(), &data_size);
        // A value of 1000 bytes fails against the first 256, the buffer grows to 1000 and the same
        // index is read again. When the reported size does not exceed the buffer, the code is
        // returned as an error instead, so the loop cannot spin.
        if (code == ERROR_MORE_DATA && data_size > data.size()) {
            data.resize(data_size);
            continue;
        }
        if (code != ERROR_SUCCESS) return code;
        value->name.assign(name.data(), name_size);
        value->data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data_size));
        return ERROR_SUCCESS;
    }
}

}  // namespace

DWORD ReadValues(const SettingsKey& key, std::vector<RegistryValue>* values) {
    values->clear();
    HKEY opened = nullptr;
    LSTATUS code =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.path, 0, KEY_QUERY_VALUE | key.view, &opened);
    if (code != ERROR_SUCCESS) return static_cast<DWORD>(code);
    const HvBase::UniqueRegistryKey handle(opened);
    // Gathered aside and moved out at the end, so a failure halfway hands over no partial list.
    std::vector<RegistryValue> read;
    for (DWORD index = 0;; ++index) {
        RegistryValue value;
        code = ReadValueAt(handle.Get(), index, &value);
        if (code != ERROR_SUCCESS) break;
        read.push_back(std::move(value));
    }
    if (code != ERROR_NO_MORE_ITEMS) return static_cast<DWORD>(code);
    *values = std::move(read);
    return ERROR_SUCCESS;
}

DWORD ReadSubkeyNames(const SettingsKey& key, std::vector<WideString>* names) {
    names->clear();
    HKEY opened = nullptr;
    LSTATUS code =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.path, 0, KEY_ENUMERATE_SUB_KEYS | key.view, &opened);
    if (code != ERROR_SUCCESS) return static_cast<DWORD>(code);
    const HvBase::UniqueRegistryKey handle(opened);
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];  // the registry's limit for a key name, and its NUL
        DWORD size = 256;
        code = RegEnumKeyExW(handle.Get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (code != ERROR_SUCCESS) break;
        names->emplace_back(name, size);
    }
    return code == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : static_cast<DWORD>(code);
}

bool AsDword(const RegistryValue& value, DWORD* number) {
    if (value.type != REG_DWORD || value.data.size() != sizeof(DWORD)) return false;
    std::memcpy(number, value.data.data(), sizeof(DWORD));
    return true;
}

WideString AsText(const RegistryValue& value) {
    // The division drops an odd last byte: 5 bytes give 2 units. Without a NUL, find gives npos
    // and the whole text is kept.
    WideString text(value.data.size() / sizeof(WCHAR), WCHAR{0});
    if (!text.empty()) std::memcpy(text.data(), value.data.data(), text.size() * sizeof(WCHAR));
    return text.substr(0, text.find(WCHAR{0}));
}

std::string HexBytes(const std::vector<BYTE>& data) {
    if (data.empty()) return "(no data)";
    std::string text;
    for (const BYTE byte : data) {
        char digits[4];
        (void)std::snprintf(digits, sizeof digits, "%s%02x", text.empty() ? "" : " ", byte);
        text += digits;
    }
    return text;
}

}  // namespace dumpconfig
