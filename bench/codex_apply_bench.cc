// The cost of one Codex apply (the file callback alone, bytes to bytes) on a
// large config.toml; it should grow linearly with the number of lines.
#include <benchmark/benchmark.h>

#include <string>

#include "support/adapter_fixture.h"
#include "targets/target.h"

namespace {

// Returns a config.toml of about `lines` lines: user profiles with comments
// and multi-line strings, and our provider and server tables in the middle.
std::string bigConfig(int64_t lines) {
  std::string out = "model = \"gpt-6.2-sol\"\nmodel_provider = \"harrowind\"\n\n";
  const int64_t blocks = lines / 10;
  for (int64_t i = 0; i < blocks; ++i) {
    if (i == blocks / 2) {
      out +=
          "[model_providers.harrowind]\nname = \"Harrowind\"\nbase_url = \"https://old/v1\"\n\n"
          "[mcp_servers.harrowind]\nurl = \"https://old/v1/mcp\"\n\n";
    }
    std::string n = std::to_string(i);
    out += "# profile " + n + "\n[profiles.p" + n + "]\nmodel = \"m" + n +
           "\"\napproval_policy = \"never\"\nsandbox = \"workspace-write\"\nnotes = \"\"\"\n"
           "[not.a.header]\n\"\"\"\nx = " +
           n + "\n\n";
  }
  return out;
}

targets::Config config() {
  targets::Config c = testsupport::gatewayConfig("https://api.harrowind.com");
  c.models = {testsupport::model("gpt-6.2-sol"), testsupport::model("claude-sonnet-5.5"),
              testsupport::model("kimi-k3")};
  return c;
}

void BM_CodexApply(benchmark::State& state) {
  const targets::ConfigFile f = testsupport::registeredTool("codex").files().front();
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
BENCHMARK(BM_CodexApply)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
