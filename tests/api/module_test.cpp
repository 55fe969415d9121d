// The product module loaded and unloaded through the emulation's loader, and
// its exports found by name, as a caller that loads it at run time would.
// POSIX only: it observes DllMain through the emulation's loader controls.
#include <gtest/gtest.h>

#include "api/DaRureDuzezaRur.h"
#include "tests/support/registry_support.h"

namespace {

using MemorySet = DWORD (*)(const DeDaduz::Memory::Config&);
using AppsSet = DWORD (*)(const DeDaduz::UserApps::Config&);

// The tests compare absolute figures, such as exactly two DllMain calls and zero registry opens,
// so the emulation is reset on both sides of each one.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { emu::Reset(); }
    void TearDown() override { emu::Reset(); }
};

TEST_F(ModuleTest, LoadAndUnloadRunDllMainOnly) {
    HMODULE module = LoadLibraryW(TEXT("DaRureDuzezaRur.dll"));
    ASSERT_NE(nullptr, module) << GetLastError();
    EXPECT_TRUE(emu::ThreadCallsDisabled(module));
    EXPECT_TRUE(FreeLibrary(module));

    // Read only after FreeLibrary, since the second record is the detach that the unload causes.
    // The size is asserted, not just expected, because calls[0] and calls[1] are indexed next.
    const auto calls = emu::DllMainCalls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(static_cast<DWORD>(DLL_PROCESS_ATTACH), calls[0].reason);
    EXPECT_EQ(static_cast<DWORD>(DLL_PROCESS_DETACH), calls[1].reason);
    for (const auto& call : calls) {
        EXPECT_EQ("libDaRureDuzezaRur.so", call.module);
        EXPECT_EQ(TRUE, call.result);
    }
    // Loading touches neither the registry nor the trace.
    EXPECT_EQ(0u, emu::CallCount("RegOpenKeyExW"));
    EXPECT_EQ(0u, emu::CallCount("RegCreateKeyExW"));
    EXPECT_EQ("", emu::DebugOutput());
}

TEST_F(ModuleTest, ExportsOnlyTheTwoOperations) {
    HMODULE module = LoadLibraryW(TEXT("DaRureDuzezaRur.dll"));
    ASSERT_NE(nullptr, module);
    // The loader compares names as text, so renaming a namespace or class or changing the
    // parameter type breaks this lookup. The mangled name leaves out the return type, so MemorySet
    // and AppsSet must be kept in step with the real functions by hand.
    EXPECT_NE(nullptr, GetProcAddress(module, "_ZN7DeDaduz6Memory6Config3SetERKS1_"));
    EXPECT_NE(nullptr, GetProcAddress(module, "_ZN7DeDaduz8UserApps6Config3SetERKS1_"));
    for (const char* hidden : {"DllMain", "_ZN8Registry3KeyC1Ei", "_ZN6HvBase14GetModuleTraceEv"}) {
        EXPECT_EQ(nullptr, GetProcAddress(module, hidden)) << hidden;
        // Read straight after the lookup, before another call on this thread can replace the last
        // error.
        EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
    }
    FreeLibrary(module);
}

TEST_F(ModuleTest, ExportsCalledThroughTheLoaderWriteTheRegistry) {
    HMODULE module = LoadLibraryW(TEXT("DaRureDuzezaRur.dll"));
    ASSERT_NE(nullptr, module);
    auto memory_set = reinterpret_cast<MemorySet>(
        reinterpret_cast<void*>(GetProcAddress(module, "_ZN7DeDaduz6Memory6Config3SetERKS1_")));
    auto apps_set = reinterpret_cast<AppsSet>(
        reinterpret_cast<void*>(GetProcAddress(module, "_ZN7DeDaduz8UserApps6Config3SetERKS1_")));
    // Stops here if either lookup failed, because the calls below would jump through a null
    // pointer.
    ASSERT_TRUE(memory_set && apps_set);

    DeDaduz::Memory::Config memory{};
    memory.DumpFile = TEXT("C:\\MEMORY.DMP");
    memory.CrashDumpEnabled = 3;
    memory.MiniDumps.Dir = TEXT("C:\\Minidump");
    EXPECT_EQ(0u, memory_set(memory));
    // The initialiser is positional: its second member, 4, is the value read back below as
    // DumpCount.
    EXPECT_EQ(0u, apps_set({TEXT("C:\\Dumps"), 4, 1}));
    // Unloaded before the values are read, so they are seen to outlast the module that wrote them.
    FreeLibrary(module);

    // The module and this program share one registry, as processes share advapi32.
    EXPECT_EQ(test::Dword(3),
              test::ReadValue(HKEY_LOCAL_MACHINE, test::kCrashControl, TEXT("CrashDumpEnabled")));
    EXPECT_EQ(test::Dword(4), test::ReadValue(HKEY_LOCAL_MACHINE, test::kLocalDumps,
                                              TEXT("DumpCount"), KEY_WOW64_64KEY));
    // Counted last, so it covers the keys opened by both Set calls and by the reads above.
    EXPECT_EQ(0u, emu::OpenKeyCount());
}

}  // namespace
