// The catalog decoder on a large catalog file (HW_BENCH_CATALOG names it;
// bench/run writes one of about 8 MiB), bytes in memory to the model list,
// beside simdjson's own parse of the same bytes into its tree.
#include <benchmark/benchmark.h>
#include <simdjson.h>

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

// simdjson at its fastest: the bytes already padded, one parser kept from
// parse to parse. The decoder does more (a copy of the bytes, a parser of its
// own, the models), so this is the floor it is measured against.
void BM_SimdjsonParse(benchmark::State& state) {
  if (body().empty()) {
    state.SkipWithError("set HW_BENCH_CATALOG to a catalog file (bench/run does)");
    return;
  }
  const simdjson::padded_string padded(body());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_SimdjsonParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
