// Backups and atomic writes on real files, with failures injected through the
// file-operation seam at every step.
#include "targets/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "support/skip.h"
#include "support/temp_home.h"
#include "support/test_env.h"
#include "targets/paths.h"

namespace targets {
namespace {

// Its own sentinel lets each test check with base::Is that a failure came from an injected hook
// and not from the real system.
inline constexpr base::Sentinel ErrInjected{"injected failure"};

// The TestEnv member is in force for the guard's lifetime, so every now() in that scope returns t;
// a guard in a later scope can give a later instant.
struct ClockGuard {
  testsupport::TestEnv env;
  explicit ClockGuard(platform::UtcTime t) {
    env.nowHook = [t] { return t; };
  }
};

base::Status injected() { return base::Fail(base::FromSentinel(ErrInjected)); }

// rfind from position 0 only tests whether a name starts with the prefix.
bool anyTempLeft(const testsupport::TempHome& home, const std::string& dir) {
  for (const std::string& name : home.list(dir)) {
    if (name.rfind(".harrowind-", 0) == 0) return true;
  }
  return false;
}

TEST(WriteFileTest, CreatesFileAndParentsWithGivenBits) {
  testsupport::TempHome home;
  const std::string p = home.path("a/b/new.json");
  // Backing up a path that does not exist succeeds with an empty string, meaning no backup was
  // made.
  auto backup = Backup(p);
  ASSERT_TRUE(backup);
  EXPECT_EQ(*backup, "");
  ASSERT_TRUE(WriteFile(p, "{}", 0600));
  EXPECT_EQ(home.read("a/b/new.json"), "{}");
  if (testsupport::kPermissionBits) {
    EXPECT_EQ(home.mode("a/b/new.json"), 0600);
  }
  // Folders created for the file get 0700, whatever bits are given for the file itself.
  if (testsupport::kPermissionBits) {
    EXPECT_EQ(home.mode("a"), 0700);
  }
  // Only the file is in its folder, so the temporary used for the write is gone.
  EXPECT_EQ(home.list("a/b"), std::vector<std::string>{"new.json"});
}

TEST(WriteFileTest, ExistingFileKeepsItsBits) {
  SKIP_ON_WINDOWS("permission bits (Windows keeps a file's attributes, see fs_windows_test.cc)");
  testsupport::TempHome home;
  home.write("c.toml", "old", 0644);
  ASSERT_TRUE(WriteFile(home.path("c.toml"), "new", 0600));
  EXPECT_EQ(home.read("c.toml"), "new");
  // The bits given to WriteFile apply only to a new file; an existing file keeps its own 0644.
  EXPECT_EQ(home.mode("c.toml"), 0644);
}

TEST(WriteFileTest, WritesThroughLinkChainAndKeepsTheLink) {
  SKIP_WITHOUT_SYMLINKS();
  testsupport::TempHome home;
  home.write("dotfiles/config.json", "old");
  home.symlink(home.path("dotfiles/config.json"), "mid.json");
  home.symlink("../mid.json", ".tool/config.json");  // a chain of two links, one relative

  const std::string link = home.path(".tool/config.json");
  auto backup = Backup(link);
  ASSERT_TRUE(backup) << backup.error().Message();
  ASSERT_TRUE(WriteFile(link, "new", 0600));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_symlink(home.path("mid.json")));
  EXPECT_EQ(home.read("dotfiles/config.json"), "new");
  // The backup is made in .tool, beside the link that was named, yet it holds the old bytes of the
  // file at the end of the chain.
  EXPECT_EQ(platform::DirName(*backup), home.path(".tool"));
  EXPECT_EQ(home.read(".tool/" + platform::BaseName(*backup)), "old");
}

// A link made ahead of its file: the file is created where the chain of
// links ends, with its folders, and every link stays a link.
TEST(WriteFileTest, ALinkToAFileNotMadeYetCreatesItThere) {
  SKIP_WITHOUT_SYMLINKS();
  testsupport::TempHome home;
  home.symlink("mid.json", "link.json");
  home.symlink("gone/target.json", "mid.json");
  ASSERT_TRUE(WriteFile(home.path("link.json"), "x", 0600));
  EXPECT_TRUE(std::filesystem::is_symlink(home.path("link.json")));
  EXPECT_TRUE(std::filesystem::is_symlink(home.path("mid.json")));
  EXPECT_EQ(home.read("gone/target.json"), "x");
  if (testsupport::kPermissionBits) {
    EXPECT_EQ(home.mode("gone/target.json"), 0600);
  }

  // A loop of links still fails, and writes nothing.
  home.symlink("b", "a");
  home.symlink("a", "b");
  EXPECT_FALSE(WriteFile(home.path("a"), "x", 0600));
  // After the failed write through the loop, the listing holds no temporary and nothing new.
  EXPECT_EQ(home.list(""), (std::vector<std::string>{"a", "b", "gone", "link.json", "mid.json"}));
}

TEST(WriteFileTest, DirectoryIsNotARegularFile) {
  testsupport::TempHome home;
  home.write("dir/inside", "x");
  auto s = WriteFile(home.path("dir"), "x", 0600);
  ASSERT_FALSE(s);
  // A directory is refused with a message that names the path, and the directory and its contents
  // are left as they were.
  EXPECT_EQ(s.error().Message(), "not a regular file: " + home.path("dir"));
  EXPECT_EQ(home.list(""), std::vector<std::string>{"dir"});
  EXPECT_EQ(home.list("dir"), std::vector<std::string>{"inside"});
}

TEST(WriteFileTest, FailureAtAnyStepLeavesOldFileAndNoTemporary) {
  static const struct {
    const char* name;
    void (*inject)(testsupport::TestEnv&);
  } cases[] = {
      {"stat",
       [](testsupport::TestEnv& o) {
         o.statHook = [](const std::string&) -> base::Result<platform::FileInfo> {
           return base::Fail(base::FromSentinel(ErrInjected));
         };
       }},
      {"mkdir",
       [](testsupport::TestEnv& o) {
         o.mkdirAllHook = [](const std::string&, uint32_t) { return injected(); };
       }},
      {"temp",
       [](testsupport::TestEnv& o) {
         o.createTempHook = [](const std::string&,
                               const std::string&) -> base::Result<platform::FilePtr> {
           return base::Fail(base::FromSentinel(ErrInjected));
         };
       }},
      {"write",
       [](testsupport::TestEnv& o) {
         o.appendHook = [](platform::File&, std::string_view) { return injected(); };
       }},
      {"chmod",
       [](testsupport::TestEnv& o) {
         o.setModeHook = [](platform::File&, uint32_t) { return injected(); };
       }},
      {"sync",
       [](testsupport::TestEnv& o) { o.syncHook = [](platform::File&) { return injected(); }; }},
      {"close",
       [](testsupport::TestEnv& o) {
         // The real close still runs, so the handle is released and only the reported status
         // fails.
         o.closeHook = [](platform::File& f) {
           (void)f.close();
           return injected();
         };
       }},
      {"rename",
       [](testsupport::TestEnv& o) {
         o.renameHook = [](const std::string&, const std::string&) { return injected(); };
       }},
  };
  // Each case gets a fresh home and a fresh TestEnv, so one step fails per case. The env's scope
  // ends before the checks, so they read through the real system.
  for (const auto& c : cases) {
    testsupport::TempHome home;
    home.write("cfg/config.toml", "old", 0644);
    {
      testsupport::TestEnv env;
      c.inject(env);
      auto s = WriteFile(home.path("cfg/config.toml"), "new", 0600);
      ASSERT_FALSE(s) << c.name;
      EXPECT_TRUE(base::Is(s.error(), ErrInjected)) << c.name << ": " << s.error().Message();
    }
    EXPECT_EQ(home.read("cfg/config.toml"), "old") << c.name;
    EXPECT_FALSE(anyTempLeft(home, "cfg")) << c.name;
  }
}

// A failing setMode does not stop the sync: both failures are reported.
TEST(WriteFileTest, ChmodSyncAndCloseErrorsAreJoinedInOrder) {
  testsupport::TempHome home;
  testsupport::TestEnv env;
  env.setModeHook = [](platform::File&, uint32_t) {
    return base::Status(base::Fail("chmod failed"));
  };
  env.syncHook = [](platform::File&) { return base::Status(base::Fail("sync failed")); };
  auto s = WriteFile(home.path("x.json"), "new", 0600);
  ASSERT_FALSE(s);
  // The messages are joined by a newline in call order. No closeHook is set, so the close succeeds
  // and adds nothing.
  EXPECT_EQ(s.error().Message(), "chmod failed\nsync failed");
}

TEST(BackupTest, NameIsPathPlusFixedWidthUtcStamp) {
  testsupport::TempHome home;
  home.write("config.toml", "content", 0644);
  // The fields map onto the stamp below: 2026-03-14 10:15:30 plus 42000000 ns gives
  // 20260314T101530.042000000Z.
  ClockGuard clock({2026, 3, 14, 10, 15, 30, 42000000});
  auto b = Backup(home.path("config.toml"));
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_EQ(*b, home.path("config.toml.harrowind-backup-20260314T101530.042000000Z"));
  // 44 is the fixed suffix: an 18-character backup marker plus a 26-character stamp. The stamp is
  // 8 date digits, "T", 6 time digits, a dot, 9 nanosecond digits and "Z".
  EXPECT_EQ(b->size() - home.path("config.toml").size(), 44u);
  EXPECT_EQ(home.read(platform::BaseName(*b)), "content");
  if (testsupport::kPermissionBits) {
    // The backup gets 0600 even though the source file has 0644.
    EXPECT_EQ(home.mode(platform::BaseName(*b)), 0600);
  }

  // The same instant again: the first backup is never overwritten.
  home.write("config.toml", "changed", 0644);
  // The same instant gives the same name, so this backup fails rather than replacing the first.
  auto again = Backup(home.path("config.toml"));
  ASSERT_FALSE(again);
  EXPECT_EQ(home.read(platform::BaseName(*b)), "content");
}

TEST(BackupTest, EmptyFileGetsEmptyBackupAndNamesSortInTimeOrder) {
  testsupport::TempHome home;
  home.write("empty.json", "");
  std::string first, second;
  {
    // 999999999 ns is the last nanosecond of second 5. Because the stamp is zero-padded and fixed
    // in width, the backup at second 6 with 0 ns still sorts after it as a plain string.
    ClockGuard clock({2026, 1, 2, 3, 4, 5, 999999999});
    first = Backup(home.path("empty.json")).value();
  }
  {
    ClockGuard clock({2026, 1, 2, 3, 4, 6, 0});
    second = Backup(home.path("empty.json")).value();
  }
  EXPECT_EQ(home.read(platform::BaseName(first)), "");
  EXPECT_LT(first, second);
}

TEST(BackupTest, FailedWriteRemovesThePartialBackup) {
  testsupport::TempHome home;
  home.write("c.json", "data");
  testsupport::TestEnv env;
  env.appendHook = [](platform::File&, std::string_view) { return injected(); };
  auto b = Backup(home.path("c.json"));
  ASSERT_FALSE(b);
  EXPECT_TRUE(base::Is(b.error(), ErrInjected));
  // The failed append leaves only the source file, so the partial backup was removed.
  EXPECT_EQ(home.list(""), std::vector<std::string>{"c.json"});
}

TEST(BackupTest, UnreadableFileIsAnError) {
  testsupport::TempHome home;
  home.write("d/inside", "x");
  auto b = Backup(home.path("d"));  // reading a directory fails
  // Any failure to read the source is enough; the message is not checked.
  EXPECT_FALSE(b);
}

TEST(LookPathTest, AnyNameCountsIncludingTheCurrentDirectory) {
  testsupport::TempHome home;
#ifdef _WIN32
  home.addProgram("second.exe", "");
#else
  home.addProgram("second", "#!/bin/sh\n");
#endif
  // A lookup succeeds if any one of the names is on PATH; an empty list finds nothing.
  EXPECT_TRUE(LookPath({"first", "second"}));
  EXPECT_FALSE(LookPath({"first"}));
  EXPECT_FALSE(LookPath({}));

  SKIP_ON_WINDOWS("an empty PATH entry as the current directory");
  home.write("work/here", "#!/bin/sh\n", 0755);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(home.path("work"));
  // The trailing ":" adds an empty PATH entry, which stands for the current directory, here
  // "work".
  home.setenv("PATH", home.binDir() + ":");
  bool found = LookPath({"here"});
  // The working directory is restored before the check, so a failed expectation does not leave the
  // process inside the temporary home.
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(found);
}

TEST(ExistsTest, FilesAndDirectoriesAlike) {
  testsupport::TempHome home;
  home.write("d/f", "x");
  EXPECT_TRUE(exists(home.path("d")));
  EXPECT_TRUE(exists(home.path("d/f")));
  EXPECT_FALSE(exists(home.path("missing")));
  SKIP_WITHOUT_SYMLINKS();
  home.symlink(home.path("nowhere"), "dangling");
  // A dangling link counts as missing, since its target does not exist.
  EXPECT_FALSE(exists(home.path("dangling")));
}

}  // namespace
}  // namespace targets

