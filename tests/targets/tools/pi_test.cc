// Tests of the Pi adapter through the real generic tool, on real files in a
// temporary home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/adapter_fixture.h"
#include "support/temp_home.h"
#include "targets/json.h"
#include "targets/target.h"

namespace targets {
namespace {

// Default locations of the three files; PI_CODING_AGENT_DIR moves all three together, as the
// agent-dir test shows.
const char* kModels = ".pi/agent/models.json";
const char* kSettings = ".pi/agent/settings.json";
const char* kMCP = ".pi/agent/mcp.json";

using testsupport::model;

// The base has no trailing slash; "plain" keeps the helper's defaults, which the install test
// shows as a 128000 context window and no output limit.
Config fullConfig() {
  Model sol = model("gpt-6.2-sol");
  sol.name = "Sol";
  sol.context = 400000;
  sol.output = 128000;
  sol.reasoning = true;
  sol.vision = true;
  sol.cost = {1.25, 10, 0.125, 0};
  Config c = testsupport::gatewayConfig("https://api.harrowind.com");
  c.models = {model("plain"), sol};
  return c;
}

// Returns the value at keys of a home-relative JSON file as compact JSON.
std::string at(const testsupport::TempHome& h, const std::string& rel,
               const std::vector<std::string>& keys) {
  return testsupport::jsonAt(h, rel, keys);
}

// Seeds one user-owned entry in each of the three files, so every step can check that they
// survive.
void writeUser(const testsupport::TempHome& h) {
  h.write(kModels, R"({"providers": {"ollama": {"baseUrl": "http://localhost:11434/v1"}}})");
  h.write(kSettings,
          R"({"defaultProvider": "anthropic", "defaultModel": "claude", "theme": "dark"})");
  h.write(kMCP, R"({"mcpServers": {"local": {"command": "srv"}}})");
}

TEST(PiTest, InstallRefreshAndRemoveKeepUserContent) {
  testsupport::TempHome h;
  writeUser(h);
  ToolSpec t = testsupport::registeredTool("pi");

  // A refresh writes the provider but leaves the user's default alone.
  Config refresh = fullConfig();
  refresh.refresh = true;
  // The refresh already writes the provider and MCP entries, which is why the normal apply that
  // follows changes only the settings file.
  ASSERT_FALSE(apply(t, refresh).error);
  EXPECT_EQ(at(h, kSettings, {}),
            R"({"defaultModel":"claude","defaultProvider":"anthropic","theme":"dark"})");
  EXPECT_NE(at(h, kModels, {"providers", "harrowind"}), "<none>");

  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error) << out.error->Message();
  ASSERT_EQ(out.result.changes.size(), 1u);  // the settings file
  EXPECT_EQ(out.result.changes[0].path, h.path(kSettings));
  EXPECT_EQ(out.result.note, "Start a new Pi session, then pick a model with /model.");
  // Models form an array in catalog order; vision adds "image" to input, an unset output limit
  // leaves out maxTokens, and a zero cache-write price is still written as 0.
  EXPECT_EQ(
      at(h, kModels, {"providers", "harrowind"}),
      R"({"api":"openai-completions","apiKey":"sk-hrwd-models","authHeader":true,)"
      R"("baseUrl":"https://api.harrowind.com/v1","models":[)"
      R"({"contextWindow":128000,"id":"plain","input":["text"],"name":"plain","reasoning":false},)"
      R"({"contextWindow":400000,"cost":{"cacheRead":0.125,"cacheWrite":0,"input":1.25,"output":10},)"
      R"("id":"gpt-6.2-sol","input":["text","image"],"maxTokens":128000,"name":"Sol",)"
      R"("reasoning":true}]})");
  EXPECT_EQ(at(h, kModels, {"providers", "ollama"}), R"({"baseUrl":"http://localhost:11434/v1"})");
  // A normal install points both the default provider and the default model at the gateway and
  // keeps theme.
  EXPECT_EQ(at(h, kSettings, {}),
            R"({"defaultModel":"gpt-6.2-sol","defaultProvider":"harrowind","theme":"dark"})");
  EXPECT_EQ(at(h, kMCP, {"mcpServers"}),
            R"({"harrowind":{"headers":{"Authorization":"Bearer sk-hrwd-web"},)"
            R"("url":"https://api.harrowind.com/v1/mcp"},)"
            R"("harrowind-services":{"headers":{"Authorization":"Bearer sk-hrwd-web"},)"
            R"("url":"https://api.harrowind.com/v1/mcp/harrowind"},"local":{"command":"srv"}})");
  EXPECT_EQ(modelKey(t).value_or("?"), "sk-hrwd-models");

  Outcome again = apply(t, fullConfig());
  EXPECT_TRUE(again.result.changes.empty());
  EXPECT_EQ(again.result.note, "Already up to date.");

  Outcome removed = remove(t, {});
  ASSERT_FALSE(removed.error);
  // Removal edits all three files; settings loses both default keys because they name the gateway,
  // leaving only theme.
  ASSERT_EQ(removed.result.changes.size(), 3u);
  EXPECT_EQ(at(h, kModels, {}),
            R"({"providers":{"ollama":{"baseUrl":"http://localhost:11434/v1"}}})");
  EXPECT_EQ(at(h, kSettings, {}), R"({"theme":"dark"})");
  EXPECT_EQ(at(h, kMCP, {}), R"({"mcpServers":{"local":{"command":"srv"}}})");
}

TEST(PiTest, GatewayDefaultKeptWhileListedAndUserDefaultSurvivesRemoval) {
  // A default the catalog still lists stays; one it no longer lists falls back to gpt-6.2-sol, the
  // same model the install test picks.
  static const struct {
    const char* name;
    const char* settings;
    const char* after;  // defaultModel after a normal apply
  } cases[] = {
      {"listed", R"({"defaultProvider": "harrowind", "defaultModel": "plain"})", R"("plain")"},
      {"gone", R"({"defaultProvider": "harrowind", "defaultModel": "gone"})", R"("gpt-6.2-sol")"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(kSettings, c.settings);
    ASSERT_FALSE(apply(testsupport::registeredTool("pi"), fullConfig()).error) << c.name;
    EXPECT_EQ(at(h, kSettings, {"defaultModel"}), c.after) << c.name;
  }

  // A default naming the user's own provider must leave settings byte-for-byte unchanged on
  // removal.
  testsupport::TempHome h;
  writeUser(h);
  const std::string before = *h.read(kSettings);
  EXPECT_FALSE(remove(testsupport::registeredTool("pi"), {}).error);
  EXPECT_EQ(h.read(kSettings), before);
}

// With no models and no web server only models.json changes: the old model list stays as it was,
// the key is still written, and settings is never created since there is no default to set.
TEST(PiTest, EmptyCatalogWritesProviderOnly) {
  testsupport::TempHome h;
  h.write(kModels, R"({"providers": {"harrowind": {"models": [{"id": "old"}]}}})");
  Config c = fullConfig();
  c.models = {};
  c.addWeb = false;
  Outcome out = apply(testsupport::registeredTool("pi"), c);
  ASSERT_FALSE(out.error);
  ASSERT_EQ(out.result.changes.size(), 1u);
  EXPECT_EQ(at(h, kModels, {"providers", "harrowind", "models"}), R"([{"id":"old"}])");
  EXPECT_EQ(at(h, kModels, {"providers", "harrowind", "apiKey"}), R"("sk-hrwd-models")");
  EXPECT_FALSE(h.exists(kSettings));
}

// What Pi's own schema for models.json demands of a provider with models: the
// provider's required members, and per model the required members, the
// members that must hold a positive number when present, and the four prices
// a cost object must hold.
struct schemaRule {
  std::vector<std::string> provider = {"baseUrl", "apiKey", "api"};
  std::vector<std::string> model = {"id"};
  // Values here must be numbers above zero when present; absence is allowed.
  std::vector<std::string> positive = {"contextWindow", "maxTokens"};
  // A cost object must hold all four prices, zero or not.
  std::vector<std::string> cost = {"input", "output", "cacheRead", "cacheWrite"};
};

// Returns the first breach of the rule in a provider entry, or "".
std::string breach(const JSON& provider, const schemaRule& rule) {
  // Checks run in a fixed order (provider members, models array, then per model the id, the
  // positive limits and the cost), and the first failure's label is returned. The refused record
  // below passes the provider and id checks, has no limits, and its cost lacks cacheRead, which is
  // checked before cacheWrite, so the result is "cost.cacheRead".
  for (const auto& k : rule.provider) {
    const JSON* v = provider.find(k);
    // An empty string counts as missing.
    if (!v || !v->isString() || v->text.empty()) return "provider." + k;
  }
  const JSON* models = provider.find("models");
  if (!models || !models->isArray()) return "provider.models";
  for (const JSON& m : models->items) {
    for (const auto& k : rule.model) {
      const JSON* v = m.find(k);
      if (!v || !v->isString() || v->text.empty()) return "model." + k;
    }
    for (const auto& k : rule.positive) {
      const JSON* v = m.find(k);
      // std::stod parses the number's stored text, so 0 or a negative value is caught.
      if (v && (v->type != JSON::Type::Number || std::stod(v->text) <= 0)) return "model." + k;
    }
    const JSON* cost = m.find("cost");
    // A model without cost passes; only a present cost object is checked.
    if (!cost) continue;
    for (const auto& k : rule.cost) {
      const JSON* v = cost->find(k);
      if (!v || v->type != JSON::Type::Number) return "cost." + k;
    }
  }
  return "";
}

// The cases trace when cost is written: any nonzero input or output price writes all four, with
// zeros filled in; in "no prices" a cache-read price alone, with input and output both zero,
// leaves cost out.
TEST(PiTest, ModelRecordsMeetPisSchema) {
  static const struct {
    const char* name;
    targets::Cost cost;
    const char* written;  // the cost object, or <none>
  } cases[] = {
      {"no cache prices", {3, 15, 0, 0}, R"({"cacheRead":0,"cacheWrite":0,"input":3,"output":15})"},
      {"cache read only",
       {3, 15, 0.3, 0},
       R"({"cacheRead":0.3,"cacheWrite":0,"input":3,"output":15})"},
      {"output only", {0, 2, 0, 0}, R"({"cacheRead":0,"cacheWrite":0,"input":0,"output":2})"},
      {"all four",
       {3, 15, 0.3, 3.75},
       R"({"cacheRead":0.3,"cacheWrite":3.75,"input":3,"output":15})"},
      {"no prices", {0, 0, 0.3, 0}, "<none>"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    Config cfg = fullConfig();
    Model m = model("priced");
    m.cost = c.cost;
    cfg.models = {m};
    ASSERT_FALSE(apply(testsupport::registeredTool("pi"), cfg).error) << c.name;
    // The written file is read back from disk and its gateway provider is checked against the
    // rule.
    auto doc = decodeJSON(h.read(kModels));
    ASSERT_TRUE(doc) << c.name;
    const JSON* provider = doc->doc.find("providers")->find("harrowind");
    EXPECT_EQ(breach(*provider, schemaRule{}), "") << c.name;
    const JSON* cost = provider->find("models")->items.at(0).find("cost");
    EXPECT_EQ(cost ? encodeJSON(*cost).value_or("?") : "<none>", c.written) << c.name;
  }

  // The rule itself catches the record Pi refuses.
  auto refused = decodeJSON(Bytes{R"({"baseUrl":"b","apiKey":"k","api":"a",)"
                                  R"("models":[{"id":"m","cost":{"input":3,"output":15}}]})"});
  ASSERT_TRUE(refused);
  EXPECT_EQ(breach(refused->doc, schemaRule{}), "cost.cacheRead");
}

// The directory does not exist yet, so detection fails first; apply creates all three files there
// in the order models, settings, mcp, makes no .pi folder, and detection then succeeds.
TEST(PiTest, AgentDirVariableMovesFilesAndDetection) {
  testsupport::TempHome h;
  h.setenv("PI_CODING_AGENT_DIR", h.path("agentdir"));
  ToolSpec t = testsupport::registeredTool("pi");
  EXPECT_FALSE(detect(t).found);
  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error);
  ASSERT_EQ(out.result.changes.size(), 3u);
  EXPECT_EQ(out.result.changes[0].path, h.path("agentdir/models.json"));
  EXPECT_EQ(out.result.changes[1].path, h.path("agentdir/settings.json"));
  EXPECT_EQ(out.result.changes[2].path, h.path("agentdir/mcp.json"));
  EXPECT_EQ(out.result.changes[2].action, "create");
  EXPECT_FALSE(h.exists(".pi"));
  EXPECT_TRUE(detect(t).found);
}

// Only mcp.json is malformed, yet neither of the other two files is created.
TEST(PiTest, BadFileStopsAllThree) {
  testsupport::TempHome h;
  h.write(kMCP, R"({"mcpServers": [1]})");
  Outcome out = apply(testsupport::registeredTool("pi"), fullConfig());
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->Message(),
            h.path(kMCP) + ": mcpServers is not an object, so the file was left unchanged");
  EXPECT_FALSE(h.exists(kModels));
  EXPECT_FALSE(h.exists(kSettings));
}

}  // namespace
}  // namespace targets
