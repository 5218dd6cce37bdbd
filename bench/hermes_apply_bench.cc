// The cost of one Hermes apply (the config.yaml callback alone, bytes to bytes)
// on a large config; it should grow linearly with the number of lines.
#include <benchmark/benchmark.h>

#include <string>

#include "support/adapter_fixture.h"
#include "targets/target.h"

namespace {

// Returns a config.yaml of about `lines` lines: many custom providers and
// toolsets with comments, lists and block scalars, our provider and server in
// the middle, and the active model at the top.
std::string bigConfig(int64_t lines) {
  std::string out =
      "# Hermes settings\nmodel:\n  provider: openrouter\n  default: some/model\n\n"
      "providers:\n";
  const int64_t blocks = lines / 12;
  for (int64_t i = 0; i < blocks; ++i) {
    const std::string n = std::to_string(i);
    if (i == blocks / 2) {
      out +=
          "  harrowind:\n    name: Harrowind\n    api: https://old/v1\n    api_key: sk-old\n"
          "    models:\n      - old-model\n";
    }
    out += "  # provider " + n + "\n  p" + n + ":\n    name: \"Provider " + n +
           "\"\n    api: https://p" + n + ".example/v1\n    notes: |\n      first line " + n +
           "\n      providers:\n        not: a key\n    models:\n      - m" + n + "-a\n      - m" +
           n + "-b\n    flags: [a, b, c]\n";
  }
  out +=
      "\nmcp_servers:\n  harrowind-web:\n    url: https://old/v1/mcp\n\n"
      "terminal:\n  backend: local\n  timeout: 60\n";
  return out;
}

targets::Config config() {
  targets::Config c = testsupport::gatewayConfig("https://api.harrowind.com");
  c.models = {testsupport::model("gpt-6.2-sol"), testsupport::model("claude-sonnet-5.5"),
              testsupport::model("kimi-k3")};
  return c;
}

// Returns Hermes' config.yaml entry.
targets::ConfigFile configFile() {
  for (const targets::ConfigFile& f : testsupport::registeredTool("hermes").files()) {
    const std::string suffix = "config.yaml";
    if (f.path.size() >= suffix.size() &&
        f.path.compare(f.path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return f;
    }
  }
  return testsupport::registeredTool("hermes").files().front();
}

void BM_HermesApply(benchmark::State& state) {
  const targets::ConfigFile f = configFile();
  const targets::Bytes current = bigConfig(state.range(0));
  const targets::Config cfg = config();
  for (auto _ : state) {
    targets::FileReport report;
    auto next = f.apply(current, cfg, report);
    if (!next || !*next) state.SkipWithError("apply failed");
    benchmark::DoNotOptimize(next);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(current->size()));
}
BENCHMARK(BM_HermesApply)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
