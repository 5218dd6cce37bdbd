// A run over several tools: the files of tools that share none are flushed
// before the first is put in place, then replaced tool after tool in order; a
// tool that shares a file waits for the ones before it; a tool whose staging
// fails leaves nothing of its own and the others are written as alone.
#include "targets/write_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/os.h"
#include "support/skip.h"
#include "support/temp_home.h"
#include "support/test_env.h"
#include "targets/files.h"
#include "targets/paths.h"
#include "targets/target.h"

namespace targets {
namespace {

// Appends the line "<name>" unless the file has it already.
ConfigFile lineFile(const std::string& rel, const std::string& line) {
  return ConfigFile{
      home({rel}),
      [line](const Bytes& current, const Config&, FileReport&) -> base::Result<Bytes> {
        std::string text = current.value_or("");
        if (text.find(line + "\n") != std::string::npos) return text;
        return text + line + "\n";
      },
      {}};
}

// A tool named id with one file per rel, each given the line id.
ToolSpec lineTool(const std::string& id, std::vector<std::string> rels) {
  ToolSpec t;
  t.id = id;
  t.name = id;
  t.note = "Restart " + id + ".";
  t.files = [id, rels] {
    std::vector<ConfigFile> out;
    for (const std::string& rel : rels) out.push_back(lineFile(rel, id));
    return out;
  };
  return t;
}

std::vector<RunTool> installs(const std::vector<ToolSpec>& tools) {
  std::vector<RunTool> out;
  for (const ToolSpec& t : tools) {
    out.push_back(RunTool{[&t] { return fileIdentities(t); },
                          [&t] { return prepare(t, Config{}, Mode::Install); }});
  }
  return out;
}

std::vector<Outcome> runAll(WriteRun& run) {
  std::vector<Outcome> out;
  while (!run.done()) out.push_back(run.next());
  return out;
}

// The leftovers of our writes in a folder of the home: temporaries and backups.
std::vector<std::string> ours(const testsupport::TempHome& h, const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& name : h.list(dir)) {
    if (name.find(".harrowind-") != std::string::npos) out.push_back(name);
  }
  return out;
}

TEST(WriteRunTest, FlushesEveryToolBeforeTheFirstReplaceThenReplacesInOrder) {
  testsupport::TempHome h;
  h.write(".a/one.conf", "mine\n");
  h.write(".c/three.conf", "theirs\n");
  const std::vector<ToolSpec> tools = {lineTool("alpha", {".a/one.conf", ".a/two.conf"}),
                                       lineTool("beta", {".b/one.conf"}),
                                       lineTool("gamma", {".c/three.conf"})};

  std::mutex mu;
  std::vector<std::string> events;  // "sync" or "rename <file>", as they came
  testsupport::TestEnv env;
  env.syncHook = [&](platform::File& f) {
    std::lock_guard hold(mu);
    events.push_back("sync");
    return f.sync();
  };
  env.renameHook = [&](const std::string& from, const std::string& to) {
    {
      std::lock_guard hold(mu);
      events.push_back("rename " + platform::BaseName(platform::DirName(to)) + "/" +
                       platform::BaseName(to));
    }
    return platform::SystemEnv().rename(from, to);
  };

  WriteRun run(installs(tools));
  const std::vector<Outcome> got = runAll(run);
  ASSERT_EQ(got.size(), 3u);
  for (const Outcome& o : got) EXPECT_FALSE(o.error) << o.error->Message();

  // Two backups and four new files, each flushed, before the first replace.
  const auto firstRename =
      std::find_if(events.begin(), events.end(), [](auto& e) { return e.starts_with("rename"); });
  EXPECT_EQ(std::count(events.begin(), firstRename, "sync"), 6);
  EXPECT_EQ(std::count(firstRename, events.end(), "sync"), 0);
  const std::vector<std::string> renames(firstRename, events.end());
  EXPECT_EQ(renames, (std::vector<std::string>{"rename .a/one.conf", "rename .a/two.conf",
                                               "rename .b/one.conf", "rename .c/three.conf"}));

  EXPECT_EQ(got[0].result.changes.size(), 2u);
  EXPECT_EQ(got[0].result.backups.size(), 1u);
  EXPECT_EQ(got[0].result.note, "Restart alpha.");
  EXPECT_EQ(h.read(".a/one.conf"), "mine\nalpha\n");
  EXPECT_EQ(h.read(".b/one.conf"), "beta\n");
  EXPECT_EQ(h.read(".c/three.conf"), "theirs\ngamma\n");
}

// One step of one tool's staging fails while the tools around it are staged
// side by side: that tool reports the step's error as a write alone would and
// leaves no temporary, no backup and its old bytes; the others are written.
TEST(WriteRunTest, AFailedStagingLeavesNothingOfThatToolAndTheOthersAreWritten) {
  static const struct {
    const char* name;
    const char* step;  // the failing call, in the middle tool's folder
    bool onBackup;     // fails on the backup's temporary, else on the new content's
  } cases[] = {
      {"backup flush", "sync", true},
      {"new content flush", "sync", false},
      {"new content write", "append", false},
      {"temporary creation", "create", false},
  };
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.write(".a/a.conf", "a\n");
    h.write(".b/b.conf", "b\n");
    h.write(".b/c.conf", "c\n");
    h.write(".c/d.conf", "d\n");
    const std::vector<ToolSpec> tools = {lineTool("alpha", {".a/a.conf"}),
                                         lineTool("beta", {".b/b.conf", ".b/c.conf"}),
                                         lineTool("gamma", {".c/d.conf"})};
    const std::string folder = h.path(".b");
    std::mutex mu;
    int temps = 0;  // temporaries made in the failing tool's folder
    testsupport::TestEnv env;
    // The backup of b.conf is the first temporary there, its new content the second.
    const int failing = c.onBackup ? 1 : 2;
    auto isFailing = [&](const std::string& path) {
      return platform::DirName(path) == folder && path.find(kTempPrefix) != std::string::npos;
    };
    std::vector<std::string> marked;
    env.createTempHook = [&](const std::string& dir,
                             const std::string& prefix) -> base::Result<platform::FilePtr> {
      int n = 0;
      if (dir == folder) {
        std::lock_guard hold(mu);
        n = ++temps;
      }
      if (n == failing && std::string(c.step) == "create") return base::Fail("disk full");
      auto made = platform::SystemEnv().createTemp(dir, prefix);
      if (made && n == failing) {
        std::lock_guard hold(mu);
        marked.push_back((*made)->path());
      }
      return made;
    };
    auto failsHere = [&](platform::File& f, const char* step) {
      if (!isFailing(f.path()) || std::string(c.step) != step) return false;
      std::lock_guard hold(mu);
      return std::find(marked.begin(), marked.end(), f.path()) != marked.end();
    };
    env.syncHook = [&](platform::File& f) -> base::Status {
      if (failsHere(f, "sync")) return base::Fail("disk full");
      return f.sync();
    };
    env.appendHook = [&](platform::File& f, std::string_view data) -> base::Status {
      if (failsHere(f, "append")) return base::Fail("disk full");
      return f.append(data);
    };

    WriteRun run(installs(tools));
    const std::vector<Outcome> got = runAll(run);
    ASSERT_EQ(got.size(), 3u) << c.name;
    EXPECT_FALSE(got[0].error) << c.name;
    EXPECT_FALSE(got[2].error) << c.name;
    ASSERT_TRUE(got[1].error) << c.name;
    EXPECT_NE(got[1].error->Message().find("disk full"), std::string::npos) << c.name;
    EXPECT_TRUE(got[1].result.changes.empty()) << c.name;
    EXPECT_TRUE(got[1].result.backups.empty()) << c.name;
    EXPECT_EQ(got[1].result.note, "Restart beta.") << c.name;
    EXPECT_EQ(h.read(".b/b.conf"), "b\n") << c.name;
    EXPECT_EQ(h.read(".b/c.conf"), "c\n") << c.name;
    EXPECT_EQ(ours(h, ".b"), std::vector<std::string>{}) << c.name;

    EXPECT_EQ(h.read(".a/a.conf"), "a\nalpha\n") << c.name;
    EXPECT_EQ(h.read(".c/d.conf"), "d\ngamma\n") << c.name;
    EXPECT_EQ(got[0].result.backups.size(), 1u) << c.name;
    EXPECT_EQ(ours(h, ".c").size(), 1u) << c.name;  // its backup, no temporary
  }
}

