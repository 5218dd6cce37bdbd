// What the user protected stays as they left it, through the real program in a
// temporary HOME: a home that belongs to someone else when run as root, files
// they made read-only, hard links and links to files not made yet, and their
// own files whose names look like our temporaries.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/gateway.h"
#include "support/program.h"
#include "support/skip.h"
#include "support/temp_home.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testsupport::Exited;
using testsupport::RunProgram;
using testsupport::TempHome;

constexpr char kKey[] = "sk-hrwd-protect0123456789abcdef";

#ifndef _WIN32
// Every entry under the home with its owner, bits and bytes.
std::map<std::string, std::string> snapshot(const TempHome& home) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(home.home())) {
    struct stat st{};
    lstat(e.path().c_str(), &st);
    std::string what = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " ";
    if (e.is_regular_file()) what += TempHome::readAbsolute(e.path().string()).value_or("?");
    out[fs::relative(e.path(), home.home()).string()] = what;
  }
  return out;
}

#endif

TEST(ProtectTest, RootWithAnotherUsersHomeIsRefusedAndWritesNothing) {
  SKIP_ON_WINDOWS("file owners and the administrator as root");
#ifndef _WIN32
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempHome home;
  home.addCrontab();
  home.write(".codex/config.toml", "model = \"o3\"\n");
  constexpr uid_t kOther = 12345;
  for (const auto& e : fs::recursive_directory_iterator(home.home())) {
    ASSERT_EQ(lchown(e.path().c_str(), kOther, kOther), 0);
  }
  ASSERT_EQ(chown(home.home().c_str(), kOther, kOther), 0);
  const auto before = snapshot(home);

  const std::vector<std::vector<std::string>> runs = {
      {"--yes", "--tools", "codex", "--key", kKey, "--base", "http://127.0.0.1:9"},
      {"--yes", "--remove", "--tools", "codex"},
      {"--update"},
      {"--yes", "--dry-run", "--tools", "codex", "--key", kKey},
  };
  for (const auto& args : runs) {
    Exited e = RunProgram(home, {.args = args});
    EXPECT_EQ(e.status, 1) << args[1];
    EXPECT_EQ(e.out, "") << args[1];
    EXPECT_EQ(e.err, "harrowind-setup: running as root for the home directory " + home.home() +
                         " of another user; run harrowind-setup as that user\n")
        << args[1];
  }
  EXPECT_EQ(snapshot(home), before);
  EXPECT_FALSE(home.exists("../crontab"));

  // Listing writes nothing and stays allowed.
  EXPECT_EQ(RunProgram(home, {.args = {"--list"}}).status, 0);
#endif
}

// Files made long ago, as a killed run or the user left them.
void age(const TempHome& home, const std::string& rel) {
  fs::last_write_time(home.path(rel), fs::file_time_type::clock::now() - std::chrono::hours(2));
}

TEST(ProtectTest, OnlyOurTemporariesAreSweptOnEveryRun) {
  TempHome home;
  home.addCrontab();
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  // The user's own files whose names begin like ours.
  const std::vector<std::string> mine = {".harrowind-notes", ".harrowind-env",
                                         ".codex/.harrowind-profile.toml",
                                         ".codex/.harrowind-AbC123"};
  for (const std::string& rel : mine) {
    home.write(rel, "mine");
    age(home, rel);
  }
  // What killed runs left: new ones too, since no other run is writing while
  // this one holds the lock.
  const std::vector<std::string> ours = {".codex/.harrowind-tmp-AbC123", ".harrowind-tmp-QwErTy",
                                         testsupport::kStateDirRel + "/bin/.harrowind-tmp-Zz9Zz9"};
  for (const std::string& rel : ours) home.write(rel, kKey);
  age(home, ours[1]);

  Exited e = RunProgram(home, {.args = {"--yes", "--tools", "codex,claude-code", "--base",
                                        gw.base(), "--key", kKey}});
  ASSERT_EQ(e.status, 0) << e.out << e.err;
  for (const std::string& rel : ours) EXPECT_FALSE(home.exists(rel)) << rel;
  for (const std::string& rel : mine) EXPECT_EQ(home.read(rel), "mine") << rel;

  // A removal sweeps as well, the program copy's folder included.
  home.write(ours[0], kKey);
  home.write(ours[2], kKey);
  e = RunProgram(home, {.args = {"--yes", "--remove", "--tools", "codex,claude-code"}});
  ASSERT_EQ(e.status, 0) << e.out << e.err;
  EXPECT_FALSE(home.exists(ours[0]));
  EXPECT_FALSE(home.exists(testsupport::kStateDirRel + "/bin")) << "the emptied folder goes";
  for (const std::string& rel : mine) EXPECT_EQ(home.read(rel), "mine") << rel;
}

