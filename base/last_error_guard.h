// The guard that keeps the calling thread's last-error value across code that
// makes platform calls of its own.
#pragma once

#include "platform/win32.h"

namespace HvBase {

// Captures the last-error value when created and puts it back when destroyed,
// also when the scope is left by an exception.
class LastErrorGuard {
public:
    LastErrorGuard() : saved_(GetLastError()) {}
    ~LastErrorGuard() { SetLastError(saved_); }
    LastErrorGuard(const LastErrorGuard&) = delete;
    LastErrorGuard& operator=(const LastErrorGuard&) = delete;

private:
    DWORD saved_;
};

}  // namespace HvBase
