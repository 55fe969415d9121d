// The reference logger: spdlog with a pattern that has the trace's header
// fields. Shared by the native benchmarks and the Windows harness.
#pragma once

#include <spdlog/logger.h>

#include <memory>

namespace bench {

// The message of the benchmarks' line (kFormat, kOperation) in spdlog's terms.
constexpr char kNarrowFormat[] = "[{}] RegSetValueEx(), 0x{:08X}";
constexpr char kNarrowOperation[] = "Registry::Record::SetValue";

// Into a sink that formats each message as spdlog's own sinks do and then
// drops it (spdlog's null sink skips the formatting altogether).
std::shared_ptr<spdlog::logger> MakeReferenceLogger();

#ifdef _WIN32
// Into spdlog's own debugger-output sink (msvc_sink), which formats each
// message and passes it to OutputDebugStringA, as the trace's debugger sink
// does.
std::shared_ptr<spdlog::logger> MakeDebuggerReferenceLogger();
#endif

}  // namespace bench
