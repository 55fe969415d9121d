// Writes the registry file through the .reg codec, as regedit writes it.
#include "reg_file.h"
#include "registry/registry_file_format.h"

namespace emu::internal {

// Builds the codec's file model from the keys, in their order: the root's name, then a backslash
// and the path unless the key is the root itself. The model is formatted as text, whose refusal is
// passed on as nullopt, then encoded as UTF-16LE with a mark.
std::optional<std::string> FormatRegistryFile(const std::vector<RegistryKeyData>& keys) {
    regfile::File file;
    for (const RegistryKeyData& key : keys) {
        regfile::Key written;
        for (const RegistryRoot& root : kRegistryRoots)
            if (root.key == key.root) written.path = root.name;
        if (!key.path.empty()) written.path += u"\\" + key.path;
        for (const RegistryValueData& value : key.values)
            written.values.push_back(
                {value.name, false, value.type, {value.data.begin(), value.data.end()}, 0});
        file.keys.push_back(std::move(written));
    }
    const std::optional<std::u16string> text = regfile::Format(file);
    if (!text) return std::nullopt;
    return regfile::Utf16LeWithMark(*text);
}

}  // namespace emu::internal
