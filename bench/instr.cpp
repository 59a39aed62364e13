// Instruction dispatch speed: a tight arithmetic loop and a recursive
// function (calls and returns), both hand-assembled and run as shreds.
#include <benchmark/benchmark.h>

#include "instr_programs.h"

namespace {

// Each iteration sporks a shred on code built once before the loop and lets compute() run it; the
// code leaves its answer in a local of the benchmark. After the timing that answer is checked, and
// a known instruction count per run turns the iterations into rates.
void BM_ArithmeticLoop(benchmark::State& state)
{
    const auto n = static_cast<t_RRINT>(state.range(0));
    TestMachine tm;
    int64_t sum = 0;
    Ruru_VM_Code* code = sum_loop_code(n, &sum);
    code->add_ref();
    for (auto _ : state) {
        tm.spork(code);
        tm.vm->compute();
    }
    code->release();
    // For n = 1,000,000 the sum is 499,999,500,000; narrowing the expected value to t_RRINT makes
    // it wrap as a 32-bit running sum would, if the type is that small.
    if (sum != static_cast<int64_t>(static_cast<t_RRINT>(static_cast<int64_t>(n) * (n - 1) / 2)))
        state.SkipWithError("wrong sum");
    // Set-up 4, each iteration 13, the last test 5, the exit 5.
    const int64_t per_run = int64_t{kSumLoopInstrPerIteration} * n + 14;
    state.SetItemsProcessed(state.iterations() * per_run);
    state.counters["instr/s"] = benchmark::Counter(static_cast<double>(state.iterations() * per_run),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArithmeticLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Calls a plain recursive fib makes, the first included: 3 for n = 2, 5 for n = 3, 242,785 for n =
// 25.
int64_t fib_calls(int n) { return n < 2 ? 1 : 1 + fib_calls(n - 1) + fib_calls(n - 2); }

void BM_RecursiveFib(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    FibProgram fib;
    TestMachine tm;
    int64_t result = 0;
    Ruru_VM_Code* code = fib.caller(n, &result);
    code->add_ref();
    for (auto _ : state) {
        tm.spork(code);
        tm.vm->compute();
    }
    code->release();
    // The answer is known for n = 25 alone; other arguments run unchecked.
    if (result != 75025 && n == 25) state.SkipWithError("wrong fib");
    const auto per_run = static_cast<double>(FibProgram::instructions(n) + 9);
    state.counters["instr/s"] = benchmark::Counter(per_run * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(fib_calls(n) * state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecursiveFib)->Arg(25)->Unit(benchmark::kMillisecond);

} // namespace
