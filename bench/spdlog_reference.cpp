/*
 * Makes loggers that share one header pattern and differ only in their sink. One sink formats and
 * discards, which isolates the formatting cost; the other, on Windows only, sends the text to the
 * debugger. The formatter is attached to the sink before the logger takes it over, so no message
 * can pass with spdlog's default pattern.
 */
#include "bench/spdlog_reference.h"

#include <spdlog/details/null_mutex.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#ifdef _WIN32
#include <spdlog/sinks/msvc_sink.h>
#endif

#include <cstdio>
#include <string>

#include "platform/win32.h"

namespace bench {
namespace {

// Keeps the compiler from dropping the formatted text.
void KeepAlive(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

// It has no lock of its own, so calls must come from one thread at a time.
class FormattingNullSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        // The formatted text is never used, so without this the compiler could drop the work being
        // timed.
        KeepAlive(formatted.data());
    }
    void flush_() override {}
};

// "[%08X] " of the session, which spdlog has no flag for; looked up once, as
// spdlog does with the process identifier.
class SessionFlag final : public spdlog::custom_flag_formatter {
public:
    SessionFlag() {
        DWORD session = 0;
        if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) session = 0xFFFFFFFF;
        // Eight digits and two brackets, plus the NUL, take 11 of the 16 bytes.
        std::snprintf(text_, sizeof text_, "[%08X]", static_cast<unsigned>(session));
    }
    void format(const spdlog::details::log_msg&, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        // The fixed length of ten matches the padded format: session 2 is [00000002].
        dest.append(text_, text_ + 10);
    }
    // Copying a pattern formatter clones its custom flags; each clone queries the session afresh.
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return spdlog::details::make_unique<SessionFlag>();
    }

private:
    char text_[16];
};

// Every message ends in CR LF and carries local time. The custom flag has to be registered before
// set_pattern, which compiles the pattern and would not otherwise recognise %*.
std::shared_ptr<spdlog::logger> MakeLogger(std::shared_ptr<spdlog::sinks::sink> sink) {
    auto formatter =
        std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n");
    // date, time, milliseconds, module, session, process:thread, level, message
    formatter->add_flag<SessionFlag>('*').set_pattern("%d.%m.%Y %H:%M:%S.%e[%n] %* [%P:%t] %L> %v");
    sink->set_formatter(std::move(formatter));
    return std::make_shared<spdlog::logger>("DaRureDuzezaRur", std::move(sink));
}

}  // namespace

std::shared_ptr<spdlog::logger> MakeReferenceLogger() {
    return MakeLogger(std::make_shared<FormattingNullSink>());
}

#ifdef _WIN32
// The _st variant takes no lock either, so the two loggers differ in output and not in locking.
std::shared_ptr<spdlog::logger> MakeDebuggerReferenceLogger() {
    return MakeLogger(std::make_shared<spdlog::sinks::msvc_sink_st>());
}
#endif

}  // namespace bench
