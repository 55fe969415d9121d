// The message-table module that holds the texts of a code's range.
#pragma once

#include "base/unique_handle.h"
#include "platform/win32.h"

namespace HvBase {

// The module that the table of code ranges gives for `code`, tested row by row:
// "HvError.dll" (bits 25 and 26 set), "ActiveDS.dll", "NtDll.dll",
// "wbem\wmiutils.dll"; null for the system message table.
LPCWSTR MessageModuleName(DWORD code);

// Owns the module of one code, loaded as a data file (none of its code runs)
// for as long as the object lives. The handle is null when no row matches or
// the module does not load; the system message table serves then.
class MessageModule {
public:
    explicit MessageModule(DWORD code);

    HMODULE Handle() const { return module_.Get(); }

private:
    UniqueModule module_;
};

}  // namespace HvBase
