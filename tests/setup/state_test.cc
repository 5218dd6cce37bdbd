// setup.json through saveSetup and readState in a temporary HOME, with the
// stand-in scheduler (crontab, schtasks.exe) for the daily task that follows
// the saved state.
#include "setup/state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "support/temp_home.h"

namespace setup {
namespace {

using testsupport::kStateDirRel;
// setup.json inside the state directory, relative to the temporary home.
const std::string kStateRel = kStateDirRel + "/setup.json";

// Returns text as a JSON string, quotes included: paths hold backslashes on Windows.
std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// The variable a location entry names the home by.
const std::string kHomeVar = platform::HomeVariable();

// The location entries that follow a tool's own, as JSON members: on Windows
// the local application data, which moves the files of some tools.
std::string lastLocations(const testsupport::TempHome& home) {
#ifdef _WIN32
  // The leading comma and indentation splice this member into the expected pretty-printed
  // locations, after the tool's own.
  return ",\n        \"LOCALAPPDATA\": " + quoted(home.path("AppData/Local"));
#else
  (void)home;
  // No further location on other platforms.
  return "";
#endif
}

// Only the row's id, name and kind are set; the name repeats the id and everything else keeps its
// default.
Selection makeTool(const std::string& id, targets::Kind kind) {
  Selection t;
  t.row.id = id;
  t.row.name = id;
  t.row.kind = kind;
  return t;
}

// A tool whose install succeeded: empty result and no error; it defaults to a models tool.
ToolOutcome ok(const std::string& id, targets::Kind kind = targets::KindModels) {
  return ToolOutcome{makeTool(id, kind), {}, std::nullopt};
}

// A tool whose install failed; the error is what makes saveSetup keep the tool's older entry.
ToolOutcome failed(const std::string& id) {
  return ToolOutcome{makeTool(id, targets::KindModels), {}, base::New("write failed")};
}

// All four options are on and one key serves both models and web; none of the expected files below
// holds the key, so only the api base and the options reach setup.json.
targets::Config batchConfig() {
  targets::Config c;
  c.modelsKey = "sk-hrwd-0123456789abcdefghij";
  c.webKey = c.modelsKey;
  c.apiBase = "https://api.harrowind.com";
  c.mcpURL = c.apiBase + "/v1/mcp";
  c.addModels = c.addWeb = c.autoUpdate = c.addServices = true;
  return c;
}

struct StateFixture : ::testing::Test {
  testsupport::TempHome home;
  void SetUp() override { home.addCrontab(); }
  bool taskLine() { return home.hasDailyTask(); }
};

// A models tool records auto_update and the locations in effect: the home variable, CODEX_HOME as
// set here, then the Windows extra; the web-only tool gets add_models false and neither of them.
// Here cursor comes first although qwen was passed first.
TEST_F(StateFixture, FirstInstallWritesEntriesAndAddsTheTask) {
  // The tools that the daily task refreshes keep the locations in effect.
  home.setenv("CODEX_HOME", home.path("codex"));
  ASSERT_TRUE(saveSetup({ok("qwen"), ok("cursor", targets::KindWebOnly)}, batchConfig(),
                        targets::Mode::Install));
  EXPECT_EQ(home.read(kStateRel), R"({
  "tools": {
    "cursor": {
      "api_base": "https://api.harrowind.com",
      "add_models": false,
      "add_web": true
    },
    "qwen": {
      "api_base": "https://api.harrowind.com",
      "add_models": true,
      "add_web": true,
      "auto_update": true,
      "locations": {
        ")" + kHomeVar + R"(": )" + quoted(home.home()) +
                                      R"(,
        "CODEX_HOME": )" + quoted(home.path("codex")) +
                                      lastLocations(home) + R"(
      }
    }
  }
}
)");
  // Permission bits are checked only where the platform has them.
  if (testsupport::kPermissionBits) {
    EXPECT_EQ(home.mode(kStateRel), 0600);
    EXPECT_EQ(home.mode(kStateDirRel), 0700);
  }
  // An entry with auto_update makes saveSetup add the daily task and its marker.
  EXPECT_TRUE(taskLine());
  EXPECT_TRUE(home.exists(kStateDirRel + "/model-refresh.task"));
}

