// The Windows figures: an enabled line to the debugger output against
// spdlog's debugger sink, and the benchmarks that are mostly platform calls
// (a line to the log file, Config::Set and GetErrorText), each against the
// same platform calls alone. A small harness of its own (Debian's MinGW has
// no Google Benchmark): each side runs in samples of a fixed number of calls,
// the samples of the sides alternate, and the median of each side is
// reported.
//
//   darure_bench_windows.exe [results.json] [repetitions] [milliseconds per sample]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error/message_text.h"
#include "base/trace/trace.h"
#include "bench/spdlog_reference.h"
#include "bench/workloads.h"

namespace {

using Operation = std::function<void()>;

double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency;
}

// Nanoseconds per call of `count` calls.
double Sample(const Operation& operation, long count) {
    const double start = Now();
    for (long i = 0; i < count; ++i) operation();
    return (Now() - start) * 1e9 / static_cast<double>(count);
}

// The number of calls that takes about `seconds`.
long Calibrate(const Operation& operation, double seconds) {
    long count = 1;
    for (;;) {
        const double start = Now();
        for (long i = 0; i < count; ++i) operation();
        const double spent = Now() - start;
        if (spent >= seconds / 4 || count >= (1L << 28))
            return std::max(1L, static_cast<long>(static_cast<double>(count) * seconds /
                                                  std::max(spent, 1e-9)));
        count *= 4;
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Result {
    std::string name;
    std::vector<double> samples;
};

struct Side {
    std::string name;  // "library", "floor", "spdlog"
    Operation operation;
};

// Alternates samples of the sides, starting one side later every round.
void RunSides(const std::string& name, const std::vector<Side>& sides, int repetitions,
              double seconds, std::vector<Result>* results) {
    std::vector<long> counts;
    std::vector<Result> measured;
    for (const Side& side : sides) {
        counts.push_back(Calibrate(side.operation, seconds));
        measured.push_back(Result{name + "/" + side.name, {}});
    }
    for (int r = 0; r < repetitions; ++r) {
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t i = (k + static_cast<size_t>(r)) % sides.size();
            measured[i].samples.push_back(Sample(sides[i].operation, counts[i]));
        }
    }
    const double first = Median(measured[0].samples);
    for (Result& result : measured) {
        const double median = Median(result.samples);
        std::printf("%-34s %12.1f ns   ratio %.3f\n", result.name.c_str(), median, first / median);
        results->push_back(std::move(result));
    }
    std::fflush(stdout);
}

void RunPair(const std::string& name, const Operation& library, const Operation& reference,
             int repetitions, double seconds, std::vector<Result>* results) {
    RunSides(name, {{"library", library}, {"floor", reference}}, repetitions, seconds, results);
}

// Takes the debugger output as an attached debugger does, so that
// OutputDebugStringA returns at once. Without a debugger, Wine's
// OutputDebugStringA asks the Wine server about one on every call (some
// 60 µs each), which would hide the line's own work on both sides. The first
// text taken after `capture` is set is stored there.
std::string* g_capture = nullptr;

LONG CALLBACK TakeDebugOutput(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode != DBG_PRINTEXCEPTION_C) return EXCEPTION_CONTINUE_SEARCH;
    if (g_capture != nullptr && record.NumberParameters >= 2 &&
        record.ExceptionInformation[0] > 0) {
        g_capture->assign(reinterpret_cast<const char*>(record.ExceptionInformation[1]),
                          record.ExceptionInformation[0] - 1);
        g_capture = nullptr;
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

void WriteJson(const char* path, const std::vector<Result>& results, int repetitions) {
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    std::fprintf(
        out, "{\n  \"context\": {\"harness\": \"darure_bench_windows\", \"repetitions\": %d},\n",
        repetitions);
    std::fprintf(out, "  \"benchmarks\": [\n");
    for (size_t i = 0; i < results.size(); ++i) {
        const Result& r = results[i];
        std::fprintf(out, "    {\"name\": \"%s\", \"real_time_median_ns\": %.3f, \"samples_ns\": [",
                     r.name.c_str(), Median(r.samples));
        for (size_t k = 0; k < r.samples.size(); ++k)
            std::fprintf(out, "%s%.3f", k ? ", " : "", r.samples[k]);
        std::fprintf(out, "]}%s\n", i + 1 < results.size() ? "," : "");
    }
    std::fprintf(out, "  ]\n}\n");
    std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
    const char* json = argc > 1 ? argv[1] : "windows_results.json";
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 11;
    const double seconds = (argc > 3 ? std::atof(argv[3]) : 100.0) / 1000.0;
    std::vector<Result> results;
    using namespace bench;

    {  // 2: an enabled line to the debugger output
        PVOID handler = AddVectoredExceptionHandler(1, TakeDebugOutput);
        ConfigureTrace(HvBase::LevelError, kAllHeaderFields | HvBase::ParamDebuggerSink);
        HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
        HvBase::ITrace* sink = &trace;
        std::string line;
        g_capture = &line;
        sink->TraceW(HvBase::LevelError, kFormat, kOperation, kCode);
        if (line.empty()) {
            std::fprintf(stderr, "the trace sent no line to the debugger output\n");
            return 1;
        }
        auto logger = MakeDebuggerReferenceLogger();
        spdlog::logger* reference = logger.get();
        RunSides(
            "2_enabled_line",
            {{"library", [&] { sink->TraceW(HvBase::LevelError, kFormat, kOperation, kCode); }},
             {"spdlog", [&] { reference->error(kNarrowFormat, kNarrowOperation, kCode); }},
             {"floor", [&] { OutputDebugStringA(line.c_str()); }}},
            repetitions, seconds, &results);
        RemoveTraceConfiguration();
        RemoveVectoredExceptionHandler(handler);
    }
    {  // 3: a line to the log file
        ConfigureTrace(HvBase::LevelError, kAllHeaderFields | HvBase::ParamFileSink);
        std::string line;
        {
            HvBase::CHvTrace once(TEXT("DaRureDuzezaRur"));
            once.TraceW(HvBase::LevelError, kFormat, kOperation, kCode);
            line = ReadWholeFile(kTraceLogFile);
        }
        const FileFloor floor(kFloorLogFile, line);
        DeleteFileW(kFloorLogFile);
        HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
        HvBase::ITrace* sink = &trace;
        RunPair(
            "3_file_line", [&] { sink->TraceW(HvBase::LevelError, kFormat, kOperation, kCode); },
            [&] { floor.WriteLine(); }, repetitions, seconds, &results);
        RemoveTraceConfiguration();
    }
    {  // 4: Config::Set
        const DeDaduz::Memory::Config config = SampleMemoryConfig();
        if (DeDaduz::Memory::Config::Set(config) != ERROR_SUCCESS ||
            BareMemoryConfigSet(config) != ERROR_SUCCESS) {
            std::fprintf(stderr, "the crash-dump key cannot be written\n");
            return 1;
        }
        RunPair(
            "4_memory_config_set", [&] { DeDaduz::Memory::Config::Set(config); },
            [&] { BareMemoryConfigSet(config); }, repetitions, seconds, &results);
    }
    {  // 6: GetErrorText
        const LCID language = HvBase::GetMessageLanguage();
        if (BareFormatMessage(kCode, language) == 0) {
            std::fprintf(stderr, "no text for %lu in language 0x%04lX\n",
                         static_cast<unsigned long>(kCode), static_cast<unsigned long>(language));
            return 1;
        }
        RunPair(
            "6_error_text", [&] { HvBase::GetErrorText(kCode); },
            [&] { BareFormatMessage(kCode, language); }, repetitions, seconds, &results);
    }
    WriteJson(json, results, repetitions);
    return 0;
}
