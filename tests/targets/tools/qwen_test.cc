// Tests of the Qwen Code adapter through the real generic tool, on real files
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

// Default location of the edited file; the home-variable test shows QWEN_HOME moves it.
const char* kFile = ".qwen/settings.json";

using testsupport::model;

// kimi-k3 keeps the helper's defaults; its expected entry shows the id as its name and a 128000
// context window.
Config fullConfig() {
  Model max = model("qwen3.8-max");
  max.name = "Qwen Max";
  max.context = 262144;
  Config c = testsupport::gatewayConfig("https://api.harrowind.com");
  c.models = {model("kimi-k3"), max};
  return c;
}

// Returns the value at keys of a home-relative JSON file as compact JSON.
std::string at(const testsupport::TempHome& h, const std::vector<std::string>& keys) {
  return testsupport::jsonAt(h, kFile, keys);
}

// kOld's envKey marks a list entry as the gateway's; kMine uses another envKey, so removal treats
// it as the user's.
const char* kOld = R"({"envKey":"HARROWIND_API_KEY","id":"old"})";
const char* kMine = R"({"envKey":"OPENAI_API_KEY","id":"gpt-local"})";

// A list of two user entries and three old gateway entries, mixed.
const std::string kUser = std::string("{\n") + "  \"modelProviders\": {\"openai\": [" + kOld +
                          ", " + kMine + ", " + kOld + ", \"odd\", " + kOld + "]},\n" +
                          "  \"model\": {\"name\": \"gpt-local\"},\n" +
                          "  \"mcpServers\": {\"local\": {\"command\": \"srv\"}},\n" +
                          "  \"security\": {\"auth\": {\"selectedType\": \"qwen-oauth\"}},\n" +
                          "  \"ui\": {\"theme\": \"dark\"}\n" + "}\n";

