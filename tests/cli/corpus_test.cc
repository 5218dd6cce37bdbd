// Users' configuration files in the shapes people write them (comments, tabs,
// CRLF, a previous provider, multi-line defaults), each taken through the real
// program: install, three refreshes, removal. Every file the user had comes
// back byte for byte, and no file is left holding anything of ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/gateway.h"
#include "support/program.h"
#include "support/temp_home.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testsupport::TempHome;

constexpr char kKey[] = "sk-hrwd-corpus0123456789abcdef";

// The corpus: tests/cli/corpus/<tool ID>/<case>/ holds the files of one home.
std::string corpusDir() { return std::string(HW_SOURCE_DIR) + "/tests/cli/corpus"; }

struct Case {
  std::string tool;
  std::string name;
  std::map<std::string, std::string> files;  // home-relative path to bytes
};

std::vector<Case> corpus() {
  std::vector<Case> out;
  std::set<fs::path> dirs;
  for (const auto& t : fs::directory_iterator(corpusDir())) {
    for (const auto& c : fs::directory_iterator(t.path())) dirs.insert(c.path());
  }
  for (const fs::path& dir : dirs) {
    Case c{dir.parent_path().filename().string(), dir.filename().string(), {}};
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::string rel = fs::relative(e.path(), dir).generic_string();
      // Hermes Agent's files lie where the system has its home.
      if (rel.starts_with(".hermes/")) rel = testsupport::kHermesRel + rel.substr(7);
      c.files[rel] = TempHome::readAbsolute(e.path().string()).value_or("");
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Every regular file under the home but the program's own state, backups left out.
std::map<std::string, std::string> homeFiles(const TempHome& home) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(home.home())) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), home.home()).generic_string();
    if (rel.starts_with(testsupport::kStateDirRel + "/")) continue;
    if (rel.find(".harrowind-backup-") != std::string::npos) continue;
    out[rel] = home.read(rel).value_or("");
  }
  return out;
}

std::string describe(const testsupport::Exited& e) {
  return "status " + std::to_string(e.status) + "\n" + e.out + e.err;
}

TEST(CorpusTest, InstallRefreshRemoveGivesBackEveryFile) {
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  const std::vector<Case> cases = corpus();
  ASSERT_GE(cases.size(), 12u);
  int whole = 0;
  for (const Case& c : cases) {
    const std::string id = c.tool + "/" + c.name;
    SCOPED_TRACE(id);
    TempHome home;
    home.addCrontab();
    for (const auto& [rel, bytes] : c.files) home.write(rel, bytes, 0644);

    auto install = testsupport::RunProgram(
        home, {.args = {"--yes", "--tools", c.tool, "--key", kKey, "--base", gw.base()}});
    ASSERT_EQ(install.status, 0) << describe(install);
    bool changed = false;
    for (const auto& [rel, bytes] : c.files) changed = changed || home.read(rel) != bytes;
    EXPECT_TRUE(changed) << "the install left every file of the case as it was";

    for (int i = 0; i < 3; ++i) {
      auto refresh = testsupport::RunProgram(home, {.args = {"--update"}});
      ASSERT_EQ(refresh.status, 0) << describe(refresh);
    }
    auto remove = testsupport::RunProgram(home, {.args = {"--yes", "--remove", "--tools", c.tool}});
    ASSERT_EQ(remove.status, 0) << describe(remove);

    const std::map<std::string, std::string> after = homeFiles(home);
    std::string lost;
    for (const auto& [rel, bytes] : c.files) {
      auto it = after.find(rel);
      if (it == after.end()) {
        lost += rel + " is gone\n";
      } else if (it->second != bytes) {
        lost += rel + " came back as:\n" + it->second + "\n--- instead of:\n" + bytes + "\n";
      }
    }
    for (const auto& [rel, bytes] : after) {
      if (!c.files.count(rel) && bytes.find("harrowind") != std::string::npos) {
        lost += rel + " still holds our entries:\n" + bytes + "\n";
      }
    }
    EXPECT_EQ(lost, "");
    if (lost.empty()) ++whole;
  }
  std::printf("%d of %zu cases came back whole\n", whole, cases.size());
}

}  // namespace
}  // namespace cli
