// The dry run through the real program in a temporary HOME against the
// stand-in gateway: it writes nothing at all, its diffs applied with patch
// give exactly the bytes a real run then writes, no key shows in clear, and
// refusals end it as they end a real run. Also the backups that a run of
// refreshes leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/env.h"
#include "setup/mask.h"
#include "setup/mask_file.h"
#include "support/gateway.h"
#include "support/program.h"
#include "support/temp_home.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testsupport::Gateway;
using testsupport::GatewayOptions;
using testsupport::TempHome;

constexpr char kKey[] = "sk-hrwd-dryrun0123456789abcdef";
constexpr char kWebKey[] = "sk-hrwd-dryweb0123456789abcdef";
// A key of an earlier install, still in the user's file.
constexpr char kOldKey[] = "sk-hrwd-olderkey0123456789abcd";
const std::string kStateRel = testsupport::kStateDirRel + "/setup.json";
const std::string kHermesConfig = std::string(testsupport::kHermesRel) + "/config.yaml";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using testsupport::Exited;

// The real program in the sandbox with args and no input.
Exited runProgram(const TempHome& home, const std::vector<std::string>& args) {
  return testsupport::RunProgram(home, {.args = args});
}

// Every entry under the home with its kind, permission bits, modification
// time and bytes (or link target), and the stand-in scheduler's task: any
// write, even of the same bytes, or a file made and taken away again, shows.
std::map<std::string, std::string> snapshot(const TempHome& home) {
  std::map<std::string, std::string> out;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(home.home())) {
    const fs::file_status st = e.symlink_status();
    std::string what = std::to_string(static_cast<int>(st.type())) + " " +
                       std::to_string(static_cast<int>(st.permissions())) + " ";
    if (!fs::is_symlink(st)) {
      what += std::to_string(e.last_write_time().time_since_epoch().count()) + " ";
    }
    if (fs::is_symlink(st)) {
      what += fs::read_symlink(e.path()).string();
    } else if (fs::is_regular_file(st)) {
      what += slurp(e.path().string());
    }
    out[fs::relative(e.path(), home.home()).string()] = what;
  }
  out["<home itself>"] =
      std::to_string(fs::last_write_time(home.home()).time_since_epoch().count());
  out["<daily task>"] = home.dailyTask().value_or("<none>");
  return out;
}

// A file's text as the diffs show it: the keys of these tests, and any other
// secret, hidden.
std::string masked(const std::string& path, const std::string& text) {
  return setup::maskFileSecrets(text, setup::syntaxOf(path), setup::Secrets{kKey, kWebKey});
}

void expectNoKeyInClear(const std::string& text, const std::string& what) {
  for (const char* key : {kKey, kWebKey, kOldKey}) {
    EXPECT_EQ(text.find(key), std::string::npos) << what << " shows " << key;
  }
  // Nor their ends, which a careless mask would leave.
  EXPECT_EQ(text.find("0123456789abcd"), std::string::npos) << what;
}

// The files a dry run's report shows as changed ("--- <path>" lines) and as
// unchanged, by absolute path.
struct Reported {
  std::vector<std::string> changed, unchanged;
};

Reported reported(const std::string& out) {
  Reported r;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("--- ", 0) == 0) r.changed.push_back(line.substr(4));
    const std::string tail = ": unchanged";
    if (line.rfind("  ", 0) == 0 && line.size() > tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
        platform::IsAbsPath(line.substr(2))) {
      r.unchanged.push_back(line.substr(2, line.size() - 2 - tail.size()));
    }
  }
  return r;
}

