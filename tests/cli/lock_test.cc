// One run at a time: real runs of the program started together on one HOME,
// and a run that finds the setup lock held by another.
#include "platform/lock.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/env.h"
#include "setup/lock.h"
#include "support/gateway.h"
#include "support/program.h"
#include "support/skip.h"
#include "support/temp_home.h"

namespace cli {
namespace {

using testsupport::ProgramCommand;
using testsupport::ShellQuote;
using testsupport::TempHome;

// The gateway in the first test accepts this key, so both runs started together can fetch the
// catalog and end with status 0.
constexpr char kKey[] = "sk-hrwd-lock0123456789abcdefgh";
const std::string kStateRel = testsupport::kStateDirRel + "/setup.json";

// Reads a whole file as bytes. A missing file gives an empty string, which the waiting test takes
// to mean that nothing has been written yet.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each of twelve rounds starts two setups for different tools at the same moment. Afterwards the
// state file must name all three tools, so neither run may overwrite the other's entries, and the
// program copy must match the real binary byte for byte.
TEST(LockTest, RunsStartedTogetherKeepEveryTool) {
  TempHome home;
  home.addCrontab();
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  // Each thread gets its own int through std::ref, so the two runs never write the same status.
  auto run = [&](const std::string& tools, int& status) {
    status = testsupport::RunProgram(
                 home, {.args = {"--yes", "--tools", tools, "--base", gw.base(), "--key", kKey}})
                 .status;
  };
  // A run installs a copy of the program under the state directory's bin folder. Comparing that
  // copy with the real binary's bytes catches a copy torn by two runs writing it at once.
  const std::string self = slurp(testsupport::ProgramPath());
  const std::string copy =
      testsupport::kStateDirRel + "/bin/" + platform::BaseName(testsupport::ProgramPath());
  for (int i = 0; i < 12; ++i) {
    // Resetting the state to an empty object makes every round start with no tools recorded, so an
    // entry lost in one round cannot be hidden by an earlier round.
    home.write(kStateRel, "{}\n");
    // Both runs start at once.
    int a = -1, b = -1;
    std::thread first(run, "codex", std::ref(a));
    std::thread second(run, "claude-code,qwen", std::ref(b));
    first.join();
    second.join();
    EXPECT_EQ(a, 0) << "try " << i;
    EXPECT_EQ(b, 0) << "try " << i;
    const std::string state = home.read(kStateRel).value_or("");
    for (const char* id : {"\"codex\"", "\"claude-code\"", "\"qwen\""}) {
      EXPECT_NE(state.find(id), std::string::npos) << "try " << i << " lost " << id << ":\n"
                                                   << state;
    }
    EXPECT_TRUE(home.read(copy) == self) << "try " << i;
  }
}

TEST(LockTest, AHeldLockEndsTheRunWithAClearLine) {
  TempHome home;
  // Shortens how long lockSetup waits for a held lock, so the second attempt fails after 200 ms
  // instead of blocking. The previous wait is restored at the end.
  const auto previous = setup::SetSetupLockWaitForTest(std::chrono::milliseconds(200));
  auto first = setup::lockSetup();
  ASSERT_TRUE(first) << first.error().Message();
  // The same process asks again while first still holds the lock, and it is refused. A holder
  // cannot take the lock a second time.
  auto second = setup::lockSetup();
  ASSERT_FALSE(second);
  EXPECT_TRUE(base::Is(second.error(), platform::ErrLocked));
  const std::string m = second.error().Message();
  // rfind at position 0 tests that the message starts with this text. The process number between
  // the two checked fragments is not compared.
  EXPECT_EQ(m.rfind("another harrowind-setup run (process ", 0), 0u) << m;
  EXPECT_NE(m.find(") is changing the setup; try again when it has finished"), std::string::npos)
      << m;
  // reset gives up the held lock, and the next lockSetup must then succeed.
  first->reset();
  EXPECT_TRUE(setup::lockSetup()) << "a released lock is free again";
  setup::SetSetupLockWaitForTest(previous);
}

// A run that finds the lock held says once that it waits, and goes on when
// the lock is free.
TEST(LockTest, AWaitingRunSaysSoOnce) {
  SKIP_ON_WINDOWS("watches the output of a run started in the background by /bin/sh");
#ifndef _WIN32
  TempHome home;
  home.addCrontab();
  // This test process holds the lock, so the background run has to wait. Its message must name
  // this process's pid.
  auto held = setup::lockSetup();
  ASSERT_TRUE(held) << held.error().Message();
  const std::string err = home.path("../wait.err");
  const std::string status = home.path("../wait.status");
  // The shell sends the run's stderr to err and writes the exit status only after the run ends, so
  // an empty status file means the run is still going.
  const std::string run = ProgramCommand({.args = {"--yes", "--remove", "--tools", "codex"}}) +
                          " >/dev/null 2>" + ShellQuote(err) + "; echo $? > " + ShellQuote(status);
  // The trailing & makes /bin/sh return at once, leaving the run in the background while this
  // process keeps the lock.
  ASSERT_EQ(std::system(("/bin/sh -c " + ShellQuote(run) + " &").c_str()), 0);
  // Give up the lock once the run has said that it waits (or never would).
  for (int i = 0; i < 600 && slurp(err).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  held->reset();
  // Up to 1200 polls at 50 ms, about a minute, for the run to finish once the lock is free.
  for (int i = 0; i < 1200 && slurp(status).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(slurp(status), "0\n");
  // The whole of stderr must be this one line, so a run that printed the line again while it
  // waited would fail here.
  EXPECT_EQ(slurp(err), "waiting for another harrowind-setup run (process " +
                            std::to_string(getpid()) + ")\u2026\n");
#endif
}

}  // namespace
}  // namespace cli
