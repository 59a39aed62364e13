// The headless OpenGL ES target the drawing benchmarks run in.
#pragma once

#include "gl_target.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <string>

// A bound 320 x 480 offscreen target, or null with the benchmark skipped.
inline std::unique_ptr<GLTarget> makeBenchTarget(benchmark::State& state)
{
    std::string error;
    auto target = makeHeadlessTarget(320, 480, error);
    if (!target) {
        state.SkipWithError(("no offscreen OpenGL ES: " + error).c_str());
        return nullptr;
    }
    target->bind();
    return target;
}

// The process's CPU time in seconds: the software rasteriser draws on
// threads of its own, which the benchmark's per-thread CPU time leaves out.
inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
