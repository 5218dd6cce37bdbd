// Removal gives back the default that an install replaced: for every tool with
// a default rule, the user's own default survives install, refresh and removal
// byte for byte; a default the user changed after the install stays theirs;
// a place where the user had nothing is left empty again.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/adapter_fixture.h"
#include "support/temp_home.h"
#include "targets/registry.h"
#include "targets/target.h"

namespace targets {
namespace {

Config installConfig() {
  Config c = testsupport::gatewayConfig("https://api.harrowind.com");
  c.models = {testsupport::model("claude-sonnet-5.5"), testsupport::model("gpt-6.2-sol")};
  return c;
}

const ToolSpec& byID(const std::string& id) {
  for (const ToolSpec& t : All()) {
    if (t.id == id) return t;
  }
  static const ToolSpec none;
  ADD_FAILURE() << "no tool " << id;
  return none;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Where Hermes Agent's settings lie in the test's home.
const std::string kHermesConfig = std::string(testsupport::kHermesRel) + "/config.yaml";

struct defaultCase {
  const char* name;
  const char* tool;
  std::string file;  // relative to home
  const char* user;  // the user's file with their own default
  const char* none;  // the user's file without a default
  const char* gone;  // text that removal must leave out of `none`'s file
  std::vector<std::pair<std::string, std::string>> change;  // the user's edit after install
  const char* kept;                                         // text of that edit that removal leaves
};

const std::vector<defaultCase>& cases() {
  static const std::vector<defaultCase> all = {
      {"codex",
       "codex",
       ".codex/config.toml",
       "model = \"o3\"  # mine\nmodel_provider = \"openai\"\napproval_policy = \"never\"\n",
       "approval_policy = \"never\"\n",
       "model",
       {{"model_provider = \"harrowind\"", "model_provider = \"azure\""}},
       "model_provider = \"azure\""},
      {"opencode",
       "opencode",
       ".config/opencode/opencode.json",
       "{\n  \"$schema\": \"https://opencode.ai/config.json\",\n  \"model\": "
       "\"anthropic/claude\",\n  \"theme\": \"dark\"\n}\n",
       "{\n  \"$schema\": \"https://opencode.ai/config.json\",\n  \"theme\": \"dark\"\n}\n",
       "\"model\"",
       {{"\"model\": \"harrowind/", "\"model\": \"openai/"}},
       "\"model\": \"openai/"},
      {"crush",
       "crush",
       ".config/crush/crush.json",
       "{\n  \"models\": {\n    \"large\": {\n      \"model\": \"gpt-4o\",\n      \"provider\": "
       "\"openai\"\n    },\n    \"small\": {\n      \"model\": \"gpt-4o-mini\",\n      "
       "\"provider\": \"openai\"\n    }\n  }\n}\n",
       "{\n  \"options\": {\n    \"debug\": true\n  }\n}\n",
       "\"models\"",
       {{"\"provider\": \"harrowind\"", "\"provider\": \"anthropic\""}},
       "\"provider\": \"anthropic\""},
      {"qwen",
       "qwen",
       ".qwen/settings.json",
       "{\n  \"model\": {\n    \"name\": \"qwen3-coder-plus\"\n  },\n  \"security\": {\n    "
       "\"auth\": {\n      \"selectedType\": \"qwen-oauth\"\n    }\n  }\n}\n",
       "{\n  \"ui\": {\n    \"theme\": \"dark\"\n  }\n}\n",
       "selectedType",
       {{"\"selectedType\": \"openai\"", "\"selectedType\": \"gemini\""}},
       "\"selectedType\": \"gemini\""},
      {"pi",
       "pi",
       ".pi/agent/settings.json",
       "{\n  \"defaultModel\": \"claude\",\n  \"defaultProvider\": \"anthropic\",\n  \"theme\": "
       "\"dark\"\n}\n",
       "{\n  \"theme\": \"dark\"\n}\n",
       "default",
       {{"\"defaultProvider\": \"harrowind\"", "\"defaultProvider\": \"openai\""}},
       "\"defaultProvider\": \"openai\""},
      {"kimi",
       "kimi",
       ".kimi/config.toml",
       "default_model = \"kimi-k2\"\n\n[models.kimi-k2]\nprovider = \"kimi\"\nmodel = "
       "\"kimi-k2\"\nmax_context_size = 262144\n",
       "[loop_control]\nmax_steps_per_run = 50\n",
       "default_model",
       {{"default_model = \"harrowind/", "default_model = \"mine/"}},
       "default_model = \"mine/"},
      {"openclaw object",
       "openclaw",
       ".openclaw/openclaw.json",
       "{\n  \"agents\": {\n    \"defaults\": {\n      \"model\": {\n        \"primary\": "
       "\"openai/gpt-5\",\n        \"thinking\": \"low\"\n      }\n    }\n  },\n  \"models\": "
       "{\n    \"mode\": \"merge\"\n  }\n}\n",
       "{\n  \"models\": {\n    \"mode\": \"merge\"\n  }\n}\n",
       "agents",
       {{"\"primary\": \"harrowind/", "\"primary\": \"anthropic/"}},
       "\"primary\": \"anthropic/"},
      {"openclaw text",
       "openclaw",
       ".openclaw/openclaw.json",
       "{\n  \"agents\": {\n    \"defaults\": {\n      \"model\": \"openai/gpt-5\"\n    }\n  },\n "
       " \"models\": {\n    \"mode\": \"merge\"\n  }\n}\n",
       "{\n  \"models\": {\n    \"mode\": \"merge\"\n  }\n}\n",
       "agents",
       {{"\"primary\": \"harrowind/", "\"primary\": \"anthropic/"}},
       "\"primary\": \"anthropic/"},
      {"hermes block",
       "hermes",
       kHermesConfig,
       "model:\n  default: anthropic/claude-opus  # mine\n  provider: openrouter\nagent:\n  "
       "max_turns: 60\n",
       "agent:\n  max_turns: 60\n",
       "model",
       {{"provider: \"custom:harrowind\"", "provider: nous"}},
       "provider: nous"},
      {"hermes scalar",
       "hermes",
       kHermesConfig,
       "model: anthropic/claude-opus\nagent:\n  max_turns: 60\n",
       "agent:\n  max_turns: 60\n",
       "model",
       {{"provider: \"custom:harrowind\"", "provider: nous"}},
       "provider: nous"},
      {"claude code",
       "claude-code",
       ".claude/settings.json",
       "{\n  \"env\": {\n    \"ANTHROPIC_MODEL\": \"opus\"\n  },\n  \"theme\": \"dark\"\n}\n",
       "{\n  \"theme\": \"dark\"\n}\n",
       "ANTHROPIC",
       {{"https://api.harrowind.com", "https://proxy.example"}, {"sk-hrwd-models", "sk-ant-x"}},
       "\"ANTHROPIC_BASE_URL\": \"https://proxy.example\""},
      {"claude code other gateway",
       "claude-code",
       ".claude/settings.json",
       "{\n  \"env\": {\n    \"ANTHROPIC_BASE_URL\": \"https://llm.corp.example\",\n    "
       "\"ANTHROPIC_AUTH_TOKEN\": \"corp-token\",\n    \"DISABLE_TELEMETRY\": \"1\",\n    "
       "\"ANTHROPIC_MODEL\": \"opus\",\n    \"ANTHROPIC_DEFAULT_HAIKU_MODEL\": \"haiku-4\",\n    "
       "\"ANTHROPIC_DEFAULT_OPUS_MODEL\": \"opus-4\"\n  },\n  \"theme\": \"dark\"\n}\n",
       "{\n  \"env\": {},\n  \"theme\": \"dark\"\n}\n",
       "ANTHROPIC",
       {{"https://api.harrowind.com", "https://proxy.example"}, {"sk-hrwd-models", "sk-ant-x"}},
       "\"ANTHROPIC_BASE_URL\": \"https://proxy.example\""},
      {"cline other endpoint",
       "cline",
       ".cline/data/settings/providers.json",
       "{\n  \"lastUsedProvider\": \"openai-compatible\",\n  \"providers\": {\n    "
       "\"openai-compatible\": {\n      \"settings\": {\n        \"apiKey\": \"sk-local\",\n     "
       "   \"baseUrl\": \"http://localhost:1234/v1\",\n        \"model\": \"qwen-14b\"\n      "
       "}\n    }\n  }\n}\n",
       "{\n  \"providers\": {}\n}\n",
       "lastUsedProvider",
       {{"https://api.harrowind.com/v1", "https://proxy.example/v1"},
        {"sk-hrwd-models", "sk-other"}},
       "\"baseUrl\": \"https://proxy.example/v1\""},
      {"codex multi-line",
       "codex",
       ".codex/config.toml",
       "model = \"\"\"\ngpt-5-codex\"\"\"\nmodel_provider = \"azure\"\n\n[model_providers.azure]\n"
       "name = \"Azure\"\n",
       "approval_policy = \"never\"\n",
       "model",
       {{"model_provider = \"harrowind\"", "model_provider = \"azure\""}},
       "model_provider = \"azure\""},
      {"hermes previous provider",
       "hermes",
       kHermesConfig,
       "model:\n  default: anthropic/claude\n  provider: openrouter\n  base_url: "
       "https://openrouter.ai/api/v1\n  api_key: sk-or-v1-abc\n  api_mode: chat_completions\n"
       "providers: {}\nagent:\n  max_turns: 60\n",
       "providers: {}\nmcp_servers:\nagent:\n  max_turns: 60\n",
       "model",
       {{"provider: \"custom:harrowind\"", "provider: nous"}},
       "provider: nous"},
      {"hermes folded default",
       "hermes",
       kHermesConfig,
       "model:\n  provider: custom\n  base_url: http://localhost:8080/v1\n  default: >-\n    "
       "qwen3-coder\n    -30b\nagent:\n  max_turns: 60\n",
       "agent:\n  max_turns: 60\n",
       "model",
       {{"provider: \"custom:harrowind\"", "provider: nous"}},
       "provider: nous"},
      {"opencode without schema",
       "opencode",
       ".config/opencode/opencode.json",
       "{\n  \"model\": \"anthropic/claude\",\n  \"theme\": \"dark\"\n}\n",
       "{\n  \"theme\": \"dark\"\n}\n",
       "$schema",
       {{"\"model\": \"harrowind/", "\"model\": \"openai/"}},
       "\"model\": \"openai/"},
      {"openclaw without mode",
       "openclaw",
       ".openclaw/openclaw.json",
       "{\n  \"agents\": {\n    \"defaults\": {\n      \"model\": \"openai/gpt-5\"\n    }\n  "
       "},\n  \"models\": {}\n}\n",
       "{\n  \"theme\": \"dark\"\n}\n",
       "mode",
       {{"\"primary\": \"harrowind/", "\"primary\": \"anthropic/"}},
       "\"primary\": \"anthropic/"},
      {"cline",
       "cline",
       ".cline/data/settings/providers.json",
       "{\n  \"lastUsedProvider\": \"anthropic\",\n  \"modes\": {},\n  \"version\": 1\n}\n",
       "{\n  \"modes\": {},\n  \"version\": 1\n}\n",
       "lastUsedProvider",
       {{"https://api.harrowind.com/v1", "https://proxy.example/v1"},
        {"sk-hrwd-models", "sk-other"}},
       "\"baseUrl\": \"https://proxy.example/v1\""},
  };
  return all;
}

// Installs, refreshes, optionally lets the user edit the file, and removes
// with what the install recorded; returns the file afterwards.
std::string roundTrip(const defaultCase& c, const std::string& before, bool userEdits) {
  testsupport::TempHome h;
  h.write(c.file, before);
  const ToolSpec& t = byID(c.tool);
  Outcome installed = apply(t, installConfig());
  EXPECT_FALSE(installed.error) << c.name;
  EXPECT_NE(h.read(c.file), before) << c.name << ": the install took over nothing";

  Config refresh = installConfig();
  refresh.refresh = true;
  Outcome refreshed = apply(t, refresh);
  EXPECT_FALSE(refreshed.error) << c.name;
  EXPECT_TRUE(refreshed.result.replaced.empty()) << c.name;

  if (userEdits) {
    std::string text = h.read(c.file).value_or("");
    for (const auto& [from, to] : c.change) {
      EXPECT_NE(text.find(from), std::string::npos) << c.name << ": " << from << " in\n" << text;
      text = replaceAll(text, from, to);
    }
    h.write(c.file, text);
  }

  Config removal;
  removal.priors = installed.result.replaced;
  Outcome removed = remove(t, removal);
  EXPECT_FALSE(removed.error) << c.name;
  return h.read(c.file).value_or("<missing>");
}

TEST(UserDefaultTest, RemovalGivesBackTheDefaultTheInstallReplaced) {
  for (const auto& c : cases()) {
    EXPECT_EQ(roundTrip(c, c.user, false), c.user) << c.name;
  }
}

TEST(UserDefaultTest, DefaultTheUserChangedAfterInstallStaysTheirs) {
  for (const auto& c : cases()) {
    std::string after = roundTrip(c, c.user, true);
    EXPECT_NE(after.find(c.kept), std::string::npos) << c.name << ":\n" << after;
  }
}

TEST(UserDefaultTest, NoDefaultBeforeLeavesNoneAfter) {
  for (const auto& c : cases()) {
    std::string after = roundTrip(c, c.none, false);
    EXPECT_EQ(after.find(c.gone), std::string::npos) << c.name << ":\n" << after;
  }
}

TEST(UserDefaultTest, WithoutARecordRemovalWorksAsBefore) {
  // A file installed by an older version, or a state file without records:
  // our default goes, nothing comes back.
  testsupport::TempHome h;
  h.write(".pi/agent/settings.json", "{\n  \"defaultProvider\": \"anthropic\"\n}\n");
  const ToolSpec& t = byID("pi");
  ASSERT_FALSE(apply(t, installConfig()).error);
  ASSERT_FALSE(remove(t, Config{}).error);
  EXPECT_EQ(h.read(".pi/agent/settings.json"), "{}\n");
}

TEST(UserDefaultTest, RecordOfAnotherFileOrBrokenLineIsIgnored) {
  static const struct {
    const char* name;
    const char* path;  // relative to home; "" for the tool's own file
    const char* value;
  } records[] = {
      {"another file", ".codex/other.toml", "model = \"o3\""},
      {"not the key's line", "", "[profiles.evil]"},
      {"two lines", "", "model = \"o3\"\n[x]"},
  };
  for (const auto& r : records) {
    testsupport::TempHome h;
    h.write(".codex/config.toml", "approval_policy = \"never\"\n");
    const ToolSpec& t = byID("codex");
    ASSERT_FALSE(apply(t, installConfig()).error) << r.name;
    Config removal;
    removal.priors = {Prior{h.path(*r.path ? r.path : ".codex/config.toml"), "model", r.value}};
    ASSERT_FALSE(remove(t, removal).error) << r.name;
    EXPECT_EQ(h.read(".codex/config.toml"), "approval_policy = \"never\"\n") << r.name;
  }
}

}  // namespace
}  // namespace targets
