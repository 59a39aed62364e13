// Memory of an engine that re-adds one file again and again, whose
// classes' statics hold an 8 MB array (a million ints), in the ruru
// command (--silent, file device): the command's peak resident size after
// one add and after 300, each add a millisecond of logical time apart.
// Flat means the two are within an array or two. The first row keeps the
// array in a file variable, which goes with the file's shred, for
// comparison.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ruru_peak_memory.h"

namespace {

namespace fs = std::filesystem;

const char* const k_files[] = {
    // a file variable
    "int data[1000000];\n"
    "1 => data[5];\n",
    // a static array
    "class Holder { static int data[]; }\n"
    "new int[1000000] @=> Holder.data;\n"
    "1 => Holder.data[5];\n",
    // an instance of its own class
    "class Holder { int data[]; static Holder @ one; }\n"
    "new Holder @=> Holder.one;\n"
    "new int[1000000] @=> Holder.one.data;\n",
    // objects that hold each other
    "class B { A @ a; }\n"
    "class A { B @ b; int data[]; static B @ first; }\n"
    "A a; new B @=> a.b; a @=> a.b.a; new int[1000000] @=> a.data;\n"
    "a.b @=> A.first;\n",
    // a subclass in an array of its base
    "class Base { static Base @ all[]; }\n"
    "class Leaf extends Base { int data[]; Leaf @ next; }\n"
    "Leaf leaf; new int[1000000] @=> leaf.data; leaf @=> leaf.next;\n"
    "new Base[2] @=> Base.all; leaf @=> Base.all[1];\n",
};

double peak_mb(int shape, int adds)
{
    const fs::path dir = fs::temp_directory_path() / ("ruru_bench_statics_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "statics.rr") << k_files[shape];
    std::ofstream(dir / "adder.rr") << "for (0 => int i; i < " << adds << "; i++) {\n"
                                    << "    Machine.add(\"statics.rr\");\n"
                                    << "    1::ms => now;\n"
                                    << "}\n";
    const double peak = ruru_peak_mb("adder.rr", dir.string());
    fs::remove_all(dir);
    return peak;
}

void BM_ClassStaticsPeakMemory(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    double once = 0, many = 0;
    for (auto _ : state) {
        once = peak_mb(shape, 1);
        many = peak_mb(shape, 300);
    }
    if (once < 0 || many < 0) state.SkipWithError("the program did not run");
    state.counters["peak_MB_1"] = once;
    state.counters["peak_MB_300"] = many;
    state.counters["growth_MB"] = many - once;
}
BENCHMARK(BM_ClassStaticsPeakMemory)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
