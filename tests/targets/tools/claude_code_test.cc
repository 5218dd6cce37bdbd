// Tests of the Claude Code adapter through the real generic tool, on real
// files in a temporary home.
#include "targets/tools/claude_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/adapter_fixture.h"
#include "support/temp_home.h"
#include "targets/json.h"
#include "targets/target.h"

namespace targets {
namespace {

using testsupport::model;

Config modelsConfig(std::vector<Model> models) {
  Config c;
  c.modelsKey = "sk-hrwd-models";
  c.apiBase = "https://api.harrowind.com/";
  c.mcpURL = "https://api.harrowind.com/v1/mcp";
  c.addModels = true;
  c.models = std::move(models);
  return c;
}

Config fullConfig() {
  Config c = modelsConfig({model("other"), model("claude-opus-5.5"), model("claude-sonnet-5.5"),
                           model("claude-haiku-5.5")});
  c.webKey = "sk-hrwd-web";
  c.addWeb = true;
  c.addServices = true;
  return c;
}

// Returns env of the settings file as compact sorted JSON, or the failure.
std::string env(const testsupport::TempHome& h, const std::string& rel = ".claude/settings.json") {
  auto d = decodeJSON(h.read(rel));
  if (!d) return "error: " + d.error().Message();
  const JSON* e = d->doc.find("env");
  return e ? encodeJSON(*e).value_or("?") : "<none>";
}

TEST(ClaudeCodeTest, FreshMachineApplyThenRemove) {
  testsupport::TempHome h;
  ToolSpec t = testsupport::registeredTool("claude-code");
  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error) << out.error->Message();
  ASSERT_EQ(out.result.changes.size(), 2u);
  EXPECT_EQ(out.result.changes[0].path, h.path(".claude/settings.json"));
  EXPECT_EQ(out.result.changes[0].action, "create");
  EXPECT_EQ(out.result.changes[1].path, h.path(".claude.json"));
  EXPECT_TRUE(out.result.backups.empty());
  EXPECT_EQ(out.result.note, "Restart Claude Code, then pick a model with /model.");
  EXPECT_EQ(h.read(".claude/settings.json"),
            "{\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-hrwd-models\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://api.harrowind.com\",\n"
            "    \"ANTHROPIC_DEFAULT_HAIKU_MODEL\": \"claude-haiku-5.5\",\n"
            "    \"ANTHROPIC_DEFAULT_OPUS_MODEL\": \"claude-opus-5.5\",\n"
            "    \"ANTHROPIC_DEFAULT_SONNET_MODEL\": \"claude-sonnet-5.5\",\n"
            "    \"ANTHROPIC_MODEL\": \"claude-sonnet-5.5\",\n"
            "    \"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY\": \"1\"\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(h.read(".claude.json"),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"harrowind\": {\n"
            "      \"headers\": {\n"
            "        \"Authorization\": \"Bearer sk-hrwd-web\"\n"
            "      },\n"
            "      \"type\": \"http\",\n"
            "      \"url\": \"https://api.harrowind.com/v1/mcp\"\n"
            "    },\n"
            "    \"harrowind-services\": {\n"
            "      \"headers\": {\n"
            "        \"Authorization\": \"Bearer sk-hrwd-web\"\n"
            "      },\n"
            "      \"type\": \"http\",\n"
            "      \"url\": \"https://api.harrowind.com/v1/mcp/harrowind\"\n"
            "    }\n"
            "  }\n"
            "}\n");

  // A second apply finds nothing to do.
  Outcome again = apply(t, fullConfig());
  EXPECT_TRUE(again.result.changes.empty());
  EXPECT_EQ(again.result.note, "Already up to date.");

