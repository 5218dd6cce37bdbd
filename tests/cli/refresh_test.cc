// The model refresh with fake tools over a state file in a temporary HOME and
// the stand-in gateway: which tools are refreshed, with which key, and how
// each problem is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>

#include "cli/modes.h"
#include "support/gateway.h"
#include "support/temp_home.h"
#include "targets/paths.h"

namespace cli {
namespace {

using testsupport::Gateway;
using testsupport::GatewayOptions;
using testsupport::TempHome;

// Given as the command-line key; the gateways list it among their accepted keys where a test needs
// it.
constexpr char kKey[] = "sk-hrwd-refresh0123456789abcd";
// What a tool made by fakeTool reports as its saved key unless the test passes another.
constexpr char kSavedKey[] = "sk-hrwd-saved0123456789abcdef";
const std::string kState = testsupport::kStateDirRel + "/setup.json";
// The daily task's marker file. A scheduled run with nothing left to refresh deletes it.
const std::string kMarker = testsupport::kStateDirRel + "/model-refresh.task";

// Shared through shared_ptr by every closure that fakeTool makes, so a test can see afterwards
// which tools were written, with which Config, and how many times a saved key was read.
struct Calls {
  std::vector<std::string> applied;
  std::vector<targets::Config> configs;
  int keyReads = 0;
};

// A models tool whose saved key is savedKey ("" when it has none), with one
// file, home + "." + id, that a refresh writes; refusal, when given, is the
// error its file gives instead, followed by the key it was asked to write.
setup::Selection fakeTool(const std::shared_ptr<Calls>& calls, const std::string& id,
                          const std::string& name, const std::string& savedKey = kSavedKey,
                          const std::string& refusal = "") {
  targets::ToolSpec t;
  t.id = id;
  t.name = name;
  t.kind = targets::KindModels;
  // Capturing calls, id and refusal by value keeps them alive after fakeTool returns. The file's
  // path is home + "." + id, as SavedKeyNeverShown expects in its error line.
  t.files = [calls, id, refusal] {
    targets::ConfigFile f;
    f.path = targets::home({"." + id});
    f.apply = [calls, id, refusal](const targets::Bytes&, const targets::Config& c,
                                   targets::FileReport&) -> base::Result<targets::Bytes> {
      // Appending the models key lets SavedKeyNeverShown check that the key is redacted from the
      // reported error.
      if (!refusal.empty()) return base::Fail(refusal + " " + c.modelsKey);
      // Only a successful apply is recorded, so applied lists exactly the tools whose file was
      // written.
      calls->applied.push_back(id);
      calls->configs.push_back(c);
      return targets::Bytes{"refreshed\n"};
    };
    return std::vector<targets::ConfigFile>{f};
  };
  // Each read is counted, so a test can prove that a key given on the command line is used in
  // place of the saved one.
  t.key = [calls, savedKey]() -> base::Result<std::string> {
    calls->keyReads++;
    if (savedKey.empty()) return base::Fail("no saved key");
    return savedKey;
  };
  setup::Selection s;
  s.row = std::move(t);
  return s;
}

std::string entry(const std::string& id, const std::string& base, bool autoUpdate,
                  bool addModels = true) {
  return "\"" + id + "\": {\"api_base\": \"" + base +
         "\", \"add_models\": " + (addModels ? "true" : "false") + ", \"add_web\": true" +
         (autoUpdate ? ", \"auto_update\": true" : "") + "}";
}

// Joins the entries with ", " inside {"tools": {...}} and writes the result to the state path. An
// empty list gives an empty tools object.
void writeState(const TempHome& home, const std::vector<std::string>& entries) {
  std::string s = "{\n  \"tools\": {";
  for (size_t i = 0; i < entries.size(); ++i) s += (i ? ", " : "") + entries[i];
  home.write(kState, s + "}\n}\n");
}

struct RefreshRun {
  base::Status status;
  std::string out;
};

// Collects everything refresh prints into a string, so tests can compare the exact lines apart
// from the status.
RefreshRun run(const std::vector<setup::Selection>& tools, const std::string& key, bool scheduled) {
  std::ostringstream out;
  RefreshRun r{refresh(tools, key, scheduled, out), ""};
  r.out = out.str();
  return r;
}

// No state file exists, so a refresh by hand reports that there is nothing to refresh and still
// succeeds.
TEST(RefreshTest, NothingRecorded) {
  TempHome home;
  auto calls = std::make_shared<Calls>();
  const std::vector<setup::Selection> tools = {fakeTool(calls, "codex", "Codex")};
  const RefreshRun plain = run(tools, kKey, false);
  EXPECT_TRUE(plain.status);
  EXPECT_EQ(plain.out, "No configured model lists to refresh.\n");

  // A scheduled run with nothing to do takes the daily task away, silently.
  home.write(kMarker, "Harrowind Model Refresh\n");
  home.addCrontab();
  home.addDailyTask();
  const RefreshRun scheduled = run(tools, kKey, true);
  EXPECT_TRUE(scheduled.status);
  EXPECT_EQ(scheduled.out, "");
  EXPECT_FALSE(home.exists(kMarker));
  EXPECT_FALSE(home.hasDailyTask());
  EXPECT_TRUE(calls->applied.empty());
}

// Scheduled, only codex is written: qwen, without auto_update, is skipped, and so is claude-code.
// By hand every models entry is written. cursor is web-only and its entry has add_models false, so
// it is never applied.
TEST(RefreshTest, ScheduledRunKeepsToAutomaticToolsThatNeedIt) {
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  static const struct {
    const char* name;
    bool scheduled;
    std::vector<std::string> want;
  } cases[] = {
      {"scheduled", true, {"codex"}},
      {"by hand", false, {"claude-code", "codex", "qwen"}},
  };
  for (const auto& c : cases) {
    TempHome home;
    writeState(home, {entry("claude-code", gw.base(), true), entry("codex", gw.base(), true),
                      entry("qwen", gw.base(), false), entry("cursor", gw.base(), false, false)});
    auto calls = std::make_shared<Calls>();
    setup::Selection cursor = fakeTool(calls, "cursor", "Cursor");
    cursor.row.kind = targets::KindWebOnly;
    const std::vector<setup::Selection> tools = {fakeTool(calls, "claude-code", "Claude Code"),
                                                 fakeTool(calls, "codex", "Codex"), cursor,
                                                 fakeTool(calls, "qwen", "Qwen Code")};
    const RefreshRun r = run(tools, kKey, c.scheduled);
    EXPECT_TRUE(r.status) << c.name;
    EXPECT_EQ(calls->applied, c.want) << c.name;
    EXPECT_EQ(calls->keyReads, 0) << c.name;  // the key given is used for every tool
    // configs.at(0) is the first tool written, codex when scheduled and claude-code by hand; the
    // checks below hold for both.
    const targets::Config& cfg = calls->configs.at(0);
    EXPECT_EQ(cfg.modelsKey, kKey) << c.name;
    EXPECT_EQ(cfg.apiBase, gw.base()) << c.name;
    EXPECT_EQ(cfg.mcpURL, gw.base() + "/v1/mcp") << c.name;
    // A refresh turns on only the models part. Web and services stay off and no web key is passed,
    // even though each entry has add_web true.
    EXPECT_TRUE(cfg.addModels && cfg.refresh && !cfg.addWeb && !cfg.addServices) << c.name;
    EXPECT_TRUE(cfg.webKey.empty()) << c.name;
    EXPECT_EQ(cfg.models.size(), 5u) << c.name;
    EXPECT_TRUE(cfg.autoUpdate) << c.name;  // the entry's own choice
    if (!c.scheduled) {
      // By hand, configs[2] belongs to qwen, whose entry has no auto_update, so its Config carries
      // false.
      EXPECT_FALSE(calls->configs.at(2).autoUpdate) << c.name;
    }
  }
}

// Each case breaks codex alone. qwen, on a good base, must still be written, or fail with the same
// empty-list line, and the run as a whole fails with one summary message.
TEST(RefreshTest, EachProblemIsThatToolsError) {
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kSavedKey}});
  // A catalog whose only entry has the image category; the refresh reports such a list as empty
  // and keeps the current one.
  const std::string empty = R"({"data":[{"id":"x","harrowind":{"category":"image"}}]})";
  static const struct {
    const char* name;
    std::string base;
    std::string savedKey;
    bool emptyCatalog;
    std::string line;
  } cases[] = {
      {"plain HTTP elsewhere", "http://10.0.0.1", kSavedKey, false,
       "Codex: error: the API base must use HTTPS; HTTP is allowed only on loopback\n"},
      {"empty base", "", kSavedKey, false,
       "Codex: error: provide an HTTPS API base URL without credentials, a query, or a "
       "fragment\n"},
      {"no saved key", gw.base(), "", false,
       "Codex: error: could not read the existing models key; set HARROWIND_KEY and retry\n"},
      {"saved key implausible", gw.base(), "sk-short", false,
       "Codex: error: no usable models key; set HARROWIND_KEY and retry\n"},
      {"key refused", gw.base("/status/401"), kSavedKey, false,
       "Codex: error: This key was not accepted, check that it is active on the Keys page.\n"},
      {"empty list", gw.base(), kSavedKey, true,
       "Codex: error: the model list was empty, so the current list was kept\n"},
  };
  for (const auto& c : cases) {
    TempHome home;
    gw.setCatalog(c.emptyCatalog ? empty : testsupport::SampleCatalog());
    writeState(home, {entry("codex", c.base, true), entry("qwen", gw.base(), true)});
    auto calls = std::make_shared<Calls>();
    const RefreshRun r =
        run({fakeTool(calls, "codex", "Codex", c.savedKey), fakeTool(calls, "qwen", "Qwen Code")},
            "", false);
    ASSERT_FALSE(r.status) << c.name;
    EXPECT_EQ(r.status.error().Message(), "some model lists could not be refreshed") << c.name;
    EXPECT_EQ(r.out, c.line + (c.emptyCatalog ? "Qwen Code: error: the model list was empty, so "
                                                "the current list was kept\n"
                                              : "Qwen Code: done\n"))
        << c.name;
    // With the empty catalog, neither tool is written.
    EXPECT_EQ(calls->applied,
              (c.emptyCatalog ? std::vector<std::string>{} : std::vector<std::string>{"qwen"}))
        << c.name;
  }
}

