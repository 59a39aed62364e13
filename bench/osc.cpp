// Open Sound Control: datagrams read, checked and dispatched to one
// subscribed address space per second (as the listener thread does after
// each receive), and the pattern matcher on a hostile pattern.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "util_opsc.h"

namespace {

std::vector<char> hex_bytes(const std::string& hex)
{
    std::vector<char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

void dispatch_loop(benchmark::State& state, const std::vector<char>& datagram, int messages)
{
    OSC_Receiver receiver;
    OSC_Address_Space* space = receiver.new_event("/foo,if");
    int pending = 0;
    for (auto _ : state) {
        receiver.handle_mesg(datagram.data(), static_cast<int>(datagram.size()));
        // The program's side takes the messages now and then, as a shred would.
        if (++pending == 256) {
            while (space->next_mesg()) {
                benchmark::DoNotOptimize(space->next_int());
                benchmark::DoNotOptimize(space->next_float());
            }
            pending = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * messages, benchmark::Counter::kIsRate);
    delete space;
}

void BM_OscDispatchMessage(benchmark::State& state)
{
    dispatch_loop(state, hex_bytes("2f666f6f000000002c6966000000000340200000"), 1);
}
BENCHMARK(BM_OscDispatchMessage);

// A bundle of four messages, one of them addressed by a pattern.
void BM_OscDispatchBundle(benchmark::State& state)
{
    const std::string message = "000000142f666f6f000000002c6966000000000340200000";
    const std::string pattern = "000000102f662a002c6966000000000340200000";
    dispatch_loop(state, hex_bytes("2362756e646c65000000000000000001" + message + message + message + pattern), 4);
}
BENCHMARK(BM_OscDispatchBundle);

// 4,000 stars and a last letter that never comes, against a 511-character
// address: each star costs one pass over the address.
void BM_OscPatternManyStars(benchmark::State& state)
{
    const std::string pattern = std::string(4000, '*') + "b";
    const std::string address = "/" + std::string(510, 'a');
    for (auto _ : state) benchmark::DoNotOptimize(PatternMatch(pattern.c_str(), address.c_str()));
}
BENCHMARK(BM_OscPatternManyStars)->Unit(benchmark::kMicrosecond);

} // namespace
