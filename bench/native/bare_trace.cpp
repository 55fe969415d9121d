/*
 * Hands out one static trace object whose virtual call ignores all its arguments.
 */
#include "bench/native/bare_trace.h"

namespace bench {
namespace {

class NullTrace final : public BareTrace {
public:
    void TraceW(DWORD, LPCWSTR, ...) override {}
};

NullTrace g_trace;

}  // namespace

BareTrace* GetBareTrace() { return &g_trace; }

}  // namespace bench
