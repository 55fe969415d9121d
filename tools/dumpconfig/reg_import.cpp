/*
 * Turns the bytes of a .reg file into the changes it asks for, refusing the whole file at the
 * first thing it does not accept. ParseImport decodes the bytes, parses them into keys and values,
 * and hands these to an Importer, which goes through them in file order. ImportKey sorts each key
 * into the settings keys or the trace key, and the value methods check a value's form before they
 * convert it. The check for a cut-short file comes last, when *settings is already filled, so its
 * content counts only after a true return.
 */
#include "tools/dumpconfig/reg_import.h"

#include <windows.h>

#include <algorithm>

#include "reg_file.h"
#include "tools/dumpconfig/trace_values.h"

namespace dumpconfig {

namespace {

std::string At(size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

std::string FullPath(const SettingsKey& key) { return "HKEY_LOCAL_MACHINE\\" + Narrow(key.path); }

// Compares without regard to case, as the registry does with key names. Null means the path is not
// in kSettingsKeys, and ImportKey then tries the trace key.
const SettingsKey* FindKey(const std::u16string& path) {
    for (const SettingsKey* key : kSettingsKeys)
        if (lstrcmpiW(FromU16(path).c_str(), Widen(FullPath(*key)).c_str()) == 0) return key;
    return nullptr;
}

// Gathers the changes in settings_ and the first error in error_. Import moves settings_ out on
// success, so one Importer serves one file.
class Importer {
public:
    bool Import(const regfile::File& file, ImportedSettings* settings, std::string* error) {
        for (const regfile::Key& key : file.keys)
            if (!ImportKey(key)) {
                *error = error_;
                return false;
            }
        *settings = std::move(settings_);
        return true;
    }

private:
    bool Fail(size_t line, const std::string& what) {
        error_ = At(line, what);
        return false;
    }

    // Tells the keys apart by address, so it needs the pointer FindKey returned, not one to a
    // copy. A key other than kCrashControlKey is taken as the apps key.
    std::optional<Changes>& ChangesOf(const SettingsKey* key) {
        return key == &kCrashControlKey ? settings_.kernel : settings_.apps;
    }

    // The trace key ("" in `*module`) or one module's subkey below it.
    static bool IsTraceKey(const std::u16string& path, std::string* module) {
        const WideString key = Widen(FullPath(kTraceKey));
        const WideString full = FromU16(path);
        // Only the part as long as the trace key's own path is compared here; what follows it is
        // judged below.
        if (full.size() < key.size() ||
            lstrcmpiW(full.substr(0, key.size()).c_str(), key.c_str()) != 0)
            return false;
        if (full.size() == key.size()) {
            module->clear();
            return true;
        }
        const WideString rest = full.substr(key.size());
        // The rest must be one backslash and one name. "\abc" gives the module abc, while "abc" (a
        // sibling key whose name merely starts the same), "\" alone and "\a\b" are refused.
        if (rest.size() < 2 || rest[0] != '\\' || rest.find('\\', 1) != WideString::npos)
            return false;
        *module = Narrow(rest.substr(1));
        return true;
    }

    bool ImportTraceKey(const regfile::Key& key, const std::string& module) {
        if (key.deleted)
            return Fail(key.line, "[-" + Narrow(FromU16(key.path)) +
                                      "] deletes the trace's configuration; import deletes only "
                                      "its values (\"name\"=-)");
        // Set before the values are looked at, so a file that names the key without any values
        // still counts as naming it.
        settings_.trace = true;
        const std::string place = module.empty() ? "the trace key" : "a module's subkey";
        for (const regfile::Value& value : key.values) {
            // The default value has an empty name and gets no lookup; it fails below like an
            // unknown name. Which rows are valid depends on whether the key is a module's subkey.
            const ValueRow* row =
                value.name.empty() ? nullptr : FindTraceRow(!module.empty(), FromU16(value.name));
            std::string quoted(1, '"');
            quoted.append(Narrow(FromU16(value.name))).append(1, '"');
            if (row == nullptr)
                return Fail(value.line, quoted + " is not a value the library reads in " + place);
            // A deletion keeps the number 0 and the empty text given here, so the deleted flag is
            // what tells it from a stored 0 or an empty text.
            TraceValueChange change{module, row->name, value.deleted, value.type, 0, {}};
            if (!value.deleted) {
                const RegistryValue stored{FromU16(value.name), value.type,
                                           std::vector<BYTE>(value.data.begin(), value.data.end())};
                // This comes before the conversions below, which do not check the form again and
                // ignore what AsDword returns.
                if (!InReadForm(*row, stored))
                    return Fail(value.line,
                                quoted + " must be " +
                                    (row->kind == ValueKind::kText
                                         ? "REG_SZ or REG_EXPAND_SZ text of at most 519 "
                                           "characters ended by its NUL"
                                         : "a REG_DWORD, written dword:<8 hex digits>") +
                                    ", as the library reads it");
                if (row->kind == ValueKind::kText)
                    change.text = AsText(stored);
                else
                    AsDword(stored, &change.number);
            }
            // Appended without merging: a name given twice leaves two changes, in file order. The
            // Changes of the other keys keep just the last one.
            settings_.trace_changes.push_back(std::move(change));
        }
        return true;
    }

    bool ImportKey(const regfile::Key& key) {
        const SettingsKey* settings_key = FindKey(key.path);
        std::string module;
        if (settings_key == nullptr && IsTraceKey(key.path, &module))
            return ImportTraceKey(key, module);
        if (settings_key == nullptr)
            return Fail(key.line, "the key " + Narrow(FromU16(key.path)) +
                                      " is not one the library writes or reads (only " +
                                      FullPath(kCrashControlKey) + ", " + FullPath(kLocalDumpsKey) +
                                      ", " + FullPath(kTraceKey) + " and its module subkeys)");
        std::optional<Changes>& changes = ChangesOf(settings_key);
        // Of the settings keys only LocalDumps may be deleted. A deletion after a section that
        // sets the key is a conflict, but deleting it twice is accepted.
        if (key.deleted) {
            if (settings_key != &kLocalDumpsKey)
                return Fail(key.line, "[-" + FullPath(*settings_key) +
                                          "] deletes the key; import deletes only LocalDumps "
                                          "(local dumps off, as apps --off)");
            if (changes) return Fail(key.line, "LocalDumps is both set and deleted");
            settings_.apps_off = true;
            return true;
        }
        // The same conflict in the other order, so the result does not depend on which section
        // comes first.
        if (settings_key == &kLocalDumpsKey && settings_.apps_off)
            return Fail(key.line, "LocalDumps is both deleted and set");
        // Created even for a section without values, so an empty LocalDumps section counts as
        // setting the key and conflicts with a later deletion. A section that names the key again
        // adds to the same Changes.
        if (!changes) changes.emplace();
        for (const regfile::Value& value : key.values)
            if (!ImportValue(*settings_key, value, &*changes)) return false;
        return true;
    }

    bool ImportValue(const SettingsKey& key, const regfile::Value& value, Changes* changes) {
        if (value.name.empty())
            return Fail(value.line, "the default value (@) is not one the library writes");
        const ValueRow* row = FindRow(key, FromU16(value.name));
        std::string quoted(1, '"');  // appended: GCC 12 warns falsely (-Wrestrict) on "\"" + ...
        quoted.append(Narrow(FromU16(value.name))).append(1, '"');
        // A row can be in the table and still be refused here, when its writer is not the export.
        if (row == nullptr || row->writer != Writer::kExport)
            return Fail(value.line, quoted + " is not a value the library writes in " + key.name);
        if (value.deleted) {
            // A count has a meaning when absent, which the empty Setting below stands for. Other
            // kinds have no such form, so deleting them is an error.
            if (row->kind != ValueKind::kCount)
                return Fail(value.line, quoted +
                                            "=- deletes the value; import deletes only the counts "
                                            "(MinidumpsCount, DumpCount), as export writes them");
            (*changes)[row->name] = Setting{};
            return true;
        }
        const RegistryValue stored{FromU16(value.name), value.type,
                                   std::vector<BYTE>(value.data.begin(), value.data.end())};
        // A wrong type is caught here with a message on how to write the right one. That leaves
        // MalformedText, called next, to report a wrong size or a wrong ending.
        if (stored.type != row->type)
            return Fail(value.line,
                        quoted + " must be " +
                            (row->type == REG_DWORD ? "a REG_DWORD, written dword:<8 hex digits>"
                                                    : "a REG_EXPAND_SZ, written hex(2):<bytes>") +
                            ", as the library writes it");
        const std::string malformed = MalformedText(*row, stored);
        if (!malformed.empty())
            return Fail(value.line, quoted + " is " + malformed + ", not as the library writes it");
        DWORD number = 0;
        if (row->type == REG_EXPAND_SZ) {
            (*changes)[row->name] = Path(AsText(stored));
            return true;
        }
        // Cannot fail here, as the type and the size of four bytes have been checked. The form
        // check that follows then stops a flag above 0xFF: 255 passes, 256 does not. A count of 0
        // becomes the same empty Setting as a deleted count.
        AsDword(stored, &number);
        if (!InWrittenForm(*row, stored))
            return Fail(value.line, quoted + " " + NumberText(number) +
                                        " is more than the record's flag byte "
                                        "carries");
        (*changes)[row->name] =
            row->kind == ValueKind::kCount && number == 0 ? Setting{} : Number(number);
        return true;
    }

    ImportedSettings settings_;
    std::string error_;
};

// regedit ends every key's values with an empty line, the last key's too, so
// a file cut short at the end of a line inside a key's values (which the
// codec takes, as every line of it is whole) still shows: its last line is
// not empty. Without this, such a cut would apply a key's first values alone.
bool EndsAfterAWholeKey(const std::u16string& text, std::string* error) {
    // Steps back over the last line break and any blanks before it. Text ending in "01\r\n\r\n"
    // then stands just after a line feed and passes; text ending in "01\r\n" stands after the 1
    // and is refused.
    size_t end = text.size();
    if (end != 0 && text[end - 1] == u'\n') --end;  // the codec has checked the break
    if (end != 0 && text[end - 1] == u'\r') --end;
    while (end != 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    if (end == 0 || text[end - 1] == u'\n') return true;
    // With the text ending in a line break, the number of breaks is the number of its last line.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), u'\n'));
    *error = "line " + std::to_string(lines) +
             ": the file ends without the empty line that ends a key's values: it is cut short "
             "or was not saved whole";
    return false;
}

}  // namespace

bool ParseImport(std::string_view bytes, ImportedSettings* settings, std::string* error) {
    const regfile::NarrowDecoder ansi = DecodeAnsi;
    std::u16string text;
    regfile::File file;
    if (!regfile::DecodeFile(bytes, ansi, &text, error)) return false;
    if (!regfile::Parse(text, ansi, &file, error)) return false;
    // The importer runs first, so a bad line is reported ahead of a missing end.
    return Importer().Import(file, settings, error) && EndsAfterAWholeKey(text, error);
}

}  // namespace dumpconfig
