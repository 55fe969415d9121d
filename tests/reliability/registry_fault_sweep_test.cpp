// Every registry call of both exports failing alone with each of several
// codes: the export returns the code of a failed create or write and 0 for a
// failed delete or close, exactly one trace line names the failing operation,
// the values before the failing step are written and those after are not.
// POSIX only: the failures are injected through the emulation's controls.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/DaRureDuzezaRur.h"
#include "tests/support/message_support.h"
#include "tests/support/module_trace.h"
#include "tests/support/sample_configs.h"

namespace {

using HvBase::WString;
using test::StoredValue;

// One registry call of an export; a value step names its value.
struct Step {
    const char* call;
    LPCWSTR value = nullptr;                         // the value a write or delete names
    std::optional<StoredValue> data = std::nullopt;  // what a write stores
};

struct Export {
    const char* what;
    LPCWSTR key;
    REGSAM view;
    std::vector<Step> steps;  // in the order the export makes them
    std::function<DWORD()> call;
};

// The steps of the sample records, with what each write stores.
std::vector<Step> MemorySteps(bool deletes_count) {
    using test::Dword;
    using test::Text;
    const DeDaduz::Memory::Config c = test::SampleMemoryConfig();
    return {
        {"RegCreateKeyExW"},
        {"RegSetValueExW", TEXT("CrashDumpEnabled"), Dword(c.CrashDumpEnabled)},
        {"RegSetValueExW", TEXT("DumpFile"), Text(REG_EXPAND_SZ, c.DumpFile)},
        {"RegSetValueExW", TEXT("MinidumpDir"), Text(REG_EXPAND_SZ, c.MiniDumps.Dir)},
        deletes_count ? Step{"RegDeleteValueW", TEXT("MinidumpsCount")}
                      : Step{"RegSetValueExW", TEXT("MinidumpsCount"), Dword(c.MiniDumps.Count)},
        {"RegSetValueExW", TEXT("AlwaysKeepMemoryDump"), Dword(c.AlwaysKeepMemoryDump)},
        {"RegSetValueExW", TEXT("AutoReboot"), Dword(c.AutoReboot)},
        {"RegSetValueExW", TEXT("LogEvent"), Dword(c.LogEvent)},
        {"RegSetValueExW", TEXT("Overwrite"), Dword(c.Overwrite)},
        {"RegSetValueExW", TEXT("SendAlert"), Dword(c.SendAlert)},
        {"RegCloseKey"},
    };
}

std::vector<Step> AppsSteps(bool deletes_count) {
    const DeDaduz::UserApps::Config c = test::SampleAppsConfig();
    return {
        {"RegCreateKeyExW"},
        {"RegSetValueExW", TEXT("DumpFolder"), test::Text(REG_EXPAND_SZ, c.DumpFolder)},
        deletes_count ? Step{"RegDeleteValueW", TEXT("DumpCount")}
                      : Step{"RegSetValueExW", TEXT("DumpCount"), test::Dword(c.DumpCount)},
        {"RegSetValueExW", TEXT("DumpType"), test::Dword(c.DumpType)},
        {"RegCloseKey"},
    };
}

std::vector<Export> Exports() {
    const auto memory = [](DeDaduz::Memory::Config config) {
        return [config] { return DeDaduz::Memory::Config::Set(config); };
    };
    const auto apps = [](DeDaduz::UserApps::Config config) {
        return [config] { return DeDaduz::UserApps::Config::Set(config); };
    };
    return {
        {"memory, count written", test::kCrashControl, 0, MemorySteps(false),
         memory(test::SampleMemoryConfig())},
        {"memory, count deleted", test::kCrashControl, 0, MemorySteps(true),
         memory(test::SampleMemoryConfig(0))},
        {"apps, count written", test::kLocalDumps, KEY_WOW64_64KEY, AppsSteps(false),
         apps(test::SampleAppsConfig())},
        {"apps, count deleted", test::kLocalDumps, KEY_WOW64_64KEY, AppsSteps(true),
         apps(test::SampleAppsConfig(0))},
    };
}

std::string Hex8(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

// The one line the failing call gives, naming the operation that reports it.
std::string ExpectedLine(const Export& e, const Step& step, DWORD code) {
    const std::string call = step.call;
    if (call == "RegCreateKeyExW") {
        const std::string access = e.view != 0 ? "0x00000102" : "0x00000002";
        std::string key;
        for (const WCHAR* p = e.key; *p != 0; ++p) key += static_cast<char>(*p);
        return "E> [Registry::Key::CreateSubKey] RegCreateKeyEx(KeyName: \"" + key +
               "\", AccessRights: " + access + "), " + Hex8(code) + "\r\n";
    }
    if (call == "RegSetValueExW")
        return "E> [Registry::Record::SetValue] RegSetValueEx(), " + Hex8(code) + "\r\n";
    if (call == "RegDeleteValueW")
        return "E> [Registry::Record::DeleteValue] RegDeleteValue(), " + Hex8(code) + "\r\n";
    return "E> [Registry::Key::Close] RegCloseKey(), " + Hex8(code) + "\r\n";
}

class RegistryFaultSweepTest : public ::testing::Test {
protected:
    void TearDown() override { emu::Reset(); }
};

TEST_F(RegistryFaultSweepTest, EachCallFailingAloneWithEachCode) {
    const StoredValue kStale = test::Dword(99);  // what a delete should remove
    for (const Export& e : Exports()) {
        for (size_t failing = 0; failing < e.steps.size(); ++failing) {
            const Step& step = e.steps[failing];
            const std::string call = step.call;
            const bool only_traced = call == "RegDeleteValueW" || call == "RegCloseKey";
            for (DWORD code : {5u, 6u, 1009u, 1018u}) {
                SCOPED_TRACE(std::string(e.what) + ", " + call + " " +
                             (step.value ? test::Utf8(step.value) : "") + " fails with " +
                             std::to_string(code));
                emu::Reset();
                for (const Step& s : e.steps)
                    if (std::string(s.call) == "RegDeleteValueW")
                        test::WriteValue(HKEY_LOCAL_MACHINE, e.key, s.value, kStale, e.view);
                emu::ClearFaults();
                test::ClearDebugOutput();
                emu::FailCall(step.call, code, 1, step.value ? step.value : std::u16string_view());

                EXPECT_EQ(only_traced ? 0u : code, e.call());
                EXPECT_EQ(ExpectedLine(e, step, code), test::DebugOutput());

                // A failed create or write ends the export; a failed delete or
                // close does not.
                for (size_t s = 0; s < e.steps.size(); ++s) {
                    const Step& other = e.steps[s];
                    if (other.value == nullptr) continue;
                    const auto stored =
                        test::ReadValue(HKEY_LOCAL_MACHINE, e.key, other.value, e.view);
                    const bool ran = only_traced || s < failing;
                    if (std::string(other.call) == "RegDeleteValueW") {
                        const bool removed = ran && s != failing;
                        EXPECT_EQ(removed ? std::nullopt : std::optional(kStale), stored)
                            << test::Utf8(other.value);
                    } else {
                        EXPECT_EQ(ran ? other.data : std::nullopt, stored)
                            << test::Utf8(other.value);
                    }
                }
                // A failed close keeps its handle: the key's owner closes it
                // once, in its destructor, and only traces the failure.
                EXPECT_EQ(call == "RegCloseKey" ? 1u : 0u, emu::OpenKeyCount());
            }
        }
    }
}

}  // namespace
