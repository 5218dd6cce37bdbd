// Tests of the four tools that take only the web MCP servers, through the real
// generic tool on real files in a temporary home.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/adapter_fixture.h"
#include "support/temp_home.h"
#include "targets/json.h"
#include "targets/target.h"

namespace targets {
namespace {

// The per-user configuration folder and VS Code's user folder in it.
const std::string kConfig = testsupport::kConfigRel;
const std::string kVSCode = kConfig + "/Code/User";

Config webConfig() {
  Config c;
  c.webKey = "sk-hrwd-web";
  c.apiBase = "https://api.harrowind.com";
  c.mcpURL = "https://api.harrowind.com/v1/mcp";
  c.addWeb = true;
  c.addServices = true;
  return c;
}

// Returns the value at keys of the JSON file as compact JSON, or a marker.
std::string at(const testsupport::TempHome& h, const std::string& rel,
               const std::vector<std::string>& keys) {
  return testsupport::jsonAt(h, rel, keys);
}

TEST(WebOnlyTest, InstallsKeepsUserServersAndRemovesOnlyOurs) {
  static const struct {
    const char* id;
    std::string file;       // home-relative
    const char* container;  // server object member
    const char* entry;      // our "harrowind" entry, compact with sorted keys
  } cases[] = {
      {"antigravity", ".gemini/config/mcp_config.json", "mcpServers",
       R"({"headers":{"Authorization":"Bearer sk-hrwd-web"},"serverUrl":"https://api.harrowind.com/v1/mcp"})"},
      {"copilot", ".copilot/mcp-config.json", "mcpServers",
       R"({"headers":{"Authorization":"Bearer sk-hrwd-web"},"tools":["*"],"type":"http","url":"https://api.harrowind.com/v1/mcp"})"},
      {"cursor", ".cursor/mcp.json", "mcpServers",
       R"({"headers":{"Authorization":"Bearer sk-hrwd-web"},"url":"https://api.harrowind.com/v1/mcp"})"},
      {"devin", kConfig + "/devin/mcp_config.json", "mcpServers",
       R"({"headers":{"Authorization":"Bearer sk-hrwd-web"},"transport":"http","url":"https://api.harrowind.com/v1/mcp"})"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    const std::string user = std::string("{\n  // mine\n  \"") + c.container +
                             "\": {\"local\": {\"command\": \"x\"}},\n  \"theme\": 1.50\n}\n";
    h.write(c.file, user);
    ToolSpec t = testsupport::registeredTool(c.id);
    EXPECT_EQ(t.kind, KindWebOnly) << c.id;

    Outcome out = apply(t, webConfig());
    ASSERT_FALSE(out.error) << c.id << ": " << out.error->Message();
    ASSERT_EQ(out.result.changes.size(), 1u) << c.id;
    EXPECT_EQ(out.result.changes[0].action, "update") << c.id;
    EXPECT_EQ(at(h, c.file, {c.container, "harrowind"}), c.entry) << c.id;
    EXPECT_NE(at(h, c.file, {c.container, "harrowind-services"}), "<none>") << c.id;
    EXPECT_EQ(at(h, c.file, {c.container, "local"}), R"({"command":"x"})") << c.id;
    EXPECT_EQ(at(h, c.file, {"theme"}), "1.50") << c.id;

    Outcome again = apply(t, webConfig());
    EXPECT_TRUE(again.result.changes.empty()) << c.id;
    EXPECT_EQ(again.result.note, "Already up to date.") << c.id;

    auto key = modelKey(t);
    ASSERT_FALSE(key.has_value()) << c.id;
    EXPECT_EQ(key.error().Message(), "no saved key") << c.id;

    Outcome removed = remove(t, {});
    ASSERT_FALSE(removed.error) << c.id;
    ASSERT_EQ(removed.result.changes.size(), 1u) << c.id;
    EXPECT_EQ(removed.result.changes[0].action, "remove") << c.id;
    EXPECT_EQ(at(h, c.file, {c.container, "harrowind"}), "<none>") << c.id;
    EXPECT_EQ(at(h, c.file, {c.container, "harrowind-services"}), "<none>") << c.id;
    EXPECT_EQ(at(h, c.file, {c.container, "local"}), R"({"command":"x"})") << c.id;
    EXPECT_EQ(remove(t, {}).result.note, "No Harrowind entries found.") << c.id;
  }
}

TEST(WebOnlyTest, WebOptionOffChangesNothing) {
  testsupport::TempHome h;
  Config off = webConfig();
  off.addWeb = false;
  for (const char* id : {"antigravity", "copilot", "cursor", "devin"}) {
    Outcome out = apply(testsupport::registeredTool(id), off);
    ASSERT_FALSE(out.error);
    EXPECT_TRUE(out.result.changes.empty());
    EXPECT_EQ(out.result.note, "Already up to date.");
  }
  EXPECT_TRUE(h.list().empty());
}

TEST(WebOnlyTest, AntigravityOwnFolderAddsSecondFile) {
  testsupport::TempHome h;
  ToolSpec t = testsupport::registeredTool("antigravity");
  auto planned = plan(t, webConfig(), Mode::Install);
  ASSERT_TRUE(planned.has_value());
  ASSERT_EQ(planned->edits.size(), 1u);
  EXPECT_EQ(planned->edits[0].change.path, h.path(".gemini/config/mcp_config.json"));

  h.write(".gemini/antigravity/keep", "");
  Outcome out = apply(t, webConfig());
  ASSERT_FALSE(out.error);
  ASSERT_EQ(out.result.changes.size(), 2u);
  EXPECT_EQ(out.result.changes[1].path, h.path(".gemini/antigravity/mcp_config.json"));
  EXPECT_EQ(at(h, ".gemini/antigravity/mcp_config.json", {"mcpServers", "harrowind", "url"}),
            "<none>");
}

TEST(WebOnlyTest, CopilotWritesVSCodeFileOnlyWhenPresentAndFollowsCopilotHome) {
  testsupport::TempHome h;
  h.setenv("COPILOT_HOME", h.path("elsewhere"));
  ToolSpec t = testsupport::registeredTool("copilot");
  Outcome first = apply(t, webConfig());
  ASSERT_FALSE(first.error);
  ASSERT_EQ(first.result.changes.size(), 1u);
  EXPECT_EQ(first.result.changes[0].path, h.path("elsewhere/mcp-config.json"));

  h.write(kVSCode + "/mcp.json", R"({"servers": {"mine": {"url": "http://x"}}})");
  Outcome second = apply(t, webConfig());
  ASSERT_FALSE(second.error);
  ASSERT_EQ(second.result.changes.size(), 1u);
  EXPECT_EQ(second.result.changes[0].path, h.path(kVSCode + "/mcp.json"));
  EXPECT_EQ(at(h, kVSCode + "/mcp.json", {"servers", "harrowind", "type"}), R"("http")");
  EXPECT_EQ(at(h, kVSCode + "/mcp.json", {"servers", "harrowind", "tools"}), "<none>");
  EXPECT_EQ(at(h, kVSCode + "/mcp.json", {"servers", "mine", "url"}), R"("http://x")");
}

TEST(WebOnlyTest, CopilotTakesOnlyVSCodesOwnTracesForVSCode) {
  // Cline for VS Code's storage folder is what our own Cline setup creates, so
  // alone it says nothing about VS Code.
  const std::string cline =
      kVSCode + "/globalStorage/saoudrizwan.claude-dev/settings/cline_mcp_settings.json";
  static const struct {
    const char* name;
    std::vector<std::string> files;  // home-relative; a name ending in "/" is a folder
    bool vscodeFile;
  } cases[] = {
      {"nothing", {}, false},
      {"only the Cline extension's storage", {cline}, false},
      {"an empty user folder", {kVSCode + "/"}, true},
      {"VS Code's own global storage", {cline, kVSCode + "/globalStorage/storage.json"}, true},
      {"another extension's storage", {cline, kVSCode + "/globalStorage/other.ext/"}, true},
      {"user settings", {cline, kVSCode + "/settings.json"}, true},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    for (const std::string& f : c.files) {
      if (f.ends_with("/")) {
        std::filesystem::create_directories(h.path(f));
      } else {
        h.write(f, "{}");
      }
    }
    Outcome out = apply(testsupport::registeredTool("copilot"), webConfig());
    ASSERT_FALSE(out.error) << c.name;
    EXPECT_EQ(out.result.changes.size(), c.vscodeFile ? 2u : 1u) << c.name;
    EXPECT_EQ(h.exists(kVSCode + "/mcp.json"), c.vscodeFile) << c.name;
  }
}

TEST(WebOnlyTest, RefusesBadServerObjectAndWritesNothing) {
  testsupport::TempHome h;
  h.write(".cursor/mcp.json", R"({"mcpServers": []})");
  Outcome out = apply(testsupport::registeredTool("cursor"), webConfig());
  ASSERT_TRUE(out.error);
  EXPECT_EQ(
      out.error->Message(),
      h.path(".cursor/mcp.json") + ": mcpServers is not an object, so the file was left unchanged");
  EXPECT_EQ(h.read(".cursor/mcp.json"), R"({"mcpServers": []})");
}

}  // namespace
}  // namespace targets
