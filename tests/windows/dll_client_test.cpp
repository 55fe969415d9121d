// A caller of the real DLL: loads DaRureDuzezaRur.dll at run time, finds both
// exports by their GCC and their MSVC names, applies records and reads the
// values back from the system registry in both views. Windows only: it is
// the product module under Wine's loader and registry.
#include <gtest/gtest.h>

#include "api/DaRureDuzezaRur.h"
#include "tests/support/export_names.h"
#include "tests/support/registry_support.h"
#include "tests/support/sample_configs.h"

namespace {

using MemorySet = DWORD (*)(const DeDaduz::Memory::Config&);
using AppsSet = DWORD (*)(const DeDaduz::UserApps::Config&);

class DllClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetTestRegistry();
        module_ = LoadLibraryW(L"DaRureDuzezaRur.dll");
        ASSERT_NE(nullptr, module_) << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
        test::ResetTestRegistry();
    }

    template <typename Fn>
    Fn Export(const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    HMODULE module_ = nullptr;
};

TEST_F(DllClientTest, BothNamesOfEachExportAreTheSameFunction) {
    auto memory_gcc = Export<MemorySet>(test::kMemorySetGccName);
    auto memory_msvc = Export<MemorySet>(test::kMemorySetMsvcName);
    auto apps_gcc = Export<AppsSet>(test::kAppsSetGccName);
    auto apps_msvc = Export<AppsSet>(test::kAppsSetMsvcName);
    ASSERT_TRUE(memory_gcc && memory_msvc && apps_gcc && apps_msvc);
    EXPECT_EQ(memory_gcc, memory_msvc);
    EXPECT_EQ(apps_gcc, apps_msvc);
    EXPECT_EQ(nullptr, Export<void (*)()>("DllMain"));
}

TEST_F(DllClientTest, AppliedRecordsReachTheSystemRegistry) {
    auto memory_set = Export<MemorySet>(test::kMemorySetMsvcName);
    auto apps_set = Export<AppsSet>(test::kAppsSetMsvcName);
    ASSERT_TRUE(memory_set && apps_set);

    // Records whose members all differ: a member read from the wrong offset
    // of the caller's record shows as the wrong value.
    const DeDaduz::Memory::Config memory = test::SampleMemoryConfig();
    const DeDaduz::UserApps::Config apps = test::SampleAppsConfig();
    ASSERT_EQ(0u, memory_set(memory));
    ASSERT_EQ(0u, apps_set(apps));

    const auto crash = [](LPCWSTR name) {
        return test::ReadValue(HKEY_LOCAL_MACHINE, test::kCrashControl, name);
    };
    EXPECT_EQ(test::Dword(memory.CrashDumpEnabled), crash(L"CrashDumpEnabled"));
    EXPECT_EQ(test::Text(REG_EXPAND_SZ, memory.DumpFile), crash(L"DumpFile"));
    EXPECT_EQ(test::Text(REG_EXPAND_SZ, memory.MiniDumps.Dir), crash(L"MinidumpDir"));
    EXPECT_EQ(test::Dword(memory.MiniDumps.Count), crash(L"MinidumpsCount"));
    EXPECT_EQ(test::Dword(memory.AlwaysKeepMemoryDump), crash(L"AlwaysKeepMemoryDump"));
    EXPECT_EQ(test::Dword(memory.AutoReboot), crash(L"AutoReboot"));
    EXPECT_EQ(test::Dword(memory.LogEvent), crash(L"LogEvent"));
    EXPECT_EQ(test::Dword(memory.Overwrite), crash(L"Overwrite"));
    EXPECT_EQ(test::Dword(memory.SendAlert), crash(L"SendAlert"));

    const auto local = [](LPCWSTR name) {
        return test::ReadValue(HKEY_LOCAL_MACHINE, test::kLocalDumps, name, KEY_WOW64_64KEY);
    };
    EXPECT_EQ(test::Text(REG_EXPAND_SZ, apps.DumpFolder), local(L"DumpFolder"));
    EXPECT_EQ(test::Dword(apps.DumpCount), local(L"DumpCount"));
    EXPECT_EQ(test::Dword(apps.DumpType), local(L"DumpType"));
    EXPECT_FALSE(
        test::ReadValue(HKEY_LOCAL_MACHINE, test::kLocalDumps, L"DumpType", KEY_WOW64_32KEY))
        << "the local dumps go to the 64-bit view only";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), memory_set(DeDaduz::Memory::Config{}));
}

}  // namespace
