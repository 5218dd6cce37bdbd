// Batch mode: the offline key test, the report lines, runs with fake tools
// against the stand-in gateway in a temporary HOME, and a few runs of the real
// program.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "catalog/catalog.h"
#include "cli/modes.h"
#include "setup/keys.h"
#include "support/gateway.h"
#include "support/program.h"
#include "support/proxy.h"
#include "support/temp_home.h"
#include "targets/paths.h"

namespace cli {
namespace {

using testsupport::Gateway;
using testsupport::GatewayOptions;
using testsupport::TempHome;

constexpr char kKey[] = "sk-hrwd-batch0123456789abcdef";
constexpr char kWebKey[] = "sk-hrwd-web0123456789abcdefgh";
const std::string kStateRel = testsupport::kStateDirRel + "/setup.json";

std::string stateFile(const TempHome& home) { return home.read(kStateRel).value_or(""); }

// What the fake tools were given.
struct Calls {
  std::vector<std::string> applied, removed;
  std::vector<targets::Config> configs;
};

// A tool with one file, home + "." + id, that an install writes. The file is
// computed twice, for the plan and for the write; only the second counts as
// applied, and with a failure only the second is refused, as when the file
// changed after planning. A removal finds nothing of ours there.
setup::Selection fakeTool(const std::shared_ptr<Calls>& calls, const std::string& id,
                          const std::string& name, targets::Kind kind = targets::KindModels,
                          const std::string& failure = "") {
  targets::ToolSpec t;
  t.id = id;
  t.name = name;
  t.kind = kind;
  t.note = "Restart " + id + ".";
  auto asked = std::make_shared<int>(0);
  t.files = [calls, id, failure, asked] {
    targets::ConfigFile f;
    f.path = targets::home({"." + id});
    f.apply = [calls, id, failure, asked](const targets::Bytes&, const targets::Config& c,
                                          targets::FileReport&) -> base::Result<targets::Bytes> {
      if (++*asked == 1) return targets::Bytes{"configured\n"};
      calls->applied.push_back(id);
      calls->configs.push_back(c);
      if (!failure.empty()) return base::Fail(failure);
      return targets::Bytes{"configured\n"};
    };
    f.drop = [calls, id](const std::string&,
                         const targets::Config&) -> base::Result<targets::Bytes> {
      calls->removed.push_back(id);
      return targets::Bytes{};
    };
    return std::vector<targets::ConfigFile>{f};
  };
  setup::Selection s;
  s.row = std::move(t);
  return s;
}

struct BatchRun {
  base::Status status;
  std::string out, err;
};

BatchRun runWith(const std::vector<setup::Selection>& tools, const std::string& base,
                 const std::string& key, const std::string& webKey, targets::Mode mode) {
  std::ostringstream out, err;
  BatchRun r{runBatch(tools, base, key, webKey, mode, out, err), "", ""};
  r.out = out.str();
  r.err = err.str();
  return r;
}

using testsupport::Exited;

// The real program in the sandbox with args and no input.
Exited runProgram(const TempHome& home, const std::vector<std::string>& args) {
  return testsupport::RunProgram(home, {.args = args});
}

TEST(BatchTest, PrintOutcome) {
  const setup::Secrets keys{kKey, kWebKey};
  setup::Selection t;
  t.row.name = "Codex";

  std::ostringstream done;
  setup::ToolOutcome ok{t, {{}, {"/h/a.bak", "", "/h/b.bak"}, "Restart Codex."}, std::nullopt};
  EXPECT_FALSE(printOutcome(done, ok, keys));
  EXPECT_EQ(done.str(),
            "Codex: done\n"
            "  backup: /h/a.bak\n"
            "  backup: /h/b.bak\n"
            "  Restart Codex.\n");

  std::ostringstream failed;
  setup::ToolOutcome bad{t,
                         {{}, {"/h/a.bak"}, "Restart Codex."},
                         base::New(std::string("bad key ") + kKey + "\nand " + kWebKey + "\t!")};
  EXPECT_TRUE(printOutcome(failed, bad, keys));
  // A failed tool keeps its backup line but not the restart note.
  EXPECT_EQ(failed.str(),
            "Codex: error: bad key [redacted] and [redacted] !\n"
            "  backup: /h/a.bak\n");
}

TEST(BatchTest, ToolsAreReportedInOrderAndSaved) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  auto calls = std::make_shared<Calls>();
  const std::vector<setup::Selection> tools = {
      fakeTool(calls, "codex", "Codex"),
      fakeTool(calls, "kimi", "Kimi Code", targets::KindModels, "cannot write"),
      fakeTool(calls, "qwen", "Qwen Code"),
  };
  const BatchRun r = runWith(tools, gw.base(), kKey, "", targets::Mode::Install);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().Message(), "some tools could not be configured");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Codex: done\n"
            "  Restart codex.\n"
            "Kimi Code: error: " +
                home.path(".kimi") +
                ": cannot write\n"
                "Qwen Code: done\n"
                "  Restart qwen.\n");
  // The same key is checked once and the catalog fetched once.
  EXPECT_EQ(gw.requests().size(), 2u);
  ASSERT_EQ(calls->configs.size(), 3u);
  EXPECT_EQ(calls->configs[0].models.size(), 5u);
  EXPECT_EQ(calls->configs[0].webKey, kKey);
  EXPECT_TRUE(calls->configs[0].autoUpdate && calls->configs[0].addServices);
  EXPECT_EQ(calls->configs[0].mcpURL, gw.base() + "/v1/mcp");
  const std::string state = stateFile(home);
  EXPECT_NE(state.find("\"codex\""), std::string::npos);
  EXPECT_NE(state.find("\"qwen\""), std::string::npos);
  EXPECT_EQ(state.find("\"kimi\""), std::string::npos);
}

