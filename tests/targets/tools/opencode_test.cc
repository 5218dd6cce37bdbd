// Tests of the OpenCode adapter through the real generic tool, on real files in
// a temporary home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "support/adapter_fixture.h"
#include "support/temp_home.h"
#include "targets/json.h"
#include "targets/target.h"

namespace targets {
namespace {

// Default home-relative location of the edited file; the jsonc test shows that XDG_CONFIG_HOME and
// an existing opencode.jsonc sibling both change which file is edited.
const char* kFile = ".config/opencode/opencode.json";

using testsupport::model;

// The bare "wide" is listed before the fully described model, yet the install test expects the
// default to be the second one, so the default is not simply the first catalog entry.
Config fullConfig() {
  Model sol = model("gpt-6.2-sol");
  sol.name = "Sol";
  sol.context = 400000;
  sol.output = 128000;
  sol.reasoning = true;
  sol.vision = true;
  // Prices go in the order input, output, cache read, cache write; the install test shows the
  // written cost object drops the zero cache-write price and keeps the other three.
  sol.cost = {1.25, 10, 0.125, 0};
  Model wide = model("wide");
  wide.context = 200000;  // no output limit, so no limit object
  // The base ends in a slash, yet the expected baseURL and MCP URLs have no doubled slash before
  // v1.
  Config c = testsupport::gatewayConfig("https://api.harrowind.com/");
  c.models = {wide, sol};
  return c;
}

// Returns the value at keys of a home-relative JSON file as compact JSON.
std::string at(const testsupport::TempHome& h, const std::string& rel,
               const std::vector<std::string>& keys) {
  return testsupport::jsonAt(h, rel, keys);
}

// JSONC with a line comment, a trailing comma and the number written as 1.50; theme reads back as
// "1.50", so the number's text survives the edit unchanged.
const std::string kUser =
    "{\n"
    "  // mine\n"
    "  \"$schema\": \"https://example.com/other.json\",\n"
    "  \"model\": \"anthropic/claude-opus\",\n"
    "  \"provider\": {\"anthropic\": {\"options\": {\"apiKey\": \"x\"}}},\n"
    "  \"mcp\": {\"local\": {\"type\": \"local\", \"command\": [\"srv\"]}},\n"
    "  \"theme\": 1.50,\n"
    "}\n";

TEST(OpenCodeTest, InstallRefreshAndRemoveKeepUserContent) {
  testsupport::TempHome h;
  h.write(kFile, kUser);
  ToolSpec t = testsupport::registeredTool("opencode");

  // The file already exists, so the one change is an update and one backup is taken.
  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error) << out.error->Message();
  ASSERT_EQ(out.result.changes.size(), 1u);
  EXPECT_EQ(out.result.changes[0].path, h.path(kFile));
  EXPECT_EQ(out.result.changes[0].action, "update");
  EXPECT_EQ(out.result.backups.size(), 1u);
  EXPECT_EQ(out.result.note, "Restart OpenCode, then pick a Harrowind model with /models.");
  // The user's own $schema is kept, although the jsonc test shows a $schema is inserted when the
  // file has none.
  EXPECT_EQ(at(h, kFile, {"$schema"}), R"("https://example.com/other.json")");
  // A normal install replaces the user's default model; the refresh test shows a refresh keeps it.
  EXPECT_EQ(at(h, kFile, {"model"}), R"("harrowind/gpt-6.2-sol")");
  EXPECT_EQ(at(h, kFile, {"theme"}), "1.50");
  EXPECT_EQ(at(h, kFile, {"provider", "anthropic"}), R"({"options":{"apiKey":"x"}})");
  // Compact output lists keys alphabetically, which is why the mcp check after removal shows
  // command before type although the user wrote type first; models are keyed by id, so catalog
  // order is not kept.
  EXPECT_EQ(
      at(h, kFile, {"provider", "harrowind"}),
      R"({"models":{"gpt-6.2-sol":{"attachment":true,)"
      R"("cost":{"cache_read":0.125,"input":1.25,"output":10},)"
      R"("limit":{"context":400000,"output":128000},"name":"Sol","reasoning":true,"tool_call":true},)"
      R"("wide":{"attachment":false,"name":"wide","reasoning":false,"tool_call":true}},)"
      R"("name":"Harrowind","npm":"@ai-sdk/openai-compatible",)"
      R"("options":{"apiKey":"sk-hrwd-models","baseURL":"https://api.harrowind.com/v1"}})");
  // The web key, not the models key, goes into the MCP bearer header.
  EXPECT_EQ(at(h, kFile, {"mcp", "harrowind"}),
            R"({"enabled":true,"headers":{"Authorization":"Bearer sk-hrwd-web"},)"
            R"("type":"remote","url":"https://api.harrowind.com/v1/mcp"})");
  EXPECT_EQ(at(h, kFile, {"mcp", "harrowind-services", "url"}),
            R"("https://api.harrowind.com/v1/mcp/harrowind")");
  auto key = modelKey(t);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, "sk-hrwd-models");

  Outcome again = apply(t, fullConfig());
  EXPECT_TRUE(again.result.changes.empty());
  EXPECT_EQ(again.result.note, "Already up to date.");

  // Removal takes out the default model, the gateway provider and both gateway MCP servers; the
  // user's provider, server and $schema remain.
  Outcome removed = remove(t, {});
  ASSERT_FALSE(removed.error);
  ASSERT_EQ(removed.result.changes.size(), 1u);
  EXPECT_EQ(removed.result.changes[0].action, "remove");
  EXPECT_EQ(at(h, kFile, {"model"}), "<none>");
  EXPECT_EQ(at(h, kFile, {"provider"}), R"({"anthropic":{"options":{"apiKey":"x"}}})");
  EXPECT_EQ(at(h, kFile, {"mcp"}), R"({"local":{"command":["srv"],"type":"local"}})");
  EXPECT_EQ(at(h, kFile, {"$schema"}), R"("https://example.com/other.json")");
  EXPECT_EQ(remove(t, {}).result.note, "No Harrowind entries found.");
}

// Two entries share id "m"; the models object holds one key per id, and the expected name "Last"
// shows the later entry overwrites the earlier one.
TEST(OpenCodeTest, RepeatedCatalogIDIsWrittenOnceWithItsLastEntry) {
  testsupport::TempHome h;
  ToolSpec t = testsupport::registeredTool("opencode");
  Config c = testsupport::gatewayConfig("https://api.harrowind.com/");
  Model first = model("m");
  first.name = "First";
  Model last = model("m");
  last.name = "Last";
  c.models = {model("z"), first, model("a"), last};
  ASSERT_FALSE(apply(t, c).error);
  EXPECT_EQ(at(h, kFile, {"provider", "harrowind", "models"}),
            R"({"a":{"attachment":false,"name":"a","reasoning":false,"tool_call":true},)"
            R"("m":{"attachment":false,"name":"Last","reasoning":false,"tool_call":true},)"
            R"("z":{"attachment":false,"name":"z","reasoning":false,"tool_call":true}})");
}

// With refresh set the provider entry is still written, but a default naming the user's own
// provider is left alone.
TEST(OpenCodeTest, RefreshLeavesUserDefaultAndKeepsGatewayChoice) {
  testsupport::TempHome h;
  h.write(kFile, kUser);
  ToolSpec t = testsupport::registeredTool("opencode");
  Config refresh = fullConfig();
  refresh.refresh = true;
  ASSERT_FALSE(apply(t, refresh).error);
  EXPECT_EQ(at(h, kFile, {"model"}), R"("anthropic/claude-opus")");
  EXPECT_EQ(at(h, kFile, {"provider", "harrowind", "npm"}), R"("@ai-sdk/openai-compatible")");

  // A gateway default the catalog still lists is kept; one that left it falls back.
  h.write(kFile, R"({"model": "harrowind/wide"})");
  ASSERT_FALSE(apply(t, fullConfig()).error);
  EXPECT_EQ(at(h, kFile, {"model"}), R"("harrowind/wide")");
  h.write(kFile, R"({"model": "harrowind/gone"})");
  ASSERT_FALSE(apply(t, fullConfig()).error);
  EXPECT_EQ(at(h, kFile, {"model"}), R"("harrowind/gpt-6.2-sol")");
}

// Both files exist in the XDG folder; only the .jsonc one changes, the .json one keeps "{}", and
// nothing is created at the default path.
TEST(OpenCodeTest, JsoncFileWinsAndConfigHomeMovesIt) {
  testsupport::TempHome h;
  h.setenv("XDG_CONFIG_HOME", h.path("xdg"));
  h.write("xdg/opencode/opencode.jsonc", "{\"a\": 1, // c\n}");
  h.write("xdg/opencode/opencode.json", "{}");
  ToolSpec t = testsupport::registeredTool("opencode");
  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error);
  ASSERT_EQ(out.result.changes.size(), 1u);
  EXPECT_EQ(out.result.changes[0].path, h.path("xdg/opencode/opencode.jsonc"));
  EXPECT_EQ(h.read("xdg/opencode/opencode.json"), "{}");
  // New members go right after the user's last member while the trailing comma and line comment
  // stay at the end, so the edit works on the text rather than rewriting the file.
  EXPECT_NE(h.read("xdg/opencode/opencode.jsonc")->find("\"a\": 1, \"$schema\""),
            std::string::npos);
  EXPECT_TRUE(h.read("xdg/opencode/opencode.jsonc")->ends_with(", // c\n}"));
  EXPECT_FALSE(h.exists(kFile));
}

// Each case must leave the file byte-for-byte as it was, with an error of the form path, colon,
// reason.
TEST(OpenCodeTest, RefusesBadFiles) {
  static const struct {
    const char* name;
    const char* content;
    const char* message;
  } cases[] = {
      {"invalid", "{", "the file is not valid JSON, so it was left unchanged"},
      {"array", "[]", "the file does not hold a JSON object, so it was left unchanged"},
      {"provider", R"({"provider": {"harrowind": {"options": 3}}})",
       "provider.harrowind.options is not an object, so the file was left unchanged"},
      {"mcp", R"({"mcp": "x"})", "mcp is not an object, so the file was left unchanged"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(kFile, c.content);
    Outcome out = apply(testsupport::registeredTool("opencode"), fullConfig());
    ASSERT_TRUE(out.error) << c.name;
    EXPECT_EQ(out.error->Message(), h.path(kFile) + ": " + c.message) << c.name;
    EXPECT_EQ(h.read(kFile), c.content) << c.name;
  }
}

// No file gives ErrNotExist; a "Bearer " prefix on the saved key is stripped; a key that is not a
// string gives "no saved key".
TEST(OpenCodeTest, KeyReader) {
  testsupport::TempHome h;
  ToolSpec t = testsupport::registeredTool("opencode");
  EXPECT_TRUE(base::Is(modelKey(t).error(), base::ErrNotExist));
  h.write(kFile, R"({"provider": {"harrowind": {"options": {"apiKey": "Bearer sk-hrwd-1"}}}})");
  EXPECT_EQ(modelKey(t).value_or("?"), "sk-hrwd-1");
  h.write(kFile, R"({"provider": {"harrowind": {"options": {"apiKey": 3}}}})");
  EXPECT_EQ(modelKey(t).error().Message(), "no saved key");
}

}  // namespace
}  // namespace targets
