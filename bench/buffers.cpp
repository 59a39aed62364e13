// Cost of one record through the machine's queue and of one sample through
// the analysis rings.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "util_buffers.h"

// Each benchmark sizes its buffer before the timed loop, so setup stays out of the result, then
// repeats one single-element step per iteration.
static void BM_RecordRingPutGet(benchmark::State& state)
{
    struct Record {
        uint64_t words[4];
    } in = {{1, 2, 3, 4}}, out;
    CBufferSimple ring;
    ring.initialize(1024, sizeof(Record));
    for (auto _ : state) {
        // Pairing each put with a get keeps the queue from filling, however many iterations run.
        ring.put(&in, 1);
        ring.get(&out, 1);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RecordRingPutGet);

static void BM_AccumPut(benchmark::State& state)
{
    AccumBuffer acc;
    acc.resize(1024);
    float x = 0;
    for (auto _ : state) {
        acc.put(x);
        // A float stops growing here at 16777216 (2^24), where adding 1 rounds back; the puts
        // continue regardless.
        x += 1;
    }
}
BENCHMARK(BM_AccumPut);

static void BM_DeccumGet(benchmark::State& state)
{
    DeccumBuffer dec;
    dec.resize(1024);
    float out;
    for (auto _ : state) {
        // Nothing is put in beforehand, so the loop times reads alone.
        dec.get(&out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DeccumGet);
