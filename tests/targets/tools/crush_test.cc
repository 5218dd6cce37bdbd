// Tests of the Crush adapter through the real generic tool, on real files in a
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

// Home-relative path of the config, used when no environment variable points elsewhere.
const char* kFile = ".config/crush/crush.json";

using testsupport::model;

// The two models differ in every field the provider entry writes. The first sets name, limits,
// reasoning, vision, efforts with a default and all four prices. The second sets only an output
// price and one effort, so its written entry shows the defaults.
Config fullConfig() {
  Model sonnet = model("claude-sonnet-5.5");
  sonnet.name = "Sonnet";
  sonnet.context = 200000;
  sonnet.output = 64000;
  sonnet.reasoning = true;
  sonnet.vision = true;
  sonnet.efforts = {"low", "high"};
  sonnet.defaultEffort = "high";
  // Prices are input, output, cache read and cache write. The expected entry below puts the read
  // price 0.3 in cost_per_1m_out_cached and the write price 3.75 in cost_per_1m_in_cached.
  sonnet.cost = {3, 15, 0.3, 3.75};
  Model flash = model("gemini-3.8-flash");
  flash.cost = {0, 2, 0, 0};
  flash.efforts = {"low"};  // no default effort
  Config c = testsupport::gatewayConfig("https://api.harrowind.com");
  // With automatic updates on, the provider gets discover_models: true, and the test later shows
  // it going away when they are turned off.
  c.autoUpdate = true;
  c.models = {sonnet, flash};
  return c;
}

// Returns the value at keys of a home-relative JSON file as compact JSON.
std::string at(const testsupport::TempHome& h, const std::string& rel,
               const std::vector<std::string>& keys) {
  return testsupport::jsonAt(h, rel, keys);
}

// A user config with another provider, a small role pointing at it with an extra key, a local MCP
// server and options. Providers, mcp and options must survive both install and removal.
const std::string kUser =
    "{\n"
    "  \"providers\": {\"openai\": {\"api_key\": \"sk-1\"}},\n"
    "  \"models\": {\"small\": {\"model\": \"gpt-4o-mini\", \"provider\": \"openai\", \"x\": 1}},\n"
    "  \"mcp\": {\"local\": {\"type\": \"stdio\", \"command\": \"srv\"}},\n"
    "  \"options\": {\"debug\": true}\n"
    "}\n";

