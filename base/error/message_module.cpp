#include "base/error/message_module.h"

namespace HvBase {

namespace {

constexpr int kNameCapacity = 41;  // 40 characters and the terminator

bool InRange(DWORD code, DWORD first, DWORD last) { return code >= first && code <= last; }

}  // namespace

LPCWSTR MessageModuleName(DWORD code) {
    if ((code & 0x06000000) == 0x06000000) return TEXT("HvError.dll");
    if ((code & 0xFFFFF000) == 0x80005000 || (code & 0xFFFFF000) == 0x00005000)
        return TEXT("ActiveDS.dll");
    if ((code & 0xFFFF0000) == 0xC0020000) return TEXT("NtDll.dll");
    if (InRange(code, 0x80041001, 0x80041099) || InRange(code, 0x80042001, 0x80042003) ||
        InRange(code, 0x80044001, 0x80044031))
        return TEXT("wbem\\wmiutils.dll");
    return nullptr;
}

MessageModule::MessageModule(DWORD code) {
    const LPCWSTR row = MessageModuleName(code);
    // Most codes are the system table's: they need no name buffer at all.
    if (row == nullptr) return;
    WCHAR name[kNameCapacity] = {};
    if (lstrcpynW(name, row, kNameCapacity) == nullptr) name[0] = 0;
    // The name as it stands: the library search order finds it, and the
    // relative path of wmiutils.dll is resolved the same way.
    if (name[0] != 0) module_.Reset(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

}  // namespace HvBase
