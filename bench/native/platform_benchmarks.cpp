// The library's work that is mostly platform calls, against those calls
// alone: a line to the log file, Config::Set, GetErrorText.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/error/message_text.h"
#include "base/trace/trace.h"
#include "bench/workloads.h"
#include "testing.h"

namespace bench {
namespace {

// ---------------------------------------------------------------- 3: file line

constexpr DWORD kFileParams = kAllHeaderFields | HvBase::ParamFileSink;

// Times one enabled line through the trace's file sink. The registry settings are written before
// the trace is constructed, and both stay outside the loop, so only the TraceW call is measured.
void FileLineLibrary(benchmark::State& state) {
    emu::Reset();
    ConfigureTrace(HvBase::LevelError, kFileParams);
    HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
    HvBase::ITrace* sink = &trace;
    for (auto _ : state) sink->TraceW(HvBase::LevelError, kFormat, kOperation, kCode);
}

// Has the trace write a single line, reads those bytes back, then times plain file calls that
// append the same bytes. Both sides of the pair therefore write lines of equal length.
void FileLineFloor(benchmark::State& state) {
    emu::Reset();
    // The bytes of one line as the trace writes it.
    ConfigureTrace(HvBase::LevelError, kFileParams);
    {
        // The inner scope destroys this trace before the timed loop, which needs only the bytes it
        // left in the log.
        HvBase::CHvTrace trace(TEXT("DaRureDuzezaRur"));
        trace.TraceW(HvBase::LevelError, kFormat, kOperation, kCode);
    }
    const FileFloor floor(kFloorLogFile, ReadWholeFile(kTraceLogFile));
    // The floor starts without a file: the first WriteLine creates it and later ones append to it.
    DeleteFileW(kFloorLogFile);
    for (auto _ : state) floor.WriteLine();
}

BENCHMARK(FileLineLibrary)->Name("3_file_line/library");
BENCHMARK(FileLineFloor)->Name("3_file_line/floor");

// ---------------------------------------------------------------- 4: Config::Set

void MemoryConfigLibrary(benchmark::State& state) {
    emu::Reset();
    const DeDaduz::Memory::Config config = SampleMemoryConfig();
    for (auto _ : state)
        if (DeDaduz::Memory::Config::Set(config) != ERROR_SUCCESS)
            state.SkipWithError("Config::Set failed");
}

// Each iteration is one key open, nine value writes and a close, with the same config as the
// library side.
void MemoryConfigFloor(benchmark::State& state) {
    emu::Reset();
    const DeDaduz::Memory::Config config = SampleMemoryConfig();
    for (auto _ : state)
        if (BareMemoryConfigSet(config) != ERROR_SUCCESS) state.SkipWithError("the calls failed");
}

BENCHMARK(MemoryConfigLibrary)->Name("4_memory_config_set/library");
BENCHMARK(MemoryConfigFloor)->Name("4_memory_config_set/floor");

// ---------------------------------------------------------------- 6: GetErrorText

void ErrorTextLibrary(benchmark::State& state) {
    emu::Reset();
    HvBase::GetMessageLanguage();  // determined once per process, not per lookup
    for (auto _ : state) benchmark::DoNotOptimize(HvBase::GetErrorText(kCode));
}

// The language is looked up before the loop, so each iteration is only the FormatMessageW call and
// the release of its buffer.
void ErrorTextFloor(benchmark::State& state) {
    emu::Reset();
    const LCID language = HvBase::GetMessageLanguage();
    // A length of 0 means that no text was found. Skipping here makes the loop below run no
    // iterations, so a failing lookup is not reported as a time.
    if (BareFormatMessage(kCode, language) == 0)
        state.SkipWithError("no text in the message language");
    for (auto _ : state) benchmark::DoNotOptimize(BareFormatMessage(kCode, language));
}

BENCHMARK(ErrorTextLibrary)->Name("6_error_text/library");
BENCHMARK(ErrorTextFloor)->Name("6_error_text/floor");

}  // namespace
}  // namespace bench