// Tools that share a base and a key share one catalog fetch; another base or
// another key is a fetch of its own, and a refused key is asked about once.
// The fetches go out side by side: against a gateway that answers late, both
// keys' fetches are being answered at once.
TEST(RefreshTest, OneCatalogFetchForEachBaseAndKey) {
  constexpr char kOther[] = "sk-hrwd-other0123456789abcdef";
  static const struct {
    const char* name;
    std::string key;                 // given on the command line; "" reads each tool's saved key
    std::vector<std::string> saved;  // claude-code, codex, qwen on one base, kimi on another
    std::vector<std::string> applied;
    std::vector<std::string> keysAtA;  // the keys the first base was asked with, sorted
    size_t fetchesAtB;
    size_t atOnceAtA;  // the most requests the first base answered at one moment
  } cases[] = {
      {"one key given",
       kKey,
       {kSavedKey, kSavedKey, kOther, kSavedKey},
       {"claude-code", "codex", "qwen", "kimi"},
       {kKey},
       1,
       1},
      {"saved keys",
       "",
       {kOther, kSavedKey, kOther, kSavedKey},
       {"codex"},
       {kOther, kSavedKey},
       1,
       2},
  };
  // a delays every answer by 500 ms and accepts kKey and kSavedKey; b accepts only kKey. With kKey
  // given, one fetch at each base serves all four tools. With saved keys, claude-code and qwen
  // share kOther, which a refuses after a single request, and kimi's kSavedKey is refused by b, so
  // only codex is written.
  for (const auto& c : cases) {
    Gateway a(GatewayOptions{.catalog = testsupport::SampleCatalog(),
                             .keys = {kKey, kSavedKey},
                             .answerDelay = std::chrono::milliseconds(500)});
    Gateway b(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
    TempHome home;
    writeState(home, {entry("claude-code", a.base(), true), entry("codex", a.base(), true),
                      entry("qwen", a.base(), true), entry("kimi", b.base(), true)});
    auto calls = std::make_shared<Calls>();
    const RefreshRun r = run({fakeTool(calls, "claude-code", "Claude Code", c.saved[0]),
                              fakeTool(calls, "codex", "Codex", c.saved[1]),
                              fakeTool(calls, "qwen", "Qwen Code", c.saved[2]),
                              fakeTool(calls, "kimi", "Kimi Code", c.saved[3])},
                             c.key, false);
    EXPECT_EQ(calls->applied, c.applied) << c.name;
    // The run succeeds only when all four tools were written.
    EXPECT_EQ(r.status.has_value(), c.applied.size() == 4) << c.name << "\n" << r.out;
    std::vector<std::string> keysAtA;
    for (const testsupport::SeenRequest& seen : a.requests()) {
      EXPECT_EQ(seen.path, "/v1/models") << c.name;
      // Strips the "Bearer " prefix to keep the bare key. The keys are sorted afterwards because
      // fetches made side by side can arrive in any order.
      keysAtA.push_back(seen.authorization.substr(std::string("Bearer ").size()));
    }
    std::sort(keysAtA.begin(), keysAtA.end());
    EXPECT_EQ(keysAtA, c.keysAtA) << c.name;
    EXPECT_EQ(b.requests().size(), c.fetchesAtB) << c.name;
    // A peak of 2 shows the two keys' fetches overlapping at a; with its 500 ms delay, fetches
    // made one after another would peak at 1.
    EXPECT_EQ(a.mostAtOnce(), c.atOnceAtA) << c.name;
  }
}

// The tool's refusal ends with the models key it was given. The reported line must show [redacted]
// in place of the key, after the path of the tool's file.
TEST(RefreshTest, SavedKeyNeverShown) {
  TempHome home;
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kSavedKey}});
  writeState(home, {entry("codex", gw.base(), true)});
  auto calls = std::make_shared<Calls>();
  const RefreshRun r = run({fakeTool(calls, "codex", "Codex", kSavedKey, "rejected")}, "", false);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.out, "Codex: error: " + home.path(".codex") + ": rejected [redacted]\n");
}

// The recorded id matches no tool passed in. The scheduled run prints nothing and keeps the
// marker, whereas NothingRecorded, with no entries at all, has it removed.
TEST(RefreshTest, UnknownRecordedToolKeepsTheTask) {
  TempHome home;
  writeState(home, {entry("retired-tool", "https://api.harrowind.com", true)});
  home.write(kMarker, "Harrowind Model Refresh\n");
  auto calls = std::make_shared<Calls>();
  const RefreshRun r = run({fakeTool(calls, "codex", "Codex")}, kKey, true);
  EXPECT_TRUE(r.status);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(home.exists(kMarker));
}

// "[" is not valid JSON, so the run fails before touching any tool and prints nothing. The error
// begins with "invalid setup state at "; the rest of the message is not checked.
TEST(RefreshTest, BrokenStateEndsTheRun) {
  TempHome home;
  home.write(kState, "[");
  auto calls = std::make_shared<Calls>();
  const RefreshRun r = run({fakeTool(calls, "codex", "Codex")}, kKey, false);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().Message().rfind("invalid setup state at ", 0), 0u);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace cli
