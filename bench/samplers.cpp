// Cost per sample of the dynamics processor, the live sampler with 1, 10
// and 200 voices and the sample-rate converter, each through its state's
// own tick; and the HID thread's share of a core while a tilt sensor is
// open and idle (read from /proc).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hidio.h"
#include "ugen_srate.h"
#include "ugen_xxx_dyno.h"
#include "ugen_xxx_lisa.h"

namespace {

constexpr int k_block = 4096;

std::vector<SAMPLE> noise(int n)
{
    std::vector<SAMPLE> v(static_cast<size_t>(n));
    unsigned s = 12345;
    for (SAMPLE& x : v) {
        s = s * 1103515245u + 12345u;
        x = static_cast<SAMPLE>((s >> 8) & 0xFFFF) / 32768.0f - 1.0f;
    }
    return v;
}

template <class Tick>
void run_blocks(benchmark::State& state, Tick tick)
{
    const std::vector<SAMPLE> in = noise(k_block);
    for (auto _ : state) {
        for (SAMPLE x : in) benchmark::DoNotOptimize(tick(x));
    }
    state.SetItemsProcessed(state.iterations() * k_block);
    state.counters["ns/sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * k_block), benchmark::Counter::kIsRate |
                                                                               benchmark::Counter::kInvert);
}

void BM_DynoLimit(benchmark::State& state)
{
    Dyno_Data::ms = 16;
    Dyno_Data d;
    run_blocks(state, [&d](SAMPLE x) { return d.tick(x); });
}
BENCHMARK(BM_DynoLimit);

void BM_DynoCompress(benchmark::State& state)
{
    Dyno_Data::ms = 16;
    Dyno_Data d;
    d.compress();
    d.thresh = 0.1; // most samples above the threshold: the power is taken
    run_blocks(state, [&d](SAMPLE x) { return d.tick(x * 0.9f); });
}
BENCHMARK(BM_DynoCompress);

// n voices looping over a one-second buffer at different rates, while the
// input is recorded.
void BM_LiSaVoices(benchmark::State& state)
{
    const auto voices = static_cast<t_RRINT>(state.range(0));
    LiSaMulti_Data d;
    d.set_duration(16000);
    const std::vector<SAMPLE> content = noise(16001);
    for (t_RRINT i = 0; i <= d.length; i++) d.buffer[i] = content[static_cast<size_t>(i)];
    d.set_maxVoices(voices);
    for (t_RRINT v = 0; v < voices; v++) {
        LiSa_Voice& voice = d.voices[v];
        voice.rate = 0.5 + 0.01 * v;
        voice.playPos = 37.0 * v;
        voice.bi = v % 2;
        voice.play = 1;
    }
    d.record = 1;
    run_blocks(state, [&d](SAMPLE x) { return d.tick(x); });
}
BENCHMARK(BM_LiSaVoices)->Arg(1)->Arg(10)->Arg(200);

void BM_SRateConverter(benchmark::State& state)
{
    SRateState s;
    s.factor = state.range(0) / 100.0;
    run_blocks(state, [&s](SAMPLE x) { return s.tick(x); });
}
BENCHMARK(BM_SRateConverter)->Arg(100)->Arg(50);

// CPU time of the HID thread (named "ruru-hid"), in nanoseconds.
double hid_thread_cpu_ns()
{
    double total = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != "ruru-hid") continue;
        std::ifstream in(task + "/schedstat");
        double on_cpu = 0;
        if (in >> on_cpu) total += on_cpu;
    }
    closedir(dir);
    return total;
}

// The HID thread over 10 s with an open tilt sensor: percent of one core.
void BM_HidThreadIdleCpu(benchmark::State& state)
{
    auto* port = new HidIn;
    if (!port->open(CK_HID_DEV_TILTSENSOR, 0)) std::abort();
    double percent = 0;
    for (auto _ : state) {
        const double before = hid_thread_cpu_ns();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        percent = 100.0 * (hid_thread_cpu_ns() - before) / wall;
    }
    state.counters["cpu_percent"] = percent;
    HidInManager::stop_thread();
    delete port;
}
BENCHMARK(BM_HidThreadIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