TEST(BatchTest, KeyTroubleStopsBeforeAnyWrite) {
  static const struct {
    const char* name;
    const char* key;
    const char* webKey;
    const base::Sentinel* want;
    size_t requests;
  } cases[] = {
      {"implausible models key", "sk-short", "", &setup::ErrKeyIncomplete, 0},
      {"implausible web key", kKey, "sk-web", &setup::ErrKeyIncomplete, 0},
      // Side by side both checks and the fetch have gone out when a refusal comes.
      {"models key refused", "sk-hrwd-refused0123456789abc", kWebKey, &catalog::ErrInvalidKey, 3},
      {"web key refused", kKey, "sk-hrwd-refused0123456789abc", &catalog::ErrInvalidKey, 3},
  };
  for (const auto& c : cases) {
    TempHome home;
    home.addCrontab();
    Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey, kWebKey}});
    auto calls = std::make_shared<Calls>();
    const BatchRun r = runWith({fakeTool(calls, "codex", "Codex")}, gw.base(), c.key, c.webKey,
                               targets::Mode::Install);
    ASSERT_FALSE(r.status) << c.name;
    EXPECT_TRUE(base::Is(r.status.error(), *c.want)) << c.name;
    EXPECT_EQ(gw.requests().size(), c.requests) << c.name;
    EXPECT_EQ(r.out + r.err, "") << c.name;
    EXPECT_TRUE(calls->applied.empty()) << c.name;
    EXPECT_FALSE(home.exists(kStateRel)) << c.name;
  }
}

