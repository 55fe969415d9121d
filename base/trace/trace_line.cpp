// Line operations of the trace: the filter, the formatting of the caller's
// message with the trace locale, and the assembly of header, severity prefix,
// message and terminator in code page 1251.
#include "base/trace/trace_line.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/digits.h"
#include "base/trace/trace.h"
#include "base/trace/trace_impl.h"

namespace HvBase {

namespace {

constexpr DWORD kFirstMessageUnits = 256;
// No real message comes near this; a longer one is dropped rather than
// doubling the buffer without end.
constexpr DWORD kMaxMessageUnits = 16 * 1024 * 1024;
constexpr char kTerminator[] = "\r\n";  // with its NUL: CR LF NUL
// The largest capacity that still doubles within a DWORD.
constexpr DWORD kLargestDoublingCapacity = 0x7FFFFFFF;

BYTE* Allocate(DWORD bytes) {
    void* p = HeapAlloc(GetProcessHeap(), 0, bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<BYTE*>(p);
}

// The bounded formatters of the C run-time, narrow and wide, with their
// count-only companions.
int FormatBounded(char* out, size_t count, const char* format, _locale_t locale, va_list args) {
    return _vsnprintf_l(out, count, format, locale, args);
}
int FormatBounded(WCHAR* out, size_t count, const WCHAR* format, _locale_t locale, va_list args) {
    return _vsnwprintf_l(out, count, format, locale, args);
}
int FormattedLength(const char* format, _locale_t locale, va_list args) {
    return _vscprintf_l(format, locale, args);
}
int FormattedLength(const WCHAR* format, _locale_t locale, va_list args) {
    return _vscwprintf_l(format, locale, args);
}

// Formats into `message`, doubling it while the text does not fit. Returns the
// length in units, or -1 when the text cannot be formatted at all (an invalid
// format, an argument that cannot be converted) or is unreasonably long.
template <typename Char>
int FormatCallerMessage(TraceBuffer& message, const Char* format, _locale_t locale, va_list args) {
    bool measured = false;
    for (;;) {
        va_list pass;
        va_copy(pass, args);
        const DWORD units = message.Capacity() / DWORD{sizeof(Char)};
        const int n =
            FormatBounded(reinterpret_cast<Char*>(message.Data()), units, format, locale, pass);
        va_end(pass);
        if (n >= 0) return n;
        if (measured) return -1;
        // Lack of room and an impossible format fail alike; the count-only
        // pass tells them apart.
        va_copy(pass, args);
        const int needed = FormattedLength(format, locale, pass);
        va_end(pass);
        if (needed < 0 || static_cast<DWORD>(needed) > kMaxMessageUnits) return -1;
        while (message.Capacity() / DWORD{sizeof(Char)} < static_cast<DWORD>(needed))
            message.Regrow();
        measured = true;
    }
}

}  // namespace

// ---------------------------------------------------------------- TraceBuffer

TraceBuffer::TraceBuffer(DWORD capacity)
    : begin_(Allocate(capacity)), end_(begin_.Get()), capacity_(capacity) {}

TraceBuffer::TraceBuffer(TraceBuffer&& other) noexcept
    : begin_(std::move(other.begin_)), end_(other.end_), capacity_(other.capacity_) {
    other.end_ = nullptr;
    other.capacity_ = 0;
}

void TraceBuffer::Reserve(DWORD needed) {
    if (needed <= capacity_) return;
    DWORD capacity = capacity_ == 0 ? 1 : capacity_;
    while (capacity < needed) {
        if (capacity > kLargestDoublingCapacity) throw std::bad_alloc();
        capacity *= 2;
    }
    UniqueHeapBlock<BYTE> data(Allocate(capacity));
    const DWORD size = Size();
    if (size != 0) std::memcpy(data.Get(), begin_.Get(), size);
    // The new block is taken, then the old one freed.
    begin_ = std::move(data);
    end_ = begin_.Get() + size;
    capacity_ = capacity;
}

BYTE* TraceBuffer::Extend(DWORD count) {
    const DWORD size = Size();
    if (count > 0xFFFFFFFF - size) throw std::bad_alloc();
    Reserve(size + count);
    BYTE* place = end_;
    end_ += count;
    return place;
}

void TraceBuffer::Append(const void* bytes, DWORD count) {
    if (count != 0) std::memcpy(Extend(count), bytes, count);
}

void TraceBuffer::Regrow() {
    if (capacity_ > kLargestDoublingCapacity) throw std::bad_alloc();
    const DWORD capacity = capacity_ * 2;
    // Freed first, so that a refused allocation leaves an empty buffer.
    begin_.Reset();
    end_ = nullptr;
    capacity_ = 0;
    begin_.Reset(Allocate(capacity));
    end_ = begin_.Get();
    capacity_ = capacity;
}

// ---------------------------------------------------------------- TraceTimestamp

TraceTimestamp::TraceTimestamp() : time() {
    GetLocalTime(&time);
    // The texts of "%02d.%02d.%04d ", "%02d:%02d:%02d" and ".%03u". A field
    // wider than its digits (a year past 9999) is shown whole.
    const auto put = [](char* out, WORD value, DWORD digits) {
        const DWORD needed = DecimalDigitCount(value);
        return PutDecimal(out, value, needed > digits ? needed : digits);
    };
    char* p = put(date, time.wDay, 2);
    *p++ = '.';
    p = put(p, time.wMonth, 2);
    *p++ = '.';
    p = put(p, time.wYear, 4);
    *p++ = ' ';
    date_length = static_cast<DWORD>(p - date);

    p = put(clock, time.wHour, 2);
    *p++ = ':';
    p = put(p, time.wMinute, 2);
    *p++ = ':';
    p = put(p, time.wSecond, 2);
    clock_length = static_cast<DWORD>(p - clock);

    milliseconds[0] = '.';
    p = put(milliseconds + 1, time.wMilliseconds, 3);
    milliseconds_length = static_cast<DWORD>(p - milliseconds);
}

// ---------------------------------------------------------------- line operations

void CTraceImpl::WriteLineA(DWORD level, LPCSTR format, va_list args) {
    TraceBuffer message = TraceBuffer::Bytes(kFirstMessageUnits);
    const int n = FormatCallerMessage(message, format, locale_.Get(), args);
    if (n < 0) return;
    TraceBuffer line = TraceBuffer::Bytes(static_cast<DWORD>(n) + kLineReserve);
    BuildLineA(level, reinterpret_cast<const char*>(message.Data()), static_cast<DWORD>(n), line);
    DispatchLine(level, line);
}

void CTraceImpl::WriteLineW(DWORD level, LPCWSTR format, va_list args) {
    TraceBuffer message = TraceBuffer::Units(kFirstMessageUnits);
    const int n = FormatCallerMessage(message, format, locale_.Get(), args);
    if (n < 0) return;
    TraceBuffer line = TraceBuffer::Bytes(static_cast<DWORD>(n) + kLineReserve);
    BuildLineW(level, reinterpret_cast<const WCHAR*>(message.Data()), static_cast<DWORD>(n), line);
    DispatchLine(level, line);
}

void CTraceImpl::BuildLineA(DWORD level, const char* text, DWORD length, TraceBuffer& line) {
    AppendHeader(level, line);
    line.Append(text, length);
    line.Append(kTerminator, sizeof kTerminator);
}

void CTraceImpl::BuildLineW(DWORD level, const WCHAR* text, DWORD length, TraceBuffer& line) {
    AppendHeader(level, line);
    if (length != 0) {
        // One byte per UTF-16 unit; characters code page 1251 lacks become '?'.
        char* out = reinterpret_cast<char*>(line.Extend(length));
        const int converted = WideCharToMultiByte(1251, 0, text, static_cast<int>(length), out,
                                                  static_cast<int>(length), nullptr, nullptr);
        if (converted != static_cast<int>(length)) std::memset(out, '?', length);
    }
    line.Append(kTerminator, sizeof kTerminator);
}

void CTraceImpl::AppendHeader(DWORD level, TraceBuffer& line) {
    const TraceTimestamp now;
    const DWORD params = config_.ParamsMask();
    if (params & ParamDate) line.Append(now.date, now.date_length);
    if (IsTimeEnabled()) {
        line.Append(now.clock, now.clock_length);
        if (IsMillisecondsEnabled()) line.Append(now.milliseconds, now.milliseconds_length);
    }
    char field[48];
    if (config_.CommonFileFlag() != 0 || (params & ParamModuleName)) {
        // "[%ls] ": the module name is plain ASCII of at most 45 characters.
        const WString& name = config_.ModuleName();
        DWORD n = 0;
        field[n++] = '[';
        for (size_t i = 0; i < name.size() && n < sizeof field - 2; ++i)
            field[n++] = static_cast<char>(name[i]);
        field[n++] = ']';
        field[n++] = ' ';
        line.Append(field, n);
    }
    if (params & ParamSession) {
        DWORD session = 0;
        if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) session = 0xFFFFFFFF;
        char* p = field;
        *p++ = '[';
        p = PutHex(p, session, 8);
        *p++ = ']';
        *p++ = ' ';
        line.Append(field, static_cast<DWORD>(p - field));
    }
    if (params & ParamProcessThread) {
        const DWORD process = GetCurrentProcessId();
        const DWORD thread = GetCurrentThreadId();
        char* p = field;
        *p++ = '[';
        p = PutHex(p, process, HexDigitCount(process));
        *p++ = ':';
        p = PutHex(p, thread, HexDigitCount(thread));
        *p++ = ']';
        *p++ = ' ';
        line.Append(field, static_cast<DWORD>(p - field));
    }
    if (level == LevelWarning) line.Append("W> ", 3);
    if (level == LevelError) line.Append("E> ", 3);
}

}  // namespace HvBase