TEST(CrushTest, InstallRefreshAndRemoveKeepUserContent) {
  testsupport::TempHome h;
  h.write(kFile, kUser);
  ToolSpec t = testsupport::registeredTool("crush");

  // A refresh writes the provider but leaves the user's small role alone.
  Config refresh = fullConfig();
  // A refresh adds the provider entry but does not reassign roles the user already set.
  refresh.refresh = true;
  ASSERT_FALSE(apply(t, refresh).error);
  EXPECT_EQ(at(h, kFile, {"models"}),
            R"({"small":{"model":"gpt-4o-mini","provider":"openai","x":1}})");

  // A full install on an existing file is reported as update and fills both roles with our models.
  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error) << out.error->Message();
  ASSERT_EQ(out.result.changes.size(), 1u);
  EXPECT_EQ(out.result.changes[0].action, "update");
  EXPECT_EQ(out.result.note, "Restart Crush, then pick a Harrowind model with Ctrl+M.");
  // In the second entry, name falls back to the id, zero cache prices are left out, and the zero
  // input price is still written next to its output price.
  EXPECT_EQ(
      at(h, kFile, {"providers", "harrowind"}),
      R"({"api_key":"sk-hrwd-models","base_url":"https://api.harrowind.com/v1",)"
      R"("discover_models":true,"models":[)"
      R"({"can_reason":true,"context_window":200000,"cost_per_1m_in":3,)"
      R"("cost_per_1m_in_cached":3.75,"cost_per_1m_out":15,"cost_per_1m_out_cached":0.3,)"
      R"("default_max_tokens":64000,"default_reasoning_effort":"high","id":"claude-sonnet-5.5",)"
      R"("name":"Sonnet","reasoning_levels":["low","high"],"supports_attachments":true},)"
      R"({"can_reason":false,"context_window":128000,"cost_per_1m_in":0,"cost_per_1m_out":2,)"
      R"("id":"gemini-3.8-flash","name":"gemini-3.8-flash","reasoning_levels":["low"],)"
      R"("supports_attachments":false}],"name":"Harrowind","type":"openai-compat"})");
  // The user's small role is replaced whole; the missing deepseek gives way to gemini.
  EXPECT_EQ(at(h, kFile, {"models"}),
            R"({"large":{"model":"claude-sonnet-5.5","provider":"harrowind"},)"
            R"("small":{"model":"gemini-3.8-flash","provider":"harrowind"}})");
  // The MCP entry carries the web key, while api_key above carries the models key.
  EXPECT_EQ(at(h, kFile, {"mcp", "harrowind"}),
            R"({"headers":{"Authorization":"Bearer sk-hrwd-web"},"type":"http",)"
            R"("url":"https://api.harrowind.com/v1/mcp"})");
  // modelKey reads back the api_key of our provider entry.
  EXPECT_EQ(modelKey(t).value_or("?"), "sk-hrwd-models");

  Outcome again = apply(t, fullConfig());
  EXPECT_TRUE(again.result.changes.empty());
  EXPECT_EQ(again.result.note, "Already up to date.");

  // Turning automatic updates off takes discover_models out.
  Config manual = fullConfig();
  manual.autoUpdate = false;
  ASSERT_FALSE(apply(t, manual).error);
  EXPECT_EQ(at(h, kFile, {"providers", "harrowind", "discover_models"}), "<none>");

  // After the full install both roles were ours, so removal drops models as a whole, while the
  // user's provider, MCP server and options stay.
  Outcome removed = remove(t, {});
  ASSERT_FALSE(removed.error);
  ASSERT_EQ(removed.result.changes.size(), 1u);
  EXPECT_EQ(removed.result.changes[0].action, "remove");
  EXPECT_EQ(at(h, kFile, {"providers"}), R"({"openai":{"api_key":"sk-1"}})");
  EXPECT_EQ(at(h, kFile, {"models"}), "<none>");
  EXPECT_EQ(at(h, kFile, {"mcp"}), R"({"local":{"command":"srv","type":"stdio"}})");
  EXPECT_EQ(at(h, kFile, {"options"}), R"({"debug":true})");
}

TEST(CrushTest, RolesOfOthersSurviveRemovalAndOursKeepExtraKeys) {
  testsupport::TempHome h;
  // large names our provider and carries an extra max_tokens key; small names another provider.
  h.write(
      kFile,
      R"({"models": {"large": {"model": "claude-sonnet-5.5", "provider": "harrowind", "max_tokens": 9},)"
      R"( "small": {"model": "m", "provider": "openai"}}})");
  ToolSpec t = testsupport::registeredTool("crush");
  Config c = fullConfig();
  // The catalog becomes opus then flash: opus is inserted at the front, and the erase at index 1
  // drops sonnet.
  std::vector<Model> models = c.models.all();
  models.insert(models.begin(), model("claude-opus-5.5"));
  models.erase(models.begin() + 1);  // the large role's model left the catalog
  c.models = std::move(models);
  // large moves to the first model in the catalog, opus, and keeps its max_tokens, while small
  // stays with the other provider.
  ASSERT_FALSE(apply(t, c).error);
  EXPECT_EQ(at(h, kFile, {"models", "large"}),
            R"({"max_tokens":9,"model":"claude-opus-5.5","provider":"harrowind"})");

  // A role of ours naming a model we never listed is still removed, and the other provider's role
  // is kept.
  h.write(
      kFile,
      R"({"models": {"large": {"model": "x", "provider": "harrowind"}, "small": {"model": "m", "provider": "openai"}}})");
  ASSERT_FALSE(remove(t, {}).error);
  EXPECT_EQ(at(h, kFile, {"models"}), R"({"small":{"model":"m","provider":"openai"}})");
}

