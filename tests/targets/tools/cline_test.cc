// Tests of the two Cline adapters (the CLI and the VS Code extension) through
// the real generic tool, on real files in a temporary home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/adapter_fixture.h"
#include "support/temp_home.h"
#include "support/test_env.h"
#include "targets/json.h"
#include "targets/target.h"

namespace targets {
namespace {

const char kProviders[] = ".cline/data/settings/providers.json";
const char kMCP[] = ".cline/data/settings/cline_mcp_settings.json";
const std::string kExtension =
    std::string(testsupport::kConfigRel) +
    "/Code/User/globalStorage/saoudrizwan.claude-dev/settings/cline_mcp_settings.json";

// Fixes the clock for one test and puts the real one back afterwards.
struct FixedClock {
  testsupport::TestEnv env;
  explicit FixedClock(int64_t nanos) { set(nanos); }
  void set(int64_t nanos) {
    env.nowHook = [nanos] { return platform::UtcTime{2026, 3, 4, 5, 6, 7, nanos}; };
  }
};

using testsupport::model;

Config fullConfig() {
  Config c = testsupport::gatewayConfig("https://api.harrowind.com/");
  c.models = {model("other"), model("claude-sonnet-5.5")};
  return c;
}

// Returns the value at keys of the file as compact sorted JSON, or a marker.
std::string at(const testsupport::TempHome& h, const std::string& rel,
               const std::vector<std::string>& keys = {}) {
  return testsupport::jsonAt(h, rel, keys);
}

TEST(ClineTest, FreshApplyAgainAndRemove) {
  testsupport::TempHome h;
  FixedClock clock(120000000);
  ToolSpec t = testsupport::registeredTool("cline");
  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error) << out.error->Message();
  ASSERT_EQ(out.result.changes.size(), 2u);
  EXPECT_EQ(out.result.changes[0].path, h.path(kProviders));
  EXPECT_EQ(out.result.changes[1].path, h.path(kMCP));
  EXPECT_EQ(out.result.note,
            "Cline uses one OpenAI-compatible provider slot, and Harrowind now holds it.");
  EXPECT_EQ(
      at(h, kProviders),
      R"({"lastUsedProvider":"openai-compatible","modes":{},"providers":{"openai-compatible":{)"
      R"("settings":{"apiKey":"sk-hrwd-models","baseUrl":"https://api.harrowind.com/v1",)"
      R"("model":"claude-sonnet-5.5","provider":"openai-compatible"},"tokenSource":"manual",)"
      R"("updatedAt":"2026-03-04T05:06:07.12Z"}},"version":1})");
  const std::string server =
      R"({"transport":{"headers":{"Authorization":"Bearer sk-hrwd-web"},"type":"streamableHttp","url":"https://api.harrowind.com/v1/mcp)";
  EXPECT_EQ(at(h, kMCP), R"({"mcpServers":{"harrowind":)" + server +
                             R"("}},"harrowind-services":)" + server + R"(/harrowind"}}}})");

  // Nothing changed in the settings, so the stamp is not renewed.
  clock.set(0);
  Outcome again = apply(t, fullConfig());
  ASSERT_FALSE(again.error);
  EXPECT_TRUE(again.result.changes.empty());
  EXPECT_EQ(again.result.note, "Already up to date.");

  // Without the services option the second server goes.
  Config noServices = fullConfig();
  noServices.addServices = false;
  ASSERT_FALSE(apply(t, noServices).error);
  EXPECT_EQ(at(h, kMCP, {"mcpServers", "harrowind-services"}), "<none>");

  // Backups are named by the clock, so it moves on between writes.
  clock.set(1);
  Outcome removed = remove(t, {});
  ASSERT_FALSE(removed.error) << removed.error->Message();
  EXPECT_EQ(removed.result.changes.size(), 2u);
  EXPECT_EQ(at(h, kProviders), R"({"modes":{},"version":1})");
  EXPECT_EQ(at(h, kMCP), "{}");
}

