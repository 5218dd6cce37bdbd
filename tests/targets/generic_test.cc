// The generic tool driven by a small test adapter over real files in a temporary HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "support/temp_home.h"
#include "support/test_env.h"
#include "targets/files.h"
#include "targets/paths.h"
#include "targets/target.h"

namespace targets {
namespace {

// Tests match this sentinel with base::Is; the message shown to the user is attached separately
// through WithIdentity.
inline constexpr base::Sentinel ErrUnparsable{"unparsable"};

// Appends a line "harrowind" unless present; refuses a file holding "BAD".
base::Result<Bytes> addLine(const Bytes& current, const Config&, FileReport&) {
  // A missing file (an empty Bytes) reads as empty text, so the result is just the one line.
  std::string text = current.value_or("");
  if (text.find("BAD") != std::string::npos) {
    return base::Fail(
        base::WithIdentity(ErrUnparsable, "the file is not text, so it was left unchanged"));
  }
  // When the line is already there, the text comes back unchanged, which lets a second apply find
  // nothing to do.
  if (text.find("harrowind\n") != std::string::npos) return text;
  return text + "harrowind\n";
}

// The drop side passes a "BAD" file to addLine, so apply and remove refuse it with the same error.
base::Result<Bytes> dropLine(const std::string& current, const Config&) {
  FileReport unused;
  if (current.find("BAD") != std::string::npos) return addLine(current, Config{}, unused);
  std::string text = current;
  size_t at = text.find("harrowind\n");
  // With no line to drop, an empty Bytes comes back; RemoveNotes shows that such a file is left
  // untouched.
  if (at == std::string::npos) return Bytes{};
  // 10 is the length of the line searched for, newline included, so exactly its first occurrence
  // is removed.
  return text.erase(at, 10);
}

ToolSpec testTool(const testsupport::TempHome&) {
  ToolSpec t;
  t.id = "test";
  t.name = "Test Tool";
  t.note = "Restart Test Tool.";
  // files is a function, so the two paths are resolved against the home in force each time it is
  // called.
  t.files = [] {
    return std::vector<ConfigFile>{{home({".test", "a.conf"}), addLine, dropLine},
                                   {home({".test", "b.conf"}), addLine, dropLine}};
  };
  return t;
}

TEST(GenericTest, CreatesThenUpdatesThenIsUpToDate) {
  testsupport::TempHome h;
  h.write(".test/b.conf", "");
  ToolSpec target = testTool(h);

  // a.conf is missing, so its edit is "create"; b.conf exists but is empty, so its edit is
  // "update". Edits follow the order of files.
  auto planned = plan(target, Config{}, Mode::Install);
  ASSERT_TRUE(planned);
  ASSERT_EQ(planned->edits.size(), 2u);
  EXPECT_EQ(planned->edits[0].change.action, "create");
  EXPECT_EQ(planned->edits[1].change.action, "update");
  EXPECT_FALSE(h.exists(".test/a.conf"));  // planning writes nothing

  Outcome first = apply(target, Config{});
  ASSERT_FALSE(first.error);
  EXPECT_EQ(first.result.note, "Restart Test Tool.");
  ASSERT_EQ(first.result.changes.size(), 2u);
  EXPECT_EQ(first.result.changes[0].path, h.path(".test/a.conf"));
  // Only b.conf existed before, so only it is backed up, and its backup is empty.
  ASSERT_EQ(first.result.backups.size(), 1u);  // only the existing, empty file
  EXPECT_EQ(h.read(".test/" + platform::BaseName(first.result.backups[0])), "");
  EXPECT_EQ(h.read(".test/a.conf"), "harrowind\n");
  if (testsupport::kPermissionBits) {
    // A file the apply creates gets 0600.
    EXPECT_EQ(h.mode(".test/a.conf"), 0600);
  }

  auto filesBefore = h.list(".test");
  // Both files now hold the line, so nothing is written, backed up or listed as a change.
  Outcome again = apply(target, Config{});
  ASSERT_FALSE(again.error);
  EXPECT_TRUE(again.result.changes.empty());
  EXPECT_TRUE(again.result.backups.empty());
  EXPECT_EQ(again.result.note, "Already up to date.");
  // The folder listing is unchanged, so no temporary or backup was added.
  EXPECT_EQ(h.list(".test"), filesBefore);
}

// A file whose apply puts "gateway" in place of whatever it held, reporting
// that value as replaced at the place "line"; its drop gives back the
// value recorded for that place, and counts the records it was given.
ConfigFile replacingFile(const std::string& name, std::shared_ptr<std::vector<size_t>> priorsSeen) {
  return ConfigFile{
      home({".test", name}),
      [](const Bytes& current, const Config&, FileReport& report) -> base::Result<Bytes> {
        // The recorded value is the file's current content, which is empty (nullopt) for a missing
        // file such as c.conf.
        report.replaced.push_back(Replacement{"line", current});
        return Bytes{"gateway\n"};
      },
      [priorsSeen](const std::string&, const Config& cfg) -> base::Result<Bytes> {
        // Records how many priors this file's drop received, so the removal below can check that
        // records went to the right files.
        priorsSeen->push_back(cfg.priors.size());
        for (const Prior& p : cfg.priors) {
          if (p.place == "line" && p.value) return Bytes{*p.value};
        }
        return Bytes{""};
      }};
}

TEST(GenericTest, OnePlanGivesDraftsEditsAndTheReplacedValues) {
  testsupport::TempHome h;
  h.write(".test/a.conf", "mine\n");
  h.write(".test/b.conf", "gateway\n");
  auto priorsSeen = std::make_shared<std::vector<size_t>>();
  ToolSpec t = testTool(h);
  t.files = [priorsSeen] {
    return std::vector<ConfigFile>{replacingFile("a.conf", priorsSeen),
                                   replacingFile("b.conf", priorsSeen),
                                   replacingFile("c.conf", priorsSeen)};
  };

  auto planned = plan(t, Config{}, Mode::Install);
  ASSERT_TRUE(planned) << planned.error().Message();
  ASSERT_EQ(planned->drafts.size(), 3u);
  EXPECT_EQ(planned->drafts[0].action, "update");
  EXPECT_EQ(planned->drafts[0].before, "mine\n");
  EXPECT_EQ(planned->drafts[0].after, "gateway\n");
  // b.conf already holds "gateway\n", so it has no action and its replaced record is not kept;
  // only two records follow.
  EXPECT_EQ(planned->drafts[1].action, "");  // already what the apply gives
  EXPECT_EQ(planned->drafts[1].before, planned->drafts[1].after);
  EXPECT_EQ(planned->drafts[2].action, "create");
  EXPECT_FALSE(planned->drafts[2].before);
  ASSERT_EQ(changesOf(*planned).size(), 2u);
  // Only a file that changes replaced anything, and each record names its
  // file, under the form that every spelling of it shares.
  ASSERT_EQ(planned->replaced.size(), 2u);
  // Each record's path is the PathKey form of the file path.
  EXPECT_EQ(planned->replaced[0].path, platform::PathKey(h.path(".test/a.conf")));
  EXPECT_EQ(planned->replaced[0].value, "mine\n");
  EXPECT_EQ(planned->replaced[1].path, platform::PathKey(h.path(".test/c.conf")));
  // c.conf was missing, so the value it replaced is empty.
  EXPECT_FALSE(planned->replaced[1].value);
  EXPECT_FALSE(h.exists(".test/c.conf"));  // planning writes nothing

  // carryOut writes from the plan already made, and the result carries the same replaced records.
  Outcome installed = carryOut(t, std::move(*planned), Mode::Install);
  ASSERT_FALSE(installed.error);
  ASSERT_EQ(installed.result.replaced.size(), 2u);
  EXPECT_EQ(h.read(".test/c.conf"), "gateway\n");

  // A removal gives each file only its own records back.
  Config removal;
  removal.priors = installed.result.replaced;
  // A record for a path outside the tool is added; no file's drop may receive it.
  removal.priors.push_back(Prior{h.path(".test/elsewhere.conf"), "line", "not ours"});
  auto undo = plan(t, removal, Mode::Remove);
  ASSERT_TRUE(undo);
  // a.conf and c.conf each get their one record. b.conf, which recorded nothing on install, gets
  // none, and the foreign record reaches no file.
  EXPECT_EQ(*priorsSeen, (std::vector<size_t>{1, 0, 1}));
  ASSERT_EQ(undo->drafts.size(), 3u);
  EXPECT_EQ(undo->drafts[0].after, "mine\n");
  // c.conf's record has no value, so its drop returns "". The file that install created is then
  // planned as "remove".
  EXPECT_EQ(undo->drafts[2].action, "remove");
  EXPECT_EQ(undo->drafts[2].after, "");
  // A removal plan keeps no replaced values.
  EXPECT_TRUE(undo->replaced.empty());
}

TEST(GenericTest, NothingProducedForAMissingFileLeavesItMissing) {
  testsupport::TempHome h;
  ToolSpec t = testTool(h);
  t.files = [] {
    // The apply produces nothing for a file that does not exist. The drop is null, which this
    // apply-only test never calls.
    return std::vector<ConfigFile>{
        {home({"absent.conf"}),
         [](const Bytes&, const Config&, FileReport&) -> base::Result<Bytes> { return Bytes{}; },
         nullptr}};
  };
  Outcome out = apply(t, Config{});
  ASSERT_FALSE(out.error);
  EXPECT_EQ(out.result.note, "Already up to date.");
  EXPECT_FALSE(h.exists("absent.conf"));
}

TEST(GenericTest, RemoveNotes) {
  testsupport::TempHome h;
  ToolSpec target = testTool(h);
  Outcome none = remove(target, {});
  ASSERT_FALSE(none.error);
  // With no files at all, remove reports that nothing was found and creates no .test folder.
  EXPECT_EQ(none.result.note, "No Harrowind entries found.");
  EXPECT_FALSE(h.exists(".test"));

  h.write(".test/a.conf", "mine\nharrowind\n");
  h.write(".test/b.conf", "theirs\n");
  Outcome one = remove(target, {});
  ASSERT_FALSE(one.error);
  // Once something was removed the note is empty, unlike the two other outcomes.
  EXPECT_EQ(one.result.note, "");
  ASSERT_EQ(one.result.changes.size(), 1u);
  EXPECT_EQ(one.result.changes[0].action, "remove");
  EXPECT_EQ(one.result.backups.size(), 1u);
  EXPECT_EQ(h.read(".test/a.conf"), "mine\n");

  h.write(".test/a.conf", "harrowind\n");
  ASSERT_FALSE(remove(target, {}).error);
  // Dropping the only line leaves an empty file, which is kept.
  EXPECT_EQ(h.read(".test/a.conf"), "");  // emptied, not deleted
}

TEST(GenericTest, SecondFileUnparsableWritesNothing) {
  static const struct {
    const char* name;
    const char* first;  // content of the first file, which alone would change
    bool remove;
  } cases[] = {
      {"apply", "mine\n", false},
      {"remove", "mine\nharrowind\n", true},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(".test/a.conf", c.first);
    h.write(".test/b.conf", "BAD");
    ToolSpec target = testTool(h);
    // In both modes a.conf alone would change, yet b.conf's refusal stops everything: every file
    // is worked out before any write.
    Outcome out = c.remove ? remove(target, {}) : apply(target, Config{});
    ASSERT_TRUE(out.error) << c.name;
    EXPECT_TRUE(base::Is(*out.error, ErrUnparsable)) << c.name;
    // The error message is the file's path, then ": ", then the adapter's text.
    EXPECT_EQ(out.error->Message(),
              h.path(".test/b.conf") + ": the file is not text, so it was left unchanged")
        << c.name;
    EXPECT_TRUE(out.result.changes.empty()) << c.name;
    EXPECT_EQ(h.read(".test/a.conf"), c.first) << c.name;
    EXPECT_EQ(h.list(".test"), (std::vector<std::string>{"a.conf", "b.conf"})) << c.name;
    if (!c.remove) {
      // plan alone returns the same sentinel, so the refusal happens during planning.
      EXPECT_TRUE(base::Is(plan(target, Config{}, Mode::Install).error(), ErrUnparsable));
    }
  }
}

TEST(GenericTest, UnreadableFileStopsBeforeWriting) {
  testsupport::TempHome h;
  // Reading b.conf fails, and the run stops before a.conf is created.
  h.write(".test/b.conf/inside", "x");  // a directory where a file should be
  Outcome out = apply(testTool(h), Config{});
  ASSERT_TRUE(out.error);
  EXPECT_NE(out.error->Message().find(h.path(".test/b.conf")), std::string::npos);
  EXPECT_FALSE(h.exists(".test/a.conf"));
}

TEST(GenericTest, SecondWriteFailsGivesPartialResult) {
  testsupport::TempHome h;
  h.write(".test/a.conf", "one\n");
  h.write(".test/b.conf", "two\n");
  Outcome out;
  {
    testsupport::TestEnv env;
    // Only the rename onto b.conf fails; a.conf's rename goes through the real system. Files are
    // replaced one by one, so a later failure leaves earlier ones replaced.
    env.renameHook = [](const std::string& from, const std::string& to) -> base::Status {
      if (platform::BaseName(to) == "b.conf") return base::Fail("rename refused");
      return platform::SystemEnv().rename(from, to);
    };
    out = apply(testTool(h), Config{});
  }

  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->Message(), "rename refused");
  // The partial result lists only the change that was made.
  ASSERT_EQ(out.result.changes.size(), 1u);
  EXPECT_EQ(out.result.changes[0].path, h.path(".test/a.conf"));
  // Only the replaced file keeps its backup: the failed one leaves none.
  ASSERT_EQ(out.result.backups.size(), 1u);
  EXPECT_EQ(platform::DirName(out.result.backups[0]), h.path(".test"));
  EXPECT_TRUE(IsBackupName(platform::BaseName(out.result.backups[0]), "a.conf"));
  for (const std::string& name : h.list(".test")) {
    EXPECT_FALSE(IsBackupName(name, "b.conf")) << name;
  }
  // a.conf has its new content and b.conf its old.
  EXPECT_EQ(h.read(".test/a.conf"), "one\nharrowind\n");
  EXPECT_EQ(h.read(".test/b.conf"), "two\n");
}

TEST(GenericTest, ApplyWorksFromTheFileAsItIsNow) {
  testsupport::TempHome h;
  ToolSpec target = testTool(h);
  // The plan saw a.conf missing. Writing a.conf before apply shows that apply reads the files
  // again rather than reusing an earlier plan.
  ASSERT_EQ(plan(target, Config{}, Mode::Install)->edits.at(0).change.action, "create");
  h.write(".test/a.conf", "harrowind\n");
  Outcome out = apply(target, Config{});
  ASSERT_EQ(out.result.changes.size(), 1u);
  EXPECT_EQ(out.result.changes[0].path, h.path(".test/b.conf"));
}

TEST(GenericTest, ModelKeyWithoutCallback) {
  testsupport::TempHome h;
  Config cfg;
  cfg.modelsKey = "sk-hrwd-anything";
  // modelKey looks only at the ToolSpec's key callback; without one it fails with "no saved key".
  auto key = modelKey(testTool(h));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().Message(), "no saved key");

