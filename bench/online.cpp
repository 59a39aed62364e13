// Signed requests per second against the loopback HTTP server, and the cost
// of signing alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "loopback_server.h"

namespace {

// Signs one fixed form with a fixed secret, first by itself and then as part of a whole POST to a
// local server, so the gap between the two shows what the HTTP round trip adds.
const TQRequestDict kRequest = {{"perf", "123456"}, {"score", "9"}, {"comment", "lovely phrasing"}, {"user", "77"}};
const std::string kSecret = "0123456789abcdef0123456789abcdef01234567";

void BM_SignRequest(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvoRequestWithHash(kRequest, tarvoHashForSharedSecret(kRequest, kSecret)));
}
BENCHMARK(BM_SignRequest);

void BM_SignedPostToLoopback(benchmark::State& state)
{
    std::string dir = (std::filesystem::temp_directory_path() / "petal-bench-online").string();
    std::filesystem::create_directories(dir);
    LoopbackServer server(LOOPBACK_SERVER, dir);
    server.setRoutes({{"/psl/heart/", {{"body", "ok"}}}});
    // The path has to match the route set above, which answers with a short body.
    const std::string url = server.baseURL() + "/psl/heart/";
    for (auto _ : state)
        benchmark::DoNotOptimize(TQHttpPostDictionaryForm(url, kRequest, kSecret, false));
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(dir);
}
// Real time, because the caller waits for the server's answer and its CPU time would miss that
// wait.
BENCHMARK(BM_SignedPostToLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