// Applies the dry run's report with patch -p0 to masked copies of the files
// as they are now (paths made relative to the home), runs the real program
// with realArgs, and checks that each patched copy is, keys masked, the real
// run's bytes, and that the files reported unchanged stayed so. Returns the
// real run.
Exited expectDiffsGiveTheRealBytes(const TempHome& home, const std::string& dryOut,
                                   const std::vector<std::string>& realArgs) {
  const Reported r = reported(dryOut);
  EXPECT_FALSE(r.changed.empty());
  const std::string scratch = home.path("../patched");
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const std::string prefix = home.home() + platform::PathSeparator();
  std::map<std::string, std::optional<std::string>> unchanged;
  for (const std::string& path : r.unchanged) unchanged[path] = TempHome::readAbsolute(path);
  for (const std::string& path : r.changed) {
    EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
    if (auto now = TempHome::readAbsolute(path)) {
      const fs::path copy = fs::path(scratch) / path.substr(prefix.size());
      fs::create_directories(copy.parent_path());
      std::ofstream(copy, std::ios::binary) << masked(path, *now);
    }
  }
  std::string patchText;
  std::istringstream in(dryOut);
  for (std::string line; std::getline(in, line);) {
    if ((line.rfind("--- ", 0) == 0 || line.rfind("+++ ", 0) == 0) &&
        line.compare(4, prefix.size(), prefix) == 0) {
      line = line.substr(0, 4) + line.substr(4 + prefix.size());
    }
    patchText += line + "\n";
  }
  std::ofstream(home.path("../report.diff"), std::ios::binary) << patchText;
#ifndef _WIN32
  // patch is a Linux program; the diffs it applies are the same text on Windows.
  const std::string cmd = "cd " + testsupport::ShellQuote(scratch) +
                          " && /usr/bin/patch -s -p0 -N -r- < " +
                          testsupport::ShellQuote(home.path("../report.diff")) + " > " +
                          testsupport::ShellQuote(home.path("../patch.log")) + " 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << slurp(home.path("../patch.log"));
#endif

  const Exited real = runProgram(home, realArgs);
  for (const std::string& path : r.changed) {
    const std::optional<std::string> written = TempHome::readAbsolute(path);
    EXPECT_TRUE(written) << path;
    if (!written) continue;
#ifndef _WIN32
    EXPECT_EQ(slurp(scratch + "/" + path.substr(prefix.size())), masked(path, *written)) << path;
#endif
  }
  for (const auto& [path, before] : unchanged) {
    EXPECT_EQ(TempHome::readAbsolute(path), before) << path << " was reported unchanged";
  }
  return real;
}

// A HOME with the user's own settings in three tools, an earlier key in one.
void writeUserFiles(const TempHome& home) {
  home.write(".codex/config.toml",
             "model = \"o3\"\n# mine\n[profiles.fast]\nmodel = \"gpt-5\"\n\n"
             "[mcp_servers.docs]\ncommand = \"docs-server\"\n");
  home.write(".qwen/settings.json", std::string("{\n  \"theme\": \"dark\",\n  \"env\": {\n"
                                                "    \"HARROWIND_API_KEY\": \"") +
                                        kOldKey + "\",\n    \"OTHER\": \"1\"\n  }\n}");
  home.write(kHermesConfig, "model:\n  default: llama\n  provider: local\n# keep me\n");
}

