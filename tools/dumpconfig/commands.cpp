#include "tools/dumpconfig/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/DaRureDuzezaRur.h"
#include "tools/dumpconfig/error_text.h"
#include "tools/dumpconfig/key_values.h"
#include "tools/dumpconfig/reg_export.h"
#include "tools/dumpconfig/value_descriptions.h"

namespace dumpconfig {

namespace {

int Failed(Output& output, DWORD code) {
    output.PrintError(ErrorText(code) + "\n");
    return kExitFailure;
}

// The library writes what it is given; the tool says when that is not a
// value the documentation lists.
void WarnIfUndocumented(Output& output, const char* name, DWORD number) {
    if (const auto documented = UndocumentedNumber(name, number))
        output.PrintError("dumpconfig: warning: " + std::string(name) + " " +
                          std::to_string(number) + " is not a documented value (" + *documented +
                          "); it is written unchanged\n");
}

int RunKernel(const KernelCommand& command, Output& output) {
    WarnIfUndocumented(output, "CrashDumpEnabled", command.type);
    DeDaduz::Memory::Config config{};
    config.DumpFile = command.dump_file.c_str();
    config.CrashDumpEnabled = command.type;
    config.AlwaysKeepMemoryDump = command.always_keep;
    config.AutoReboot = command.auto_reboot;
    config.LogEvent = command.log_event;
    config.Overwrite = command.overwrite;
    config.SendAlert = command.send_alert;
    config.MiniDumps.Count = command.minidumps;
    config.MiniDumps.Dir = command.minidump_dir.c_str();
    const DWORD code = DeDaduz::Memory::Config::Set(config);
    return code == ERROR_SUCCESS ? kExitSuccess : Failed(output, code);
}

int RunApps(const AppsCommand& command, Output& output) {
    WarnIfUndocumented(output, "DumpType", command.type);
    const DeDaduz::UserApps::Config config{command.folder ? command.folder->c_str() : nullptr,
                                           command.count, command.type};
    const DWORD code = DeDaduz::UserApps::Config::Set(config);
    return code == ERROR_SUCCESS ? kExitSuccess : Failed(output, code);
}

const char* TypeName(DWORD type) {
    static const char* const kNames[] = {"REG_NONE",
                                         "REG_SZ",
                                         "REG_EXPAND_SZ",
                                         "REG_BINARY",
                                         "REG_DWORD",
                                         "REG_DWORD_BIG_ENDIAN",
                                         "REG_LINK",
                                         "REG_MULTI_SZ",
                                         "REG_RESOURCE_LIST",
                                         "REG_FULL_RESOURCE_DESCRIPTOR",
                                         "REG_RESOURCE_REQUIREMENTS_LIST",
                                         "REG_QWORD"};
    return type < std::size(kNames) ? kNames[type] : nullptr;
}

std::string HexBytes(const std::vector<BYTE>& data) {
    if (data.empty()) return "(no data)";
    std::string text;
    for (const BYTE byte : data) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%s%02x", text.empty() ? "" : " ", byte);
        text += digits;
    }
    return text;
}

// The data as a person reads it, with what a documented number means.
std::string DataText(const RegistryValue& value, const std::string& name) {
    DWORD number = 0;
    if (AsDword(value, &number)) {
        const auto meaning = NumberMeaning(name, number);
        return std::to_string(number) + (meaning ? " (" + *meaning + ")" : "");
    }
    const bool text_type = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
    if (text_type && value.data.size() % sizeof(WCHAR) == 0) return Narrow(AsText(value));
    if (value.type == REG_MULTI_SZ && value.data.size() % sizeof(WCHAR) == 0) {
        WideString units(value.data.size() / sizeof(WCHAR), WCHAR{0});
        if (!units.empty()) std::memcpy(units.data(), value.data.data(), value.data.size());
        while (!units.empty() && units.back() == 0) units.pop_back();
        std::string text;
        for (size_t start = 0;;) {  // the strings whole: a surrogate pair stays one character
            const size_t end = units.find(WCHAR{0}, start);
            text += Narrow(std::basic_string_view<WCHAR>(units).substr(start, end - start));
            if (end == WideString::npos) return text;
            text += "\\0";
            start = end + 1;
        }
    }
    if (value.type == REG_QWORD && value.data.size() == 8) {
        unsigned long long quad = 0;
        std::memcpy(&quad, value.data.data(), 8);
        return std::to_string(quad);
    }
    return HexBytes(value.data);
}

struct ShownLine {
    std::string name, type, data;
};

void PrintKey(const SettingsKey& key, const std::vector<const char*>& defaults, Output& output,
              DWORD* failure) {
    std::vector<RegistryValue> values;
    const DWORD code = ReadValues(key, &values);
    output.Print(std::string(key.title) + "\n");
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) {
        output.Print("  cannot be read: " + ErrorText(code) + "\n");
        *failure = code;
        return;
    }
    if (code == ERROR_FILE_NOT_FOUND) output.Print("  (the key does not exist)\n");
    std::vector<ShownLine> lines;
    for (const RegistryValue& value : values) {
        const std::string name = value.name.empty() ? "(Default)" : Narrow(value.name);
        const char* type = TypeName(value.type);
        char other[24];
        std::snprintf(other, sizeof other, "type 0x%lx", static_cast<unsigned long>(value.type));
        lines.push_back({name, type ? type : other, DataText(value, name)});
    }
    for (const char* name : defaults) {
        const bool present = std::any_of(values.begin(), values.end(), [&](const RegistryValue& v) {
            return lstrcmpiW(v.name.c_str(), Widen(name).c_str()) == 0;
        });
        if (!present) lines.push_back({name, "absent", AbsentMeaning(name).value_or("")});
    }
    size_t name_width = 20, type_width = 13;
    for (const ShownLine& line : lines) {
        name_width = std::max(name_width, line.name.size());
        type_width = std::max(type_width, line.type.size());
    }
    for (const ShownLine& line : lines) {
        std::string text = "  " + line.name + std::string(name_width + 2 - line.name.size(), ' ') +
                           line.type + std::string(type_width + 2 - line.type.size(), ' ') +
                           line.data;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        output.Print(text + "\n");
    }
}

