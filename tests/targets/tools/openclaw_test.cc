// Tests of the OpenClaw adapter through the real generic tool, on real files
// in a temporary home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/adapter_fixture.h"
#include "support/temp_home.h"
#include "targets/json.h"
#include "targets/target.h"

namespace targets {
namespace {

// The default file, relative to the temporary home, when no variable moves it.
const char kFile[] = ".openclaw/openclaw.json";

using testsupport::model;

// The first model has every field set and becomes the default; cost 3, 15 and 0.3 appear as input,
// output and cacheRead, while the fourth, zero, is absent from the expected JSON.
Config fullConfig() {
  Model sonnet = model("claude-sonnet-5.5");
  sonnet.name = "Sonnet";
  sonnet.context = 200000;
  sonnet.output = 64000;
  sonnet.reasoning = true;
  sonnet.vision = true;
  sonnet.cost = {3, 15, 0.3, 0};
  // A trailing slash on the base must not double up in baseUrl.
  Config c = testsupport::gatewayConfig("https://api.harrowind.com/");
  c.models = {sonnet, model("plain")};
  return c;
}

// Returns the value at keys of the file as compact sorted JSON, or a marker.
std::string at(const testsupport::TempHome& h, const std::vector<std::string>& keys,
               const std::string& rel = kFile) {
  return testsupport::jsonAt(h, rel, keys);
}

TEST(OpenClawTest, FreshApplyAgainAndRemove) {
  testsupport::TempHome h;
  ToolSpec t = testsupport::registeredTool("openclaw");
  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error) << out.error->Message();
  ASSERT_EQ(out.result.changes.size(), 1u);
  EXPECT_EQ(out.result.changes[0].path, h.path(kFile));
  EXPECT_EQ(out.result.changes[0].action, "create");
  EXPECT_EQ(out.result.note, "Restart the OpenClaw gateway to load Harrowind.");
  // The URL's closing quote is left off, so one use appends it directly and the other appends
  // /harrowind first.
  const std::string server =
      R"({"headers":{"Authorization":"Bearer sk-hrwd-web"},"transport":"streamable-http","url":"https://api.harrowind.com/v1/mcp)";
  // The second model shows the defaults: contextWindow 128000, text input only, a name equal to
  // its ID and reasoning false.
  EXPECT_EQ(
      at(h, {}),
      R"({"agents":{"defaults":{"model":{"primary":"harrowind/claude-sonnet-5.5"}}},)"
      R"("mcp":{"servers":{"harrowind":)" +
          server + R"("},"harrowind-services":)" + server +
          R"(/harrowind"}}},)"
          R"("models":{"mode":"merge","providers":{"harrowind":{"api":"openai-completions",)"
          R"("apiKey":"sk-hrwd-models","baseUrl":"https://api.harrowind.com/v1","models":[)"
          R"({"contextWindow":200000,"cost":{"cacheRead":0.3,"input":3,"output":15},)"
          R"("id":"claude-sonnet-5.5","input":["text","image"],"maxTokens":64000,"name":"Sonnet","reasoning":true},)"
          R"({"contextWindow":128000,"id":"plain","input":["text"],"name":"plain","reasoning":false}]}}}})");

  Outcome again = apply(t, fullConfig());
  ASSERT_FALSE(again.error);
  EXPECT_TRUE(again.result.changes.empty());
  EXPECT_EQ(again.result.note, "Already up to date.");

  Outcome removed = remove(t, {});
  ASSERT_FALSE(removed.error);
  ASSERT_EQ(removed.result.changes.size(), 1u);
  // The merge mode stays: OpenClaw's built-in providers stay available.
  EXPECT_EQ(at(h, {}), R"({"models":{"mode":"merge"}})");
  EXPECT_EQ(remove(t, {}).result.note, "No Harrowind entries found.");
}

// Each case applies then removes, checking the default model after each step.
TEST(OpenClawTest, DefaultModelForms) {
  static const struct {
    const char* name;
    const char* file;
    bool refresh;
    const char* afterApply;   // agents.defaults.model
    const char* afterRemove;  // the whole agents value
  } cases[] = {
      {"our text default is kept in object form",
       R"({"agents":{"defaults":{"model":"harrowind/plain"}}})", false,
       R"({"primary":"harrowind/plain"})", "<none>"},
      {"object keeps its other keys",
       R"({"agents":{"defaults":{"model":{"primary":"harrowind/gone-model","fallbacks":["x/y"]}}}})",
       false, R"({"fallbacks":["x/y"],"primary":"harrowind/claude-sonnet-5.5"})",
       R"({"defaults":{"model":{"fallbacks":["x/y"]}}})"},
      {"user default replaced on apply",
       R"({"agents":{"defaults":{"model":"openai/gpt-x","x":1}}})", false,
       R"({"primary":"harrowind/claude-sonnet-5.5"})", R"({"defaults":{"x":1}})"},
      {"user default left by refresh and removal",
       R"({"agents":{"defaults":{"model":{"primary":"openai/gpt-x"}}}})", true,
       R"({"primary":"openai/gpt-x"})", R"({"defaults":{"model":{"primary":"openai/gpt-x"}}})"},
  };
  // Each case gets a fresh home so one case's file cannot leak into the next.
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(kFile, c.file);
    Config cfg = fullConfig();
    cfg.refresh = c.refresh;
    ToolSpec t = testsupport::registeredTool("openclaw");
    Outcome out = apply(t, cfg);
    ASSERT_FALSE(out.error) << c.name << ": " << out.error->Message();
    EXPECT_EQ(at(h, {"agents", "defaults", "model"}), c.afterApply) << c.name;
    ASSERT_FALSE(remove(t, {}).error) << c.name;
    EXPECT_EQ(at(h, {"agents"}), c.afterRemove) << c.name;
  }
}

