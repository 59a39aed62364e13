// The application log under a flood of lines: posting from one thread, and
// whole batches of lines through the queue into the file, the wait at the
// end included (what a flood costs the log thread, and what a termination
// in the middle of one waits for); and what a line costs an audio thread.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

#include "TQLog.h"
#include "audio_device.h"

namespace {

std::string scratch_documents()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-log-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void BM_PostOneLine(benchmark::State& state)
{
    const std::string docs = scratch_documents();
    {
        TQLog log(docs);
        log.setConsole(nullptr);
        int i = 0;
        for (auto _ : state)
            log.log("line %d", i++);
        log.flushLog();
    }
    std::filesystem::remove_all(docs);
}
BENCHMARK(BM_PostOneLine);

void BM_TenThousandLinesIntoTheFile(benchmark::State& state)
{
    const std::string docs = scratch_documents();
    {
        TQLog log(docs);
        log.setConsole(nullptr);
        for (auto _ : state) {
            for (int i = 0; i < 10000; i++)
                log.log("line %d", i);
            log.flushLog();
        }
        state.SetItemsProcessed(state.iterations() * 10000);
    }
    std::filesystem::remove_all(docs);
}
BENCHMARK(BM_TenThousandLinesIntoTheFile)->Unit(benchmark::kMillisecond);

// What the engine's message module does with a program's print.
void print(TQLog& log, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log.logWithCString(false, format, args);
    va_end(args);
}

// One line logged on an audio render thread, as the engine's prints are,
// with a console that is a regular file (`ruru prog.rr 2> err.txt`).
void BM_AudioThreadLineToAFileConsole(benchmark::State& state)
{
    const std::string docs = scratch_documents();
    {
        TQLog log(docs);
        FILE* console = std::fopen((docs + "/console.txt").c_str(), "w");
        log.setConsole(console);
        {
            platform::AudioRenderScope audio;
            int i = 0;
            for (auto _ : state)
                print(log, "line %d\n", i++);
        }
        log.flushLog();
        log.setConsole(nullptr);
        std::fclose(console);
    }
    std::filesystem::remove_all(docs);
}
BENCHMARK(BM_AudioThreadLineToAFileConsole);

} // namespace