// Two tools whose files are one file (by link or by the same path): the
// second plans from what the first wrote, as when they ran one after the
// other, instead of failing because the file changed under it.
TEST(WriteRunTest, AToolSharingAFileWithAnEarlierOneSeesWhatItWrote) {
  static const struct {
    const char* name;
    bool link;
  } cases[] = {{"same path", false}, {"a link to the other's file", true}};
  for (const auto& c : cases) {
    if (c.link) SKIP_WITHOUT_SYMLINKS();
    testsupport::TempHome h;
    h.write(".shared/mcp.json", "mine\n");
    std::string second = ".shared/mcp.json";
    if (c.link) {
      h.symlink(h.path(".shared/mcp.json"), ".other/mcp.json");
      second = ".other/mcp.json";
    }
    const std::vector<ToolSpec> tools = {lineTool("alpha", {".shared/mcp.json"}),
                                         lineTool("beta", {".own/beta.conf"}),
                                         lineTool("gamma", {second})};
    WriteRun run(installs(tools));
    const std::vector<Outcome> got = runAll(run);
    ASSERT_EQ(got.size(), 3u) << c.name;
    for (const Outcome& o : got) EXPECT_FALSE(o.error) << c.name << ": " << o.error->Message();
    EXPECT_EQ(h.read(".shared/mcp.json"), "mine\nalpha\ngamma\n") << c.name;
    EXPECT_EQ(h.read(".own/beta.conf"), "beta\n") << c.name;
  }
}