TEST(DryRunProgramTest, InstallWritesNothingAndItsDiffsAreTheRealRun) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey, kWebKey}});
  writeUserFiles(home);
  const std::vector<std::string> args = {"--yes",  "--tools",   "codex,qwen,hermes,crush",
                                         "--base", gw.base(),   "--key",
                                         kKey,     "--web-key", kWebKey};
  std::vector<std::string> dryArgs = args;
  dryArgs.push_back("--dry-run");

  const auto before = snapshot(home);
  const Exited dry = runProgram(home, dryArgs);
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.err, "");
  EXPECT_EQ(snapshot(home), before);
  expectNoKeyInClear(dry.out, "the dry run");
  EXPECT_NE(dry.out.find(setup::maskKey(kKey)), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find(setup::maskKey(kOldKey)), std::string::npos) << dry.out;
  // The gateway saw the checks and the fetch of a real run.
  EXPECT_EQ(gw.requests().size(), 3u);
  EXPECT_NE(dry.out.find("Codex: 1 file would change\n  " + home.path(".codex/config.toml") +
                         ": update\n--- " + home.path(".codex/config.toml") + "\n"),
            std::string::npos)
      << dry.out;
  // A file that does not exist yet is a diff from nothing.
  EXPECT_NE(dry.out.find(": create\n"), std::string::npos);
  EXPECT_NE(dry.out.find("@@ -0,0 +1,"), std::string::npos);
  const std::string last = dry.out.substr(dry.out.rfind('\n', dry.out.size() - 2) + 1);
  EXPECT_EQ(last, "A real run would also save the setup state in " + home.path(kStateRel) +
                      " and set up the daily model refresh task (a copy of this program in " +
                      home.path(testsupport::kStateDirRel + "/bin") + ").\n");

  const Exited real = expectDiffsGiveTheRealBytes(home, dry.out, args);
  EXPECT_EQ(real.status, 0) << real.err;
  EXPECT_TRUE(home.exists(kStateRel));
  EXPECT_TRUE(home.hasDailyTask());

  // Once installed, a second dry run finds nothing to change.
  const auto installed = snapshot(home);
  const Exited again = runProgram(home, dryArgs);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(snapshot(home), installed);
  EXPECT_NE(again.out.find("Codex: nothing would change\n  " + home.path(".codex/config.toml") +
                           ": unchanged\n"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(again.out.find("--- "), std::string::npos) << again.out;
}

TEST(DryRunProgramTest, RefreshAndRemovalWriteNothingAndTheirDiffsAreTheRealRun) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  writeUserFiles(home);
  ASSERT_EQ(runProgram(
                home, {"--yes", "--tools", "codex,qwen,hermes", "--base", gw.base(), "--key", kKey})
                .status,
            0);

  // A catalog with a renamed model: the refresh would rewrite the model lists.
  std::string catalog = testsupport::SampleCatalog();
  const std::string name = "\"Harrowind Coder Mini\"";
  catalog.replace(catalog.find(name), name.size(), "\"Harrowind Coder Mini 2\"");
  gw.setCatalog(catalog);
  const auto installed = snapshot(home);
  const Exited dryUpdate = runProgram(home, {"--update", "--dry-run", "--key", kKey});
  EXPECT_EQ(dryUpdate.status, 0) << dryUpdate.err;
  EXPECT_EQ(snapshot(home), installed);
  expectNoKeyInClear(dryUpdate.out, "the refresh's dry run");
  EXPECT_NE(dryUpdate.out.find("+        \"name\": \"Harrowind Coder Mini 2\""), std::string::npos)
      << dryUpdate.out;
  EXPECT_EQ(dryUpdate.out.substr(dryUpdate.out.rfind('\n', dryUpdate.out.size() - 2) + 1),
            "A real run would leave the setup state and the daily task as they are.\n");
  const Exited update =
      expectDiffsGiveTheRealBytes(home, dryUpdate.out, {"--update", "--key", kKey});
  EXPECT_EQ(update.status, 0) << update.out << update.err;

  const auto refreshed = snapshot(home);
  const Exited dryRemove =
      runProgram(home, {"--yes", "--remove", "--dry-run", "--tools", "codex,qwen,hermes"});
  EXPECT_EQ(dryRemove.status, 0) << dryRemove.err;
  EXPECT_EQ(snapshot(home), refreshed);
  expectNoKeyInClear(dryRemove.out, "the removal's dry run");
  // The user's own default comes back, as a real removal gives it back.
  EXPECT_NE(dryRemove.out.find("+model = \"o3\"\n"), std::string::npos) << dryRemove.out;
  EXPECT_EQ(dryRemove.out.substr(dryRemove.out.rfind('\n', dryRemove.out.size() - 2) + 1),
            "A real run would also save the setup state in " + home.path(kStateRel) +
                " and remove the daily model refresh task.\n");
  const Exited removed = expectDiffsGiveTheRealBytes(
      home, dryRemove.out, {"--yes", "--remove", "--tools", "codex,qwen,hermes"});
  EXPECT_EQ(removed.status, 0) << removed.err;
}