TEST(CrushTest, CachePricesGoWhereCrushBillsThem) {
  // Crush charges cache writes at cost_per_1m_in_cached and cache reads at
  // cost_per_1m_out_cached.
  static const struct {
    const char* name;
    Cost cost;  // input, output, cache read, cache write
    const char* prices;
  } cases[] = {
      {"both", {10, 30, 1, 12.5}, R"({"in":10,"in_cached":12.5,"out":30,"out_cached":1})"},
      {"read only", {10, 30, 1, 0}, R"({"in":10,"out":30,"out_cached":1})"},
      {"write only", {10, 30, 0, 12.5}, R"({"in":10,"in_cached":12.5,"out":30})"},
      {"no input or output price", {0, 0, 1, 12.5}, "{}"},
  };
  // Each case uses a fresh home and a single model, then gathers only the cost keys present in
  // that model's entry.
  for (const auto& c : cases) {
    testsupport::TempHome h;
    Config cfg = fullConfig();
    Model m = model("m");
    m.cost = c.cost;
    cfg.models = {m};
    ASSERT_FALSE(apply(testsupport::registeredTool("crush"), cfg).error) << c.name;
    auto doc = decodeJSON(h.read(kFile));
    ASSERT_TRUE(doc) << c.name;
    const JSON* models = doc->doc.find("providers")->find("harrowind")->find("models");
    ASSERT_TRUE(models && models->items.size() == 1) << c.name;
    JSON prices = JSON::object();
    // Absent keys stay absent from prices, so each expected string shows exactly which prices were
    // written. The last case shows that with both input and output at zero, no price is written,
    // not even the cache ones.
    for (const char* key : {"in", "in_cached", "out", "out_cached"}) {
      if (const JSON* v = models->items[0].find(std::string("cost_per_1m_") + key)) {
        prices.set(key, *v);
      }
    }
    EXPECT_EQ(encodeJSON(prices).value_or("?"), c.prices) << c.name;
  }
}

TEST(CrushTest, VariableAlwaysNamesTheFolder) {
  static const struct {
    const char* name;
    const char* variable;
    const char* value;  // home-relative
    const char* file;   // home-relative
  } cases[] = {
      {"folder", "CRUSH_GLOBAL_CONFIG", "cfg/crushdir", "cfg/crushdir/crush.json"},
      {"folder named like a file", "CRUSH_GLOBAL_CONFIG", "cfg/Mine.JSON",
       "cfg/Mine.JSON/crush.json"},
      {"configuration root", "XDG_CONFIG_HOME", "xdg", "xdg/crush/crush.json"},
  };
  // CRUSH_GLOBAL_CONFIG is taken as a folder even when its name ends in .JSON, and crush.json goes
  // inside it. XDG_CONFIG_HOME is a root that gets crush/ appended.
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.setenv(c.variable, h.path(c.value));
    Outcome out = apply(testsupport::registeredTool("crush"), fullConfig());
    ASSERT_FALSE(out.error) << c.name << ": " << out.error->Message();
    ASSERT_EQ(out.result.changes.size(), 1u) << c.name;
    EXPECT_EQ(out.result.changes[0].path, h.path(c.file)) << c.name;
    EXPECT_EQ(out.result.changes[0].action, "create") << c.name;
    EXPECT_TRUE(h.exists(c.file)) << c.name;
    // Once a variable is set, the default path is not written.
    EXPECT_FALSE(h.exists(kFile)) << c.name;
  }
}

TEST(CrushTest, RefusesBadFiles) {
  static const struct {
    const char* name;
    const char* content;
    const char* message;
  } cases[] = {
      {"invalid", "{\"a\": }", "the file is not valid JSON, so it was left unchanged"},
      {"providers", R"({"providers": []})",
       "providers is not an object, so the file was left unchanged"},
      {"models", R"({"models": "large"})",
       "models is not an object, so the file was left unchanged"},
  };
  // Invalid JSON and a providers or models value that is not an object are each refused. The error
  // names the file path, and the file's bytes are left unchanged.
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(kFile, c.content);
    Outcome out = apply(testsupport::registeredTool("crush"), fullConfig());
    ASSERT_TRUE(out.error) << c.name;
    EXPECT_EQ(out.error->Message(), h.path(kFile) + ": " + c.message) << c.name;
    EXPECT_EQ(h.read(kFile), c.content) << c.name;
  }
}

}  // namespace
}  // namespace targets