// A tool that fails before staging (its plan, or what runs before staging)
// reports that error with nothing written; a run given up before the end
// leaves no temporary or backup of the tools it staged.
TEST(WriteRunTest, FailuresBeforeStagingAndAnAbandonedRunLeaveNothing) {
  testsupport::TempHome h;
  h.write(".a/a.conf", "a\n");
  h.write(".b/b.conf", "b\n");
  h.write(".c/c.conf", "c\n");
  const std::vector<ToolSpec> tools = {lineTool("alpha", {".a/a.conf"}),
                                       lineTool("beta", {".b/b.conf"}),
                                       lineTool("gamma", {".c/c.conf"})};
  std::vector<RunTool> each = installs(tools);
  each[0].prepare = []() -> base::Result<ToolWrite> { return base::Fail("unreadable"); };
  std::vector<size_t> seen;
  BeforeStaging before = [&](std::vector<Turn>& group) {
    for (Turn& t : group) seen.push_back(t.index);
    group[1].write = base::Fail("state not saved");
  };
  {
    WriteRun run(std::move(each), before);
    const Outcome first = run.next();
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->Message(), "unreadable");
    const Outcome second = run.next();
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->Message(), "state not saved");
    EXPECT_TRUE(second.result.changes.empty());
    // gamma is staged now; the run ends before its turn.
    EXPECT_EQ(ours(h, ".c").size(), 2u);
  }
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2}));
  for (const char* dir : {".a", ".b", ".c"}) EXPECT_EQ(ours(h, dir), std::vector<std::string>{});
  EXPECT_EQ(h.read(".c/c.conf"), "c\n");
}

}  // namespace
}  // namespace targets