TEST(DryRunProgramTest, RefusalsEndItAsTheyEndARealRun) {
  static const struct {
    const char* name;
    const char* key;
    const char* qwenFile;
  } cases[] = {
      {"a key the gateway refuses", "sk-hrwd-refused0123456789abc", "{}\n"},
      {"a file that does not parse", kKey, "{\"theme\": \"dark\",,}\n"},
  };
  for (const auto& c : cases) {
    TempHome home;
    home.addCrontab();
    Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
    home.write(".qwen/settings.json", c.qwenFile);
    const std::vector<std::string> args = {"--yes",   "--tools", "codex,qwen", "--base",
                                           gw.base(), "--key",   c.key};
    std::vector<std::string> dryArgs = args;
    dryArgs.push_back("--dry-run");

    const auto before = snapshot(home);
    const Exited dry = runProgram(home, dryArgs);
    EXPECT_EQ(snapshot(home), before) << c.name;
    const Exited real = runProgram(home, args);
    EXPECT_EQ(dry.status, 1) << c.name;
    EXPECT_EQ(real.status, 1) << c.name;
    EXPECT_EQ(dry.err, real.err) << c.name;
    EXPECT_NE(dry.err, "") << c.name;
    // The refused tool's report line is the real run's, word for word.
    const std::string qwenLine = "Qwen Code: error: ";
    const size_t at = real.out.find(qwenLine);
    if (at != std::string::npos) {
      const std::string line = real.out.substr(at, real.out.find('\n', at) - at + 1);
      EXPECT_NE(dry.out.find(line), std::string::npos) << c.name << "\n" << dry.out;
      EXPECT_NE(dry.out.find("Codex: 1 file would change\n"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(dry.out, real.out) << c.name;
    }
  }
}

// The user's files hold secrets of every shape next to the parts an install
// changes: another service's tokens, passwords, Bearer values, older keys
// with the characters that end a word, keys continued over lines. Their files
// are small, so the diffs show every line. None of it may show in clear.
TEST(DryRunProgramTest, DiffsShowNoSecretOfAnyKind) {
  static const struct {
    std::string file;
    const char* text;
    const char* secret;
  } cases[] = {
      {".claude/settings.json",
       "{\n    \"env\": {\n        \"GITHUB_TOKEN\": \"ghp_GHTOKENSECRET0123456789\",\n"
       "        \"GEMINI_API_KEY\": \"AIzaGEMINISECRET0123456789\",\n"
       "        \"OLD\": \"sk-hrwd-old,#;)}]>OLDJSONSECRET0123\"\n    },\n"
       "    // was sk-proj-COMMENTSECRET0123\n"
       "    \"headers\": {\"X-Auth\": \"Bearer BEARERJSONSECRET0123\"}\n}\n",
       "SECRET"},
      {".codex/config.toml",
       "model = \"o3\"\n[mcp_servers.gh]\nurl = \"https://example.com/mcp\"\n"
       "http_headers = { \"X-Auth\" = \"bearer BEARERTOMLSECRET0123\" }\n"
       "[notes]\nold = \"\"\"sk-hrwd-CONTFIRST\\\n    CONTTOMLSECRET0123\"\"\"\n"
       "client_secret = 'TOMLPLAINSECRET0123'\n",
       "SECRET"},
      {kHermesConfig,
       "model:\n  default: llama\n  provider: local\nnotes:\n  old: >\n"
       "    sk-hrwd-FOLDFIRST0123\n    FOLDYAMLSECRET0123\n"
       "  password: YAMLPASSSECRET0123\n  quoted: \"sk-hrwd-QFIRST\\\n    QYAMLSECRET0123\"\n",
       "SECRET"},
  };
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {}});
  for (const auto& c : cases) home.write(c.file, c.text);
  // A key with a quote inside, which every file holds escaped.
  const std::string key = "sk-hrwd-qu\"oteKEYSECRET0123456789";
  const Exited dry = runProgram(home, {"--yes", "--dry-run", "--tools", "claude-code,codex,hermes",
                                       "--base", gw.base(), "--key", key});
  EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
  for (const auto& c : cases) {
    // The file is in the report, whole.
    EXPECT_NE(dry.out.find("--- " + home.path(c.file) + "\n"), std::string::npos) << c.file;
  }
  EXPECT_NE(dry.out.find("\"GITHUB_TOKEN\": \""), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("provider: local"), std::string::npos) << dry.out;
  for (const std::string& text : {dry.out, dry.err}) {
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(text.find("oteKEY"), std::string::npos) << text;
  }
}

