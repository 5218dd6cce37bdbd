// Running real programs: input, combined output, exit status, time limit, search.
#include "platform/process.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/skip.h"
#include "support/temp_home.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// The script echoes its input with cat, writes "err" to standard error and exits 3, so the
// expected text shows both streams in one output, in order, and a nonzero exit still comes back as
// a result holding that code, not as an error.
TEST(ProcessTest, FeedsInputAndCombinesOutput) {
  SKIP_ON_WINDOWS("the programs run here are /bin/sh scripts");
  testsupport::TempHome home({.keepPath = true});
  std::string prog = home.addProgram("echoer", "#!/bin/sh\ncat\necho err >&2\nexit 3\n");
  auto r = RunProgram(prog, {}, "from stdin\n", milliseconds(5000));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->exitCode, 3);
  EXPECT_EQ(r->output, "from stdin\nerr\n");
}

// The script never reads its input, yet the run is given 1 << 20 = 1048576 bytes of it; the run
// must still succeed with exit 0 and the script's own output intact.
TEST(ProcessTest, LargeInputIsNotLostWhenTheProgramIgnoresIt) {
  SKIP_ON_WINDOWS("the programs run here are /bin/sh scripts");
  testsupport::TempHome home;
  std::string prog = home.addProgram("ignorer", "#!/bin/sh\necho done\n");
  auto r = RunProgram(prog, {"a b"}, std::string(1 << 20, 'x'), milliseconds(5000));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->exitCode, 0);
  EXPECT_EQ(r->output, "done\n");
}

// With exec the sleep replaces the shell; the 200 ms limit is far below its 30 s, so reaching the
// limit must yield an error result rather than an exit code.
TEST(ProcessTest, TimeLimitKillsAndFails) {
  SKIP_ON_WINDOWS("the programs run here are /bin/sh scripts");
  testsupport::TempHome home({.keepPath = true});
  std::string prog = home.addProgram("sleeper", "#!/bin/sh\nexec sleep 30\n");
  auto r = RunProgram(prog, {}, "", milliseconds(200));
  ASSERT_FALSE(r);
}

TEST(ProcessTest, MissingProgramFailsToStart) {
  testsupport::TempHome home;
  // The test never creates "none", so the program cannot start and RunProgram must return an
  // error.
  EXPECT_FALSE(RunProgram(home.path("none"), {}, "", milliseconds(1000)));
}

TEST(ProcessTest, SearchFindsExecutableRegularFilesOnly) {
  testsupport::TempHome home;
#ifdef _WIN32
  // An executable is a file whose name ends in one of PATHEXT's extensions.
  home.addProgram("tool.exe", "");
  // "other" has no extension, so under PATHEXT it does not count as an executable.
  home.addProgram("other", "");
  EXPECT_EQ(FindExecutable("tool"), JoinPath({home.binDir(), "tool.exe"}));
#else
  home.addProgram("tool", "#!/bin/sh\n");
  // Written with mode 0644, "other" has no execute permission.
  home.write("bin-plain/other", "x", 0644);
  EXPECT_EQ(FindExecutable("tool"), home.binDir() + "/tool");
#endif
  // Both "other" (not executable) and "missing" (no such file) give no result rather than an
  // error.
  EXPECT_EQ(FindExecutable("other"), std::nullopt);
  EXPECT_EQ(FindExecutable("missing"), std::nullopt);
}

TEST(ProcessTest, ExecutablePathIsAbsolute) {
  // ExecutablePath reports the location of the running test binary itself.
  auto p = ExecutablePath();
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_TRUE(IsAbsPath(*p)) << *p;
}

}  // namespace
}  // namespace platform
