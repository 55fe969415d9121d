// Reads a registry file through the .reg codec, strictly: anything that is not
// a whole, well-formed file refuses the whole file, with the number of the
// line at fault. Regedit itself skips such lines. A REGEDIT4 file's narrow
// text is read as UTF-8.
#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "core/internal.h"
#include "reg_file.h"
#include "registry/registry_file_format.h"

namespace emu::internal {
namespace {

std::u16string Folded(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = FoldCase(c);
    return out;
}

const RegistryRoot* FindRoot(std::u16string_view name) {
    for (const RegistryRoot& root : kRegistryRoots)
        if (CompareNoCase(name, root.name) == 0) return &root;
    return nullptr;
}

// The keys a file names, in its order: a key named twice gets the values of
// both, a [-key] drops the key and every key below it named so far, and a
// "name"=- drops the value named so far.
class Loader {
public:
    bool Load(const regfile::File& file, std::vector<RegistryKeyData>* keys, std::string* error) {
        for (const regfile::Key& key : file.keys) {
            const size_t separator = key.path.find(u'\\');
            const std::u16string_view root_name =
                std::u16string_view(key.path).substr(0, separator);
            const RegistryRoot* root = FindRoot(root_name);
            if (root == nullptr) {
                *error = "line " + std::to_string(key.line) + ": unknown root key \"" +
                         ToUtf8(root_name) + "\"";
                return false;
            }
            const std::u16string subkey =
                separator == std::u16string::npos ? u"" : key.path.substr(separator + 1);
            if (key.deleted) {
                RemoveTree(*root, subkey);
                continue;
            }
            auto& values = keys_[KeyIndex(*root, subkey)].values;
            for (const regfile::Value& value : key.values) SetValue(value, &values);
        }
        *keys = std::move(keys_);
        return true;
    }

private:
    static void SetValue(const regfile::Value& value, std::vector<RegistryValueData>* values) {
        const auto same_name = [&](const RegistryValueData& v) {
            return CompareNoCase(v.name, value.name) == 0;
        };
        if (value.deleted) {
            std::erase_if(*values, same_name);
            return;
        }
        RegistryValueData data{value.name, value.type, {value.data.begin(), value.data.end()}};
        const auto existing = std::find_if(values->begin(), values->end(), same_name);
        if (existing != values->end())
            *existing = std::move(data);
        else
            values->push_back(std::move(data));
    }

    static std::u16string KeyId(HKEY root, std::u16string_view subkey) {
        std::u16string id;
        for (const RegistryRoot& known : kRegistryRoots)
            if (known.key == root) id = known.name;
        return Folded(id + u'\\' + std::u16string(subkey));
    }

    size_t KeyIndex(const RegistryRoot& root, std::u16string_view subkey) {
        const auto [it, added] = index_.try_emplace(KeyId(root.key, subkey), keys_.size());
        if (added) keys_.push_back(RegistryKeyData{root.key, std::u16string(subkey), {}});
        return it->second;
    }

    void RemoveTree(const RegistryRoot& root, std::u16string_view subkey) {
        std::u16string prefix = KeyId(root.key, subkey);
        if (prefix.back() != u'\\') prefix += u'\\';
        std::erase_if(keys_, [&](const RegistryKeyData& key) {
            return (KeyId(key.root, key.path) + u'\\').starts_with(prefix);
        });
        index_.clear();
        for (size_t i = 0; i < keys_.size(); ++i) index_[KeyId(keys_[i].root, keys_[i].path)] = i;
    }

    std::vector<RegistryKeyData> keys_;
    std::map<std::u16string, size_t> index_;  // KeyId -> position in keys_
};

}  // namespace

bool ParseRegistryFile(std::string_view bytes, std::vector<RegistryKeyData>* keys,
                       std::string* error) {
    const regfile::NarrowDecoder utf8 = regfile::DecodeUtf8;
    std::u16string text;
    regfile::File file;
    if (!regfile::DecodeFile(bytes, utf8, &text, error)) return false;
    if (!regfile::Parse(text, utf8, &file, error)) return false;
    return Loader().Load(file, keys, error);
}

}  // namespace emu::internal
