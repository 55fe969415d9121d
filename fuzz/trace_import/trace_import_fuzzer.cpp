// dumpconfig import on any bytes, for the trace key and its module subkeys:
// it never crashes, a refusal names its line, and what it takes is only the
// table's values where the library reads them, in the form it reads them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "tools/dumpconfig/reg_import.h"
#include "tools/dumpconfig/trace_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    dumpconfig::ImportedSettings settings;
    std::string error;
    if (!dumpconfig::ParseImport(bytes, &settings, &error)) {
        fuzz::Check(error.rfind("line ", 0) == 0, "a refusal names its line", error);
        return 0;
    }
    for (const dumpconfig::TraceValueChange& change : settings.trace_changes) {
        fuzz::Check(change.module.find('\\') == std::string::npos, "a module is one subkey",
                    change.module);
        const dumpconfig::ValueRow* row =
            dumpconfig::FindTraceRow(!change.module.empty(), dumpconfig::Widen(change.name));
        fuzz::Check(row != nullptr, "a value the library reads where it is", change.name);
        if (change.deleted) continue;
        if (row->kind == dumpconfig::ValueKind::kText) {
            fuzz::Check(change.type == REG_SZ || change.type == REG_EXPAND_SZ, "a text's type",
                        change.name);
            fuzz::Check(change.text.size() < 520 &&
                            change.text.find(WCHAR{0}) == dumpconfig::WideString::npos,
                        "a text the library reads whole", change.name);
        } else {
            fuzz::Check(change.type == REG_DWORD, "a number is a REG_DWORD", change.name);
        }
    }
    return 0;
}
