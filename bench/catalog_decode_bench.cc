// The catalog decoder on a large catalog file (HW_BENCH_CATALOG names it;
// bench/run writes one of about 8 MiB), bytes in memory to the model list.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "catalog/catalog.h"

namespace {

// Returns the catalog named by HW_BENCH_CATALOG, or an empty string.
const std::string& body() {
  static const std::string text = [] {
    const char* path = std::getenv("HW_BENCH_CATALOG");
    if (path == nullptr) return std::string();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }();
  return text;
}

void BM_DecodeCatalog(benchmark::State& state) {
  if (body().empty()) {
    state.SkipWithError("set HW_BENCH_CATALOG to a catalog file (bench/run does)");
    return;
  }
  size_t models = 0;
  for (auto _ : state) {
    auto out = catalog::decodeCatalog(body());
    if (!out) {
      state.SkipWithError("decode failed");
      break;
    }
    models = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["models"] = static_cast<double>(models);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_DecodeCatalog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
