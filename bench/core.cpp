// Shreduler and unit-generator graph costs.
#include <benchmark/benchmark.h>

#include "engine_fixture.h"

// Each shred sleeps a different number of samples in an endless loop, so
// every wake-up re-inserts it into the wake-time list.
static void BM_ShredulerWakeAndReinsert(benchmark::State& state)
{
    const auto shreds = static_cast<t_RRUINT>(state.range(0));
    TestMachine m(0, 1, 1, false);
    // Small stacks: the benchmark is about the list, and 100,000 full-size
    // stacks would not fit in memory.
    for (t_RRUINT i = 0; i < shreds; i++) {
        auto* shred = new Ruru_VM_Shred;
        shred->initialize(make_code("s", {new Test_Wait(1 + (i * 7919) % 97), new Test_Goto(0)}), 256, 256);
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
        m.sh()->shredule(s, s->wake_time + 1 + (s->xid * 7919) % 97);
        wakes++;
    }
    state.counters["wakes/s"] = benchmark::Counter(static_cast<double>(wakes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShredulerWakeAndReinsert)->Arg(10)->Arg(1000)->Arg(100000);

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
