// Every adapter's install into missing files with catalogs of 1,000, 10,000
// and 100,000 models: the time grows linearly with the model count.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "support/adapter_fixture.h"
#include "targets/registry.h"
#include "targets/target.h"

namespace {

targets::Config config(int64_t count) {
  targets::Config c = testsupport::gatewayConfig("https://api.harrowind.com");
  c.autoUpdate = true;
  std::vector<targets::Model> list;
  list.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    targets::Model m;
    m.id = "vendor/model-" + std::to_string(i);
    m.name = "Model " + std::to_string(i);
    m.context = 128000 + i;
    m.output = 8192;
    m.tools = true;
    m.reasoning = i % 2 == 0;
    m.cost.input = 0.5;
    m.cost.output = 1.5;
    list.push_back(std::move(m));
  }
  c.models = std::move(list);
  return c;
}

// The apply of every file of one tool, on files that do not exist yet.
void BM_AdapterModels(benchmark::State& state, const targets::ToolSpec* tool) {
  const targets::Config cfg = config(state.range(0));
  const std::vector<targets::ConfigFile> files = tool->files();
  for (auto _ : state) {
    for (const targets::ConfigFile& f : files) {
      targets::FileReport report;
      auto next = f.apply(std::nullopt, cfg, report);
      if (!next) {
        state.SkipWithError(next.error().Message().c_str());
        return;
      }
      benchmark::DoNotOptimize(next);
    }
  }
}

// One benchmark per tool: BM_AdapterModels/<id>/<models>.
const bool kRegistered = [] {
  for (const targets::ToolSpec& tool : targets::All()) {
    benchmark::RegisterBenchmark(("BM_AdapterModels/" + tool.id).c_str(), BM_AdapterModels, &tool)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
