// export --trace: the trace key and its module subkeys as .reg keys.
#include <algorithm>

#include "reg_file.h"
#include "tools/dumpconfig/settings.h"
#include "tools/dumpconfig/trace_values.h"
#include "tools/dumpconfig/trace_view.h"

namespace dumpconfig {

namespace {

// The key is built in two passes. The first walks the table's rows, so a value the library reads
// here gets an entry even when it is not stored; the second walks the stored values and names in a
// comment those the first pass left out.
regfile::Key ExportedKey(const std::string& module, const std::vector<RegistryValue>& values) {
    regfile::Key key;
    key.path = ToU16(TEXT("HKEY_LOCAL_MACHINE\\") + WideString(kTraceKey.path) +
                     (module.empty() ? WideString() : TEXT("\\") + Widen(module)));
    const bool in_module = !module.empty();
    for (const ValueRow& row : ValueRows()) {
        // FindTraceRow must give back this very row: that drops rows the library reads only at the
        // other level, such as a key-only value while a module's subkey is exported.
        if (row.key != &kTraceKey || FindTraceRow(in_module, Widen(row.name)) != &row) continue;
        // The match ignores case, and an entry with data takes the stored spelling of the name,
        // not the table's.
        const RegistryValue* stored = FindStored(values, Widen(row.name));
        if (stored == nullptr)
            key.values.push_back({ToU16(Widen(row.name)), true, 0, {}, 0});
        else if (InReadForm(row, *stored))
            key.values.push_back({ToU16(stored->name),
                                  false,
                                  stored->type,
                                  {stored->data.begin(), stored->data.end()},
                                  0});
    }
    for (const RegistryValue& value : values) {
        const ValueRow* row = value.name.empty() ? nullptr : FindTraceRow(in_module, value.name);
        // A value in its read form already stands among the entries. What goes on from here is an
        // unknown name, a name not read at this level, or a known one in another form; a null row
        // tells the first two from the last.
        if (row != nullptr && InReadForm(*row, value)) continue;
        const std::string name = value.name.empty() ? "(Default)" : Narrow(value.name);
        key.comments.push_back(ToU16(
            Widen(Quoted(name) + " (" + TypeName(value.type) +
                  (row != nullptr ? ") is not in a form the library reads as it looks; not exported"
                                  : ") is not a value the library reads here; not exported"))));
    }
    return key;
}

}  // namespace

// `keys` is appended to only after the listing has succeeded, so on an error the caller's list is
// as it was. ListKey reports a missing key as no error, which is why `exists` is turned into a
// code of its own here.
DWORD ExportTraceKeys(std::vector<regfile::Key>* keys) {
    const KeyListing listing = ListKey();
    if (listing.error != ERROR_SUCCESS) return listing.error;
    if (!listing.exists) return ERROR_FILE_NOT_FOUND;
    regfile::Key key = ExportedKey({}, listing.values);
    // The subkeys wait in a list of their own because the loop may still add comments to the
    // parent, which has to come before them in `keys`.
    std::vector<regfile::Key> subkeys;
    // The test c >= 0 keeps bytes of non-ASCII characters, negative where char is signed, from
    // passing for control characters.
    for (const auto& [module, values] : listing.subkeys) {
        // A key line cannot carry a line break; such a name is only named.
        if (std::any_of(module.begin(), module.end(), [](char c) { return c >= 0 && c < 0x20; }))
            key.comments.push_back(ToU16(Widen(module)) +
                                   u" below this key has a name a .reg file cannot hold; not "
                                   u"exported");
        else
            subkeys.push_back(ExportedKey(module, values));
    }
    keys->push_back(std::move(key));
    for (regfile::Key& subkey : subkeys) keys->push_back(std::move(subkey));
    return ERROR_SUCCESS;
}

}  // namespace dumpconfig
