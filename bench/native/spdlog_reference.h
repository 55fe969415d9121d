// The reference logger: spdlog with a pattern that has the trace's header
// fields, into a sink that formats each message as spdlog's own sinks do and
// then drops it (spdlog's null sink skips the formatting altogether).
#pragma once

#include <spdlog/logger.h>

#include <memory>

namespace bench {

std::shared_ptr<spdlog::logger> MakeReferenceLogger();

}  // namespace bench
