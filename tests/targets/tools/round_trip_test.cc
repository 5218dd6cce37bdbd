// One round trip through every registered tool on real files in a temporary
// home that already holds the user's own settings: install, install again,
// refresh, remove; the user's settings survive and nothing of ours is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/temp_home.h"
#include "targets/registry.h"
#include "targets/target.h"

namespace targets {
namespace {

// Every capability and price is set, so each adapter writes its fullest record; reasoning models
// also get effort levels and a default effort.
Model model(const std::string& id, bool reasoning) {
  Model m;
  m.id = id;
  m.name = id;
  m.context = 200000;
  m.output = 32000;
  m.reasoning = reasoning;
  m.vision = true;
  m.tools = true;
  if (reasoning) {
    m.efforts = {"low", "medium", "high"};
    m.defaultEffort = "medium";
  }
  m.cost = {3, 15, 0.3, 3.75};
  return m;
}

// Only tools of kind KindModels get a models key and catalog; the others get just the web key and
// MCP services.
Config configFor(const ToolSpec& t) {
  Config c;
  c.webKey = "sk-hrwd-web";
  c.apiBase = "https://api.harrowind.com";
  c.mcpURL = "https://api.harrowind.com/v1/mcp";
  c.addWeb = true;
  c.addServices = true;
  c.autoUpdate = true;
  if (t.kind == KindModels) {
    c.modelsKey = "sk-hrwd-models";
    c.addModels = true;
    c.models = {model("claude-sonnet-5.5", true), model("gpt-6.2-sol", true),
                model("plain", false)};
  }
  return c;
}

// The user's own content for a configuration file, by its format, and the
// text of it that must survive every step.
struct UserContent {
  std::string bytes;
  std::string kept;
};

// The format is picked by extension; anything not TOML or YAML is seeded as JSON.
UserContent userContent(const std::string& path) {
  if (path.ends_with(".toml")) return {"user_setting = \"mine\"\n", "user_setting = \"mine\""};
  if (path.ends_with(".yaml") || path.ends_with(".yml"))
    return {"user_setting: mine\n", "user_setting: mine"};
  return {"{\n  \"userSetting\": \"mine\"\n}\n", "\"userSetting\": \"mine\""};
}

// Returns every regular file under root whose text mentions the gateway,
// backups left out.
std::vector<std::string> filesMentioningUs(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    // Backup files carry this marker and hold the gateway's text by design, so they are skipped.
    if (path.find(".harrowind-backup-") != std::string::npos) continue;
    auto bytes = testsupport::TempHome::readAbsolute(path);
    // Any remaining occurrence of the lowercase word, in a key, URL or name, counts as left
    // behind.
    if (bytes && bytes->find("harrowind") != std::string::npos) out.push_back(path);
  }
  return out;
}

TEST(RoundTripTest, EveryToolKeepsUserContentAndLeavesNothingBehind) {
  // Pins the registry size, so adding or dropping a tool fails here until the count is updated.
  ASSERT_EQ(All().size(), 15u);
  for (const ToolSpec& t : All()) {
    SCOPED_TRACE(t.id);
    testsupport::TempHome h;
    // The folders whose presence adds a tool's optional files.
    for (const std::string& dir :
         {std::string(".gemini/antigravity"), std::string(testsupport::kConfigRel) + "/Code/User",
          std::string(".copilot"), std::string(".kimi"), std::string(".kimi-code")}) {
      h.write(dir + "/.keep", "");
    }
    const Config cfg = configFor(t);

    // Planning the install lists the files apply will touch; seeding each with user content makes
    // every first-apply change an update with its own backup.
    auto planned = plan(t, cfg, Mode::Install);
    ASSERT_TRUE(planned.has_value()) << planned.error().Message();
    EXPECT_FALSE(planned->edits.empty()) << "writes no file";
    std::vector<std::pair<std::string, UserContent>> seeded;
    for (const Change& c : changesOf(*planned)) {
      // Paths must sit under the temporary home; the substr then drops the home and its separator
      // to get the home-relative path.
      ASSERT_TRUE(c.path.starts_with(h.home() + platform::PathSeparator())) << c.path;
      UserContent user = userContent(c.path);
      h.write(c.path.substr(h.home().size() + 1), user.bytes);
      seeded.emplace_back(c.path, user);
    }

    Outcome first = apply(t, cfg);
    ASSERT_FALSE(first.error) << first.error->Message();
    EXPECT_EQ(first.result.changes.size(), seeded.size());
    EXPECT_EQ(first.result.backups.size(), seeded.size());
    for (const Change& c : first.result.changes) EXPECT_EQ(c.action, "update") << c.path;

    Outcome again = apply(t, cfg);
    ASSERT_FALSE(again.error) << again.error->Message();
    EXPECT_TRUE(again.result.changes.empty());
    EXPECT_EQ(again.result.note, "Already up to date.");

    Config refresh = cfg;
    refresh.refresh = true;
    Outcome refreshed = apply(t, refresh);
    ASSERT_FALSE(refreshed.error) << refreshed.error->Message();

    Outcome removed = remove(t, {});
    ASSERT_FALSE(removed.error) << removed.error->Message();
    // Removal must touch each seeded file once, and each must still hold its kept text.
    EXPECT_EQ(removed.result.changes.size(), seeded.size());
    for (const auto& [path, user] : seeded) {
      auto bytes = testsupport::TempHome::readAbsolute(path);
      ASSERT_TRUE(bytes.has_value()) << path;
      EXPECT_NE(bytes->find(user.kept), std::string::npos) << path << ":\n" << *bytes;
    }
    for (const auto& path : filesMentioningUs(h.home())) {
      ADD_FAILURE() << "still mentions the gateway: " << path << ":\n"
                    << testsupport::TempHome::readAbsolute(path).value_or("");
    }
    // After a full removal a second one finds nothing to remove.
    EXPECT_EQ(remove(t, {}).result.note, "No Harrowind entries found.");
  }
}

}  // namespace
}  // namespace targets