TEST(ProtectTest, ReadOnlyHardLinkedAndLinkedAheadConfigs) {
  TempHome home;
  home.addCrontab();
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  const std::string readOnly = "{\n  \"theme\": \"dark\"\n}\n";
  home.write(".qwen/settings.json", readOnly, 0444);
  home.write("dotfiles/crush.json", "{}\n");
  fs::create_directories(home.path(".config/crush"));
  fs::create_hard_link(home.path("dotfiles/crush.json"), home.path(".config/crush/crush.json"));
  if (testsupport::kSymlinks) {
    home.symlink(home.path("dotfiles/codex/config.toml"), ".codex/config.toml");
  }

  Exited e = RunProgram(
      home, {.args = {"--yes", "--tools", "codex,crush,qwen", "--base", gw.base(), "--key", kKey}});
  EXPECT_EQ(e.status, 1) << e.out << e.err;

  // Read-only: refused for that tool alone, the file as it was.
  EXPECT_NE(e.out.find("Qwen Code: error: " + home.path(".qwen/settings.json") +
                       " is read-only, so the file was left unchanged\n"),
            std::string::npos)
      << e.out;
  EXPECT_EQ(home.read(".qwen/settings.json"), readOnly);
  EXPECT_EQ(home.mode(".qwen/settings.json"), 0444);

  // A hard link: written, with a word that the other name keeps the old content.
  EXPECT_NE(e.out.find("Crush: done\n"), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("  warning: " + home.path(".config/crush/crush.json") +
                       " had other names (hard links); they keep the old content\n"),
            std::string::npos)
      << e.out;
  EXPECT_EQ(home.read("dotfiles/crush.json"), "{}\n");
  EXPECT_NE(home.read(".config/crush/crush.json").value_or("").find("harrowind"),
            std::string::npos);

  // A link to a file not made yet: the file is made there, the link stays.
  EXPECT_NE(e.out.find("Codex: done\n"), std::string::npos) << e.out;
  if (testsupport::kSymlinks) {
    EXPECT_TRUE(fs::is_symlink(home.path(".codex/config.toml")));
    EXPECT_NE(home.read("dotfiles/codex/config.toml").value_or("").find("harrowind"),
              std::string::npos);
  }
}

// The user pointed the shared provider slots of two tools at another
// provider with its own key: a refresh, with or without a key of ours, says
// so and leaves them alone, and the other key never reaches the gateway.
TEST(ProtectTest, ARefreshNeverSendsAnotherProvidersKey) {
  TempHome home;
  home.addCrontab();
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {}});
  Exited e = RunProgram(home, {.args = {"--yes", "--tools", "claude-code,cline", "--base",
                                        gw.base(), "--key", kKey}});
  ASSERT_EQ(e.status, 0) << e.out << e.err;

  constexpr char kForeign[] = "sk-other-FOREIGN0123456789abcdef";
  std::map<std::string, std::string> pointedElsewhere;
  for (const auto& entry : fs::recursive_directory_iterator(home.home())) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || path.find(".harrowind-backup-") != std::string::npos ||
        path.rfind(home.path(testsupport::kStateDirRel), 0) == 0) {
      continue;
    }
    std::string text = TempHome::readAbsolute(path).value_or("");
    if (text.find(kKey) == std::string::npos) continue;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{kKey, kForeign},
                                   {gw.base(), "https://api.other.example"}}) {
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
      }
    }
    home.write(fs::relative(path, home.home()).string(), text);
    pointedElsewhere[path] = text;
  }
  ASSERT_GE(pointedElsewhere.size(), 2u);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--update"}, {"--update", "--key", kKey}}) {
    const size_t seen = gw.requests().size();
    e = RunProgram(home, {.args = args});
    EXPECT_EQ(e.status, 0) << e.out << e.err;
    EXPECT_EQ(e.out,
              "Claude Code: no longer set up for Harrowind; run setup again to take it back\n"
              "Cline CLI: no longer set up for Harrowind; run setup again to take it back\n")
        << args.size();
    const auto requests = gw.requests();
    for (size_t i = seen; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].authorization.find("FOREIGN"), std::string::npos)
          << requests[i].authorization;
    }
    for (const auto& [path, text] : pointedElsewhere) {
      EXPECT_EQ(TempHome::readAbsolute(path), text) << path;
    }
  }
}

}  // namespace
}  // namespace cli