// The failed tool's entry is left as the file had it: the old api base, and autoUpdate false
// because that entry had no auto_update; the successful tool gets a new entry.
TEST_F(StateFixture, FailedToolKeepsItsOlderEntry) {
  home.write(
      kStateRel,
      R"({"tools": {"codex": {"api_base": "https://old", "add_models": true, "add_web": false}}})");
  ASSERT_TRUE(saveSetup({failed("codex"), ok("qwen")}, batchConfig(), targets::Mode::Install));
  auto state = readState(home.path(kStateRel));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->at("codex").apiBase, "https://old");
  EXPECT_FALSE(state->at("codex").autoUpdate);
  EXPECT_EQ(state->at("qwen").apiBase, "https://api.harrowind.com");
}

// Removing a tool that has no entry still writes the file, with an empty tools object, and leaves
// no task.
TEST_F(StateFixture, RemovalWithoutEntryCreatesEmptyTools) {
  ASSERT_TRUE(saveSetup({ok("codex")}, targets::Config{}, targets::Mode::Remove));
  EXPECT_EQ(home.read(kStateRel), "{\n  \"tools\": {}\n}\n");
  EXPECT_FALSE(taskLine());
}

// When every tool failed, the file is left byte for byte rather than rewritten, yet the task still
// follows what it holds: codex there has auto_update, so the line appears.
TEST_F(StateFixture, AllFailedLeavesFileButTaskFollowsIt) {
  const std::string before =
      R"({"tools": {"codex": {"api_base": "b", "add_models": true, "add_web": true, "auto_update": true}}})";
  home.write(kStateRel, before);
  ASSERT_TRUE(saveSetup({failed("qwen")}, batchConfig(), targets::Mode::Install));
  EXPECT_EQ(home.read(kStateRel), before);
  EXPECT_TRUE(taskLine());

  // Without a file, a batch of only failures creates none.
  testsupport::TempHome empty;  // no file yet: none is created
  empty.addCrontab();
  ASSERT_TRUE(saveSetup({failed("qwen")}, batchConfig(), targets::Mode::Install));
  EXPECT_FALSE(empty.exists(kStateRel));
}

// Once codex's entry is removed, the entries of claude-code and crush alone do not keep the task,
// so its line, its marker and the copy's bin directory are gone.
TEST_F(StateFixture, OnlySelfDiscoveringToolsRemoveTheTask) {
  ASSERT_TRUE(saveSetup({ok("codex")}, batchConfig(), targets::Mode::Install));
  ASSERT_TRUE(taskLine());
  ASSERT_TRUE(saveSetup({ok("codex")}, batchConfig(), targets::Mode::Remove));
  ASSERT_TRUE(saveSetup({ok("claude-code"), ok("crush")}, batchConfig(), targets::Mode::Install));
  EXPECT_FALSE(taskLine());
  EXPECT_FALSE(home.exists(kStateDirRel + "/model-refresh.task"));
  EXPECT_FALSE(home.exists(kStateDirRel + "/bin"));
}

// Members readState does not use are skipped, API_Base is read as the api base, and pi: null still
// counts as an entry.
TEST_F(StateFixture, LenientReadAndCleanRewrite) {
  home.write(kStateRel, R"({
  "version": 3,
  "Tools": null,
  "tools": {
    "qwen": {"add_web": true, "API_Base": "https://b", "auto_update": false, "extra": [1]},
    "pi": null
  }
}
)");
  auto state = readState(home.path(kStateRel));
  ASSERT_TRUE(state) << state.error().Message();
  EXPECT_EQ(state->at("qwen").apiBase, "https://b");
  EXPECT_TRUE(state->at("qwen").addWeb);
  EXPECT_FALSE(state->at("qwen").autoUpdate);
  EXPECT_EQ(state->count("pi"), 1u);

  // With add_models off, crush gets add_models false and, like the web-only tool earlier, neither
  // auto_update nor locations.
  targets::Config c = batchConfig();
  c.addModels = false;
  // The rewrite spells api_base in lower case, drops qwen's auto_update false and its extra
  // member, and gives pi an empty api base and false flags.
  ASSERT_TRUE(saveSetup({ok("crush")}, c, targets::Mode::Install));
  // The file's own order is kept; the new tool follows; extra members go.
  EXPECT_EQ(home.read(kStateRel), R"({
  "tools": {
    "qwen": {
      "add_web": true,
      "add_models": false,
      "api_base": "https://b"
    },
    "pi": {
      "api_base": "",
      "add_models": false,
      "add_web": false
    },
    "crush": {
      "api_base": "https://api.harrowind.com",
      "add_models": false,
      "add_web": true
    }
  }
}
)");
}

