// The work the benchmarks time, shared by the native benchmarks and the
// Windows harness: the library's side of each pair and the reference it is
// compared with (the same platform calls without the library around them).
#pragma once

#include <string>

#include "api/DaRureDuzezaRur.h"
#include "base/wstring.h"
#include "platform/win32.h"
#include "tests/support/sample_configs.h"

namespace bench {

// The message of a failed registry write, as the registry layer traces it.
constexpr WCHAR kFormat[] = TEXT("[%s] RegSetValueEx(), 0x%08X");
constexpr WCHAR kOperation[] = TEXT("Registry::Record::SetValue");
constexpr DWORD kCode = ERROR_ACCESS_DENIED;

// Every header field: date, time, milliseconds, module name, session,
// process and thread.
constexpr DWORD kAllHeaderFields = 0xFC00;

// Where the file benchmarks write; the trace's own file is DaRureDuzezaRur.log there.
constexpr WCHAR kLogDirectory[] = TEXT("C:\\darure-bench\\");
constexpr WCHAR kTraceLogFile[] = TEXT("C:\\darure-bench\\DaRureDuzezaRur.log");
constexpr WCHAR kFloorLogFile[] = TEXT("C:\\darure-bench\\floor.log");

// Replaces the trace configuration with EnableMask and ParamsMask (and
// TracePath kLogDirectory); RemoveTraceConfiguration leaves the trace off.
void ConfigureTrace(DWORD enable_mask, DWORD params_mask);
void RemoveTraceConfiguration();

// The whole content of a file, "" when it cannot be read.
std::string ReadWholeFile(LPCWSTR path);

// The floor of the file sink: the open-append-close calls the trace makes for
// every line, with the bytes it writes.
class FileFloor {
public:
    FileFloor(LPCWSTR path, std::string bytes);
    void WriteLine() const;

private:
    LPCWSTR path_;
    std::string bytes_;
};

// The record Config::Set is timed with; every step writes.
using test::SampleMemoryConfig;
// The same registry calls as Config::Set, made directly: create the key, the
// nine values in their order, close. Returns the first failing code.
DWORD BareMemoryConfigSet(const DeDaduz::Memory::Config& config);

// One FormatMessageW from the system table in `language`, its buffer freed;
// returns the length of the text (0 when there is none).
DWORD BareFormatMessage(DWORD code, DWORD language);

}  // namespace bench