TEST(ClineTest, UpdatedAtFormat) {
  static const struct {
    int64_t nanos;
    const char* stamp;
  } cases[] = {
      {0, R"("2026-03-04T05:06:07Z")"},
      {5, R"("2026-03-04T05:06:07.000000005Z")"},
      {999999999, R"("2026-03-04T05:06:07.999999999Z")"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    FixedClock clock(c.nanos);
    ASSERT_FALSE(apply(testsupport::registeredTool("cline"), fullConfig()).error);
    EXPECT_EQ(at(h, kProviders, {"providers", "openai-compatible", "updatedAt"}), c.stamp)
        << c.nanos;
  }
}

TEST(ClineTest, ForeignSlotIsLeftToRefreshAndRemoval) {
  const std::string foreign =
      R"({"lastUsedProvider":"anthropic","providers":{"openai-compatible":{"settings":{"apiKey":"sk-other","baseUrl":"https://other.example/v1","model":"m1"},"updatedAt":"old"},"anthropic":{"settings":{}}}})";
  testsupport::TempHome h;
  h.write(kProviders, foreign);
  ToolSpec t = testsupport::registeredTool("cline");
  Config refresh = fullConfig();
  refresh.refresh = true;
  refresh.addWeb = false;
  Outcome out = apply(t, refresh);
  ASSERT_TRUE(out.error);
  EXPECT_TRUE(base::Is(*out.error, ErrNotOurs));
  EXPECT_TRUE(out.result.changes.empty());
  auto key = modelKey(t);
  ASSERT_FALSE(key);
  EXPECT_TRUE(base::Is(key.error(), ErrNotOurs));
  EXPECT_EQ(remove(t, {}).result.note, "No Harrowind entries found.");
  EXPECT_EQ(h.read(kProviders), foreign);

  // A normal apply takes the slot; the user's other provider survives removal,
  // and so does a lastUsedProvider naming it.
  ASSERT_FALSE(apply(t, fullConfig()).error);
  EXPECT_EQ(at(h, kProviders, {"providers", "openai-compatible", "settings", "model"}),
            R"("claude-sonnet-5.5")");
  auto d = decodeJSON(h.read(kProviders));
  ASSERT_TRUE(d.has_value());
  d->doc.set("lastUsedProvider", JSON::str("anthropic"));
  h.write(kProviders, encodeJSON(d->doc).value_or(""));
  ASSERT_FALSE(remove(t, {}).error);
  EXPECT_EQ(
      at(h, kProviders),
      R"({"lastUsedProvider":"anthropic","modes":{},"providers":{"anthropic":{"settings":{}}},"version":1})");
}

TEST(ClineTest, EachVariableMovesItsFiles) {
  // The CLI's two files, and the extension's second one, which is the CLI's
  // MCP file.
  static const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;  // values home-relative
    const char* providers;
    const char* mcp;
  } cases[] = {
      {"defaults", {}, kProviders, kMCP},
      {"CLINE_DIR",
       {{"CLINE_DIR", "cl"}},
       "cl/data/settings/providers.json",
       "cl/data/settings/cline_mcp_settings.json"},
      {"CLINE_DATA_DIR wins over CLINE_DIR",
       {{"CLINE_DIR", "cl"}, {"CLINE_DATA_DIR", "d"}},
       "d/settings/providers.json",
       "d/settings/cline_mcp_settings.json"},
      {"CLINE_PROVIDER_SETTINGS_PATH",
       {{"CLINE_DATA_DIR", "d"}, {"CLINE_PROVIDER_SETTINGS_PATH", "p/prov.json"}},
       "p/prov.json",
       "d/settings/cline_mcp_settings.json"},
      {"CLINE_MCP_SETTINGS_PATH",
       {{"CLINE_DATA_DIR", "d"}, {"CLINE_MCP_SETTINGS_PATH", "m/servers.json"}},
       "d/settings/providers.json",
       "m/servers.json"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    for (const auto& [name, value] : c.env) h.setenv(name, h.path(value));
    auto cli = plan(testsupport::registeredTool("cline"), fullConfig(), Mode::Install);
    ASSERT_TRUE(cli.has_value()) << c.name;
    const std::vector<Change> cliChanges = changesOf(*cli);
    ASSERT_EQ(cliChanges.size(), 2u) << c.name;
    EXPECT_EQ(cliChanges[0].path, h.path(c.providers)) << c.name;
    EXPECT_EQ(cliChanges[1].path, h.path(c.mcp)) << c.name;
    auto extension = plan(testsupport::registeredTool("cline-vscode"), fullConfig(), Mode::Install);
    ASSERT_TRUE(extension.has_value()) << c.name;
    const std::vector<Change> extensionChanges = changesOf(*extension);
    ASSERT_EQ(extensionChanges.size(), 2u) << c.name;
    EXPECT_EQ(extensionChanges[0].path, h.path(kExtension)) << c.name;
    EXPECT_EQ(extensionChanges[1].path, h.path(c.mcp)) << c.name;
  }
}

TEST(ClineTest, KeyReader) {
  testsupport::TempHome h;
  ToolSpec t = testsupport::registeredTool("cline");
  EXPECT_FALSE(modelKey(t).has_value());
  h.write(
      kProviders,
      R"({"providers":{"openai-compatible":{"settings":{"baseUrl":"https://api.harrowind.com/v1","apiKey":"Bearer sk-hrwd-saved"}}}})");
  EXPECT_EQ(modelKey(t).value_or("?"), "sk-hrwd-saved");
  h.write(
      kProviders,
      R"({"providers":{"openai-compatible":{"settings":{"baseUrl":"https://api.harrowind.com/v1","apiKey":""}}}})");
  auto key = modelKey(t);
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().Message(), "no saved key");
}

TEST(ClineTest, BadFilesStopBeforeAnythingIsWritten) {
  static const struct {
    const char* name;
    const char* rel;
    const char* file;
    const char* message;
  } cases[] = {
      {"invalid", kProviders, "{,", "the file is not valid JSON, so it was left unchanged"},
      {"settings", kProviders, R"({"providers":{"openai-compatible":{"settings":1}}})",
       "providers.openai-compatible.settings is not an object, so the file was left unchanged"},
      {"servers", kMCP, R"({"mcpServers":"x"})",
       "mcpServers is not an object, so the file was left unchanged"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(c.rel, c.file);
    Outcome out = apply(testsupport::registeredTool("cline"), fullConfig());
    ASSERT_TRUE(out.error) << c.name;
    EXPECT_EQ(out.error->Message(), h.path(c.rel) + ": " + c.message) << c.name;
    EXPECT_EQ(h.read(c.rel), c.file) << c.name;
    EXPECT_EQ(h.list(".cline/data/settings").size(), 1u) << c.name;
  }
}

TEST(ClineTest, ExtensionWritesBothOfItsFilesInTheirOwnForms) {
  testsupport::TempHome h;
  h.write(kExtension, R"({"mcpServers":{"mine":{"command":"x"}}})");
  h.write(kMCP, R"({"mcpServers":{"cli":{"transport":{"type":"stdio","command":"y"}}}})");
  ToolSpec t = testsupport::registeredTool("cline-vscode");
  EXPECT_EQ(t.kind, KindWebOnly);
  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error) << out.error->Message();
  ASSERT_EQ(out.result.changes.size(), 2u);
  EXPECT_EQ(out.result.changes[0].path, h.path(kExtension));
  EXPECT_EQ(out.result.changes[1].path, h.path(kMCP));
  EXPECT_EQ(out.result.note,
            "The extension keeps its model providers in its own settings, so add Harrowind "
            "models there by hand: https://docs.harrowind.com/tools/cline-vscode");
  EXPECT_EQ(
      at(h, kExtension, {"mcpServers", "harrowind"}),
      R"({"autoApprove":[],"disabled":false,"headers":{"Authorization":"Bearer sk-hrwd-web"},)"
      R"("type":"streamableHttp","url":"https://api.harrowind.com/v1/mcp"})");
  EXPECT_EQ(at(h, kMCP, {"mcpServers", "harrowind"}),
            R"({"transport":{"headers":{"Authorization":"Bearer sk-hrwd-web"},)"
            R"("type":"streamableHttp","url":"https://api.harrowind.com/v1/mcp"}})");
  EXPECT_EQ(at(h, kMCP, {"mcpServers", "harrowind-services", "transport", "url"}),
            R"("https://api.harrowind.com/v1/mcp/harrowind")");
  // The providers stay the user's, in either build of the extension.
  EXPECT_FALSE(h.exists(kProviders));
  EXPECT_EQ(modelKey(t).error().Message(), "no saved key");

  // The CLI's own apply finds the shared file as it would have written it.
  Outcome cli = apply(testsupport::registeredTool("cline"), fullConfig());
  ASSERT_FALSE(cli.error) << cli.error->Message();
  ASSERT_EQ(cli.result.changes.size(), 1u);
  EXPECT_EQ(cli.result.changes[0].path, h.path(kProviders));

  ASSERT_FALSE(remove(t, {}).error);
  EXPECT_EQ(at(h, kExtension), R"({"mcpServers":{"mine":{"command":"x"}}})");
  EXPECT_EQ(at(h, kMCP), R"({"mcpServers":{"cli":{"transport":{"command":"y","type":"stdio"}}}})");
}

}  // namespace
}  // namespace targets
