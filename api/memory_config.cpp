#include "api/DaRureDuzezaRur.h"
#include "base/trace/trace.h"
#include "common/registry.h"

namespace DeDaduz::Memory {

namespace {
constexpr WCHAR kOperation[] = TEXT("DeDaduz::Memory::Config::Set");

bool IsNullOrEmpty(LPCWSTR text) { return text == nullptr || text[0] == 0; }
}  // namespace

DWORD Config::Set(const Config& config) {
    if (IsNullOrEmpty(config.DumpFile)) {
        HvBase::GetModuleTrace()->TraceW(HvBase::LevelError,
                                         TEXT("[%s] Config.DumpFile: NULL or EMPTY"), kOperation);
        return ERROR_INVALID_PARAMETER;
    }
    if (IsNullOrEmpty(config.MiniDumps.Dir)) {
        HvBase::GetModuleTrace()->TraceW(
            HvBase::LevelError, TEXT("[%s] Config.MiniDumps.Dir: NULL or EMPTY"), kOperation);
        return ERROR_INVALID_PARAMETER;
    }

    Registry::Key key(0);
    if (key.CreateSubKey(TEXT("System\\CurrentControlSet\\Control\\CrashControl"), KEY_SET_VALUE) ==
        Registry::Key::Failed)
        return GetLastError();
    Registry::Record record(key);

    // The steps run in this order and stop at the first failure; what was
    // written before it stays. A failed delete of the count does not stop them.
    const auto write_count = [&] {
        if (config.MiniDumps.Count != 0)
            return record.SetValue_DWORD(TEXT("MinidumpsCount"), config.MiniDumps.Count);
        record.DeleteValue(TEXT("MinidumpsCount"));
        return true;
    };
    const bool written =
        record.SetValue_DWORD(TEXT("CrashDumpEnabled"), config.CrashDumpEnabled) &&
        record.SetValue_String(TEXT("DumpFile"), config.DumpFile, true) &&
        record.SetValue_String(TEXT("MinidumpDir"), config.MiniDumps.Dir, true) && write_count() &&
        record.SetValue_DWORD(TEXT("AlwaysKeepMemoryDump"), config.AlwaysKeepMemoryDump) &&
        record.SetValue_DWORD(TEXT("AutoReboot"), config.AutoReboot) &&
        record.SetValue_DWORD(TEXT("LogEvent"), config.LogEvent) &&
        record.SetValue_DWORD(TEXT("Overwrite"), config.Overwrite) &&
        record.SetValue_DWORD(TEXT("SendAlert"), config.SendAlert);
    // The code is read before the key's destructor closes it.
    return written ? ERROR_SUCCESS : GetLastError();
}

}  // namespace DeDaduz::Memory
