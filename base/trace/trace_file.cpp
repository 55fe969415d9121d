/*
 * Puts trace output into the log file in two stages: PrepareLogFile empties or marks it at
 * construction and reload, then WriteToFile appends each line through a short-lived TraceFile.
 */
#include "base/trace/trace_file.h"

#include "base/trace/trace.h"
#include "base/trace/trace_directories.h"
#include "base/trace/trace_impl.h"

namespace HvBase {

namespace {

constexpr char kSeparator[] =
    "\r\n********************************************************************\r\n\r\n";
// 2 + 68 + 4 characters, without the NUL.
static_assert(sizeof kSeparator - 1 == 74);

HANDLE OpenForAppend(LPCWSTR path, DWORD disposition) {
    return CreateFileW(path, SYNCHRONIZE | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TraceFile::TraceFile(LPCWSTR path, bool common, bool keep) {
    const DWORD disposition = common || keep ? OPEN_ALWAYS : CREATE_ALWAYS;
    file_.Reset(OpenForAppend(path, disposition));
    if (!file_.IsValid() && CreatePathDirectories(path))
        file_.Reset(OpenForAppend(path, disposition));
}

void TraceFile::Write(const void* data, DWORD size) {
    DWORD written = 0;
    WriteFile(file_.Get(), data, size, &written, nullptr);
}

void CTraceImpl::WriteToFile(const TraceBuffer& line) {
    const auto path = config_.LogFilePath();
    // Keep is true here, since CREATE_ALWAYS would erase the earlier lines.
    TraceFile file(path->c_str(), config_.CommonFileFlag() != 0, true);
    // Size counts the NUL, which stays out of the file; at size 0 the subtraction would wrap to
    // 0xFFFFFFFF.
    if (file.IsOpen() && line.Size() != 0) file.Write(line.Data(), line.Size() - 1);
}

void CTraceImpl::PrepareLogFile() {
    const auto path = config_.LogFilePath();
    const bool common = config_.CommonFileFlag() != 0;
    const bool keep = (config_.ParamsMask() & ParamKeepLogFile) != 0;
    TraceFile file(path->c_str(), common, keep);
    // Only a kept, unshared file is marked; an emptied one has nothing to separate.
    if (!common && keep && file.IsOpen()) file.Write(kSeparator, sizeof kSeparator - 1);
}

}  // namespace HvBase
