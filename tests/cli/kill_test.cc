// The program killed at a random moment of a batch install of every tool whose
// files are large enough that kills land in the middle of writes: each
// configuration file is left either as it was or as a finished run writes it,
// never a mixture and never a file that does not parse; each backup is absent
// or the old file byte for byte; the program copy is absent or whole. And an
// install cut short at each of its changes to the disk in turn never loses a
// value of the user's that it replaced.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/modes.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "setup/detect.h"
#include "support/gateway.h"
#include "support/program.h"
#include "support/python_toml.h"
#include "support/python_yaml.h"
#include "support/temp_home.h"
#include "support/test_env.h"
#include "targets/json.h"
#include "targets/registry.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testsupport::TempHome;

constexpr char kKey[] = "sk-hrwd-killtest0123456789abcdef";
const char* const kAllTools =
    "antigravity,claude-code,cline,cline-vscode,codex,copilot,crush,cursor,devin,hermes,kimi,"
    "openclaw,opencode,pi,qwen";

// Home-relative path to bytes.
using Tree = std::map<std::string, std::string>;

// What a killed run may leave in the home, by kind.
struct Snapshot {
  Tree files;        // configuration files and the state file
  Tree backups;      // "<file>.harrowind-backup-<time>"
  Tree temporaries;  // ".harrowind-<random>", which a killed write cannot remove
  std::optional<std::string> programCopy;
};

constexpr char kProgramCopy[] = ".config/harrowind/bin/harrowind-setup";

// Some files record the moment of the install; that moment is not a mixture.
std::string withoutTimes(const std::string& bytes) {
  static const RE2 time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d))");
  std::string out = bytes;
  RE2::GlobalReplace(&out, time, "<time>");
  return out;
}

Snapshot snapshot(const TempHome& home) {
  Snapshot out;
  for (const auto& e : fs::recursive_directory_iterator(home.home())) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    const std::string rel = fs::relative(e.path(), home.home()).string();
    // The run's lock file names the run holding it; it is no configuration.
    if (rel == ".config/harrowind/setup.lock") continue;
    std::string bytes = home.read(rel).value_or("");
    if (name.find(".harrowind-backup-") != std::string::npos) {
      out.backups[rel] = std::move(bytes);
    } else if (name.rfind(".harrowind-", 0) == 0) {
      out.temporaries[rel] = std::move(bytes);
    } else if (rel == kProgramCopy) {
      out.programCopy = std::move(bytes);
    } else {
      out.files[rel] = std::move(bytes);
    }
  }
  return out;
}

// Empties the home and fills it with the files of tree.
void reset(const TempHome& home, const Tree& tree) {
  for (const auto& e : fs::directory_iterator(home.home())) fs::remove_all(e.path());
  std::error_code ignored;
  fs::remove(home.path("../crontab"), ignored);
  for (const auto& [rel, bytes] : tree) home.write(rel, bytes, 0644);
}

