// The pieces a trace line is built from: a growable heap buffer and one
// reading of the clock.
#pragma once

#include "base/unique_handle.h"
#include "platform/win32.h"

namespace HvBase {

// The bytes a line takes beyond its message: header and severity prefix at
// most 105, the terminator 3.
constexpr DWORD kLineReserve = 256;

// A byte area on the process heap that doubles when an append does not fit.
// Throws std::bad_alloc when the heap refuses; the trace front end contains it.
class TraceBuffer {
public:
    static TraceBuffer Bytes(DWORD count) { return TraceBuffer(count); }
    static TraceBuffer Units(DWORD count) { return TraceBuffer(count * DWORD{sizeof(WCHAR)}); }

    TraceBuffer(TraceBuffer&& other) noexcept;
    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;
    TraceBuffer& operator=(TraceBuffer&&) = delete;

    void Append(const void* bytes, DWORD count);
    // Makes room for `count` bytes behind the used part and counts them as
    // used; the caller fills them.
    BYTE* Extend(DWORD count);
    // Doubles the capacity, discarding the content: before a formatting
    // retry, which rewrites everything.
    void Regrow();

    BYTE* Data() const { return begin_.Get(); }
    DWORD Size() const { return static_cast<DWORD>(end_ - begin_.Get()); }
    DWORD Capacity() const { return capacity_; }

private:
    explicit TraceBuffer(DWORD capacity);
    void Reserve(DWORD needed);

    UniqueHeapBlock<BYTE> begin_;
    BYTE* end_;
    DWORD capacity_;
};

// One reading of the local clock and its three header texts.
struct TraceTimestamp {
    TraceTimestamp();

    // Each text has room for any field values; a valid time gives 11, 8 and
    // 4 characters.
    SYSTEMTIME time;
    char date[20];         // "dd.mm.yyyy " (day first, ends with a blank)
    char clock[18];        // "hh:mm:ss" (24-hour clock, no blank)
    char milliseconds[7];  // ".mmm"
    DWORD date_length, clock_length, milliseconds_length;
};

}  // namespace HvBase
