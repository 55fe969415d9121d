// The trace: a filtered-out call, an enabled line to the debugger output, and
// the dump (its speed and its peak memory).
#include <benchmark/benchmark.h>
#include <spdlog/logger.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/trace/trace.h"
#include "bench/native/bare_trace.h"
#include "bench/native/counting_new.h"
#include "bench/spdlog_reference.h"
#include "bench/workloads.h"
#include "testing.h"

namespace bench {
namespace {

// A fresh emulated system and a trace instance that read `enable`/`params`
// (no configuration at all when both are 0).
std::unique_ptr<HvBase::CHvTrace> MakeTrace(DWORD enable, DWORD params) {
    emu::Reset();
    if (enable != 0 || params != 0) ConfigureTrace(enable, params);
    auto trace = std::make_unique<HvBase::CHvTrace>(TEXT("DaRureDuzezaRur"));
    emu::ClearDebugOutput();
    return trace;
}

// What the timed loop did besides its work: allocations and clock readings.
class SideEffects {
public:
    SideEffects()
        : heap_(emu::CallCount("HeapAlloc")),
          clock_(emu::CallCount("GetLocalTime")),
          news_(CurrentNewCounts().allocations) {}
    // Per call of the timed loop.
    void Report(benchmark::State& state) const {
        const double heap = emu::CallCount("HeapAlloc") - heap_;
        const double clock = emu::CallCount("GetLocalTime") - clock_;
        const auto news = static_cast<double>(CurrentNewCounts().allocations - news_);
        const auto calls = static_cast<double>(state.iterations());
        state.counters["heap_allocs"] = heap / calls;
        state.counters["clock_reads"] = clock / calls;
        state.counters["new_allocs"] = news / calls;
    }

private:
    unsigned heap_, clock_;
    size_t news_;
};

// ---------------------------------------------------------------- 1: filtered out

void FilteredLibrary(benchmark::State& state, DWORD enable, DWORD params) {
    auto trace = MakeTrace(enable, params);
    HvBase::ITrace* sink = trace.get();
    benchmark::DoNotOptimize(sink);
    const SideEffects effects;
    for (auto _ : state) sink->TraceW(HvBase::LevelError, kFormat, kOperation, kCode);
    effects.Report(state);
}

void FilteredSpdlog(benchmark::State& state, spdlog::level::level_enum logger_level,
                    spdlog::level::level_enum call_level) {
    auto logger = MakeReferenceLogger();
    logger->set_level(logger_level);
    spdlog::logger* sink = logger.get();
    benchmark::DoNotOptimize(sink);
    for (auto _ : state) sink->log(call_level, kNarrowFormat, kNarrowOperation, kCode);
}

void FilteredVirtual(benchmark::State& state) {
    BareTrace* sink = GetBareTrace();
    benchmark::DoNotOptimize(sink);
    for (auto _ : state) sink->TraceW(HvBase::LevelError, kFormat, kOperation, kCode);
}

// EnableMask 0x4 with a sink on: the level test drops the call; the spdlog
// call is below the logger's level. Then no configuration: the trace is off,
// as is the logger.
const bool kFilteredRegistered = [] {
    benchmark::RegisterBenchmark("1_filtered_mask4/library", FilteredLibrary, 0x4,
                                 HvBase::ParamDebuggerSink);
    benchmark::RegisterBenchmark("1_filtered_mask4/spdlog", FilteredSpdlog, spdlog::level::warn,
                                 spdlog::level::info);
    benchmark::RegisterBenchmark("1_filtered_mask4/virtual", FilteredVirtual);
    benchmark::RegisterBenchmark("1_filtered_off/library", FilteredLibrary, 0, 0);
    benchmark::RegisterBenchmark("1_filtered_off/spdlog", FilteredSpdlog, spdlog::level::off,
                                 spdlog::level::err);
    benchmark::RegisterBenchmark("1_filtered_off/virtual", FilteredVirtual);
    return true;
}();

// ---------------------------------------------------------------- 2: enabled line

void EnabledLineLibrary(benchmark::State& state) {
    auto trace = MakeTrace(HvBase::LevelError, kAllHeaderFields | HvBase::ParamDebuggerSink);
    HvBase::ITrace* sink = trace.get();
    const SideEffects effects;
    unsigned lines = 0;
    for (auto _ : state) {
        sink->TraceW(HvBase::LevelError, kFormat, kOperation, kCode);
        // The emulation keeps what the debugger was sent; keep that small.
        if (++lines % 256 == 0) emu::ClearDebugOutput();
    }
    effects.Report(state);
}

void EnabledLineSpdlog(benchmark::State& state) {
    auto logger = MakeReferenceLogger();
    spdlog::logger* sink = logger.get();
    for (auto _ : state) sink->error(kNarrowFormat, kNarrowOperation, kCode);
}

BENCHMARK(EnabledLineLibrary)->Name("2_enabled_line/library");
BENCHMARK(EnabledLineSpdlog)->Name("2_enabled_line/spdlog");

// ---------------------------------------------------------------- 5: dump

// The dump's text made by a plain loop: the caption, then a row of items at
// a time, into a buffer that has room for it. The item size is a template
// argument, as it is in the library's own loop.
template <DWORD kItem>
char* PlainRows(char* p, const BYTE* data, DWORD items) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    constexpr DWORD kPerRow = 32 / kItem;
    const DWORD offset_digits = items <= 0xFF ? 2 : items <= 0xFFFF ? 4 : 8;
    for (DWORD first = 0; first < items; first += kPerRow) {
        *p++ = '\r';
        *p++ = '\n';
        *p++ = ' ';
        for (DWORD d = offset_digits; d > 0; --d) *p++ = kHex[(first >> (4 * (d - 1))) & 0xF];
        *p++ = ':';
        const DWORD count = items - first < kPerRow ? items - first : kPerRow;
        for (DWORD column = 0; column < count; ++column) {
            if (kItem != 4 && column != 0 && column % 8 == 0) {
                *p++ = ' ';
                *p++ = '-';
            }
            *p++ = ' ';
            DWORD value = 0;
            std::memcpy(&value, data + (first + column) * kItem, kItem);  // little-endian
            for (DWORD d = 2 * kItem; d > 0; --d) *p++ = kHex[(value >> (4 * (d - 1))) & 0xF];
        }
    }
    return p;
}

size_t PlainDump(char* out, const char* caption, const BYTE* data, DWORD size, DWORD flags) {
    const DWORD item = flags & HvBase::DumpDwords ? 4 : flags & HvBase::DumpWords ? 2 : 1;
    const DWORD items = size / item;
    char* p = out;
    for (const char* c = caption; *c != 0; ++c) *p++ = *c;
    p = item == 4   ? PlainRows<4>(p, data, items)
        : item == 2 ? PlainRows<2>(p, data, items)
                    : PlainRows<1>(p, data, items);
    if (items % (32 / item) != 0) {
        *p++ = '\r';
        *p++ = '\n';
    }
    return static_cast<size_t>(p - out);
}

std::vector<BYTE> DumpData(DWORD size) {
    std::vector<BYTE> data(size);
    for (DWORD i = 0; i < size; ++i) data[i] = static_cast<BYTE>(i * 7 + (i >> 8));
    return data;
}

constexpr DWORD kDumpParams = kAllHeaderFields | HvBase::ParamDebuggerSink;

void DumpLibrary(benchmark::State& state, DWORD flags, DWORD size) {
    const std::vector<BYTE> data = DumpData(size);
    auto trace = MakeTrace(HvBase::LevelError, kDumpParams);
    HvBase::ITrace* sink = trace.get();
    // The reference must make the very text the dump makes.
    sink->TraceDump(HvBase::LevelError, TEXT("Block"), data.data(), size, flags);
    std::string expected(size * 4 + 64, '\0');
    expected.resize(PlainDump(expected.data(), "E> Block", data.data(), size, flags));
    const std::string line = emu::DebugOutput();
    if (line.size() < expected.size() + 2 ||
        line.compare(line.size() - expected.size() - 2, expected.size(), expected) != 0) {
        state.SkipWithError("the plain loop does not make the dump's text");
        return;
    }
    for (auto _ : state) {
        emu::ClearDebugOutput();
        sink->TraceDump(HvBase::LevelError, TEXT("Block"), data.data(), size, flags);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
    state.counters["bytes"] = size;
}

void DumpReference(benchmark::State& state, DWORD flags, DWORD size) {
    const std::vector<BYTE> data = DumpData(size);
    std::string text(size * 4 + 64, '\0');  // pre-sized once
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlainDump(text.data(), "Block", data.data(), size, flags));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
    state.counters["bytes"] = size;
}

// 5_dump_<item>_<KiB>/library and /reference.
const bool kDumpRegistered = [] {
    const struct {
        const char* item;
        DWORD flags;
    } kItems[] = {{"bytes", 0}, {"words", HvBase::DumpWords}, {"dwords", HvBase::DumpDwords}};
    for (const auto& item : kItems) {
        for (const DWORD size : {4u << 10, 64u << 10, 1u << 20}) {
            const std::string name =
                std::string("5_dump_") + item.item + "_" + std::to_string(size >> 10) + "k/";
            benchmark::RegisterBenchmark((name + "library").c_str(), DumpLibrary, item.flags, size);
            benchmark::RegisterBenchmark((name + "reference").c_str(), DumpReference, item.flags,
                                         size);
        }
    }
    return true;
}();

// ---------------------------------------------------------------- 7: dump memory

// The most memory one dump of 1 MiB holds at once, against the line it makes.
// Both allocators count: the process heap (the line) and operator new (the
// text); the sum of their peaks bounds the peak of the two together.
void DumpPeakMemory(benchmark::State& state) {
    constexpr DWORD kSize = 1 << 20;
    const std::vector<BYTE> data = DumpData(kSize);
    auto trace = MakeTrace(HvBase::LevelError, kAllHeaderFields | HvBase::ParamFileSink);
    HvBase::ITrace* sink = trace.get();
    const CountHeldBytes counting;
    size_t heap_peak = 0, new_peak = 0;
    for (auto _ : state) {
        const size_t heap_before = emu::HeapBytes();
        const size_t new_before = CurrentNewCounts().bytes;
        emu::ResetHeapPeak();
        ResetNewPeak();
        sink->TraceDump(HvBase::LevelError, TEXT("Block"), data.data(), kSize, 0);
        heap_peak = emu::HeapPeakBytes() - heap_before;
        new_peak = CurrentNewCounts().peak - new_before;
    }
    const std::string file = ReadWholeFile(kTraceLogFile);
    state.counters["heap_peak"] = static_cast<double>(heap_peak);
    state.counters["new_peak"] = static_cast<double>(new_peak);
    state.counters["peak_bytes"] = static_cast<double>(heap_peak + new_peak);
    // One dump per iteration lands in the file; the line counts its NUL.
    state.counters["line_bytes"] = static_cast<double>(file.size() / state.iterations() + 1);
}

BENCHMARK(DumpPeakMemory)->Name("7_dump_memory/library")->Iterations(1);

}  // namespace
}  // namespace bench