int RunShow(Output& output) {
    DWORD failure = ERROR_SUCCESS;
    PrintKey(kCrashControlKey, {std::begin(kCrashControlDefaults), std::end(kCrashControlDefaults)},
             output, &failure);
    output.Print("\n");
    PrintKey(kLocalDumpsKey, {std::begin(kLocalDumpsDefaults), std::end(kLocalDumpsDefaults)},
             output, &failure);
    return failure == ERROR_SUCCESS ? kExitSuccess : Failed(output, failure);
}

int RunExport(Output& output) {
    std::vector<ExportedKey> keys;
    for (const SettingsKey* key : {&kCrashControlKey, &kLocalDumpsKey}) {
        ExportedKey exported{TEXT("HKEY_LOCAL_MACHINE\\") + WideString(key->path), {}};
        const DWORD code = ReadValues(*key, &exported.values);
        if (code == ERROR_FILE_NOT_FOUND) continue;  // nothing to import
        if (code != ERROR_SUCCESS) return Failed(output, code);
        keys.push_back(std::move(exported));
    }
    output.PrintRegFile(RegFileText(keys));
    return kExitSuccess;
}

}  // namespace

int RunCommand(const Command& command, Output& output) {
    if (const auto* kernel = std::get_if<KernelCommand>(&command))
        return RunKernel(*kernel, output);
    if (const auto* apps = std::get_if<AppsCommand>(&command)) return RunApps(*apps, output);
    if (std::holds_alternative<ShowCommand>(command)) return RunShow(output);
    return RunExport(output);
}

}  // namespace dumpconfig
