// Shreduler and unit-generator graph costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine_fixture.h"

// Shreds sleep in endless loops; every wake-up re-inserts the shred into
// the wake-time list. `periods` sets how many different sleep lengths there
// are: with one, every re-insertion lands at the tail; with many, it walks.
static void run_wake_benchmark(benchmark::State& state, t_RRUINT periods)
{
    const auto shreds = static_cast<t_RRUINT>(state.range(0));
    auto period = [periods](t_RRUINT id) { return 16.0 + (id * 7919u) % periods; };
    TestMachine m(0, 1, 1, false);
    // Small stacks: the benchmark is about the list, and 100,000 full-size
    // stacks would not fit in memory.
    for (t_RRUINT i = 0; i < shreds; i++) {
        auto* shred = new Ruru_VM_Shred;
        shred->initialize(make_code("s", {new Test_Wait(period(i + 1)), new Test_Goto(0)}), 256, 256);
        shred->base_ref = shred->mem->stack;
        m.vm->spork(shred);
    }
    m.vm->run(1); // everyone sleeps
    int64_t wakes = 0;
    for (auto _ : state) {
        Ruru_VM_Shred* s = m.sh()->get();
        if (!s) {
            m.sh()->advance();
            continue;
        }
        m.sh()->shredule(s, s->wake_time + period(s->xid));
        wakes++;
    }
    state.counters["wakes/s"] = benchmark::Counter(static_cast<double>(wakes), benchmark::Counter::kIsRate);
}

static void BM_ShredulerSamePeriod(benchmark::State& state) { run_wake_benchmark(state, 1); }
BENCHMARK(BM_ShredulerSamePeriod)->Arg(10)->Arg(1000)->Arg(100000);

static void BM_ShredulerMixedPeriods(benchmark::State& state) { run_wake_benchmark(state, 97); }
BENCHMARK(BM_ShredulerMixedPeriods)->Arg(10)->Arg(1000)->Arg(10000);

// 1,000 unit generators in chains of ten feeding the dac, per sample.
static void BM_SystemTick1000(benchmark::State& state)
{
    TestMachine m(state.range(0), 1, 1, false);
    std::vector<Ruru_UGen*> nodes;
    for (int chain = 0; chain < 100; chain++) {
        Ruru_UGen* prev = nullptr;
        for (int i = 0; i < 10; i++) {
            auto* u = static_cast<Ruru_UGen*>(instantiate_and_initialize_object(m.types.ugen, nullptr));
            u->add_ref();
            nodes.push_back(u);
            if (prev) u->add(prev, false);
            prev = u;
        }
        m.vm->m_dac->add(prev, false);
    }
    const t_RRINT samples = 256;
    for (auto _ : state) m.vm->run(samples);
    state.SetItemsProcessed(state.iterations() * samples);
    for (Ruru_UGen* u : nodes) u->disconnect(true);
    for (Ruru_UGen* u : nodes) u->release();
}
BENCHMARK(BM_SystemTick1000)->Arg(0)->Arg(256)->ArgName("adaptive");

// A shred that made `n` unit generators, each connected to the blackhole,
// ends: its teardown cuts every connection. Linear in n (it was quadratic:
// each node was looked for in the root's list of n sources).
static void BM_ShredUGenTeardown(benchmark::State& state)
{
    const auto n = state.range(0);
    TestMachine m(0, 1, 1, false);
    for (auto _ : state) {
        state.PauseTiming();
        auto* shred = new Ruru_VM_Shred;
        shred->initialize(make_code("s", {new Test_Goto(0)}), 256, 256);
        shred->base_ref = shred->mem->stack;
        shred->add_ref();
        for (int64_t i = 0; i < n; i++) {
            auto* u = static_cast<Ruru_UGen*>(instantiate_and_initialize_object(m.types.ugen, shred));
            m.vm->m_bunghole->add(u, false);
        }
        shred->release_temps(nullptr);
        state.ResumeTiming();
        shred->shutdown();
        state.PauseTiming();
        shred->release();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ShredUGenTeardown)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity();

// `n` unit generators connected to the blackhole are cut one by one, as
// `=<` does, first to last (arg 0), last to first (1) or in a shuffled
// order (2), and the machine computes one sample. Linear in n (it was
// quadratic: each cut looked through the root's list and closed the gap).
static void BM_DisconnectOneByOne(benchmark::State& state)
{
    const auto n = state.range(0);
    const auto order = state.range(1);
    TestMachine m(0, 1, 1, false);
    std::vector<Ruru_UGen*> nodes;
    for (int64_t i = 0; i < n; i++) {
        auto* u = static_cast<Ruru_UGen*>(instantiate_and_initialize_object(m.types.ugen, nullptr));
        u->add_ref();
        nodes.push_back(u);
    }
    if (order == 1) std::reverse(nodes.begin(), nodes.end());
    if (order == 2) std::shuffle(nodes.begin(), nodes.end(), std::mt19937(7));
    for (auto _ : state) {
        state.PauseTiming();
        for (Ruru_UGen* u : nodes) m.vm->m_bunghole->add(u, false);
        m.vm->run(1);
        state.ResumeTiming();
        for (Ruru_UGen* u : nodes) m.vm->m_bunghole->remove(u);
        m.vm->run(1);
    }
    for (Ruru_UGen* u : nodes) u->release();
    state.SetComplexityN(n);
}
BENCHMARK(BM_DisconnectOneByOne)
    ->ArgsProduct({{10000, 100000, 200000}, {0, 1, 2}})
    ->ArgNames({"n", "order"})
    ->Unit(benchmark::kMillisecond);
