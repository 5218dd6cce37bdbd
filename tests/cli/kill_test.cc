// The program killed at a random moment of a batch install of every tool whose
// files are large enough that kills land in the middle of writes: each
// configuration file is left either as it was or as a finished run writes it,
// never a mixture and never a file that does not parse; each backup is absent
// or the old file byte for byte; the program copy is absent or whole.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/gateway.h"
#include "support/program.h"
#include "support/python_toml.h"
#include "support/python_yaml.h"
#include "support/temp_home.h"
#include "targets/json.h"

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
      EXPECT_TRUE(old || fresh) << rel << " is neither old nor new after a kill at " << at << " s";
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

}  // namespace
}  // namespace cli
