// The process's console: at most one, with an input, an output and an error
// handle. What is written to it is kept for tests; the title is kept too.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "console/console_internal.h"
#include "files/files_internal.h"
#include "testing.h"

namespace {

using emu::internal::InjectLastError;

// The methods take no lock themselves: code outside the constructor holds `mutex` around each use
// of the fields.
struct Console {
    std::mutex mutex;
    bool attached = false;
    // The live handles of the attached console; null once closed.
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    // What GetStdHandle returns: FreeConsole and CloseHandle leave these.
    HANDLE std_input = nullptr;
    HANDLE std_output = nullptr;
    HANDLE std_error = nullptr;
    std::u16string title;
    std::string written;
    // The same bytes, kept apart by the handle they went through: on Windows
    // both output handles are handles of the one screen buffer.
    std::string written_to_output;
    std::string written_to_error;

    Console() { Attach(); }

    // Gives each live handle and its std_ twin the same new value, so what GetStdHandle returns
    // can be written to again. The kept output is not touched; only ClearWritten drops it.
    void Attach() {
        attached = true;
        input = std_input = emu::internal::NewHandleValue();
        output = std_output = emu::internal::NewHandleValue();
        error = std_error = emu::internal::NewHandleValue();
        title.clear();
    }

    // The std_ handles keep their old values, which IsOutput then no longer accepts: a write
    // through them fails although GetStdHandle still returns them.
    void Detach() {
        attached = false;
        input = output = error = nullptr;
    }

    // A closed handle is stored as null, so without the null check a null argument would match it
    // and count as an output.
    bool IsOutput(HANDLE handle) const {
        return handle != nullptr && (handle == output || handle == error);
    }

