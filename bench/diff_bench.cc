// The dry run's diff on large files: a small change inside a multi-megabyte
// file, and middles with every other line rewritten, below and above the
// size that is still matched line by line.
#include <benchmark/benchmark.h>

#include <string>

#include "setup/diff.h"

namespace {

std::string numbered(int from, int to, const std::string& tag = "") {
  std::string out;
  for (int i = from; i <= to; ++i) out += "    \"line " + std::to_string(i) + tag + "\": true,\n";
  return out;
}

void run(benchmark::State& state, const std::string& before, const std::string& after) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::string d = setup::unifiedDiff("f", before, after);
    bytes = d.size();
    benchmark::DoNotOptimize(d);
  }
  state.counters["input_MB"] = static_cast<double>(before.size() + after.size()) / 1e6;
  state.counters["diff_bytes"] = static_cast<double>(bytes);
}

// About 5 MB with one line changed in the middle.
void BM_DiffSmallChangeInLargeFile(benchmark::State& state) {
  static const std::string before = numbered(1, 160000);
  static const std::string after = numbered(1, 79999) + "changed\n" + numbered(80001, 160000);
  run(state, before, after);
}

// Every other line of a middle of n lines changed: the line-by-line match
// at its worst for that size.
void BM_DiffRewrittenMiddle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string after;
  for (int i = 1; i <= n; ++i) after += numbered(i, i, i % 2 == 0 ? " new" : "");
  run(state, numbered(1, n), after);
}

}  // namespace

BENCHMARK(BM_DiffSmallChangeInLargeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffRewrittenMiddle)
    ->Arg(200)
    ->Arg(900)
    ->Arg(2000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
