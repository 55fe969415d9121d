/*
 * Builds a logger whose cost is spdlog's formatting alone. A message passes from the logger to the
 * sink, which runs the pattern formatter into a local buffer and discards the result. The
 * pattern's one custom flag supplies text prepared when the flag object was constructed.
 */
#include "bench/native/spdlog_reference.h"

#include <benchmark/benchmark.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <string>

#include "platform/win32.h"

namespace bench {
namespace {

// The null mutex makes locking a no-op, so a logger on this sink must stay on one thread.
class FormattingNullSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        // The pointer escapes here and the clobber below makes the buffer's contents count as
        // read; together they keep the formatting from being optimized away.
        benchmark::DoNotOptimize(formatted.data());
        benchmark::ClobberMemory();
    }
    void flush_() override {}
};

// "[%08X] " of the session, which spdlog has no flag for; looked up once, as
// spdlog does with the process identifier.
class SessionFlag final : public spdlog::custom_flag_formatter {
public:
    SessionFlag() {
        DWORD session = 0;
        // A failed lookup shows as [FFFFFFFF].
        if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) session = 0xFFFFFFFF;
        std::snprintf(text_, sizeof text_, "[%08X]", static_cast<unsigned>(session));
    }
    void format(const spdlog::details::log_msg&, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        // Exactly ten characters, without the NUL: session 1 gives [00000001]. The space after it
        // comes from the pattern.
        dest.append(text_, text_ + 10);
    }
    // A clone runs the constructor, so it looks the session up again.
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return spdlog::details::make_unique<SessionFlag>();
    }

private:
    char text_[16];
};

}  // namespace

std::shared_ptr<spdlog::logger> MakeReferenceLogger() {
    auto sink = std::make_shared<FormattingNullSink>();
    auto formatter =
        std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n");
    // date, time, milliseconds, module, session, process:thread, level, message
    formatter->add_flag<SessionFlag>('*').set_pattern("%d.%m.%Y %H:%M:%S.%e[%n] %* [%P:%t] %L> %v");
    sink->set_formatter(std::move(formatter));
    // The logger's name is what %n prints in the pattern.
    return std::make_shared<spdlog::logger>("DaRureDuzezaRur", std::move(sink));
}

}  // namespace bench
