// The error record: the exception object of the base code. It describes one
// failure by named text fields ("Code", "Description", "File", "Line",
// "Function") and composes a debug multi-string and a listing on request.
#pragma once

#include <map>

#include "base/wstring.h"
#include "platform/win32.h"

namespace HvBase {

class IHvErrorW {
public:
    virtual DWORD GetCode() = 0;
    virtual LPCWSTR GetDescription() = 0;
    // Name and value strings, alternating, each ended by a NUL; a final NUL
    // closes the list. Built once; valid as long as the record.
    virtual LPCWSTR GetDebugInfo() = 0;
    // "Name: value\r\n" for every field in key order. Valid until the next
    // GetDump or GetText call on the record.
    virtual LPCWSTR GetDump() = 0;
    virtual LPCWSTR GetText() = 0;
    virtual ~IHvErrorW() = default;
};

// A Win32 error code as the record's constructor takes it.
class ErrorCode {
public:
    explicit ErrorCode(DWORD code) : code_(code) {}
    DWORD Code() const { return code_; }

private:
    DWORD code_;
};

class CHvError : public IHvErrorW {
public:
    // Copies the texts. `file` and `function` may be null and `line` 0 for
    // none. Throws std::bad_alloc when memory runs out.
    CHvError(const ErrorCode& code, LPCWSTR file, int line, LPCWSTR function);
    CHvError(const CHvError&) = default;
    CHvError& operator=(const CHvError&) = delete;

    DWORD GetCode() override;
    LPCWSTR GetDescription() override;
    LPCWSTR GetDebugInfo() override;
    LPCWSTR GetDump() override;
    LPCWSTR GetText() override;
    ~CHvError() override = default;

private:
    struct NoCaseLess {
        bool operator()(const WString& a, const WString& b) const;
    };
    std::map<WString, WString, NoCaseLess> fields_;
};

// Builds a record from its arguments and throws it.
[[noreturn]] void ThrowError(const ErrorCode& code, LPCWSTR file, int line, LPCWSTR function);

}  // namespace HvBase