// An ok outcome that also reports the values its install overwrote.
ToolOutcome replaced(const std::string& id, std::vector<targets::Prior> priors) {
  ToolOutcome o = ok(id);
  o.result.replaced = std::move(priors);
  return o;
}

// A prior is a file, a place in it and the value it had there; nullopt is saved as null, meaning
// the place held nothing. Priors are grouped under replaced, by file and then by place.
TEST_F(StateFixture, ReplacedUserValuesAreKeptUntilRemoval) {
  const std::string file = home.path(".codex/config.toml");
  ASSERT_TRUE(saveSetup({replaced("codex", {{file, "model", "model = \"o3\""},
                                            {file, "model_provider", std::nullopt}})},
                        batchConfig(), targets::Mode::Install));
  EXPECT_EQ(home.read(kStateRel), R"({
  "tools": {
    "codex": {
      "api_base": "https://api.harrowind.com",
      "add_models": true,
      "add_web": true,
      "auto_update": true,
      "locations": {
        ")" + kHomeVar + R"(": )" + quoted(home.home()) +
                                      lastLocations(home) + R"(
      },
      "replaced": {
        )" + quoted(file) + R"(: {
          "model": "model = \"o3\"",
          "model_provider": null
        }
      }
    }
  }
}
)");

  // A second install finds our own values and reports nothing: the record
  // stays. One that replaced a place again updates just that place.
  ASSERT_TRUE(saveSetup({ok("codex")}, batchConfig(), targets::Mode::Install));
  // Only model_provider is reported, going from null to a value; model keeps its recorded value,
  // and both keep their order.
  ASSERT_TRUE(saveSetup({replaced("codex", {{file, "model_provider", "model_provider = \"x\""}})},
                        batchConfig(), targets::Mode::Install));
  auto state = readState(home.path(kStateRel));
  ASSERT_TRUE(state);
  const auto& priors = state->at("codex").replaced;
  ASSERT_EQ(priors.size(), 2u);
  EXPECT_EQ(priors[0].place, "model");
  EXPECT_EQ(priors[0].value, "model = \"o3\"");
  EXPECT_EQ(priors[1].place, "model_provider");
  EXPECT_EQ(priors[1].value, "model_provider = \"x\"");
  // savedPriors reads one tool's record; a tool with no entry gives an empty list, not an error.
  EXPECT_EQ(savedPriors("codex").value().size(), 2u);
  EXPECT_TRUE(savedPriors("qwen").value().empty());

  // Removing the tool clears its record.
  ASSERT_TRUE(saveSetup({ok("codex")}, batchConfig(), targets::Mode::Remove));
  EXPECT_TRUE(savedPriors("codex").value().empty());
}

// An install records what it is about to replace before it writes; the
// record outlives a failed or killed install and joins the confirmed ones
// once an install of the tool is saved.
TEST_F(StateFixture, PendingValuesOutliveAnUnfinishedInstall) {
  const std::string path = home.path(kStateRel);
  const std::string file = home.path(".codex/config.toml");
  // An empty list writes nothing when no file exists.
  ASSERT_TRUE(recordPending(path, "codex", {}));
  EXPECT_FALSE(home.exists(kStateRel)) << "nothing to record writes nothing";
  // The first real record creates the file, owner-only.
  ASSERT_TRUE(recordPending(path, "codex", {{file, "model", "model = \"o3\""}}));
  if (testsupport::kPermissionBits) {
    EXPECT_EQ(home.mode(kStateRel), 0600);
  }
  auto state = readState(path);
  ASSERT_TRUE(state);
  // A pending record alone sets no options, so the saved state asks for no daily task.
  EXPECT_FALSE(state->at("codex").addModels) << "a pending record is no install";
  EXPECT_FALSE(wantsSchedule(*state));

  // The install failed: the record stays, and a removal finds it.
  ASSERT_TRUE(saveSetup({failed("codex")}, batchConfig(), targets::Mode::Install));
  ASSERT_EQ(savedPriors("codex").value().size(), 1u);
  EXPECT_EQ(savedPriors("codex").value()[0].value, "model = \"o3\"");

  // The next install finds our value in the file and reports nothing new.
  ASSERT_TRUE(recordPending(path, "codex", {{file, "model_provider", std::nullopt}}));
  ASSERT_TRUE(saveSetup({ok("codex")}, batchConfig(), targets::Mode::Install));
  state = readState(path);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->at("codex").pending.empty());
  const auto& priors = state->at("codex").replaced;
  ASSERT_EQ(priors.size(), 2u);
  EXPECT_EQ(priors[0].place, "model");
  EXPECT_EQ(priors[1].place, "model_provider");
  EXPECT_EQ(home.read(kStateRel).value_or("").find("pending"), std::string::npos);
}

