/*
 * Builds a one-line description of a Win32 error code: the number first, then the system's
 * message, trimmed, when there is one.
 */
#include "tools/dumpconfig/error_text.h"

#include "base/unique_handle.h"
#include "tools/dumpconfig/text.h"

namespace dumpconfig {

namespace {

WideString SystemMessage(DWORD code) {
    LPWSTR allocated = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    // With ALLOCATE_BUFFER the buffer argument receives the address of the text.
    const DWORD length =
        FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
    // FormatMessageW leaves freeing the block to its caller, so the text is copied out while this
    // owner holds it.
    const HvBase::UniqueLocalBlock<WCHAR> buffer(allocated);
    // A length of 0 means the lookup failed, and the empty result makes ErrorText give the number
    // alone.
    WideString text =
        length != 0 && buffer.IsValid() ? WideString(buffer.Get(), length) : WideString();
    // System messages usually end in a line break: "Access is denied.\r\n" becomes "Access is
    // denied."
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

std::string ErrorText(DWORD code) {
    std::string text = "error " + std::to_string(code);
    const WideString message = SystemMessage(code);
    if (!message.empty()) text += ": " + Narrow(message);
    return text;
}

}  // namespace dumpconfig