// Runs a batch install of every tool, killed after seconds when that is given.
int install(const std::string& base, std::optional<double> seconds) {
  std::string cmd;
  if (seconds) cmd = "/usr/bin/timeout -s KILL " + std::to_string(*seconds) + "s ";
  cmd += testsupport::ProgramCommand(
             {.args = {"--yes", "--tools", kAllTools, "--key", kKey, "--base", base}}) +
         " </dev/null >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

// About 2 MB of the user's own lines, each starting with lead, so that
// writing a file takes long enough for kills to land in the middle of it.
std::string bulk(const std::string& lead) {
  std::string out;
  for (int i = 0; i < 32 * 1024; ++i) {
    out += lead + "note " + std::to_string(i) +
           " keep this line exactly as the user wrote it, byte for byte.\n";
  }
  return out;
}

// A user's own settings in the format of the file's name, a few MB each.
std::optional<std::string> userContent(const std::string& rel) {
  if (rel.ends_with(".json")) {
    return "{\n  // mine\n" + bulk("  // ") +
           "  \"editor\": {\"theme\": \"dark\"},\n  \"telemetry\": false,\n}\n";
  }
  if (rel.ends_with(".toml"))
    return "# mine\n" + bulk("# ") + "theme = \"dark\"\n\n[history]\npersistence = \"none\"\n";
  if (rel.ends_with(".yaml") || rel.ends_with(".yml"))
    return "# mine\n" + bulk("# ") + "theme: dark\nlimits:\n  turns: 30\n";
  return std::nullopt;
}

// Returns an empty text when the bytes parse in the format of the file's name,
// else the complaint.
std::string parseProblem(const std::string& rel, const std::string& bytes) {
  if (rel.ends_with(".json")) {
    auto doc = targets::decodeJSON(targets::Bytes{bytes});
    return doc ? "" : doc.error().Message();
  }
  if (rel.ends_with(".toml")) {
    auto doc = testsupport::loadTOMLWithPython(bytes);
    return doc ? "" : doc.error().Message();
  }
  if (rel.ends_with(".yaml") || rel.ends_with(".yml")) {
    auto doc = testsupport::loadYAMLWithPython(bytes);
    return doc ? "" : doc.error().Message();
  }
  return "";
}

TEST(KillTest, KilledBatchInstallLeavesEveryFileOldOrNew) {
  TempHome home;
  // The daily task goes to a crontab kept next to the home.
  home.addCrontab();
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  const std::string program = TempHome::readAbsolute(testsupport::ProgramPath()).value_or("");
  ASSERT_FALSE(program.empty());

  // Learn which files an install writes, and give each a user's own content.
  reset(home, {});
  install(gw.base(), std::nullopt);
  Tree before;
  for (const auto& [rel, bytes] : snapshot(home).files) {
    if (rel.rfind(".config/harrowind/", 0) == 0) continue;
    if (auto user = userContent(rel)) before[rel] = *user;
  }
  ASSERT_GE(before.size(), 10u);

  reset(home, before);
  const auto start = std::chrono::steady_clock::now();
  install(gw.base(), std::nullopt);
  const double full =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Snapshot finished = snapshot(home);
  const Tree& after = finished.files;
  EXPECT_TRUE(finished.temporaries.empty()) << "a finished run left a temporary behind";
  EXPECT_EQ(finished.backups.size(), before.size()) << "one backup per file the user had";
  for (const auto& tree : {before, after}) {
    for (const auto& [rel, bytes] : tree) {
      EXPECT_EQ(parseProblem(rel, bytes), "") << rel;
    }
  }

  std::mt19937 random(20261215);
  std::uniform_real_distribution<double> moment(0.001, full * 1.2);
  // Enough killed runs to matter even on a busy machine, within bounds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  int runs = 0, interrupted = 0, midWrite = 0, backedUp = 0;
  while (runs < 300 && std::chrono::steady_clock::now() < limit &&
         (runs < 10 || std::chrono::steady_clock::now() < deadline)) {
    reset(home, before);
    const double at = moment(random);
    install(gw.base(), at);
    ++runs;
    const Snapshot now = snapshot(home);
    bool finishedAll = true;
    if (!now.temporaries.empty()) ++midWrite;
    for (const auto& [rel, bytes] : now.files) {
      const bool old = before.count(rel) && before.at(rel) == bytes;
      const bool fresh = after.count(rel) && (after.at(rel) == bytes ||
                                              withoutTimes(after.at(rel)) == withoutTimes(bytes));
      // Between the two, the state file holds the values about to be replaced
      // as pending: a whole file too.
      const bool pending = rel == ".config/harrowind/setup.json" &&
                           bytes.find("\"pending\"") != std::string::npos &&
                           parseProblem(rel, bytes).empty();
      EXPECT_TRUE(old || fresh || pending)
          << rel << " is neither old nor new after a kill at " << at << " s";
      finishedAll = finishedAll && fresh;
    }
    if (!finishedAll || now.files.size() != after.size()) ++interrupted;
    for (const auto& [rel, bytes] : before) {
      EXPECT_TRUE(now.files.count(rel)) << rel << " vanished after a kill at " << at << " s";
    }
    // A backup under its final name is whole: the old file byte for byte.
    for (const auto& [rel, bytes] : now.backups) {
      const std::string of = rel.substr(0, rel.find(".harrowind-backup-"));
      ASSERT_TRUE(before.count(of)) << rel << " backs up a file the user never had";
      EXPECT_TRUE(before.at(of) == bytes)
          << rel << " is not a whole copy of the old file after a kill at " << at << " s ("
          << bytes.size() << " of " << before.at(of).size() << " bytes)";
      ++backedUp;
    }
    if (now.programCopy) {
      EXPECT_TRUE(*now.programCopy == program)
          << "the program copy is not whole after a kill at " << at << " s";
    }
    if (HasFailure()) break;
  }
  EXPECT_GE(runs, 10);
  EXPECT_GT(interrupted, 0);
  // The files are large enough that some kills land in the middle of a write.
  EXPECT_GT(midWrite, 0) << "no kill landed in the middle of a write";
  EXPECT_GT(backedUp, 0);
  std::printf(
      "%d killed runs, %d of them before the end, %d in the middle of a write, full run %.3f s\n",
      runs, interrupted, midWrite, full);
}

// Makes env a process that dies after `lives` changes to the disk: from then
// on every change fails and does nothing, as if the process were gone; the
// write it dies in puts half its bytes down first. changes counts every change
// tried, from whichever thread it comes: the files of several tools are
// staged side by side.
void dieAfter(testsupport::TestEnv& env, int lives, std::shared_ptr<std::atomic<int>> changes) {
  platform::Env& real = platform::SystemEnv();
  auto alive = [lives, changes] { return ++*changes <= lives; };
  const auto killed = [] { return base::Fail("killed"); };
  env.mkdirAllHook = [&real, alive, killed](const std::string& p, uint32_t m) -> base::Status {
    return alive() ? real.mkdirAll(p, m) : killed();
  };
  env.createExclusiveHook = [&real, alive](const std::string& p,
                                           uint32_t m) -> base::Result<platform::FilePtr> {
    if (!alive()) return base::Fail("killed");
    return real.createExclusive(p, m);
  };
  env.createTempHook = [&real, alive](
                           const std::string& d,
                           const std::string& prefix) -> base::Result<platform::FilePtr> {
    if (!alive()) return base::Fail("killed");
    return real.createTemp(d, prefix);
  };
  env.appendHook = [alive, killed](platform::File& f, std::string_view data) -> base::Status {
    if (alive()) return f.append(data);
    (void)f.append(data.substr(0, data.size() / 2));
    return killed();
  };
  env.appendFromHook = [alive, killed](platform::File& f, const std::string& from) {
    return alive() ? f.appendFrom(from) : killed();
  };
  env.setModeHook = [alive, killed](platform::File& f, uint32_t m) -> base::Status {
    return alive() ? f.setMode(m) : killed();
  };
  env.syncHook = [alive, killed](platform::File& f) -> base::Status {
    return alive() ? f.sync() : killed();
  };
  // A dead process holds no file: the close still lets it go.
  env.closeHook = [alive, killed](platform::File& f) -> base::Status {
    if (alive()) return f.close();
    (void)f.close();
    return killed();
  };
  env.renameHook = [&real, alive, killed](const std::string& from, const std::string& to) {
    return alive() ? real.rename(from, to) : killed();
  };
  env.moveNoReplaceHook = [&real, alive, killed](const std::string& from, const std::string& to) {
    return alive() ? real.moveNoReplace(from, to) : killed();
  };
  env.removeHook = [&real, alive, killed](const std::string& p) -> base::Status {
    return alive() ? real.remove(p) : killed();
  };
}

// The user's own settings that an install replaces, in the three formats:
// another gateway's endpoint and key, a multi-line default, a previous
// provider with its key, an empty map of the user's own. JSON files are
// written the way the JSON writer lays them out.
const Tree& replacedByInstall() {
  static const Tree tree = {
      {".claude/settings.json",
       "{\n  \"env\": {\n    \"ANTHROPIC_BASE_URL\": \"https://llm.corp.example\",\n    "
       "\"ANTHROPIC_AUTH_TOKEN\": \"corp-token\",\n    \"ANTHROPIC_MODEL\": \"opus\"\n  },\n  "
       "\"theme\": \"dark\"\n}\n"},
      {".cline/data/settings/providers.json",
       "{\n  \"lastUsedProvider\": \"openai-compatible\",\n  \"providers\": {\n    "
       "\"openai-compatible\": {\n      \"settings\": {\n        \"apiKey\": \"sk-local\",\n       "
       " "
       "\"baseUrl\": \"http://localhost:1234/v1\",\n        \"model\": \"qwen-14b\"\n      }\n    "
       "}\n  }\n}\n"},
      {".codex/config.toml",
       "model = \"\"\"\ngpt-5-codex\"\"\"\nmodel_provider = \"azure\"  # work\n\n"
       "[model_providers.azure]\nname = \"Azure\"\n"},
      {".config/opencode/opencode.json", "{\n  \"model\": \"anthropic/claude\"\n}\n"},
      {".hermes/config.yaml",
       "model:\n  default: >-\n    anthropic/claude\n  provider: openrouter\n  base_url: "
       "https://openrouter.ai/api/v1\n  api_key: sk-or-v1-abc\nproviders: {}\n"},
  };
  return tree;
}

TEST(KillTest, InstallCutShortAtEveryChangeLosesNoReplacedValue) {
  TempHome home;
  home.addCrontab();
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  auto selected = setup::selectTools(setup::detectTargets(targets::All()),
                                     "claude-code,cline,codex,hermes,opencode");
  ASSERT_TRUE(selected) << selected.error().Message();
  auto run = [&](targets::Mode mode) {
    std::ostringstream out, err;
    return runBatch(*selected, gw.base(), kKey, "", mode, out, err, false);
  };

  // Learn how many changes a whole install makes.
  reset(home, replacedByInstall());
  auto changes = std::make_shared<std::atomic<int>>(0);
  {
    testsupport::TestEnv all;
    dieAfter(all, 1 << 30, changes);
    ASSERT_TRUE(run(targets::Mode::Install));
  }
  const int total = *changes;
  ASSERT_GT(total, 20);

  for (int lives = 0; lives < total; ++lives) {
    reset(home, replacedByInstall());
    {
      testsupport::TestEnv dying;
      dieAfter(dying, lives, std::make_shared<std::atomic<int>>(0));
      (void)run(targets::Mode::Install);
    }
    // Every other time a later install finishes the job first; it finds our
    // values in the files the killed one wrote.
    if (lives % 2 == 1) {
      auto again = run(targets::Mode::Install);
      ASSERT_TRUE(again) << again.error().Message() << " after a kill at change " << lives;
    }
    auto removed = run(targets::Mode::Remove);
    ASSERT_TRUE(removed) << removed.error().Message() << " after a kill at change " << lives;
    for (const auto& [rel, bytes] : replacedByInstall()) {
      EXPECT_EQ(home.read(rel), bytes) << rel << " after a kill at change " << lives << " of "
                                       << total << (lives % 2 == 1 ? " and an install" : "");
    }
    if (HasFailure()) break;
  }
  std::printf("an install of %d changes cut short at each of them\n", total);
}

}  // namespace
}  // namespace cli
