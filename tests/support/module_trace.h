// For test programs that read the lines of the module's own trace instance:
// before the first test, the trace key is set to write every level to the
// debugger output and the instance is created, so it keeps that
// configuration for the whole program whatever the tests do to the registry.
#pragma once

#include <gtest/gtest.h>

#include "base/trace/trace.h"
#include "tests/support/debug_capture.h"
#include "tests/support/registry_support.h"

namespace test {

class ModuleTraceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ResetTestRegistry();
        WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("EnableMask"), Dword(0xFFFFFFFF));
        WriteValue(HKEY_LOCAL_MACHINE, kTraceKey, TEXT("ParamsMask"),
                   Dword(HvBase::ParamDebuggerSink));
        ClearDebugOutput();
        HvBase::GetModuleTrace();
        ResetTestRegistry();
    }
};

inline const ::testing::Environment* const kModuleTraceEnvironment =
    ::testing::AddGlobalTestEnvironment(new ModuleTraceEnvironment);

}  // namespace test
