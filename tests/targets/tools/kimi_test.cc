// Tests of the Kimi Code adapter through the real generic tool, on real files
// in a temporary home, with every written config.toml read back by Python's
// own TOML reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "formats/toml.h"
#include "support/adapter_fixture.h"
#include "support/python_toml.h"
#include "support/skip.h"
#include "support/temp_home.h"
#include "targets/target.h"

namespace targets {
namespace {

using nlohmann::json;

using testsupport::model;

// Every option on, with two models of which the second is the default.
Config fullConfig() {
  // Two models; the expected default in these tests is kimi-k3, the second.
  Config c = testsupport::gatewayConfig("https://api.harrowind.com");
  c.models = {model("other"), model("kimi-k3")};
  return c;
}

// A failed parse records a nonfatal failure with the message and text and returns null JSON, so
// later lookups fail their comparisons instead of crashing.
json load(const std::string& text) {
  auto got = testsupport::loadTOMLWithPython(text);
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Message()) << "\n" << text;
  return got ? *got : json();
}

// Each line, the last included, gets a trailing newline, so a list starting with "" yields a
// leading blank line that separates tables.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The type differs by home: the tests expect openai_legacy in .kimi and the share directory,
// openai in .kimi-code and KIMI_CODE_HOME.
std::string providerText(const std::string& type) {
  return join({"[providers.harrowind]", "type = \"" + type + "\"",
               "base_url = \"https://api.harrowind.com/v1\"", "api_key = \"sk-hrwd-models\""});
}

class KimiTest : public ::testing::Test {
 protected:
  // An absent file reads as <missing>, so it cannot be confused with an emptied one.
  std::string read(const std::string& rel) const { return home.read(rel).value_or("<missing>"); }
  // Paths come back in change order, which the tests compare exactly.
  std::vector<std::string> paths(const Outcome& out) const {
    std::vector<std::string> got;
    for (const Change& c : out.result.changes) got.push_back(c.path);
    return got;
  }

