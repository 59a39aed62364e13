// The headless OpenGL ES target the drawing benchmarks run in.
#pragma once

#include "gl_target.h"

#include <benchmark/benchmark.h>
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
