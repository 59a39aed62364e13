// The application log under a flood of lines: posting from one thread, and
// whole batches of lines through the queue into the file, the wait at the
// end included (what a flood costs the log thread, and what a termination
// in the middle of one waits for).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "TQLog.h"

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

} // namespace