// The key checks and the catalog fetch go out side by side: against a gateway
// that answers late, all three are being answered at once, and the run is the
// same as one that asks one after the other.
TEST(BatchTest, KeyChecksAndFetchGoOutTogether) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(),
                            .keys = {kKey, kWebKey},
                            .answerDelay = std::chrono::milliseconds(500)});
  auto calls = std::make_shared<Calls>();
  const BatchRun r = runWith({fakeTool(calls, "codex", "Codex")}, gw.base(), kKey, kWebKey,
                             targets::Mode::Install);
  EXPECT_TRUE(r.status);
  EXPECT_EQ(r.out + r.err, "Codex: done\n  Restart codex.\n");
  EXPECT_EQ(gw.requests().size(), 3u);
  EXPECT_EQ(gw.mostAtOnce(), 3u);
  ASSERT_EQ(calls->configs.size(), 1u);
  EXPECT_EQ(calls->configs[0].models.size(), 5u);
}

TEST(BatchTest, GatewayTroubleIsOnlyAWarning) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = "", .keys = {}});
  auto calls = std::make_shared<Calls>();
  const BatchRun r = runWith({fakeTool(calls, "codex", "Codex")}, gw.base("/status/500"), kKey,
                             kWebKey, targets::Mode::Install);
  EXPECT_TRUE(r.status);
  EXPECT_EQ(r.err,
            "warning: Could not check all keys online; you can still continue. "
            "Could not fetch the model list; run --update to retry. "
            "Cause: models endpoint returned HTTP 500.\n");
  EXPECT_EQ(r.out.rfind("Codex: done\n", 0), 0u);
  ASSERT_EQ(calls->configs.size(), 1u);
  EXPECT_TRUE(calls->configs[0].models.empty());
}

TEST(BatchTest, WebOnlySelectionChecksOneKeyAndFetchesNothing) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  auto calls = std::make_shared<Calls>();
  const BatchRun r = runWith({fakeTool(calls, "cursor", "Cursor", targets::KindWebOnly),
                              fakeTool(calls, "devin", "Devin Desktop", targets::KindWebOnly)},
                             gw.base(), kKey, "", targets::Mode::Install);
  EXPECT_TRUE(r.status);
  EXPECT_EQ(gw.requests().size(), 1u);
  ASSERT_EQ(calls->configs.size(), 2u);
  EXPECT_FALSE(calls->configs[0].addModels);
  EXPECT_EQ(calls->configs[0].webKey, kKey);
  EXPECT_NE(stateFile(home).find("\"cursor\""), std::string::npos);
}

TEST(BatchTest, RemovalNeedsNoKey) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = "", .keys = {}});
  home.write(".codex", "mine\n");
  home.write(".qwen", "mine\n");
  auto calls = std::make_shared<Calls>();
  const BatchRun r =
      runWith({fakeTool(calls, "codex", "Codex"), fakeTool(calls, "qwen", "Qwen Code")}, gw.base(),
              "", "", targets::Mode::Remove);
  EXPECT_TRUE(r.status);
  EXPECT_EQ(r.out,
            "Codex: done\n"
            "  No Harrowind entries found.\n"
            "Qwen Code: done\n"
            "  No Harrowind entries found.\n");
  EXPECT_EQ(calls->removed, (std::vector<std::string>{"codex", "qwen"}));
  EXPECT_TRUE(gw.requests().empty());
}

// The state file keeps the user's values that installs replaced: an install
// or a removal that could not record or find them touches no tool at all.
TEST(BatchTest, UnreadableStateStopsTheRunBeforeAnyTool) {
  for (targets::Mode mode : {targets::Mode::Install, targets::Mode::Remove}) {
    SCOPED_TRACE(mode == targets::Mode::Remove ? "removal" : "install");
    TempHome home;
    home.addCrontab();
    home.write(kStateRel, "{not json");
    Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
    auto calls = std::make_shared<Calls>();
    const BatchRun r =
        runWith({fakeTool(calls, "codex", "Codex"), fakeTool(calls, "qwen", "Qwen Code")},
                gw.base(), kKey, "", mode);
    ASSERT_FALSE(r.status);
    EXPECT_EQ(r.status.error().Message().rfind(
                  "invalid setup state at " + home.path(kStateRel) + ": ", 0),
              0u);
    EXPECT_TRUE(calls->applied.empty());
    EXPECT_TRUE(calls->removed.empty());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(home.read(kStateRel), "{not json");
  }
}