// A JSON member's position among its siblings is kept beside its value, in
// the confirmed and the pending records; a file of an older version, which
// has none, still loads with the positions unknown.
TEST_F(StateFixture, PositionsAndCommentsOfReplacedMembersReadBack) {
  using At = targets::Position::At;
  // A file written without positions: both values read back with At::Unknown.
  const std::string path = home.path(kStateRel);
  const std::string file = home.path(".claude/settings.json");
  home.write(kStateRel, R"({"tools": {"claude-code": {"add_models": true,
    "replaced": {)" + quoted(file) +
                            R"(: {"env.A": "\"a\"", "env.B": null}}}}})");
  auto old = readState(path);
  ASSERT_TRUE(old) << old.error().Message();
  ASSERT_EQ(old->at("claude-code").replaced.size(), 2u);
  for (const targets::Prior& p : old->at("claude-code").replaced) {
    EXPECT_EQ(p.position.at, At::Unknown) << p.place;
  }

  // Positions are saved in separate members keyed like replaced: First as null, After as the
  // sibling's key, Unknown left out. Here env.A is First, env.C follows A with a comment and is
  // recorded as written, and env.D has no position.
  ASSERT_TRUE(saveSetup(
      {replaced("claude-code",
                {{file, "env.A", "\"a\"", {At::First, ""}},
                 {file, "env.C", "\"c\"", {At::After, "A", " // c"}, targets::Recorded::AsWritten},
                 {file, "env.D", std::nullopt}})},
      batchConfig(), targets::Mode::Install));
  // The pending value's position goes under pending_after; it has no comment, so no
  // pending_comments member is written.
  ASSERT_TRUE(recordPending(path, "claude-code", {{file, "env.E", "\"e\"", {At::After, "C"}}}));
  const auto written = nlohmann::json::parse(home.read(kStateRel).value_or("null"));
  const auto& entry = written["tools"]["claude-code"];
  EXPECT_EQ(entry["replaced_after"],
            nlohmann::json::parse(R"({)" + quoted(file) + R"(: {"env.A": null, "env.C": "A"}})"));
  EXPECT_EQ(entry["pending_after"],
            nlohmann::json::parse(R"({)" + quoted(file) + R"(: {"env.E": "C"}})"));
  EXPECT_EQ(entry["replaced_comments"],
            nlohmann::json::parse(R"({)" + quoted(file) + R"(: {"env.C": " // c"}})"));
  EXPECT_FALSE(entry.contains("pending_comments"));
  // Only the value recorded as written is flagged; the others read back as Encoded.
  EXPECT_EQ(entry["replaced_as_written"],
            nlohmann::json::parse(R"({)" + quoted(file) + R"(: {"env.C": true}})"));

  // Read back, env.B from the earlier file keeps its place between A and C and stays Unknown, as
  // does env.D, which was given no position.
  auto state = readState(path);
  ASSERT_TRUE(state) << state.error().Message();
  const auto& replaced = state->at("claude-code").replaced;
  std::vector<std::pair<std::string, std::string>> got;
  for (const targets::Prior& p : replaced) {
    got.emplace_back(p.place, p.position.at == At::First   ? "first"
                              : p.position.at == At::After ? "after " + p.position.key
                                                           : "unknown");
  }
  const std::vector<std::pair<std::string, std::string>> want = {
      {"env.A", "first"}, {"env.B", "unknown"}, {"env.C", "after A"}, {"env.D", "unknown"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(replaced[2].position.comment, " // c");
  EXPECT_EQ(replaced[2].recorded, targets::Recorded::AsWritten);
  EXPECT_EQ(replaced[0].recorded, targets::Recorded::Encoded);
  ASSERT_EQ(state->at("claude-code").pending.size(), 1u);
  EXPECT_EQ(state->at("claude-code").pending[0].position.key, "C");

  // A position that is not a string makes the whole state invalid, and the message names its
  // dotted path.
  home.write(kStateRel, R"({"tools": {"claude-code": {"replaced_after": {"/f": {"env.A": 3}}}}})");
  auto bad = readState(path);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "invalid setup state at " + path +
                                       ": tools.claude-code.replaced_after./f.env.A is a "
                                       "number, not a string");
}

// An unparseable file stops recordPending even with an empty list, which writes nothing when there
// is no file, and it stops savedPriors; the file is left as it was.
TEST_F(StateFixture, UnreadableStateStopsRecordsAndRemovals) {
  home.write(kStateRel, "{\"tools\": ");
  const std::string path = home.path(kStateRel);
  auto rec = recordPending(path, "codex", {{home.path(".codex/config.toml"), "model", "m"}});
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error().Message().rfind("invalid setup state at " + path + ": ", 0), 0u);
  EXPECT_FALSE(recordPending(path, "codex", {}));
  EXPECT_FALSE(savedPriors("codex"));
  EXPECT_EQ(home.read(kStateRel), "{\"tools\": ");
}

// A stored value must be a string or null; a number fails, and the message names the dotted path
// tools.codex.replaced./f.model.
TEST_F(StateFixture, BadReplacedRecordIsAnInvalidState) {
  home.write(kStateRel, R"({"tools": {"codex": {"replaced": {"/f": {"model": 3}}}}})");
  auto state = readState(home.path(kStateRel));
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().Message(),
            "invalid setup state at " + home.path(kStateRel) +
                ": tools.codex.replaced./f.model is a number, not a string");
}

