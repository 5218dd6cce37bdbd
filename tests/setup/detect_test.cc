// Display order, the --tools selection and the Config each tool is given.
#include "setup/detect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace setup {
namespace {

// Builds a tool whose detect callback reports the given found flag with a detail text to match;
// the kind is KindModels unless given.
targets::ToolSpec entry(std::string id, std::string name, bool found,
                        targets::Kind kind = targets::KindModels) {
  targets::ToolSpec t;
  t.id = std::move(id);
  t.name = std::move(name);
  t.kind = kind;
  t.detect = [found] { return targets::Detection{found, found ? "config found" : "(not found)"}; };
  return t;
}

// Reduces selections to their IDs so the order can be compared as one vector.
std::vector<std::string> ids(const std::vector<Selection>& tools) {
  std::vector<std::string> out;
  for (const Selection& t : tools) out.push_back(t.row.id);
  return out;
}

// Registration order differs from display order on purpose.
std::vector<Selection> sample() {
  // By name the display order is Claude Code, Codex, Cursor, Qwen Code; only codex and cursor are
  // found, which the "detected" case in SelectTools relies on.
  return detectTargets({entry("qwen", "Qwen Code", false), entry("codex", "Codex", true),
                        entry("cursor", "Cursor", true, targets::KindWebOnly),
                        entry("claude-code", "Claude Code", false)});
}

// "Alpha" sorts first, and "Same" and "same" come out as a then b, so the expected order is z, a,
// b.
TEST(DetectTest, DisplayOrderByNameThenID) {
  int calls = 0;
  std::vector<targets::ToolSpec> entries = {entry("b", "same", false), entry("a", "Same", true),
                                            entry("z", "Alpha", false)};
  for (auto& e : entries) {
    // The old callback is copied out before e.detect is replaced, so the wrapper calls the
    // original and not itself.
    auto inner = e.detect;
    e.detect = [inner, &calls] {
      ++calls;
      return inner();
    };
  }
  std::vector<Selection> tools = detectTargets(entries);
  // Three entries and three calls: detectTargets runs each detect exactly once.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(ids(tools), (std::vector<std::string>{"z", "a", "b"}));
  // tools[1] is "a", the one found entry; a found tool comes back with neither skip flag set.
  EXPECT_TRUE(tools[1].found);
  EXPECT_EQ(tools[1].detail, "config found");
  EXPECT_FALSE(tools[1].skipModels || tools[1].skipWeb);
  EXPECT_TRUE(detectTargets({}).empty());
}

// Items are split on commas, trimmed and matched without regard to case; repeats count once and
// the result follows display order, not typing order. An empty text selects nothing, but an empty
// item is an error. The first unknown item is quoted trimmed, in its typed case, with quotes
// escaped; "detected" is a keyword only as the whole text in lower case.
TEST(DetectTest, SelectTools) {
  static const struct {
    const char* name;
    const char* text;
    std::vector<std::string> want;
    const char* error;
  } cases[] = {
      {"empty", "", {}, ""},
      {"display order", "qwen,codex", {"codex", "qwen"}, ""},
      {"repeats count once", "codex, CODEX ,Codex", {"codex"}, ""},
      {"detected", "detected", {"codex", "cursor"}, ""},
      {"two commas", "codex,,qwen", {}, "empty tool ID in --tools"},
      {"single comma", ",", {}, "empty tool ID in --tools"},
      {"blank", "   ", {}, "empty tool ID in --tools"},
      {"first unknown as typed", "codex, Nope ,zzz", {}, "unknown tool \"Nope\"; run --list"},
      {"detected in a list", "detected,codex", {}, "unknown tool \"detected\"; run --list"},
      {"detected in capitals", "DETECTED", {}, "unknown tool \"DETECTED\"; run --list"},
      {"detected with a space", " detected", {}, "unknown tool \"detected\"; run --list"},
      {"escaped", "a\"b", {}, "unknown tool \"a\\\"b\"; run --list"},
  };
  // Detection runs once and every case selects from the same list.
  std::vector<Selection> tools = sample();
  for (const auto& c : cases) {
    auto got = selectTools(tools, c.text);
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
      EXPECT_EQ(ids(*got), c.want) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().Message(), c.error) << c.name;
    }
  }
}

TEST(DetectTest, DetectedWithNothingFound) {
  // Codex is not found, so "detected" matches nothing; that is an error rather than an empty
  // selection.
  std::vector<Selection> tools = detectTargets({entry("codex", "Codex", false)});
  auto got = selectTools(tools, "detected");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "no supported tools were detected");
}

// The cases show the rule: the models key and list go only to a KindModels tool whose models are
// not skipped, the web key to any tool whose web part is not skipped (a web-only tool included),
// and the base, MCP URL and both flags pass to every tool unchanged.
TEST(DetectTest, ConfigForGivesEachToolOnlyWhatItUses) {
  targets::Config shared;
  shared.modelsKey = "mk";
  shared.webKey = "wk";
  shared.apiBase = "https://gw.example";
  shared.mcpURL = "https://gw.example/v1/mcp";
  shared.addModels = shared.addWeb = shared.autoUpdate = shared.addServices = true;
  shared.models = {targets::Model{}};

  static const struct {
    const char* name;
    targets::Kind kind;
    bool skipModels, skipWeb;
    bool models, web;
  } cases[] = {
      {"models tool", targets::KindModels, false, false, true, true},
      {"web-only tool", targets::KindWebOnly, false, false, false, true},
      {"models skipped", targets::KindModels, true, false, false, true},
      {"web skipped", targets::KindModels, false, true, true, false},
  };
  for (const auto& c : cases) {
    Selection t;
    t.row.kind = c.kind;
    t.skipModels = c.skipModels;
    t.skipWeb = c.skipWeb;
    targets::Config d = configFor(t, shared);
    EXPECT_EQ(d.addModels, c.models) << c.name;
    EXPECT_EQ(d.addWeb, c.web) << c.name;
    EXPECT_EQ(d.modelsKey, c.models ? "mk" : "") << c.name;
    EXPECT_EQ(d.models.size(), c.models ? 1u : 0u) << c.name;
    // Every tool reads the one list of the run; none gets a copy.
    if (c.models) {
      EXPECT_EQ(&d.models.all(), &shared.models.all()) << c.name;
    }
    EXPECT_EQ(d.webKey, c.web ? "wk" : "") << c.name;
    EXPECT_EQ(d.apiBase, shared.apiBase) << c.name;
    EXPECT_EQ(d.mcpURL, shared.mcpURL) << c.name;
    EXPECT_TRUE(d.autoUpdate && d.addServices) << c.name;
  }
}

TEST(DetectTest, SelfDiscovering) {
  // Three IDs count as self-discovering; codex, opencode and the empty ID do not.
  for (const char* id : {"claude-code", "crush", "hermes"}) EXPECT_TRUE(selfDiscovering(id)) << id;
  for (const char* id : {"codex", "opencode", ""}) EXPECT_FALSE(selfDiscovering(id)) << id;
}

}  // namespace
}  // namespace setup
