// Memory over long runs: each pattern that makes an object a statement does
// not keep runs N times in the ruru command (--silent), and the command's
// peak resident size is reported. Flat means the peak after 10^7 passes is
// that after 10^4 passes, within a few MB.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ruru_peak_memory.h"

namespace {

struct Pattern {
    const char* name;
    const char* setup;
    const char* body; // one pass, with the loop counter i
};

const Pattern k_patterns[] = {
    {"string_concat_assigned", "", "\"status \" + i => string t;"},
    {"new_object_unstored", "class Foo { int a; float b; string c; }", "new Foo;"},
    {"new_event_unstored", "", "new Event;"},
    {"array_literal_unstored", "", "[i, i + 1, i + 2];"},
    {"function_result_unstored", "class Foo { int a; } fun Foo make() { Foo f; return f; }", "make();"},
    // An engine program's status line, made once per millisecond of its time.
    {"status_text_per_ms", "",
     "\"voice \" + (i % 8) + \": \" + Std.itoa(i) + \" Hz\" => string status; 1::ms => now;"},
    // Object locals of a block that a jump leaves: every pass continues past
    // its body's end, or breaks out of an inner loop's body.
    {"continue_past_locals", "class Foo { int a; }", "Foo f; i => f.a; \"pass \" + i => string s; if (i >= 0) continue;"},
    {"break_out_of_locals", "class Foo { int a; }",
     "while (true) { Foo f; i => f.a; { [i] @=> int list[]; break; } }"},
    // Shreds that end while their parent loops without moving time on.
    {"spork_and_yield", "fun void quick(int n) { n * 2 => int twice; }", "spork ~ quick(i); me.yield();"},
    // Voices that keep their own shred object and end by exit().
    {"voice_keeping_me_exits", "fun void voice() { SinOsc s => dac; me @=> Shred @ self; me.exit(); }",
     "spork ~ voice(); me.yield();"},
};

// Peak resident size in MB of one run of the pattern for `passes` passes.
double peak_mb(const Pattern& p, long passes)
{
    const std::string path = "/tmp/ruru_bench_temporaries_" + std::to_string(getpid()) + ".rr";
    std::ofstream(path) << p.setup << "\nfor (0 => int i; i < " << passes << "; i++) { " << p.body << " }\n";
    const double peak = ruru_peak_mb(path);
    std::remove(path.c_str());
    return peak;
}

void BM_TemporariesPeakMemory(benchmark::State& state)
{
    const Pattern& p = k_patterns[state.range(0)];
    const long passes = static_cast<long>(state.range(1));
    double small = 0, large = 0;
    for (auto _ : state) {
        small = peak_mb(p, 10000);
        large = peak_mb(p, passes);
    }
    if (small < 0 || large < 0) state.SkipWithError("the program did not run");
    state.SetLabel(p.name);
    state.counters["peak_MB_1e4"] = small;
    state.counters["peak_MB_N"] = large;
    state.counters["growth_MB"] = large - small;
}
BENCHMARK(BM_TemporariesPeakMemory)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10000000}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
