// Every adapter's install into missing files with catalogs of 1,000, 10,000
// and 100,000 models: the time grows linearly with the model count.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "targets/registry.h"
#include "targets/target.h"

namespace {

targets::Config config(int64_t count) {
  targets::Config c;
  c.ModelsKey = "sk-hrwd-models0123456789";
  c.WebKey = "sk-hrwd-web0123456789abc";
  c.APIBase = "https://api.harrowind.com";
  c.MCPURL = "https://api.harrowind.com/v1/mcp";
  c.AddModels = c.AddWeb = c.AddServices = c.AutoUpdate = true;
  std::vector<targets::Model> list;
  list.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    targets::Model m;
    m.ID = "vendor/model-" + std::to_string(i);
    m.Name = "Model " + std::to_string(i);
    m.Context = 128000 + i;
    m.Output = 8192;
    m.Tools = true;
    m.Reasoning = i % 2 == 0;
    m.Cost.Input = 0.5;
    m.Cost.Output = 1.5;
    list.push_back(std::move(m));
  }
  c.Models = std::move(list);
  return c;
}

// The apply of every file of one tool, on files that do not exist yet.
void BM_AdapterModels(benchmark::State& state, const targets::ToolSpec* tool) {
  const targets::Config cfg = config(state.range(0));
  const std::vector<targets::file> files = tool->files();
  for (auto _ : state) {
    for (const targets::file& f : files) {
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