TEST(QwenTest, InstallRefreshAndRemoveKeepUserContent) {
  testsupport::TempHome h;
  h.write(kFile, kUser);
  ToolSpec t = testsupport::registeredTool("qwen");

  // A refresh renews the list but leaves the user's own default and sign-in.
  Config refresh = fullConfig();
  refresh.refresh = true;
  // A refresh replaces the list but leaves the user's default and sign-in type.
  ASSERT_FALSE(apply(t, refresh).error);
  EXPECT_EQ(at(h, {"model"}), R"({"name":"gpt-local"})");
  EXPECT_EQ(at(h, {"security"}), R"({"auth":{"selectedType":"qwen-oauth"}})");

  // The refresh already renewed the list, so one change; in the expected list the user's entry and
  // the non-object "odd" keep their order at the front, every old gateway entry is gone, and new
  // entries follow in catalog order.
  Outcome out = apply(t, fullConfig());
  ASSERT_FALSE(out.error) << out.error->Message();
  ASSERT_EQ(out.result.changes.size(), 1u);
  EXPECT_EQ(out.result.note, "Start a new Qwen Code session, then pick a model with /model.");
  EXPECT_EQ(
      at(h, {"modelProviders", "openai"}),
      std::string("[") + kMine +
          R"(,"odd",{"baseUrl":"https://api.harrowind.com/v1","envKey":"HARROWIND_API_KEY",)"
          R"("generationConfig":{"contextWindowSize":128000},"id":"kimi-k3","name":"kimi-k3"},)"
          R"({"baseUrl":"https://api.harrowind.com/v1","envKey":"HARROWIND_API_KEY",)"
          R"("generationConfig":{"contextWindowSize":262144},"id":"qwen3.8-max","name":"Qwen Max"}])");
  // A normal install sets the default and the sign-in type, and stores the models key in env under
  // the envKey name.
  EXPECT_EQ(at(h, {"model"}), R"({"name":"qwen3.8-max"})");
  EXPECT_EQ(at(h, {"security"}), R"({"auth":{"selectedType":"openai"}})");
  EXPECT_EQ(at(h, {"env"}), R"({"HARROWIND_API_KEY":"sk-hrwd-models"})");
  // The MCP entry uses httpUrl with a 60000 timeout.
  EXPECT_EQ(at(h, {"mcpServers", "harrowind"}),
            R"({"headers":{"Authorization":"Bearer sk-hrwd-web"},)"
            R"("httpUrl":"https://api.harrowind.com/v1/mcp","timeout":60000})");
  EXPECT_EQ(modelKey(t).value_or("?"), "sk-hrwd-models");

  Outcome again = apply(t, fullConfig());
  EXPECT_TRUE(again.result.changes.empty());
  EXPECT_EQ(again.result.note, "Already up to date.");

  // A gateway default the catalog still lists is kept.
  Config other = fullConfig();
  // The reordered catalog still lists kimi-k3, so the default naming it survives a normal install.
  other.models = {model("qwen3.8-max"), model("kimi-k3")};
  h.write(kFile, R"({"model": {"name": "kimi-k3"}, "modelProviders": {"openai": [)" +
                     std::string(R"({"envKey":"HARROWIND_API_KEY","id":"kimi-k3"}]}})"));
  ASSERT_FALSE(apply(t, other).error);
  EXPECT_EQ(at(h, {"model", "name"}), R"("kimi-k3")");

  // Removal keeps the user's entries and a default naming a user model.
  h.write(kFile, kUser);
  // Refreshing first puts gateway entries next to the user's before removal.
  ASSERT_FALSE(apply(t, refresh).error);
  Outcome removed = remove(t, {});
  ASSERT_FALSE(removed.error);
  ASSERT_EQ(removed.result.changes.size(), 1u);
  EXPECT_EQ(at(h, {"modelProviders"}), std::string(R"({"openai":[)") + kMine + R"(,"odd"]})");
  EXPECT_EQ(at(h, {"model"}), R"({"name":"gpt-local"})");
  // env goes entirely since it held only the gateway key.
  EXPECT_EQ(at(h, {"env"}), "<none>");
  EXPECT_EQ(at(h, {"mcpServers"}), R"({"local":{"command":"srv"}})");
  EXPECT_EQ(at(h, {"ui"}), R"({"theme":"dark"})");
}

// Removing the only gateway entries drops modelProviders and a default naming a gateway model but
// keeps security; an empty list is dropped along with its modelProviders parent.
TEST(QwenTest, RemovalOfGatewayOnlyListAndDefault) {
  static const struct {
    const char* name;
    const char* content;
    const char* after;
  } cases[] = {
      {"gateway only",
       R"({"model": {"name": "m"}, "modelProviders": {"openai": [{"envKey": "HARROWIND_API_KEY", "id": "m"}]}, "security": {"auth": {"selectedType": "openai"}}})",
       R"({"security":{"auth":{"selectedType":"openai"}}})"},
      {"empty list", R"({"modelProviders": {"openai": []}, "x": 1})", R"({"x":1})"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(kFile, c.content);
    ASSERT_FALSE(remove(testsupport::registeredTool("qwen"), {}).error) << c.name;
    EXPECT_EQ(at(h, {}), c.after) << c.name;
  }
}

// An empty catalog leaves the old gateway entries untouched and writes no default or sign-in type,
// yet the key and MCP server are still written.
TEST(QwenTest, EmptyCatalogWritesOnlyKeyAndServers) {
  testsupport::TempHome h;
  const std::string user = std::string("{\"modelProviders\": {\"openai\": [") + kOld + "]}}";
  h.write(kFile, user);
  Config c = fullConfig();
  c.models = {};
  ASSERT_FALSE(apply(testsupport::registeredTool("qwen"), c).error);
  EXPECT_EQ(at(h, {"modelProviders"}), std::string(R"({"openai":[)") + kOld + "]}");
  EXPECT_EQ(at(h, {"model"}), "<none>");
  EXPECT_EQ(at(h, {"security"}), "<none>");
  EXPECT_EQ(at(h, {"env", "HARROWIND_API_KEY"}), R"("sk-hrwd-models")");
  EXPECT_NE(at(h, {"mcpServers", "harrowind"}), "<none>");
}

TEST(QwenTest, HomeVariableMovesFileAndDetection) {
  static const struct {
    const char* name;
    const char* qwenHome;  // home-relative, or nullptr
    const char* file;      // home-relative
  } cases[] = {
      {"default", nullptr, kFile},
      {"QWEN_HOME", "elsewhere/qwen", "elsewhere/qwen/settings.json"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    if (c.qwenHome) {
      h.setenv("QWEN_HOME", h.path(c.qwenHome));
      // An existing .qwen folder in the home must not count for detection once QWEN_HOME points
      // elsewhere.
      h.write(".qwen/keep", "");
    }
    ToolSpec t = testsupport::registeredTool("qwen");
    EXPECT_FALSE(detect(t).found) << c.name;
    Outcome out = apply(t, fullConfig());
    ASSERT_FALSE(out.error) << c.name;
    ASSERT_EQ(out.result.changes.size(), 1u) << c.name;
    EXPECT_EQ(out.result.changes[0].path, h.path(c.file)) << c.name;
    // Detection and the key reader both follow the moved path.
    EXPECT_EQ(detect(t).detail, "config found") << c.name;
    EXPECT_EQ(modelKey(t).value_or("?"), "sk-hrwd-models") << c.name;
  }
}

// One wrongly shaped member refuses the whole file; a "null" document fails the object check.
TEST(QwenTest, RefusesBadFiles) {
  static const struct {
    const char* name;
    const char* content;
    const char* message;
  } cases[] = {
      {"list", R"({"modelProviders": {"openai": {}}})",
       "modelProviders.openai is not a list, so the file was left unchanged"},
      {"env", R"({"env": 1})", "env is not an object, so the file was left unchanged"},
      {"auth", R"({"security": {"auth": "x"}})",
       "security.auth is not an object, so the file was left unchanged"},
      {"top level", "null", "the file does not hold a JSON object, so it was left unchanged"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(kFile, c.content);
    Outcome out = apply(testsupport::registeredTool("qwen"), fullConfig());
    ASSERT_TRUE(out.error) << c.name;
    EXPECT_EQ(out.error->Message(), h.path(kFile) + ": " + c.message) << c.name;
    EXPECT_EQ(h.read(kFile), c.content) << c.name;
  }
}

}  // namespace
}  // namespace targets
