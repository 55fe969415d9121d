// The log file, opened for one line or one preparation and closed again, so
// that nothing is held open between lines and the file can be shared by
// modules and processes.
#pragma once

#include "base/unique_handle.h"
#include "platform/win32.h"

namespace HvBase {

class TraceFile {
public:
    // Opens for appending with read and write sharing: created when missing,
    // emptied unless `common` or `keep`. When the open fails, the missing
    // directories are created and the open is tried once more.
    TraceFile(LPCWSTR path, bool common, bool keep);

    bool IsOpen() const { return file_.IsValid(); }
    // One write call: with append-only access it lands whole at the end.
    void Write(const void* data, DWORD size);

private:
    UniqueFileHandle file_;
};

}  // namespace HvBase
