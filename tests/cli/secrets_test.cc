// Keys never show in clear: every mode of the real program runs with
// distinctive keys, and neither what it prints nor any file it writes outside
// the tools' own configuration (and the user's backups) holds one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/gateway.h"
#include "support/program.h"
#include "support/temp_home.h"
#include "targets/registry.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testsupport::TempHome;

constexpr char kKey[] = "sk-hrwd-SECRETSWEEP1234567890abcdef";
constexpr char kWebKey[] = "sk-hrwd-WEBSWEEP0987654321fedcbaXY";
constexpr char kRefusedKey[] = "sk-hrwd-REFUSEDSWEEP1122334455aabb";
const char* const kAllTools =
    "antigravity,claude-code,cline,cline-vscode,codex,copilot,crush,cursor,devin,hermes,kimi,"
    "openclaw,opencode,pi,qwen";

// The distinctive middle of each key: a masked form may show the start and
// the last few characters, never this.
const std::vector<std::string>& secrets() {
  static const std::vector<std::string> s = {"SECRETSWEEP1234567890", "WEBSWEEP0987654321",
                                             "REFUSEDSWEEP1122334455"};
  return s;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tools' own configuration files, which hold the keys by design.
std::set<std::string> toolFiles() {
  std::set<std::string> out;
  for (const targets::ToolSpec& t : targets::All()) {
    for (const targets::ConfigFile& f : t.files())
      out.insert(fs::weakly_canonical(f.path).string());
  }
  return out;
}

// Returns the files under the home's parent folder (the home, the stand-in
// scheduler's table, anything written beside them) that hold a secret, but for
// the tools' own files and their backups.
std::vector<std::string> filesWithSecrets(const TempHome& home) {
  const std::set<std::string> allowed = toolFiles();
  std::vector<std::string> out;
  const fs::path root = fs::path(home.home()).parent_path();
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    if (name.find(".harrowind-backup-") != std::string::npos) continue;
    if (allowed.count(fs::weakly_canonical(e.path()).string())) continue;
    const std::string bytes = slurp(e.path().string());
    for (const std::string& s : secrets()) {
      if (bytes.find(s) != std::string::npos) out.push_back(e.path().string());
    }
  }
  return out;
}

TEST(SecretsTest, NoModeShowsOrStoresAKeyInClear) {
  TempHome home;
  home.addCrontab();
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey, kWebKey}});
  const std::string base = gw.base();
  // A file the tool cannot read makes its install fail with the key in the Config.
  home.write(".codex/config.toml/inside", "x");

  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* envKey;
  } cases[] = {
      {"version", {"--version", "--key", kKey}, nullptr},
      {"list", {"--list", "--key", kKey, "--web-key", kWebKey}, kKey},
      {"install",
       {"--yes", "--tools", kAllTools, "--key", kKey, "--web-key", kWebKey, "--base", base},
       nullptr},
      {"install from the environment", {"--yes", "--tools", "hermes,kimi", "--base", base}, kKey},
      {"update", {"--update"}, nullptr},
      {"scheduled update", {"--update", "--scheduled-update"}, nullptr},
      {"refused key",
       {"--yes", "--tools", "codex,hermes", "--key", kRefusedKey, "--base", base},
       nullptr},
      {"refused key from the environment",
       {"--yes", "--tools", "codex", "--base", base},
       kRefusedKey},
      {"bad base",
       {"--yes", "--tools", "codex", "--key", kKey, "--base",
        std::string("https://u:") + kKey + "@gw.example/?key=" + kWebKey},
       nullptr},
      {"plain http base",
       {"--yes", "--tools", "codex", "--key", kKey, "--base",
        "http://gw.example/" + std::string(kKey)},
       nullptr},
      {"unknown flag", {"--key", kKey, "--bogus=" + std::string(kWebKey)}, nullptr},
      {"positional key", {"--yes", "--tools", "codex", kKey}, nullptr},
      {"key in the tool list", {"--yes", "--tools", std::string("codex,") + kKey}, kKey},
      {"other key in the tool list",
       {"--yes", "--tools", std::string("codex,") + kWebKey, "--key", kKey},
       nullptr},
      {"web key in the tool list",
       {"--yes", "--tools", std::string("codex,") + kWebKey, "--key", kKey, "--web-key", kWebKey},
       nullptr},
      {"conflicting modes", {"--list", "--remove", "--key", kKey}, nullptr},
      {"short key", {"--yes", "--tools", "codex", "--key", "sk-hrwd-SECRETSWEEP"}, nullptr},
      {"remove", {"--yes", "--remove", "--tools", kAllTools, "--key", kKey}, nullptr},
  };
  for (const auto& c : cases) {
    const testsupport::Exited ran = testsupport::RunProgram(
        home, {.args = c.args,
               .env = {{"HARROWIND_KEY",
                        c.envKey ? std::optional<std::string>(c.envKey) : std::nullopt}}});
    const std::string printed = ran.out + ran.err;
    for (const std::string& s : secrets()) {
      EXPECT_EQ(printed.find(s), std::string::npos) << c.name << " printed a key:\n" << printed;
    }
    EXPECT_EQ(filesWithSecrets(home), std::vector<std::string>{}) << c.name;
    if (std::string(c.name) == "install") {
      // The install reached the tools, so the sweep looked at real writes.
      int holding = 0;
      for (const std::string& path : toolFiles()) {
        if (slurp(path).find(kKey) != std::string::npos) ++holding;
      }
      EXPECT_GE(holding, 5) << "the install wrote too few tool files";
      EXPECT_TRUE(home.exists(testsupport::kStateDirRel + "/setup.json"));
    }
  }
}

}  // namespace
}  // namespace cli
