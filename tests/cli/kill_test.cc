// The program killed at a random moment of a batch install of every tool: each
// configuration file is left either as it was or as a finished run writes it,
// never a mixture and never a file that does not parse.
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

// Home-relative path to bytes, for every regular file but backups and the
// temporaries that a killed write cannot clean up.
using Tree = std::map<std::string, std::string>;

// Some files record the moment of the install; that moment is not a mixture.
std::string withoutTimes(const std::string& bytes) {
  static const RE2 time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d))");
  std::string out = bytes;
  RE2::GlobalReplace(&out, time, "<time>");
  return out;
}

Tree snapshot(const TempHome& home) {
  Tree out;
  for (const auto& e : fs::recursive_directory_iterator(home.home())) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    if (name.find(".harrowind-backup-") != std::string::npos) continue;
    if (name.rfind(".harrowind-", 0) == 0) continue;
    std::string rel = fs::relative(e.path(), home.home()).string();
    // The daily task's program copy is staged under this name before its rename.
    if (rel == ".config/harrowind/bin/harrowind-setup.new") continue;
    out[rel] = home.read(rel).value_or("");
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

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a batch install of every tool, killed after seconds when that is given.
int install(const std::string& base, std::optional<double> seconds) {
  std::string cmd;
  if (seconds) cmd = "/usr/bin/timeout -s KILL " + std::to_string(*seconds) + "s ";
  cmd += shellQuote(std::string(HW_BINARY_DIR) + "/harrowind-setup") + " --yes --tools " +
         kAllTools + " --key " + kKey + " --base " + shellQuote(base) +
         " </dev/null >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

// A user's own settings in the format of the file's name.
std::optional<std::string> userContent(const std::string& rel) {
  if (rel.ends_with(".json")) {
    return "{\n  // mine\n  \"editor\": {\"theme\": \"dark\"},\n  \"telemetry\": false,\n}\n";
  }
  if (rel.ends_with(".toml"))
    return "# mine\ntheme = \"dark\"\n\n[history]\npersistence = \"none\"\n";
  if (rel.ends_with(".yaml") || rel.ends_with(".yml"))
    return "# mine\ntheme: dark\nlimits:\n  turns: 30\n";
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

  // Learn which files an install writes, and give each a user's own content.
  reset(home, {});
  install(gw.base(), std::nullopt);
  Tree before;
  for (const auto& [rel, bytes] : snapshot(home)) {
    if (rel.rfind(".config/harrowind/", 0) == 0) continue;
    if (auto user = userContent(rel)) before[rel] = *user;
  }
  ASSERT_GE(before.size(), 10u);

  reset(home, before);
  const auto start = std::chrono::steady_clock::now();
  install(gw.base(), std::nullopt);
  const double full =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Tree after = snapshot(home);
  for (const auto& tree : {before, after}) {
    for (const auto& [rel, bytes] : tree) {
      EXPECT_EQ(parseProblem(rel, bytes), "") << rel;
    }
  }

  std::mt19937 random(20261215);
  std::uniform_real_distribution<double> moment(0.001, full * 1.2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
  int runs = 0, interrupted = 0;
  while (runs < 300 && std::chrono::steady_clock::now() < deadline) {
    reset(home, before);
    const double at = moment(random);
    install(gw.base(), at);
    ++runs;
    const Tree now = snapshot(home);
    if (now.size() != after.size()) ++interrupted;
    for (const auto& [rel, bytes] : now) {
      // The lock file holds the process ID of its last holder, not user data.
      if (rel == ".config/harrowind/setup.lock") continue;
      const bool old = before.count(rel) && before.at(rel) == bytes;
      const bool fresh =
          after.count(rel) &&
          (after.at(rel) == bytes ||
           (bytes.size() < 65536 && withoutTimes(after.at(rel)) == withoutTimes(bytes)));
      EXPECT_TRUE(old || fresh) << rel << " is neither old nor new after a kill at " << at << " s";
    }
    for (const auto& [rel, bytes] : before) {
      EXPECT_TRUE(now.count(rel)) << rel << " vanished after a kill at " << at << " s";
    }
    if (HasFailure()) break;
  }
  EXPECT_GE(runs, 10);
  EXPECT_GT(interrupted, 0);
  std::printf("%d killed runs, %d of them before the end, full run %.3f s\n", runs, interrupted,
              full);
}

}  // namespace
}  // namespace cli
