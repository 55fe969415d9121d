// The floor of a trace call: one virtual call through an interface shaped as
// the trace's, to an implementation that does nothing.
#pragma once

#include "platform/win32.h"

namespace bench {

class BareTrace {
public:
    virtual void TraceW(DWORD level, LPCWSTR format, ...) = 0;

protected:
    ~BareTrace() = default;
};

// Defined in its own file, so the call cannot be inlined or left out.
BareTrace* GetBareTrace();

}  // namespace bench