// Locations read back in the file's order, not sorted: HOME before CODEX_HOME. null means no
// locations were recorded, while {} is an empty list.
TEST_F(StateFixture, LocationsReadBackInTheirOrder) {
  home.write(kStateRel, R"({"tools": {"codex": {"locations": {"HOME": "/h", "CODEX_HOME": "/c"}},)"
                        R"( "qwen": {"locations": null}, "pi": {"locations": {}}}})");
  auto state = readState(home.path(kStateRel));
  ASSERT_TRUE(state) << state.error().Message();
  using locations = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(state->at("codex").locations, (locations{{"HOME", "/h"}, {"CODEX_HOME", "/c"}}));
  EXPECT_EQ(state->at("qwen").locations, std::nullopt);  // none recorded: an older file
  EXPECT_EQ(state->at("pi").locations, locations{});

  // An array value is refused, and the message names its dotted path.
  home.write(kStateRel, R"({"tools": {"codex": {"locations": {"HOME": ["/h"]}}}})");
  EXPECT_EQ(readState(home.path(kStateRel)).error().Message(),
            "invalid setup state at " + home.path(kStateRel) +
                ": tools.codex.locations.HOME is an array, not a string");
}

// An empty file, trailing text, a wrong type or a top level that is not an object counts as an
// invalid state, like a syntax error: saveSetup fails with the same prefix and leaves the file as
// it was.
TEST_F(StateFixture, InvalidFileIsReportedAndLeftAlone) {
  static const struct {
    const char* name;
    const char* content;
  } cases[] = {
      {"syntax", "{\"tools\": "}, {"empty", ""},
      {"trailing text", "{} {}"}, {"wrong type", R"({"tools": {"qwen": {"add_models": "yes"}}})"},
      {"not an object", "[]"},
  };
  for (const auto& c : cases) {
    home.write(kStateRel, c.content);
    auto s = saveSetup({ok("qwen")}, batchConfig(), targets::Mode::Install);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().Message().rfind("invalid setup state at " + home.path(kStateRel) + ": ", 0),
              0u)
        << c.name << ": " << s.error().Message();
    EXPECT_EQ(home.read(kStateRel), c.content) << c.name;
  }
  // No case added the task.
  EXPECT_FALSE(taskLine());
}

// With the home variable empty, and APPDATA unset on Windows, there is no place for the state; an
// absolute XDG_CONFIG_HOME, or APPDATA on Windows, still gives one even with the home empty.
TEST_F(StateFixture, NoUsableConfigDirectory) {
  home.setenv(platform::HomeVariable(), "");
#ifdef _WIN32
  home.setenv("APPDATA", std::nullopt);
#endif
  auto s = saveSetup({ok("qwen")}, batchConfig(), targets::Mode::Install);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "could not find the user config directory");
#ifdef _WIN32
  home.setenv("APPDATA", "C:\\elsewhere");
  EXPECT_EQ(statePath().value(), "C:\\elsewhere\\harrowind\\setup.json");
#else
  home.setenv("XDG_CONFIG_HOME", "/abs/elsewhere");
  EXPECT_EQ(statePath().value(), "/abs/elsewhere/harrowind/setup.json");
#endif
}

}  // namespace
}  // namespace setup
