// The meanings and defaults follow Microsoft's documentation of the
// CrashControl key (memory dump options) and of Windows Error Reporting's
// LocalDumps key; the defaults are those of a fresh installation of current
// Windows, and what kernel and apps write for a value the key lacks.
#include "tools/dumpconfig/value_descriptions.h"

#include <initializer_list>

namespace dumpconfig {

namespace {

// One number of a value with the text shown for it.
struct NamedNumber {
    DWORD number;
    const char* meaning;
};

// A value whose numbers stand for choices, not for amounts or switches.
struct Enumeration {
    const char* value;
    std::initializer_list<NamedNumber> numbers;
};

// FilterPages has a single entry because its other numbers are not to be called undocumented;
// NumberMeaning and UndocumentedNumber each make an exception for it by name.
const Enumeration kEnumerations[] = {
    {"CrashDumpEnabled",
     {{0, "none"},
      {1, "complete memory dump"},
      {2, "kernel memory dump"},
      {3, "small memory dump"},
      {7, "automatic memory dump"}}},
    {"DumpType", {{0, "custom dump"}, {1, "mini dump"}, {2, "full dump"}}},
    {"FilterPages", {{1, "with CrashDumpEnabled 1: active memory dump"}}},
};

// A value read as off for 0 and on for any other number; what is the text put before ": on" or ":
// off".
struct Flag {
    const char* value;
    const char* what;
};

const Flag kFlags[] = {
    {"AlwaysKeepMemoryDump", "keep the dump when disk space is low"},
    {"AutoReboot", "restart after a crash"},
    {"LogEvent", "write an event to the system log"},
    {"Overwrite", "overwrite an existing dump file"},
    {"SendAlert", "send an administrative alert"},
};

// clang-format off
const Absence kAbsences[] = {
    {"CrashDumpEnabled", Absence::kNumber, 7, nullptr, "automatic memory dump, the system's default"},
    {"DumpFile", Absence::kText, 0, "%SystemRoot%\\MEMORY.DMP", "the system's default"},
    {"MinidumpDir", Absence::kText, 0, "%SystemRoot%\\Minidump", "the system's default"},
    {"MinidumpsCount", Absence::kNone, 0, nullptr, "the system keeps its own default"},
    {"AlwaysKeepMemoryDump", Absence::kNumber, 0, nullptr, "off, the system's default"},
    {"AutoReboot", Absence::kNumber, 1, nullptr, "on, the system's default"},
    {"LogEvent", Absence::kNumber, 1, nullptr, "on, the system's default"},
    {"Overwrite", Absence::kNumber, 1, nullptr, "on, the system's default"},
    {"SendAlert", Absence::kNumber, 0, nullptr, "off, the system's default"},
    {"FilterPages", Absence::kNone, 0, nullptr, "CrashDumpEnabled 1 is a complete memory dump"},
    {"DumpFolder", Absence::kText, 0, "%LOCALAPPDATA%\\CrashDumps", "the system's default"},
    {"DumpCount", Absence::kNumber, 10, nullptr, "the system's default"},
    {"DumpType", Absence::kNumber, 1, nullptr, "mini dump, the system's default"},
    {"CustomDumpFlags", Absence::kNumber, 0x121, nullptr, "the system's default, used with DumpType 0"},
};
// clang-format on

// Value names compare as the registry compares them, without regard to case.
bool SameName(std::string_view a, std::string_view b) {
    // Equal lengths are settled first, so the loop can index both names with one counter.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds A to Z alone, which is enough for the ASCII names in these tables and does not
        // depend on the locale.
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Null means that the numbers of the value are not a list of choices, or that the name is unknown.
const Enumeration* FindEnumeration(std::string_view name) {
    for (const Enumeration& e : kEnumerations)
        if (SameName(e.value, name)) return &e;
    return nullptr;
}

}  // namespace

// Tries the enumerations, then the flags. CrashDumpEnabled 5 gives "not a documented value",
// FilterPages 0 gives nothing, AutoReboot 1 gives "restart after a crash: on", and DumpCount 10
// falls through both tables and gives nothing.
std::optional<std::string> NumberMeaning(std::string_view name, DWORD number) {
    if (const Enumeration* e = FindEnumeration(name)) {
        for (const NamedNumber& n : e->numbers)
            if (n.number == number) return n.meaning;
        if (SameName(name, "FilterPages")) return std::nullopt;
        return "not a documented value";
    }
    for (const Flag& flag : kFlags)
        if (SameName(flag.value, name)) return std::string(flag.what) + (number ? ": on" : ": off");
    return std::nullopt;
}

// The pointer leads into a static table: it stays valid and is not the caller's to free.
const Absence* FindAbsence(std::string_view name) {
    for (const Absence& absence : kAbsences)
        if (SameName(absence.value, name)) return &absence;
    return nullptr;
}

std::optional<DWORD> DocumentedType(std::string_view name) {
    // The text values have to be picked out first: they are in kAbsences as well and would
    // otherwise come back as REG_DWORD.
    for (const char* text : {"DumpFile", "MinidumpDir", "DumpFolder"})
        if (SameName(text, name)) return REG_EXPAND_SZ;
    // What remains in kAbsences is numeric, so a text value added there must also join the list
    // above.
    if (FindAbsence(name) != nullptr) return REG_DWORD;
    return std::nullopt;
}

// Builds the list while searching it and drops it on a match. DumpType 3 gives "0 custom dump, 1
// mini dump, 2 full dump"; DumpType 2 gives nothing.
std::optional<std::string> UndocumentedNumber(std::string_view name, DWORD number) {
    const Enumeration* e = FindEnumeration(name);
    if (e == nullptr || SameName(name, "FilterPages")) return std::nullopt;
    std::string list;
    for (const NamedNumber& n : e->numbers) {
        if (n.number == number) return std::nullopt;
        list += (list.empty() ? "" : ", ") + std::to_string(n.number) + " " + n.meaning;
    }
    return list;
}

}  // namespace dumpconfig