  ToolSpec withKey = testTool(h);
  withKey.key = []() -> base::Result<std::string> { return std::string("sk-saved"); };
  EXPECT_EQ(modelKey(withKey).value(), "sk-saved");
}

TEST(GenericTest, HomeJoinsElements) {
  testsupport::TempHome h;
  // With elements, home joins them under the temporary home; with none, it gives the home itself.
  EXPECT_EQ(home({".codex", "config.toml"}), h.path(".codex/config.toml"));
  EXPECT_EQ(home(), h.home());
}

}  // namespace
}  // namespace targets

namespace targets {
namespace {

// Another program's write of a file, done at the last look before the replace.
struct otherWriter {
  const char* name;
  const char* file;  // which of the tool's files it writes
  // act gets the full path of the file it is meant to change.
  std::function<void(const std::string& path)> act;
};

// Opening in in-and-out mode does not truncate, so "TWO\n" overwrites the four bytes of "two\n".
// The size stays the same and only the content differs.
void rewriteInPlace(const std::string& path) {
  // Same size, same inode: only the bytes tell.
  std::ofstream(path, std::ios::in | std::ios::out) << "TWO\n";
}

void replaceByRename(const std::string& path) {
  // The new content is written beside the file and renamed over it, so the path gets a different
  // file with a different size.
  std::ofstream(path + ".theirs") << "theirs, longer than before\n";
  std::filesystem::rename(path + ".theirs", path);
}

// Returns whether new content waits in dir under one of our temporary names.
bool staged(const std::string& dir) {
  // Any entry whose name starts with the prefix counts.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind(".harrowind-", 0) == 0) return true;
  }
  return false;
}

void anotherProcess(const std::string& path) {
#ifdef _WIN32
  const std::string cmd = "echo from a shell> \"" + path + "\"";
#else
  // The path is single-quoted for the shell; it comes from the temporary home.
  const std::string cmd = "printf 'from a shell\\n' > '" + path + "'";
#endif
  // std::system runs the write in a separate process, outside this process's file streams.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

TEST(GenericTest, FileChangedBeforeReplaceIsLeftAsTheOtherProgramWroteIt) {
  static const otherWriter cases[] = {
      {"second file rewritten in place, same size", "b.conf", rewriteInPlace},
      {"second file replaced by a rename", "b.conf", replaceByRename},
      {"first file written by another process", "a.conf", anotherProcess},
      {"second file deleted", "b.conf", [](const std::string& p) { std::filesystem::remove(p); }},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(".test/a.conf", "one\n");
    h.write(".test/b.conf", "two\n");
    const std::string target = h.path(std::string(".test/") + c.file);
    bool acted = false;
    std::optional<std::string> theirs;
    Outcome out;
    {
      // The other program acts at the last look before the replace: the
      // first read of the file once its new content waits beside it.
      testsupport::TestEnv env;
      // Fires once, on the first read of the target after an entry with the prefix appears in
      // .test. Every read, that one included, then goes to the real system, so it sees the other
      // program's change.
      env.readFileInfoHook = [&](const std::string& path) {
        if (!acted && path == target && staged(h.path(".test"))) {
          acted = true;
          c.act(path);
        }
        return platform::SystemEnv().readFileInfo(path);
      };
      out = apply(testTool(h), Config{});
    }
    theirs = h.read(std::string(".test/") + c.file);
    ASSERT_TRUE(acted) << c.name;
    ASSERT_TRUE(out.error) << c.name;
    // The run must notice the change and fail with ErrChanged; the message names the target file.
    EXPECT_TRUE(base::Is(*out.error, ErrChanged)) << c.name << ": " << out.error->Message();
    EXPECT_EQ(out.error->Message(), target + ": changed while we were working on it; run again")
        << c.name;
    EXPECT_TRUE(out.result.changes.empty()) << c.name;
    // Neither file is replaced: no tool is left half configured.
    const bool second = std::string(c.file) == "b.conf";
    // The file the other program left alone keeps its old content too.
    EXPECT_EQ(h.read(second ? ".test/a.conf" : ".test/b.conf"), second ? "one\n" : "two\n")
        << c.name;
    EXPECT_EQ(h.read(std::string(".test/") + c.file), theirs) << c.name;
    for (const std::string& name : h.list(".test")) {
      EXPECT_NE(name.rfind(".harrowind-", 0), 0u) << c.name << ": temporary " << name << " left";
    }
    // Nothing was replaced, so no backup is left either.
    EXPECT_TRUE(out.result.backups.empty()) << c.name;
    for (const std::string& name : h.list(".test")) {
      EXPECT_EQ(name.find(".harrowind-backup-"), std::string::npos) << c.name << ": " << name;
    }
  }
}

TEST(GenericTest, FileChangedWhileComputingIsNotOverwrittenNorBackedUpStale) {
  testsupport::TempHome h;
  h.write(".test/a.conf", "one\n");
  ToolSpec t = testTool(h);
  t.files = [&h] {
    return std::vector<ConfigFile>{
        {home({".test", "a.conf"}),
         [&h](const Bytes& current, const Config& cfg, FileReport& report) {
           // The tool itself saves its file while we compute.
           h.write(".test/a.conf", "saved by the tool\n");
           // The callback still gets the content read before this save, so its result is built on
           // old bytes.
           return addLine(current, cfg, report);
         },
         dropLine}};
  };
  Outcome out = apply(t, Config{});
  ASSERT_TRUE(out.error);
  EXPECT_TRUE(base::Is(*out.error, ErrChanged));
  // The tool's save stays, and no backup is made of either version.
  EXPECT_EQ(h.read(".test/a.conf"), "saved by the tool\n");
  EXPECT_TRUE(out.result.backups.empty());
}

TEST(GenericTest, NonRegularFileIsRefusedWithoutBlocking) {
  static const struct {
    const char* name;
    const char* make;  // a shell command run in .test; none makes a directory
  } cases[] = {
#ifndef _WIN32
      // Named pipes among files are a Linux thing.
      {"named pipe", "/usr/bin/mkfifo b.conf"},
      {"link to a named pipe", "/usr/bin/mkfifo pipe && /usr/bin/ln -s pipe b.conf"},
#endif
      {"directory", nullptr},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(".test/a.conf", "one\n");
    if (c.make == nullptr) {
      // The directory case uses create_directory here, since no shell command in the table makes
      // one.
      ASSERT_TRUE(std::filesystem::create_directory(h.path(".test/b.conf"))) << c.name;
    } else {
      // cd into the single-quoted .test folder so that the relative names in the command land
      // there.
      const std::string cmd = "cd '" + h.path(".test") + "' && " + c.make;
      ASSERT_EQ(std::system(cmd.c_str()), 0) << c.name;
    }
    ToolSpec target = testTool(h);
    // Opening a named pipe for reading waits for a writer. Apply and remove must each refuse by
    // file type before reading, or the test would hang.
    for (const Outcome& out : {apply(target, Config{}), remove(target, Config{})}) {
      ASSERT_TRUE(out.error) << c.name;
      EXPECT_TRUE(base::Is(*out.error, platform::ErrNotRegular)) << c.name;
      EXPECT_NE(out.error->Message().find("not a regular file: "), std::string::npos) << c.name;
    }
    // The refusal stops the whole tool, so a.conf stays as it was.
    EXPECT_EQ(h.read(".test/a.conf"), "one\n") << c.name;
  }
}

TEST(GenericTest, EveryWriteKeepsTheOldestAndTheNewestTenBackups) {
  testsupport::TempHome h;
  // A user's own file that only looks like one of ours (another path, or not
  // our stamp) is never touched.
  const std::vector<std::string> lookalikes = {
      ".test/a.conf.bak.harrowind-backup-20200101T000000.000000000Z",
      ".test/a.conf.harrowind-backup-2020",
      ".test/b.conf.harrowind-backup-20200101T000000.000000000Z",
  };
  for (const auto& l : lookalikes) h.write(l, "mine");
  ToolSpec t = testTool(h);
  int round = 0;
  // Each apply changes a.conf, so each makes a backup of it.
  t.files = [&round] {
    return std::vector<ConfigFile>{
        {home({".test", "a.conf"}),
         [&round](const Bytes&, const Config&, FileReport&) -> base::Result<Bytes> {
           // round is captured by reference, so each apply writes the current round number.
           return "round " + std::to_string(round) + "\n";
         },
         nullptr}};
  };
  ToolSpec target = t;
  std::vector<std::string> backups;
  for (round = 0; round < 13; ++round) {
    auto done = apply(target, Config{});
    ASSERT_FALSE(done.error) << done.error->Message();
    // Round 0 creates a.conf and so makes no backup; rounds 1 to 12 make one each, 12 in all.
    if (round > 0) {
      ASSERT_EQ(done.result.backups.size(), 1u);
      backups.push_back(done.result.backups[0]);
    }
  }
  ASSERT_EQ(backups.size(), 12u);
  std::vector<std::string> left;
  for (const auto& name : h.list(".test")) {
    // left and kept are compared as ordered lists of full paths.
    if (IsBackupName(name, "a.conf")) left.push_back(h.path(".test/" + name));
  }
  // The oldest holds the file from before our first write.
  std::vector<std::string> kept{backups.front()};
  // Of the 12 backups, the oldest and the newest ten stay. Only backups[1], which holds "round 1",
  // is pruned.
  kept.insert(kept.end(), backups.begin() + 2, backups.end());
  EXPECT_EQ(left, kept);
  // backups[0] was made in round 1, so it holds the content written in round 0.
  EXPECT_EQ(h.read(".test/" + platform::BaseName(backups.front())), "round 0\n");
  EXPECT_EQ(h.read(".test/" + platform::BaseName(backups.back())), "round 11\n");
  for (const auto& l : lookalikes) EXPECT_EQ(h.read(l), "mine") << l;
}

TEST(GenericTest, BackupNamesAreOursOnlyWithTheExactStamp) {
  static const struct {
    const char* name;
    const char* file;
    bool ours;
  } cases[] = {
      {"ours", "a.conf.harrowind-backup-20261215T113101.123456789Z", true},
      {"another file's", "b.conf.harrowind-backup-20261215T113101.123456789Z", false},
      {"longer name", "a.conf.old.harrowind-backup-20261215T113101.123456789Z", false},
      {"short stamp", "a.conf.harrowind-backup-20261215T113101Z", false},
      {"letters in the stamp", "a.conf.harrowind-backup-2026121xT113101.123456789Z", false},
      {"trailing text", "a.conf.harrowind-backup-20261215T113101.123456789Z~", false},
      {"the file itself", "a.conf", false},
  };
  // IsBackupName gets the base name of the file being backed up. A name counts only as that exact
  // file name, the backup marker and the full fixed-width stamp, with nothing after it.
  for (const auto& c : cases) EXPECT_EQ(IsBackupName(c.file, "a.conf"), c.ours) << c.name;
}

}  // namespace
}  // namespace targets