TEST(BatchProgramTest, UnreadableStateWritesNoToolFile) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  const std::string mine = "model = \"o3\"\n";
  home.write(".codex/config.toml", mine);
  home.write(kStateRel, "{\"tools\": ");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--yes", "--tools", "codex", "--base", gw.base(), "--key", kKey},
        std::vector<std::string>{"--yes", "--remove", "--tools", "codex"}}) {
    const Exited r = runProgram(home, args);
    EXPECT_EQ(r.status, 1) << args[2];
    EXPECT_EQ(r.out, "") << args[2];
    EXPECT_NE(r.err.find("invalid setup state at "), std::string::npos) << r.err;
  }
  EXPECT_EQ(home.read(".codex/config.toml"), mine);
  EXPECT_EQ(home.list(".codex"), std::vector<std::string>{"config.toml"});
}

// An office proxy that wants a login the program cannot give: the install goes
// on without the model list and the refresh fails, each naming the proxy's
// answer, and neither the key nor the login in the proxy's address shows.
TEST(BatchProgramTest, AProxyThatRefusesIsNamedAndNoSecretShows) {
  TempHome home;
  home.addCrontab();
  testsupport::RefusingProxy proxy;
  // The proxy is set last: on Windows a variable's name has no letter case,
  // so unsetting HTTPS_PROXY after it would unset it.
  std::vector<testsupport::EnvChange> env;
  for (const char* name :
       {"HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    env.emplace_back(name, std::nullopt);
  }
  env.emplace_back("https_proxy", "http://alice:s3cret@" + proxy.url().substr(7));
  const std::string cause =
      "could not reach the models endpoint: proxy answered 407: authentication required";
  const Exited installed = testsupport::RunProgram(
      home,
      {.args = {"--yes", "--tools", "codex", "--base", "https://gateway.invalid", "--key", kKey},
       .env = env});
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_NE(installed.err.find("Cause: " + cause + "."), std::string::npos) << installed.err;
  const Exited refreshed = testsupport::RunProgram(home, {.args = {"--update"}, .env = env});
  EXPECT_EQ(refreshed.status, 1);
  EXPECT_NE(refreshed.out.find("Codex: error: " + cause + "\n"), std::string::npos)
      << refreshed.out;
  for (const Exited* r : {&installed, &refreshed}) {
    for (const std::string& secret : {std::string(kKey), std::string("s3cret")}) {
      EXPECT_EQ((r->out + r->err).find(secret), std::string::npos) << r->out << r->err;
    }
  }
  EXPECT_FALSE(proxy.requests().empty());
}

TEST(BatchProgramTest, InstallRefreshAndRemoveCodex) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});

  const Exited refused =
      runProgram(home, {"--yes", "--tools", "codex", "--base", gw.base(), "--key", kWebKey});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "harrowind-setup: This key was not accepted, check that it is active on the Keys "
            "page.\n");
  EXPECT_FALSE(home.exists(".codex/config.toml"));

  const Exited installed =
      runProgram(home, {"--yes", "--tools", "codex", "--base", gw.base(), "--key", kKey});
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(installed.err, "");
  EXPECT_EQ(installed.out.rfind("Codex: done\n", 0), 0u) << installed.out;
  EXPECT_EQ(installed.out.find(kKey), std::string::npos);
  EXPECT_NE(home.read(".codex/config.toml").value_or("").find("harrowind-coder-large"),
            std::string::npos);
  EXPECT_NE(stateFile(home).find("\"codex\""), std::string::npos);
  EXPECT_TRUE(home.hasDailyTask());

  const Exited refreshed = runProgram(home, {"--update", "--key", kKey});
  EXPECT_EQ(refreshed.status, 0) << refreshed.out << refreshed.err;
  EXPECT_EQ(refreshed.out.rfind("Codex: done\n", 0), 0u) << refreshed.out;

  const Exited removed = runProgram(home, {"--yes", "--remove", "--tools", "codex"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out.rfind("Codex: done\n", 0), 0u) << removed.out;
  EXPECT_EQ(stateFile(home).find("\"codex\""), std::string::npos);
  EXPECT_FALSE(home.hasDailyTask());
}

