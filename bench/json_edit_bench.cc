// How the JSON edit cycle compares with a plain strict parse: adding one MCP
// server to a 1 MiB hand-edited settings file (comments, trailing commas)
// against RapidJSON parsing the same content without comments.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>

#include "targets/json.h"
#include "targets/shared.h"

namespace {

// Returns a settings file of at least `size` bytes in the shape people's files
// grow into: many projects with tool lists, histories and numbers, with line
// and block comments and trailing commas sprinkled through.
std::string settingsFile(size_t size) {
  std::string s =
      "\xEF\xBB\xBF{\n  // user settings\n  \"env\": {\"FOO\": \"bar\", \"N\": 1.0,},\n";
  s += "  \"permissions\": {\"allow\": [\"Bash(npm run test:*)\", \"Read(~/src/**)\",], \"deny\": "
       "[]},\n";
  s += "  \"projects\": {\n";
  for (int p = 0; s.size() < size; ++p) {
    const std::string n = std::to_string(p);
    s += "    // project " + n + "\n";
    s += "    \"/home/user/src/project-" + n + "\": {\n";
    s += "      \"allowedTools\": [\"Edit\", \"Write\", \"Bash(git status)\"],\n";
    s += "      \"history\": [\n";
    for (int h = 0; h < 4; ++h) {
      s += "        {\"display\": \"fix the failing test in module " + std::to_string(h) +
           " & check <output>\", \"pastedContents\": {}, \"at\": 17340000" + n + "},\n";
    }
    s += "      ],\n";
    s += "      /* cost so far */ \"lastCost\": 0.1234" + n + ", \"lastTotalInputTokens\": 123456" +
         n + ",\n";
    s += "      \"hasTrustDialogAccepted\": true, \"mcpContextUris\": [], \"lastSessionId\": "
         "null,\n";
    s += "    },\n";
  }
  s += "  },\n  \"theme\": \"dark\", // trailing comment\n}\n";
  return s;
}

const std::string& file() {
  static const std::string f = settingsFile(1 << 20);
  return f;
}

void BM_EditJSONAddMcpServer(benchmark::State& state) {
  const targets::Bytes bytes(file());
  targets::Config cfg;
  cfg.addWeb = true;
  cfg.webKey = "sk-hrwd-web";
  cfg.mcpURL = "https://api.example/v1/mcp";
  const targets::JSON extra = targets::JSON::object({{"type", targets::JSON::str("http")}});
  for (auto _ : state) {
    targets::FileReport report;
    auto out = targets::editJSON(bytes, [&](targets::JSON& doc) {
      return targets::mcpSet(doc, {"mcpServers"}, extra, "", cfg, report);
    });
    if (!out || !*out) state.SkipWithError("edit failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file().size()));
}
BENCHMARK(BM_EditJSONAddMcpServer)->Unit(benchmark::kMillisecond);

void BM_RapidJSONStrictParse(benchmark::State& state) {
  const std::string plain = targets::stripJSONC(file()).value();
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(plain.data(), plain.size());
    if (d.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file().size()));
}
BENCHMARK(BM_RapidJSONStrictParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
