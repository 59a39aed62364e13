// Compile time of a generated 10,000-line program through every pass:
// parse, scans, type check and emission.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "digiio_rtaudio.h"
#include "ruru_compile.h"
#include "ruru_engine_build.h"
#include "ruru_errmsg.h"
#include "ruru_vm.h"

namespace {

// 10,000 lines: classes with members and methods, functions with loops and
// branches, and top-level statements that use them.
std::string generated_program(int lines_wanted)
{
    std::string src;
    int lines = 0;
    auto line = [&](const std::string& text) {
        src += text;
        src += '\n';
        lines++;
    };
    for (int c = 0; lines < lines_wanted / 10; c++) {
        const std::string name = "Gen" + std::to_string(c);
        line("class " + name + " {");
        line("    int count; float level; string label;");
        line("    fun int step(int by) { by +=> count; return count; }");
        line("    fun float scaled(float x) { return x * level + count; }");
        line("}");
    }
    for (int f = 0; lines < lines_wanted / 2; f++) {
        const std::string n = std::to_string(f);
        line("fun int work" + n + "(int n, float x) {");
        line("    0 => int total;");
        line("    for (0 => int i; i < n; i++) {");
        line("        if (i % 3 == 0) i +=> total; else total - 1 => total;");
        line("        x * 0.5 + i => x;");
        line("    }");
        line("    while (total > 100) { total / 2 => total; }");
        line("    [1, 2, 3] @=> int values[];");
        line("    return total + values[n % 3];");
        line("}");
    }
    for (int s = 0; lines < lines_wanted; s++) {
        const std::string n = std::to_string(s);
        line("work" + std::to_string(s % 50) + "(" + n + ", 1.5) => int r" + n + ";");
        line("Gen" + std::to_string(s % 20) + " g" + n + "; g" + n + ".step(r" + n + ");");
        line("if (r" + n + " > 10) { <<< \"big\", r" + n + " >>>; } else { 1::ms => dur d" + n + "; }");
    }
    return src;
}

Ruru_Compiler& started_compiler()
{
    // Kept to the end of the process: as a static it would be destroyed
    // while the type system's own statics may already be gone.
    static Ruru_Engine* engine = new Ruru_Engine;
    static bool started = [] {
        Ruru_Host_Settings settings;
        settings.srate = 16000;
        return engine->build_compiler(settings);
    }();
    if (!started) std::abort();
    return engine->compiler();
}

void BM_CompileGeneratedProgram(benchmark::State& state)
{
    const std::string src = generated_program(static_cast<int>(state.range(0)));
    Ruru_Compiler& compiler = started_compiler();
    for (auto _ : state) {
        if (!compiler.go("generated.rr", nullptr, src.c_str())) {
            state.SkipWithError("the generated program did not compile");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["lines"] = static_cast<double>(state.range(0));
}
// The passes run on a thread of their own (Ruru_Compiler::go): the CPU
// column is the whole process's, not the waiting caller's.
BENCHMARK(BM_CompileGeneratedProgram)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The file named by RURU_BENCH_COMPILE_FILE (bench/programs's 20,000-line
// program), compiled in process: compile time alone, without the
// engine's start-up and shut-down.
void BM_CompileFile(benchmark::State& state)
{
    const char* path = std::getenv("RURU_BENCH_COMPILE_FILE");
    std::ifstream in(path ? path : "");
    if (!in) {
        state.SkipWithError("RURU_BENCH_COMPILE_FILE names no readable file");
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string src = text.str();
    Ruru_Compiler& compiler = started_compiler();
    for (auto _ : state) {
        if (!compiler.go("file.rr", nullptr, src.c_str())) {
            state.SkipWithError("the file did not compile");
            break;
        }
    }
}
BENCHMARK(BM_CompileFile)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace
