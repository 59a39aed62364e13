// The headless OpenGL ES 1.1 target (320 x 480) the drawing benches run in;
// null, with the benchmark skipped, where none can be made.
#pragma once

#include "gl_target.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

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