// Our backups of one file, by the name pattern the program gives them.
std::vector<std::string> backupsOf(const TempHome& home, const std::string& dir,
                                   const std::string& file) {
  std::vector<std::string> out;
  for (const std::string& name : home.list(dir)) {
    if (name.rfind(file + ".harrowind-backup-", 0) == 0) out.push_back(home.path(dir + "/" + name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(BackupsProgramTest, TwelveRefreshesKeepTheOriginalAndTheNewestTenBackups) {
  TempHome home;
  home.addCrontab();
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  const std::string original = "{\n  \"theme\": \"dark\"\n}\n";
  home.write(".qwen/settings.json", original);
  // The user's own files that look like ours: a backup name of another file,
  // and one of this file with a stamp not of our form.
  const std::string other = ".qwen/settings.json.bak.harrowind-backup-20200101T000000.000000000Z";
  const std::string odd = ".qwen/settings.json.harrowind-backup-old";
  const std::string lookalike = ".qwen/other.json.harrowind-backup-20200101T000000.000000000Z";
  for (const std::string& f : {other, odd, lookalike}) home.write(f, "mine: " + f + "\n");

  std::vector<std::string> made;
  const auto collect = [&made](const std::string& out) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("  backup: ", 0) == 0) made.push_back(line.substr(10));
    }
  };
  const Exited installed =
      runProgram(home, {"--yes", "--tools", "qwen", "--base", gw.base(), "--key", kKey});
  ASSERT_EQ(installed.status, 0) << installed.err;
  collect(installed.out);
  std::string catalog = testsupport::SampleCatalog();
  const std::string name = "\"Harrowind Fast\"";
  const size_t at = catalog.find(name);
  ASSERT_NE(at, std::string::npos);
  for (int i = 1; i <= 12; ++i) {
    std::string changed = catalog;
    changed.replace(at, name.size(), "\"Harrowind Fast " + std::to_string(i) + "\"");
    gw.setCatalog(changed);
    const Exited r = runProgram(home, {"--update", "--key", kKey});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    collect(r.out);
  }
  ASSERT_EQ(made.size(), 13u);
  const std::vector<std::string> newest(made.end() - 10, made.end());
  std::vector<std::string> kept{made.front()};
  kept.insert(kept.end(), newest.begin(), newest.end());
  std::vector<std::string> left;
  for (const std::string& b : backupsOf(home, ".qwen", "settings.json")) {
    if (b != home.path(odd)) left.push_back(b);
  }
  EXPECT_EQ(left, kept);
  // The first backup is the only copy of the file from before our first write.
  EXPECT_EQ(TempHome::readAbsolute(made.front()), original);
  // Each kept backup holds what the file held before that write.
  EXPECT_NE(TempHome::readAbsolute(newest.back()).value_or("").find("Harrowind Fast 11"),
            std::string::npos);
  for (const std::string& f : {other, odd, lookalike}) {
    EXPECT_EQ(home.read(f), "mine: " + f + "\n") << f;
  }
}

}  // namespace
}  // namespace cli