TEST(BatchProgramTest, RemovalGivesBackTheUserDefaultSavedInTheStateFile) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  const std::string mine = "model = \"o3\"\nmodel_provider = \"openai\"\n";
  home.write(".codex/config.toml", mine);

  ASSERT_EQ(
      runProgram(home, {"--yes", "--tools", "codex", "--base", gw.base(), "--key", kKey}).status,
      0);
  EXPECT_NE(home.read(".codex/config.toml"), mine);
  EXPECT_NE(stateFile(home).find("\"model\": \"model = \\\"o3\\\"\""), std::string::npos)
      << stateFile(home);
  // Installing again and refreshing find our own default and keep the record.
  ASSERT_EQ(
      runProgram(home, {"--yes", "--tools", "codex", "--base", gw.base(), "--key", kKey}).status,
      0);
  ASSERT_EQ(runProgram(home, {"--update", "--key", kKey}).status, 0);

  ASSERT_EQ(runProgram(home, {"--yes", "--remove", "--tools", "codex"}).status, 0);
  EXPECT_EQ(home.read(".codex/config.toml"), mine);
}

// Cline for VS Code and GitHub Copilot in one run: the extension's servers go
// to both of its files, and Copilot's VS Code file appears only where VS Code
// itself left traces, never because the Cline step made VS Code's user folder.
TEST(BatchProgramTest, ClineForVSCodeAndCopilotOnMachinesWithAndWithoutVSCode) {
  const std::string user = std::string(testsupport::kConfigRel) + "/Code/User/";
  const std::string storage =
      user + "globalStorage/saoudrizwan.claude-dev/settings/cline_mcp_settings.json";
  const std::string shared = ".cline/data/settings/cline_mcp_settings.json";
  static const struct {
    const char* name;
    const char* trace;  // a file VS Code left under its user folder, or nullptr
    bool vscodeFile;
  } cases[] = {
      {"no VS Code", nullptr, false},
      {"VS Code's own global storage", "globalStorage/storage.json", true},
      {"VS Code settings", "settings.json", true},
  };
  for (const auto& c : cases) {
    TempHome home;
    home.addCrontab();
    Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
    if (c.trace) home.write(user + c.trace, "{}");

    const Exited installed = runProgram(
        home, {"--yes", "--tools", "cline-vscode,copilot", "--base", gw.base(), "--key", kKey});
    ASSERT_EQ(installed.status, 0) << c.name << ": " << installed.err;
    EXPECT_NE(home.read(storage).value_or("").find("\"harrowind\""), std::string::npos) << c.name;
    EXPECT_NE(home.read(shared).value_or("").find("\"transport\""), std::string::npos) << c.name;
    EXPECT_NE(home.read(".copilot/mcp-config.json").value_or("").find("\"harrowind\""),
              std::string::npos)
        << c.name;
    EXPECT_EQ(home.exists(user + "mcp.json"), c.vscodeFile) << c.name;

    const Exited removed =
        runProgram(home, {"--yes", "--remove", "--tools", "cline-vscode,copilot"});
    ASSERT_EQ(removed.status, 0) << c.name << ": " << removed.err;
    for (const std::string& file :
         {storage, shared, std::string(".copilot/mcp-config.json"), user + "mcp.json"}) {
      EXPECT_EQ(home.read(file).value_or("").find("harrowind"), std::string::npos)
          << c.name << ": " << file;
    }
  }
}

}  // namespace
}  // namespace cli
