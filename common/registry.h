// The registry layer: a key object that owns one open registry key below a
// predefined root, and a record object that writes and deletes its values.
//
// Every failure is reported twice: one line to the module's trace at
// LevelError, then the Win32 code in the thread's last-error value, which
// callers read right after the failing call. The layer throws only on misuse:
// std::out_of_range for an unknown root selector, HvBase::CHvError for a
// record over a key that is not open.
#pragma once

#include "platform/win32.h"

namespace Registry {

class Key {
public:
    // Results of CreateSubKey.
    static constexpr int Failed = 0;  // the last-error value holds the code
    static constexpr int Created = 1;
    static constexpr int Opened = 2;  // also any other disposition the platform reports
    // Results of Close.
    static constexpr int Closed = 1;
    static constexpr int NothingOpen = 2;

    // Root selector 0 is HKEY_LOCAL_MACHINE, 1 HKEY_CURRENT_USER and
    // 2 HKEY_CLASSES_ROOT; any other throws std::out_of_range.
    explicit Key(int root);
    // Closes the key; a failure there is only traced.
    ~Key();
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // Closes a key still open, then creates or opens `name` below the root
    // with `access` (passed to the platform unchanged).
    int CreateSubKey(LPCWSTR name, REGSAM access);
    // A failed close keeps the handle.
    int Close();

private:
    friend class Record;
    HKEY root_;
    // Not a handle owner of base/unique_handle.h: closing is an operation of
    // this layer with its own trace line, code and result, and a failed
    // close keeps the handle.
    HKEY handle_ = nullptr;
};

// Works on the handle its key holds open; it never closes it, so a record is
// used only while its key stays open. A failed operation leaves the record
// usable for the next one.
class Record {
public:
    // Throws HvBase::CHvError (code 1010) when the key is not open.
    explicit Record(const Key& key);

    bool SetValue(LPCWSTR name, DWORD type, const void* data, DWORD size);
    bool SetValue_DWORD(LPCWSTR name, DWORD value);
    // Stores the terminating NUL with the text: 2 * length + 2 bytes. A text
    // whose size does not fit a DWORD (over 0x7FFFFFFE characters) gives false
    // with code 87.
    bool SetValue_String(LPCWSTR name, LPCWSTR text, bool expandable);
    // A value that does not exist gives false with code 2 and no trace line.
    bool DeleteValue(LPCWSTR name);

private:
    HKEY handle_;
};

}  // namespace Registry