    void ClearWritten() {
        written.clear();
        written_to_output.clear();
        written_to_error.clear();
    }
};

Console& TheConsole() {
    static Console console;
    return console;
}

// The variable is read once, at the first write that has bytes; later changes to it have no
// effect. Only the exact value "1" turns the echo on.
bool EchoToStdout() {
    static const bool echo = [] {
        const char* value = std::getenv("WIN32EMU_CONSOLE_STDOUT");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return echo;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Callers of AllocConsole held at its start until a set number of them has
// come (emu::GatherAllocConsole).
struct Gathering {
    std::mutex mutex;
    std::condition_variable complete;
    unsigned missing = 0;  // callers still to come; 0 holds nobody

    // With `missing` at 2, the first caller lowers it to 1 and waits, the second lowers it to 0,
    // wakes the first and goes on without waiting. Later callers find 0 and pass straight through.
    void Arrive() {
        std::unique_lock lock(mutex);
        if (missing == 0) return;
        if (--missing == 0) {
            complete.notify_all();
            return;
        }
        // The wait gives up the lock, so others can arrive. After one second the caller goes on
        // even if the rest never came; `missing` then stays as it is and still counts down for
        // later callers.
        complete.wait_for(lock, std::chrono::seconds(1), [this] { return missing == 0; });
    }
    // Zero releases those already waiting; any other number replaces the count, and they wait on
    // until it reaches 0.
    void Expect(unsigned callers) {
        std::lock_guard lock(mutex);
        missing = callers;
        if (missing == 0) complete.notify_all();
    }
};

Gathering& AllocConsoleGathering() {
    static Gathering gathering;
    return gathering;
}

}  // namespace

BOOL WINAPI AllocConsole(void) {
    // Comes before the console's lock: a caller waiting under that lock would keep the others from
    // arriving, and only the time limit would end the wait.
    AllocConsoleGathering().Arrive();
    if (InjectLastError("AllocConsole")) return FALSE;
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    // The test and Attach run under one lock, so of several callers at once a single one gets the
    // console and the others are denied.
    if (console.attached) return Fail(ERROR_ACCESS_DENIED);
    console.Attach();
    SetLastError(ERROR_SUCCESS);  // as measured under Wine
    return TRUE;
}

BOOL WINAPI FreeConsole(void) {
    if (InjectLastError("FreeConsole")) return FALSE;
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    console.Detach();  // succeeds without a console too
    return TRUE;
}

HANDLE WINAPI GetStdHandle(DWORD nStdHandle) {
    if (InjectLastError("GetStdHandle")) return INVALID_HANDLE_VALUE;
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    switch (nStdHandle) {
        case STD_INPUT_HANDLE:
            return console.std_input;
        case STD_OUTPUT_HANDLE:
            return console.std_output;
        case STD_ERROR_HANDLE:
            return console.std_error;
        default:
            SetLastError(ERROR_INVALID_HANDLE);
            return INVALID_HANDLE_VALUE;
    }
}

BOOL WINAPI SetConsoleTitleW(LPCWSTR lpConsoleTitle) {
    if (InjectLastError("SetConsoleTitleW")) return FALSE;
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    // Tested before the title, so a null title without a console gives ERROR_INVALID_HANDLE.
    if (!console.attached) return Fail(ERROR_INVALID_HANDLE);
    if (lpConsoleTitle == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    console.title = lpConsoleTitle;
    return TRUE;
}

BOOL WINAPI WriteConsoleA(HANDLE hConsoleOutput, const void* lpBuffer, DWORD nNumberOfCharsToWrite,
                          LPDWORD lpNumberOfCharsWritten, LPVOID /*lpReserved*/) {
    // Cleared first, so that each failure below leaves a count of 0.
    if (lpNumberOfCharsWritten != nullptr) *lpNumberOfCharsWritten = 0;
    if (InjectLastError("WriteConsoleA")) return FALSE;
    if (lpBuffer == nullptr && nNumberOfCharsToWrite != 0) return Fail(ERROR_INVALID_USER_BUFFER);
    // Takes the console's mutex itself, so it must not be called with that mutex held.
    if (!emu::internal::WriteConsoleHandle(hConsoleOutput, lpBuffer, nNumberOfCharsToWrite))
        return Fail(ERROR_INVALID_HANDLE);
    if (lpNumberOfCharsWritten != nullptr) *lpNumberOfCharsWritten = nNumberOfCharsToWrite;
    return TRUE;
}

namespace emu {

// True on an attached console changes nothing, handles and title included. False goes further than
// FreeConsole: GetStdHandle returns null afterwards.
void SetHasConsole(bool has_console) {
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    if (has_console && !console.attached) console.Attach();
    if (!has_console) {
        console.Detach();
        console.std_input = console.std_output = console.std_error = nullptr;
    }
}

void GatherAllocConsole(unsigned callers) { AllocConsoleGathering().Expect(callers); }

// Stays true when all three handles have been closed one by one, since closing them does not
// detach.
bool HasConsole() {
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    return console.attached;
}

std::string ConsoleOutput() {
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    return console.written;
}

std::string ConsoleOutputThrough(DWORD std_handle) {
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    switch (std_handle) {
        case STD_OUTPUT_HANDLE:
            return console.written_to_output;
        case STD_ERROR_HANDLE:
            return console.written_to_error;
        default:
            return {};
    }
}

void ClearConsoleOutput() {
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    console.ClearWritten();
}

std::u16string ConsoleTitle() {
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    return console.title;
}

namespace internal {

// False means the value is not a live console handle, which is also the answer to a second close
// of the same one.
bool CloseConsoleHandle(HANDLE handle) {
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    for (HANDLE* live : {&console.input, &console.output, &console.error}) {
        if (handle != nullptr && *live == handle) {
            *live = nullptr;
            return true;
        }
    }
    return false;
}

bool WriteConsoleHandle(HANDLE handle, const void* data, DWORD size) {
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    // Checked before the size, so even an empty write fails on a closed handle or on the input
    // handle.
    if (!console.IsOutput(handle)) return false;
    // Returns before `data` is used, which may be null here.
    if (size == 0) return true;
    const auto* bytes = static_cast<const char*>(data);
    console.written.append(bytes, size);
    (handle == console.error ? console.written_to_error : console.written_to_output)
        .append(bytes, size);
    // Still under the lock, so the echo keeps the order of `written`.
    if (EchoToStdout()) {
        (void)std::fwrite(bytes, 1, size, stdout);
        (void)std::fflush(stdout);
    }
    return true;
}

void ResetConsole() {
    AllocConsoleGathering().Expect(0);
    Console& console = TheConsole();
    std::lock_guard lock(console.mutex);
    console.Detach();
    console.Attach();
    // Needed because neither Detach nor Attach drops the output kept so far.
    console.ClearWritten();
}

}  // namespace internal
}  // namespace emu