  Outcome removed = remove(t, {});
  ASSERT_FALSE(removed.error);
  ASSERT_EQ(removed.result.changes.size(), 2u);
  EXPECT_EQ(removed.result.changes[0].action, "remove");
  EXPECT_EQ(h.read(".claude/settings.json"), "{}\n");
  EXPECT_EQ(h.read(".claude.json"), "{}\n");
}

const std::string kForeign =
    "{\n"
    "  // my own proxy\n"
    "  \"env\": {\"ANTHROPIC_BASE_URL\": \"https://proxy.example\", \"ANTHROPIC_AUTH_TOKEN\": "
    "\"sk-ant-1\", \"ANTHROPIC_MODEL\": \"claude-opus-5.5\", \"MINE\": \"1\",},\n"
    "  \"permissions\": {\"allow\": [\"Bash(ls)\"]},\n"
    "}\n";

TEST(ClaudeCodeTest, ForeignSlotIsLeftToRefreshAndRemoval) {
  testsupport::TempHome h;
  h.write(".claude/settings.json", kForeign);
  ToolSpec t = testsupport::registeredTool("claude-code");

  Config refresh = fullConfig();
  refresh.refresh = true;
  refresh.addWeb = false;
  // Neither the refresh nor the key query takes anything from another provider's slot.
  const Outcome refreshed = apply(t, refresh);
  ASSERT_TRUE(refreshed.error);
  EXPECT_TRUE(base::Is(*refreshed.error, ErrNotOurs));
  EXPECT_TRUE(refreshed.result.changes.empty());
  auto key = modelKey(t);
  ASSERT_FALSE(key);
  EXPECT_TRUE(base::Is(key.error(), ErrNotOurs));
  EXPECT_EQ(h.read(".claude/settings.json"), kForeign);

  EXPECT_EQ(remove(t, {}).result.note, "No Harrowind entries found.");
  EXPECT_EQ(h.read(".claude/settings.json"), kForeign);

  // A normal apply takes the slot over; the user's model is not kept, their
  // comment and one-line layout are.
  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error);
  EXPECT_EQ(out.result.backups.size(), 1u);
  EXPECT_EQ(
      h.read(".claude/settings.json"),
      "{\n"
      "  // my own proxy\n"
      "  \"env\": {\"ANTHROPIC_BASE_URL\": \"https://api.harrowind.com\", "
      "\"ANTHROPIC_AUTH_TOKEN\": \"sk-hrwd-models\", \"ANTHROPIC_MODEL\": \"claude-sonnet-5.5\", "
      "\"MINE\": \"1\", \"ANTHROPIC_DEFAULT_HAIKU_MODEL\": \"claude-haiku-5.5\", "
      "\"ANTHROPIC_DEFAULT_OPUS_MODEL\": \"claude-opus-5.5\", "
      "\"ANTHROPIC_DEFAULT_SONNET_MODEL\": \"claude-sonnet-5.5\", "
      "\"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY\": \"1\",},\n"
      "  \"permissions\": {\"allow\": [\"Bash(ls)\"]},\n"
      "}\n");

  // Removal now takes out exactly our keys.
  ASSERT_FALSE(remove(t, {}).error);
  EXPECT_EQ(env(h), "{\"MINE\":\"1\"}");
}