namespace targets {
namespace {

// As the cases show, a stale entry is swept only when it is the temporary prefix followed by
// exactly six or eight letters and digits. Five or nine characters, a dot, a fresh time, or a
// backup name all keep the entry.
TEST(WriteFileTest, SweepsOnlyOurStaleTemporaries) {
  namespace fs = std::filesystem;
  testsupport::TempHome home;
  home.write("tool/config.toml", "old");
  static const struct {
    const char* name;
    bool stale;  // written long ago
    bool stays;
  } cases[] = {
      {".harrowind-tmp-AbC123", true, false},    // a killed run's temporary
      {".harrowind-tmp-x9z8y7w6", true, false},  // the Windows form
      {".harrowind-tmp-XyZ789", false, true},    // maybe a live write of another run
      {"config.toml.harrowind-backup-20200101T000000.000000000Z", true, true},
      {".harrowind-backup-20200101T000000.000000000Z", true, true},
      {"notes.txt", true, true},
      // The user's own files that only begin like ours.
      {".harrowind-notes", true, true},
      {".harrowind-AbC123", true, true},
      {".harrowind-tmp-notes.txt", true, true},
      {".harrowind-tmp-AbC12", true, true},
      {".harrowind-tmp-AbC123456", true, true},
  };
  for (const auto& c : cases) {
    home.write(std::string("tool/") + c.name, "partial");
    if (c.stale) {
      // Setting the time two hours back makes the entry stale. Fresh entries keep their write
      // time, so they may belong to a write still running.
      fs::last_write_time(home.path(std::string("tool/") + c.name),
                          fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
  }
  // The sweep happens as part of this write; the loop below then checks each case against stays.
  ASSERT_TRUE(WriteFile(home.path("tool/config.toml"), "new", 0600));
  for (const auto& c : cases) {
    EXPECT_EQ(home.exists(std::string("tool/") + c.name), c.stays) << c.name;
  }
}

TEST(BackupTest, KilledOrFailedBackupNeverLeavesAPartialFileUnderTheBackupName) {
  testsupport::TempHome home;
  const std::string old(256 * 1024, 'o');
  home.write("c.json", old);
  // The final name is given only to a whole, flushed copy: a failure at the
  // last step leaves neither the backup nor the temporary.
  {
    testsupport::TestEnv env;
    // Failing only the final move tests the step that gives the backup its name.
    env.moveNoReplaceHook = [](const std::string&, const std::string&) { return injected(); };
    auto b = Backup(home.path("c.json"));
    ASSERT_FALSE(b);
    EXPECT_TRUE(base::Is(b.error(), ErrInjected));
  }
  // The full 256 KiB copy reached a temporary, yet after the failed move neither it nor a backup
  // remains.
  EXPECT_EQ(home.list(""), std::vector<std::string>{"c.json"});
  // The next backup through the real system succeeds and holds all 262144 bytes.
  auto b = Backup(home.path("c.json"));
  ASSERT_TRUE(b);
  EXPECT_EQ(home.read(platform::BaseName(*b)), old);
}

}  // namespace
}  // namespace targets