  testsupport::TempHome home;
  ToolSpec target = testsupport::registeredTool("kimi");
};

TEST_F(KimiTest, NewHomeWithEveryOption) {
  SKIP_WITHOUT_PYTHON();
  Config c = fullConfig();
  // A model with a slash and dots in its ID and every optional field set, to show each field's
  // TOML form.
  Model rich = model("vendor/m-1.5");
  rich.vision = true;
  rich.reasoning = true;
  rich.context = 200000;
  rich.output = 32000;
  rich.efforts = {"low", "high"};
  rich.defaultEffort = "high";
  c.models = {rich, model("kimi-k3")};
  // A trailing slash on the base must not double up: the expected base_url still ends in .com/v1.
  c.apiBase += "/";

  Outcome out = apply(target, c);
  ASSERT_FALSE(out.error) << out.error->Message();
  // With no home present only .kimi is written, config.toml before mcp.json.
  EXPECT_EQ(paths(out), (std::vector<std::string>{home.path(".kimi/config.toml"),
                                                  home.path(".kimi/mcp.json")}));
  EXPECT_EQ(out.result.note, "Start a new Kimi session, then pick a model with /model.");
  // Exact text: default_model first, then the provider table, then one table per model; vision and
  // reasoning become image_in and thinking, and a model with no limits gets max_context_size
  // 128000 and an empty capabilities list.
  EXPECT_EQ(read(".kimi/config.toml"),
            "default_model = \"harrowind/kimi-k3\"\n\n" + providerText("openai_legacy") +
                join({"", "[models.\"harrowind/vendor/m-1.5\"]", "provider = \"harrowind\"",
                      "model = \"vendor/m-1.5\"", "max_context_size = 200000",
                      "capabilities = [\"image_in\", \"thinking\"]", "max_output_size = 32000",
                      "support_efforts = [\"low\", \"high\"]", "default_effort = \"high\"", "",
                      "[models.\"harrowind/kimi-k3\"]", "provider = \"harrowind\"",
                      "model = \"kimi-k3\"", "max_context_size = 128000", "capabilities = []"}));
  json toml = load(read(".kimi/config.toml"));
  // The effort list must round-trip as a TOML array in the same order.
  EXPECT_EQ(toml["models"]["harrowind/vendor/m-1.5"]["support_efforts"], json({"low", "high"}));
  EXPECT_EQ(toml["providers"]["harrowind"]["base_url"], "https://api.harrowind.com/v1");

  // Both servers carry the web key's bearer header and an http transport.
  json mcp = json::parse(read(".kimi/mcp.json"));
  json headers = {{"Authorization", "Bearer sk-hrwd-web"}};
  EXPECT_EQ(mcp, json({{"mcpServers",
                        {{"harrowind",
                          {{"url", "https://api.harrowind.com/v1/mcp"},
                           {"headers", headers},
                           {"transport", "http"}}},
                         {"harrowind-services",
                          {{"url", "https://api.harrowind.com/v1/mcp/harrowind"},
                           {"headers", headers},
                           {"transport", "http"}}}}}}));

  // The dotted ID's table is recognised as ours: rerunning changes nothing,
  // and a model gone from the catalog takes its table with it.
  EXPECT_TRUE(apply(target, c).result.changes.empty());
  // Dropping the first model must delete its table even though its quoted key contains dots and a
  // slash.
  c.models = {model("kimi-k3")};
  ASSERT_FALSE(apply(target, c).error);
  EXPECT_EQ(load(read(".kimi/config.toml"))["models"], json({{"harrowind/kimi-k3",
                                                              {{"provider", "harrowind"},
                                                               {"model", "kimi-k3"},
                                                               {"max_context_size", 128000},
                                                               {"capabilities", json::array()}}}}));
}

TEST_F(KimiTest, HomesFollowEnvironmentAndDirectories) {
  SKIP_WITHOUT_PYTHON();
  static const struct {
    const char* name;
    std::function<void(testsupport::TempHome&)> setup;
    // Each directory yields config.toml then mcp.json, in this order, and types gives the provider
    // type per directory.
    std::vector<std::string> dirs;  // home-relative, in order
    std::vector<std::string> types;
  } cases[] = {
      {"nothing installed", [](testsupport::TempHome&) {}, {".kimi"}, {"openai_legacy"}},
      {"only the new home",
       [](testsupport::TempHome& h) { h.write(".kimi-code/x", ""); },
       {".kimi-code"},
       {"openai"}},
      {"both homes",
       [](testsupport::TempHome& h) {
         h.write(".kimi-code/x", "");
         h.write(".kimi/x", "");
       },
       {".kimi-code", ".kimi"},
       {"openai", "openai_legacy"}},
      {"code home variable",
       [](testsupport::TempHome& h) {
         h.write(".kimi/x", "");
         h.setenv("KIMI_CODE_HOME", h.path("code"));
       },
       {"code"},
       {"openai"}},
      {"share dir wins",
       [](testsupport::TempHome& h) {
         h.setenv("KIMI_CODE_HOME", h.path("code"));
         h.setenv("KIMI_SHARE_DIR", h.path("share"));
       },
       {"share"},
       {"openai_legacy"}},
  };
  for (const auto& c : cases) {
    // Each case gets its own fresh home, so directories and variables do not carry over.
    testsupport::TempHome h;
    c.setup(h);
    Outcome out = apply(target, fullConfig());
    ASSERT_FALSE(out.error) << c.name << ": " << out.error->Message();
    std::vector<std::string> want;
    // Two expected paths per home, in the order apply reports them.
    for (const auto& d : c.dirs) {
      want.push_back(h.path(d + "/config.toml"));
      want.push_back(h.path(d + "/mcp.json"));
    }
    EXPECT_EQ(paths(out), want) << c.name;
    // Each home's provider type is checked separately, since two homes written in one run differ
    // in type.
    for (size_t i = 0; i < c.dirs.size(); ++i) {
      EXPECT_EQ(
          load(h.read(c.dirs[i] + "/config.toml").value_or(""))["providers"]["harrowind"]["type"],
          c.types[i])
          << c.name;
    }
  }
}

TEST_F(KimiTest, DefaultModelAndTables) {
  SKIP_WITHOUT_PYTHON();
  // A model table of ours for an ID the catalog no longer lists.
  const std::string ourModels =
      join({"", "[models.\"harrowind/old\"]", "provider = \"harrowind\""});
  static const struct {
    const char* name;
    std::string before;
    std::function<void(Config&)> tweak;
    // Compared with value("default_model", ""), so "" means the key is absent.
    std::string defaultModel;  // "" when the key is absent
    std::vector<std::string> models;
  } cases[] = {
      {"ours and still listed is kept",
       "default_model = \"harrowind/other\"\n",
       [](Config&) {},
       "harrowind/other",
       {"harrowind/other", "harrowind/kimi-k3"}},
      {"someone else's is replaced",
       "default_model = \"moonshot/k2\"\n",
       [](Config&) {},
       "harrowind/kimi-k3",
       {"harrowind/other", "harrowind/kimi-k3"}},
      {"fall-back order without the preferred ID",
       "default_model = \"moonshot/k2\"\n",
       [](Config& c) { c.models = {model("x"), model("gpt-6.2-sol")}; },
       "harrowind/gpt-6.2-sol",
       {"harrowind/x", "harrowind/gpt-6.2-sol"}},
      {"refresh leaves someone else's alone but rewrites tables",
       "default_model = \"moonshot/k2\"\n\n" + providerText("openai_legacy") + ourModels,
       [](Config& c) { c.refresh = true; },
       "moonshot/k2",
       {"harrowind/other", "harrowind/kimi-k3"}},
      {"empty catalog keeps model tables and the default",
       "default_model = \"harrowind/old\"\n\n[providers.harrowind]\napi_key = \"stale\"\n" +
           ourModels,
       [](Config& c) { c.models = {}; },
       "harrowind/old",
       {"harrowind/old"}},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file, so no state passes from one case to the next.
    home.write(".kimi/config.toml", c.before);
    Config cfg = fullConfig();
    c.tweak(cfg);
    ASSERT_FALSE(apply(target, cfg).error) << c.name;
    json got = load(read(".kimi/config.toml"));
    EXPECT_EQ(got.value("default_model", ""), c.defaultModel) << c.name;
    // Whatever happens to the default, the provider's key is always rewritten; the empty-catalog
    // case starts from a stale one.
    EXPECT_EQ(got["providers"]["harrowind"]["api_key"], "sk-hrwd-models") << c.name;
    std::vector<std::string> models;
    // The parsed object iterates keys in sorted order, which is why the expected list is sorted
    // before comparing.
    for (auto& [k, v] : got["models"].items()) models.push_back(k);
    std::vector<std::string> want = c.models;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(models, want) << c.name;
  }
}

// With models off only mcp.json changes; config.toml keeps its exact bytes.
TEST_F(KimiTest, WebOnlyLeavesConfigAlone) {
  const std::string before = "default_model = \"moonshot/k2\"\n";
  home.write(".kimi/config.toml", before);
  Config cfg = fullConfig();
  cfg.addModels = false;
  Outcome out = apply(target, cfg);
  ASSERT_FALSE(out.error);
  EXPECT_EQ(paths(out), std::vector<std::string>{home.path(".kimi/mcp.json")});
  EXPECT_EQ(read(".kimi/config.toml"), before);
}

TEST_F(KimiTest, Remove) {
  SKIP_WITHOUT_PYTHON();
  // Both homes exist, so apply writes two files into each.
  home.write(".kimi/x", "");
  home.write(".kimi-code/x", "");
  // An existing user server that our entries are merged beside and that removal must keep.
  home.write(".kimi/mcp.json", "{\"mcpServers\": {\"mine\": {\"url\": \"u\"}}}");
  ASSERT_FALSE(apply(target, fullConfig()).error);
  // The legacy home's default model belongs to someone else again.
  std::string legacy = read(".kimi/config.toml");
  // 17 is the length of harrowind/kimi-k3, and its first occurrence is the default_model line at
  // the top of the file.
  legacy.replace(legacy.find("harrowind/kimi-k3"), 17, "moonshot/k2");
  // A user table added after our tables, to be kept by removal.
  home.write(".kimi/config.toml", legacy + "\n[tui]\n");

  Outcome out = remove(target, {});
  ASSERT_FALSE(out.error) << out.error->Message();
  // Four changes: config.toml and mcp.json in each of the two homes.
  EXPECT_EQ(out.result.changes.size(), 4u);
  // The new home held only our content: its config is emptied and its mcp.json becomes an empty
  // object.
  EXPECT_EQ(read(".kimi-code/config.toml"), "");
  EXPECT_EQ(read(".kimi-code/mcp.json"), "{}\n");
  // Our provider and model tables go, while the user's default and the tui table stay.
  EXPECT_EQ(load(read(".kimi/config.toml")),
            json({{"default_model", "moonshot/k2"}, {"tui", json::object()}}));
  EXPECT_EQ(json::parse(read(".kimi/mcp.json")),
            json({{"mcpServers", {{"mine", {{"url", "u"}}}}}}));

  Outcome again = remove(target, {});
  EXPECT_EQ(again.result.note, "No Harrowind entries found.");
}

TEST_F(KimiTest, ZeroByteInOneHomeStopsBoth) {
  home.write(".kimi-code/x", "");
  // The length argument keeps the trailing NUL; constructing from the literal alone would stop
  // before it.
  const std::string bad("a = 1\n\0", 7);
  home.write(".kimi/config.toml", bad);
  for (bool removing : {false, true}) {
    Outcome out = removing ? remove(target, {}) : apply(target, fullConfig());
    ASSERT_TRUE(out.error) << removing;
    EXPECT_TRUE(base::Is(*out.error, ErrNotText));
    EXPECT_EQ(out.error->Message(),
              home.path(".kimi/config.toml") + ": the file is not text, so it was left unchanged");
    // The new home is still untouched, so both homes are checked before either is written.
    EXPECT_EQ(home.list(".kimi-code"), std::vector<std::string>{"x"});
    EXPECT_EQ(home.list(".kimi"), std::vector<std::string>{"config.toml"});
  }
}

TEST_F(KimiTest, HostileAndRepeatedModelIDs) {
  SKIP_WITHOUT_PYTHON();
  Config cfg = fullConfig();
  // The first ID holds a dot, a quote and a backslash; the second tries to open a providers table;
  // kimi-k3 appears twice.
  cfg.models = {model("a.b\"c\\d"), model("x]\n[providers.evil]\ny = '''"), model("kimi-k3"),
                model("kimi-k3")};
  ASSERT_FALSE(apply(target, cfg).error);
  json got = load(read(".kimi/config.toml"));
  // The repeated ID yields one table, so three tables for four entries.
  EXPECT_EQ(got["models"].size(), 3u) << got.dump();
  EXPECT_EQ(got["models"]["harrowind/a.b\"c\\d"]["model"], "a.b\"c\\d");
  // The injected header stayed inside a quoted string: only our provider exists.
  EXPECT_EQ(got["providers"].size(), 1u) << got.dump();
  // Hostile IDs must still produce output that a rerun finds unchanged.
  EXPECT_TRUE(apply(target, cfg).result.changes.empty());
  ASSERT_FALSE(remove(target, {}).error);
  // Removal recognises even these tables as ours and leaves the file empty.
  EXPECT_EQ(read(".kimi/config.toml"), "");
}

TEST_F(KimiTest, ModelKey) {
  home.write(".kimi-code/x", "");
  // The key is found despite spaces around the dot in the table header, a literal single-quoted
  // string and a trailing comment, and though .kimi-code holds no config.
  home.write(".kimi/config.toml", "[providers . harrowind]\napi_key = 'sk-saved' # mine\n");
  auto key = modelKey(target);
  ASSERT_TRUE(key.has_value()) << key.error().Message();
  EXPECT_EQ(*key, "sk-saved");

  // Another provider's api_key is not taken as ours.
  home.write(".kimi/config.toml", "[providers.other]\napi_key = \"x\"\n");
  auto none = modelKey(target);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "no saved key");
}

}  // namespace
}  // namespace targets