TEST(ClaudeCodeTest, ModelChoiceAndTiers) {
  const std::string ours =
      "{\"env\":{\"ANTHROPIC_BASE_URL\":\"https://"
      "api.harrowind.com\",\"ANTHROPIC_AUTH_TOKEN\":\"k\","
      "\"ANTHROPIC_MODEL\":\"other\",\"ANTHROPIC_DEFAULT_HAIKU_MODEL\":\"claude-haiku-5.5\","
      "\"ANTHROPIC_DEFAULT_OPUS_MODEL\":\"x\"}}";
  static const struct {
    const char* name;
    std::vector<Model> models;
    bool refresh;
    std::string want;
  } cases[] = {
      {"ours keeps a listed model on apply",
       {model("claude-sonnet-5.5"), model("other")},
       false,
       "{\"ANTHROPIC_AUTH_TOKEN\":\"sk-hrwd-models\",\"ANTHROPIC_BASE_URL\":\"https://"
       "api.harrowind.com\","
       "\"ANTHROPIC_DEFAULT_SONNET_MODEL\":\"claude-sonnet-5.5\",\"ANTHROPIC_MODEL\":\"other\","
       "\"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY\":\"1\"}"},
      {"ours keeps a listed model on refresh",
       {model("claude-sonnet-5.5"), model("other")},
       true,
       "{\"ANTHROPIC_AUTH_TOKEN\":\"sk-hrwd-models\",\"ANTHROPIC_BASE_URL\":\"https://"
       "api.harrowind.com\","
       "\"ANTHROPIC_DEFAULT_SONNET_MODEL\":\"claude-sonnet-5.5\",\"ANTHROPIC_MODEL\":\"other\","
       "\"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY\":\"1\"}"},
      {"model gone falls back",
       {model("kimi-k3"), model("claude-sonnet-5.5")},
       true,
       "{\"ANTHROPIC_AUTH_TOKEN\":\"sk-hrwd-models\",\"ANTHROPIC_BASE_URL\":\"https://"
       "api.harrowind.com\","
       "\"ANTHROPIC_DEFAULT_SONNET_MODEL\":\"claude-sonnet-5.5\",\"ANTHROPIC_MODEL\":\"claude-"
       "sonnet-5.5\","
       "\"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY\":\"1\"}"},
      {"empty catalog leaves model and tiers",
       {},
       false,
       "{\"ANTHROPIC_AUTH_TOKEN\":\"sk-hrwd-models\",\"ANTHROPIC_BASE_URL\":\"https://"
       "api.harrowind.com\","
       "\"ANTHROPIC_DEFAULT_HAIKU_MODEL\":\"claude-haiku-5.5\",\"ANTHROPIC_DEFAULT_OPUS_MODEL\":"
       "\"x\","
       "\"ANTHROPIC_MODEL\":\"other\",\"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY\":\"1\"}"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(".claude/settings.json", ours);
    Config cfg = modelsConfig(c.models);
    cfg.refresh = c.refresh;
    Outcome out = apply(testsupport::registeredTool("claude-code"), cfg);
    ASSERT_FALSE(out.error) << c.name;
    EXPECT_EQ(env(h), c.want) << c.name;
  }
}

TEST(ClaudeCodeTest, OwnsSlot) {
  static const struct {
    const char* url;
    const char* key;
    bool want;
  } cases[] = {
      {"https://api.harrowind.com", "", true},
      {"https://api.dev.harrowind.com/", "sk-ant", true},
      {"https://API.HARROWIND.COM", "", false},
      {"", "sk-hrwd-abc", true},
      {"", "sk-hrwdabc", true},
      {"", "SK-HRWD-abc", false},
      {"", "sk-hrw", false},
      {"https://proxy.example", "sk-ant-1", false},
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ownsSlot(c.url, c.key), c.want) << c.url << " " << c.key;
}

TEST(ClaudeCodeTest, KeyReader) {
  static const struct {
    const char* name;
    const char* settings;  // nullptr: no file
    std::string want;      // the key, or "error: " and the message
  } cases[] = {
      {"plain", "{\"env\":{\"ANTHROPIC_AUTH_TOKEN\":\"sk-hrwd-1\"}}", "sk-hrwd-1"},
      {"bearer removed once",
       "{\"env\":{\"ANTHROPIC_BASE_URL\":\"https://api.harrowind.com\","
       "\"ANTHROPIC_AUTH_TOKEN\":\"Bearer Bearer k\"}}",
       "Bearer k"},
      {"empty",
       "{\"env\":{\"ANTHROPIC_BASE_URL\":\"https://"
       "api.harrowind.com\",\"ANTHROPIC_AUTH_TOKEN\":\"\"}}",
       "error: no saved key"},
      {"bearer only",
       "{\"env\":{\"ANTHROPIC_BASE_URL\":\"https://api.harrowind.com\","
       "\"ANTHROPIC_AUTH_TOKEN\":\"Bearer \"}}",
       "error: no saved key"},
      {"not text",
       "{\"env\":{\"ANTHROPIC_BASE_URL\":\"https://"
       "api.harrowind.com\",\"ANTHROPIC_AUTH_TOKEN\":5}}",
       "error: no saved key"},
      {"another provider's slot",
       "{\"env\":{\"ANTHROPIC_BASE_URL\":\"https://"
       "other.example\",\"ANTHROPIC_AUTH_TOKEN\":\"sk-o\"}}",
       "error: no longer set up for Harrowind; run setup again to take it back"},
      {"no env", "{}", "error: no longer set up for Harrowind; run setup again to take it back"},
      {"invalid", "{", "error: the file is not valid JSON, so it was left unchanged"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    if (c.settings) h.write(".claude/settings.json", c.settings);
    auto got = modelKey(testsupport::registeredTool("claude-code"));
    EXPECT_EQ(got ? *got : "error: " + got.error().Message(), c.want) << c.name;
  }
  testsupport::TempHome h;
  auto missing = modelKey(testsupport::registeredTool("claude-code"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), base::ErrNotExist));
}

TEST(ClaudeCodeTest, ConfigDirMovesBothFiles) {
  testsupport::TempHome h;
  h.setenv("CLAUDE_CONFIG_DIR", h.path("elsewhere"));
  EXPECT_EQ(claudeDir(), h.path("elsewhere"));
  EXPECT_EQ(claudeJSON(), h.path("elsewhere/.claude.json"));
  ASSERT_FALSE(apply(testsupport::registeredTool("claude-code"), fullConfig()).error);
  EXPECT_TRUE(h.exists("elsewhere/settings.json"));
  EXPECT_TRUE(h.exists("elsewhere/.claude.json"));
  EXPECT_FALSE(h.exists(".claude"));
  EXPECT_FALSE(h.exists(".claude.json"));
}

TEST(ClaudeCodeTest, WebOffLeavesStateFileButRemovalCleansIt) {
  testsupport::TempHome h;
  const std::string state =
      "{\"numStartups\": 3, \"mcpServers\": {\"harrowind\": {\"url\": \"old\"}, \"mine\": {}}}";
  h.write(".claude.json", state);
  Config cfg = modelsConfig({model("claude-sonnet-5.5")});
  ASSERT_FALSE(apply(testsupport::registeredTool("claude-code"), cfg).error);
  EXPECT_EQ(h.read(".claude.json"), state);
  ASSERT_FALSE(remove(testsupport::registeredTool("claude-code"), {}).error);
  EXPECT_EQ(h.read(".claude.json"), "{\"numStartups\": 3, \"mcpServers\": {\"mine\": {}}}");
}

TEST(ClaudeCodeTest, BadFilesStopBeforeAnythingIsWritten) {
  static const struct {
    const char* name;
    const char* settings;
    const char* state;
    std::string wantSuffix;
  } cases[] = {
      {"env not an object", "{\"env\": \"x\"}", "{}",
       "settings.json: env is not an object, so the file was left unchanged"},
      {"state file not an object", "{}", "[1]",
       ".claude.json: the file does not hold a JSON object, so it was left unchanged"},
      {"mcpServers not an object", "{}", "{\"mcpServers\": 1}",
       ".claude.json: mcpServers is not an object, so the file was left unchanged"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(".claude/settings.json", c.settings);
    h.write(".claude.json", c.state);
    Outcome out = apply(testsupport::registeredTool("claude-code"), fullConfig());
    ASSERT_TRUE(out.error) << c.name;
    const std::string& msg = out.error->Message();
    EXPECT_TRUE(msg.ends_with(c.wantSuffix)) << c.name << ": " << msg;
    EXPECT_EQ(h.read(".claude/settings.json"), c.settings) << c.name;
    EXPECT_EQ(h.read(".claude.json"), c.state) << c.name;
  }
}

}  // namespace
}  // namespace targets
