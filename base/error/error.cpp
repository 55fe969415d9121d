/*
 * Keeps one failure as a map of named texts and answers from that map. The constructor fills it,
 * and the two composed texts are stored back in it as further fields, so the returned pointers
 * point into the record itself. ThrowError builds such a record and throws it by value.
 */
#include "base/error/error.h"

#include <cstdlib>

#include "base/error/message_text.h"
#include "base/text_format.h"

namespace HvBase {

namespace {
const WCHAR kCode[] = TEXT("Code");
const WCHAR kDescription[] = TEXT("Description");
const WCHAR kFile[] = TEXT("File");
const WCHAR kLine[] = TEXT("Line");
const WCHAR kFunction[] = TEXT("Function");
const WCHAR kDebugInfo[] = TEXT("DebugInfo");
const WCHAR kDump[] = TEXT("Dump");
}  // namespace

// Names that differ only in case are one field. This order also sorts the listing: Code,
// Description, File, Function, Line.
bool CHvError::NoCaseLess::operator()(const WString& a, const WString& b) const {
    return lstrcmpiW(a.c_str(), b.c_str()) < 0;
}

CHvError::CHvError(const ErrorCode& code, LPCWSTR file, int line, LPCWSTR function) {
    decltype(fields_) fields;
    fields[kCode] = TEXT("0x") + HexText(code.Code(), 8);
    if (file != nullptr) fields[kFile] = file;
    if (line != 0) fields[kLine] = UnsignedDecimalText(static_cast<DWORD>(line));
    if (function != nullptr) fields[kFunction] = function;
    fields[kDescription] = GetErrorText(code.Code());
    fields_ = std::move(fields);
}

DWORD CHvError::GetCode() {
    const WString code = fields_[kCode];
    // Code 5 is stored as 0x00000005, so the parse skips two characters and reads 00000005.
    if (code.size() < 3) return 0;
    return static_cast<DWORD>(wcstoul(code.c_str() + 2, nullptr, 16));
}

LPCWSTR CHvError::GetDescription() { return fields_[kDescription].c_str(); }

LPCWSTR CHvError::GetDebugInfo() {
    if (auto it = fields_.find(kDebugInfo); it != fields_.end()) return it->second.c_str();
    WString text;
    for (LPCWSTR name : {kFile, kLine, kFunction}) {
        auto it = fields_.find(name);
        if (it == fields_.end()) continue;
        text += name;
        text += WCHAR{0};
        text += it->second;
        text += WCHAR{0};
    }
    // c_str() supplies the NUL that closes the list.
    return fields_.emplace(kDebugInfo, std::move(text)).first->second.c_str();
}

LPCWSTR CHvError::GetDump() {
    // Removed first, or the old listing would appear as a field inside the new one.
    fields_.erase(kDump);
    WString text;
    for (const auto& [name, value] : fields_) {
        text += name;
        text += TEXT(": ");
        text += value;
        text += TEXT("\r\n");
    }
    return fields_.emplace(kDump, std::move(text)).first->second.c_str();
}

LPCWSTR CHvError::GetText() { return GetDump(); }

void ThrowError(const ErrorCode& code, LPCWSTR file, int line, LPCWSTR function) {
    throw CHvError(code, file, line, function);
}

}  // namespace HvBase
