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

DeDaduz::Memory::Config MemoryConfig(DWORD count) {
    DeDaduz::Memory::Config config{};
    config.DumpFile = TEXT("%SystemRoot%\\MEMORY.DMP");
    config.CrashDumpEnabled = 2;
    config.AlwaysKeepMemoryDump = 1;
    config.AutoReboot = 0;
    config.LogEvent = 1;
    config.Overwrite = 7;
    config.SendAlert = 1;
    config.MiniDumps.Count = count;
    config.MiniDumps.Dir = TEXT("%SystemRoot%\\Minidump");
    return config;
}

std::vector<Step> MemorySteps(bool deletes_count) {
    using test::Dword;
    using test::Text;
    std::vector<Step> steps = {
        {"RegCreateKeyExW"},
        {"RegSetValueExW", TEXT("CrashDumpEnabled"), Dword(2)},
        {"RegSetValueExW", TEXT("DumpFile"), Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\MEMORY.DMP"))},
        {"RegSetValueExW", TEXT("MinidumpDir"),
         Text(REG_EXPAND_SZ, TEXT("%SystemRoot%\\Minidump"))},
        deletes_count ? Step{"RegDeleteValueW", TEXT("MinidumpsCount")}
                      : Step{"RegSetValueExW", TEXT("MinidumpsCount"), Dword(3)},
        {"RegSetValueExW", TEXT("AlwaysKeepMemoryDump"), Dword(1)},
        {"RegSetValueExW", TEXT("AutoReboot"), Dword(0)},
        {"RegSetValueExW", TEXT("LogEvent"), Dword(1)},
        {"RegSetValueExW", TEXT("Overwrite"), Dword(7)},
        {"RegSetValueExW", TEXT("SendAlert"), Dword(1)},
        {"RegCloseKey"},
    };
    return steps;
}

std::vector<Step> AppsSteps(bool deletes_count) {
    return {
        {"RegCreateKeyExW"},
        {"RegSetValueExW", TEXT("DumpFolder"), test::Text(REG_EXPAND_SZ, TEXT("C:\\Dumps"))},
        deletes_count ? Step{"RegDeleteValueW", TEXT("DumpCount")}
                      : Step{"RegSetValueExW", TEXT("DumpCount"), test::Dword(4)},
        {"RegSetValueExW", TEXT("DumpType"), test::Dword(2)},
        {"RegCloseKey"},
    };
}

std::vector<Export> Exports() {
    const auto memory = [](DWORD count) {
        return [count] { return DeDaduz::Memory::Config::Set(MemoryConfig(count)); };
    };
    const auto apps = [](DWORD count) {
        return [count] { return DeDaduz::UserApps::Config::Set({TEXT("C:\\Dumps"), count, 2}); };
    };
    return {
        {"memory, count written", test::kCrashControl, 0, MemorySteps(false), memory(3)},
        {"memory, count deleted", test::kCrashControl, 0, MemorySteps(true), memory(0)},
        {"apps, count written", test::kLocalDumps, KEY_WOW64_64KEY, AppsSteps(false), apps(4)},
        {"apps, count deleted", test::kLocalDumps, KEY_WOW64_64KEY, AppsSteps(true), apps(0)},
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
