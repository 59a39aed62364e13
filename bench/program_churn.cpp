// Memory of an engine whose programs come and go: a main program adds two
// files through Machine.add, lets them run 100 ms and removes them, N
// rounds, in the ruru command (--silent). The figure is the command's peak
// resident size; flat means the peak after 10^4 rounds is that after 10^3.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ruru_peak_memory.h"

namespace {

namespace fs = std::filesystem;

// A voice with a class of its own, a function, a child shred and a
// unit generator; a second file with arrays and strings.
const char* const k_voice = "class Partial { float ratio; Partial @ next; }\n"
                            "fun float detune(float f, int k) { return f * (1.0 + 0.001 * k); }\n"
                            "fun void wobble(SinOsc s) { while (true) { detune(220, 3) => s.freq; 10::ms => now; } }\n"
                            "SinOsc s => dac; 0.1 => s.gain;\n"
                            "Partial p; Partial q; q @=> p.next; 1.5 => q.ratio;\n"
                            "spork ~ wobble(s);\n"
                            "while (true) 1::second => now;\n";
const char* const k_status = "string names[0];\n"
                             "for (0 => int k; k < 8; k++) names << \"voice \" + k;\n"
                             "float levels[8];\n"
                             "while (true) { for (0 => int k; k < 8; k++) Std.rand2f(0, 1) => levels[k]; 5::ms => now; }\n";

double peak_mb(long rounds)
{
    const fs::path dir = fs::temp_directory_path() / ("ruru_bench_churn_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "voice.rr") << k_voice;
    std::ofstream(dir / "status.rr") << k_status;
    std::ofstream(dir / "churn.rr") << "for (0 => int i; i < " << rounds << "; i++) {\n"
                                    << "    Machine.add(\"voice.rr\") => int a; Machine.add(\"status.rr\") => int b;\n"
                                    << "    100::ms => now;\n"
                                    << "    Machine.remove(a); Machine.remove(b);\n"
                                    << "}\n";
    const double peak = ruru_peak_mb("churn.rr", dir.string());
    fs::remove_all(dir);
    return peak;
}

void BM_ProgramChurnPeakMemory(benchmark::State& state)
{
    const long rounds = static_cast<long>(state.range(0));
    double small = 0, large = 0;
    for (auto _ : state) {
        small = peak_mb(rounds / 10);
        large = peak_mb(rounds);
    }
    if (small < 0 || large < 0) state.SkipWithError("the program did not run");
    state.counters["peak_MB_tenth"] = small;
    state.counters["peak_MB_N"] = large;
    state.counters["growth_MB"] = large - small;
}
BENCHMARK(BM_ProgramChurnPeakMemory)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