TEST(OpenClawTest, KeepsUserModeProvidersAndServers) {
  testsupport::TempHome h;
  // The user's file carries a comment, its own mode and provider, a server and an unrelated key;
  // all must survive apply and removal.
  h.write(kFile, R"({
  // mine
  "models": {"mode": "replace", "providers": {"local": {"baseUrl": "http://x"}}},
  "mcp": {"servers": {"mine": {"url": "http://y"}}},
  "gateway": {"port": 18789}
})");
  ToolSpec t = testsupport::registeredTool("openclaw");
  ASSERT_FALSE(apply(t, fullConfig()).error);
  // A mode the user chose is not switched to merge.
  EXPECT_EQ(at(h, {"models", "mode"}), R"("replace")");
  ASSERT_FALSE(remove(t, {}).error);
  EXPECT_EQ(at(h, {}),
            R"({"gateway":{"port":18789},"mcp":{"servers":{"mine":{"url":"http://y"}}},)"
            R"("models":{"mode":"replace","providers":{"local":{"baseUrl":"http://x"}}}})");
}

TEST(OpenClawTest, EmptyCatalogWritesEmptyListAndNoDefault) {
  testsupport::TempHome h;
  Config cfg = fullConfig();
  cfg.models = {};
  ASSERT_FALSE(apply(testsupport::registeredTool("openclaw"), cfg).error);
  EXPECT_EQ(at(h, {"models", "providers", "harrowind", "models"}), "[]");
  // With no models there is no default to set, so no agents section is written.
  EXPECT_EQ(at(h, {"agents"}), "<none>");

  // An existing list stays when the catalog is empty.
  ASSERT_FALSE(apply(testsupport::registeredTool("openclaw"), fullConfig()).error);
  // A later apply with an empty catalog keeps the list already written.
  ASSERT_FALSE(apply(testsupport::registeredTool("openclaw"), cfg).error);
  EXPECT_NE(at(h, {"models", "providers", "harrowind", "models"}), "[]");
}

// Each case sets variables pointing elsewhere while a .openclaw directory exists, to show the
// variables decide the file.
TEST(OpenClawTest, VariablesMoveFileAndDetection) {
  static const struct {
    const char* name;
    const char* configPath;  // home-relative, or nullptr
    const char* stateDir;    // home-relative, or nullptr
    const char* file;        // home-relative
  } cases[] = {
      {"config path", "elsewhere/conf.json", nullptr, "elsewhere/conf.json"},
      {"state folder", nullptr, "state", "state/openclaw.json"},
      {"config path wins over the state folder", "elsewhere/conf.json", "state",
       "elsewhere/conf.json"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    if (c.configPath) h.setenv("OPENCLAW_CONFIG_PATH", h.path(c.configPath));
    if (c.stateDir) h.setenv("OPENCLAW_STATE_DIR", h.path(c.stateDir));
    // A file in the default directory that must not make detection succeed.
    h.write(".openclaw/keep", "");
    ToolSpec t = testsupport::registeredTool("openclaw");
    EXPECT_FALSE(detect(t).found) << c.name;
    Outcome out = apply(t, fullConfig());
    ASSERT_FALSE(out.error) << c.name;
    ASSERT_EQ(out.result.changes.size(), 1u) << c.name;
    EXPECT_EQ(out.result.changes[0].path, h.path(c.file)) << c.name;
    EXPECT_TRUE(detect(t).found) << c.name;
    // Apply never falls back to the default file.
    EXPECT_FALSE(h.exists(".openclaw/openclaw.json")) << c.name;
  }
}

TEST(OpenClawTest, KeyReader) {
  testsupport::TempHome h;
  ToolSpec t = testsupport::registeredTool("openclaw");
  // No file yet, so no key.
  EXPECT_FALSE(modelKey(t).has_value());
  h.write(kFile, R"({"models":{"providers":{"harrowind":{"apiKey":"Bearer sk-hrwd-saved"}}}})");
  // A Bearer prefix is stripped from the saved value.
  EXPECT_EQ(modelKey(t).value_or("?"), "sk-hrwd-saved");
  // A non-string value counts as no key at all.
  h.write(kFile, R"({"models":{"providers":{"harrowind":{"apiKey":7}}}})");
  auto key = modelKey(t);
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().Message(), "no saved key");
}

TEST(OpenClawTest, BadFilesStopBeforeAnythingIsWritten) {
  static const struct {
    const char* name;
    const char* file;
    const char* message;
  } cases[] = {
      {"invalid", "{", "the file is not valid JSON, so it was left unchanged"},
      {"not an object", "[]", "the file does not hold a JSON object, so it was left unchanged"},
      {"providers", R"({"models":{"providers":3}})",
       "models.providers is not an object, so the file was left unchanged"},
      {"agents", R"({"agents":"x"})", "agents is not an object, so the file was left unchanged"},
      {"servers", R"({"mcp":{"servers":[]}})",
       "mcp.servers is not an object, so the file was left unchanged"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(kFile, c.file);
    Outcome out = apply(testsupport::registeredTool("openclaw"), fullConfig());
    ASSERT_TRUE(out.error) << c.name;
    EXPECT_EQ(out.error->Message(), h.path(kFile) + ": " + c.message) << c.name;
    // Each refusal leaves the file's bytes exactly as written.
    EXPECT_EQ(h.read(kFile), c.file) << c.name;
  }
}

}  // namespace
}  // namespace targets
