#include "api/DaRureDuzezaRur.h"
#include "common/registry.h"

namespace DeDaduz::UserApps {

DWORD Config::Set(const Config& config) {
    Registry::Key key(0);
    // KEY_WOW64_64KEY: the settings live in the 64-bit view, which a 32-bit
    // caller would otherwise not reach.
    if (key.CreateSubKey(TEXT("SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps"),
                         KEY_SET_VALUE | KEY_WOW64_64KEY) == Registry::Key::Failed)
        return GetLastError();
    Registry::Record record(key);

    if (config.DumpFolder != nullptr &&
        !record.SetValue_String(TEXT("DumpFolder"), config.DumpFolder, true))
        return GetLastError();
    if (config.DumpCount != 0) {
        if (!record.SetValue_DWORD(TEXT("DumpCount"), config.DumpCount)) return GetLastError();
    } else {
        record.DeleteValue(TEXT("DumpCount"));  // absent is as good as removed
    }
    if (!record.SetValue_DWORD(TEXT("DumpType"), config.DumpType)) return GetLastError();
    return ERROR_SUCCESS;
}

}  // namespace DeDaduz::UserApps
