// The program loop in a real terminal: a small demo program runs in a tmux
// pane, gets keys, mouse reports, pastes and resizes, and leaves the terminal
// as it found it however it ends.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "support/tmux.h"

namespace {

const std::string kDemo = std::string(HW_BINARY_DIR) + "/term-demo";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the demo in a pane from a shell that saves the terminal settings
// before and after it, writes the demo's process id, and reports its status.
// "{dir}" stands for the pane's temporary directory.
std::string DemoCommand() {
  return "ulimit -c 0; stty -g > {dir}/before; sh -c 'echo $$ > {dir}/pid; exec " + kDemo +
         "'; echo \"status $?\"; stty -g > {dir}/after; echo END; sleep 60";
}

TEST(LoopTest, DeliversTerminalInputToTheProgram) {
  testsupport::TmuxPane pane("exec " + kDemo, 80, 24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(pane.waitFor("size: 80x24")) << pane.screen();

  static const struct {
    const char* name;
    std::vector<std::string> keys;  // tmux key names
    std::string raw;                // or raw bytes
    std::string want;
  } cases[] = {
      {"arrow", {"Up"}, "", "key: [up]"},
      {"page down", {"NPage"}, "", "key: [pgdown]"},
      {"shift+tab", {"BTab"}, "", "key: [shift+tab]"},
      {"alt chord", {"M-x"}, "", "key: [alt+x]"},
      {"lone escape after the timeout", {"Escape"}, "", "key: [esc]"},
      {"space", {"Space"}, "", "key: [ ]"},
      {"utf-8 text", {"é"}, "", "key: [é]"},
      {"bracketed paste", {}, "\x1b[200~hi there\x1b[201~", "key: [hi there] (paste)"},
      {"mouse press", {}, "\x1b[<0;5;3M", "mouse: 4,2 left press"},
      {"mouse wheel", {}, "\x1b[<65;10;4M", "mouse: 9,3 wheeldown press"},
      {"mouse release", {}, "\x1b[<0;5;3m", "mouse: 4,2 left release"},
  };
  for (const auto& c : cases) {
    bool sent = c.raw.empty() ? pane.keys(c.keys) : pane.bytes(c.raw);
    ASSERT_TRUE(sent) << c.name << ": " << pane.error();
    EXPECT_TRUE(pane.waitFor(c.want)) << c.name << "\n" << pane.screen();
  }

  // The masked input: focus it, type past its 8-character limit, delete one.
  ASSERT_TRUE(pane.keys({"Tab"}));
  ASSERT_TRUE(pane.text("secretlong"));
  ASSERT_TRUE(pane.keys({"BSpace"}));
  EXPECT_TRUE(pane.waitFor("input: [******* ] value=secretl")) << pane.screen();
  // Wait for Esc to count as a key of its own before typing on.
  ASSERT_TRUE(pane.keys({"Escape"}));
  ASSERT_TRUE(pane.waitFor("key: [esc]")) << pane.screen();

  // A timer and background work report back as messages.
  ASSERT_TRUE(pane.keys({"t", "w"}));
  EXPECT_TRUE(pane.waitFor("timer: fired")) << pane.screen();
  EXPECT_TRUE(pane.waitFor("worker: done")) << pane.screen();

  ASSERT_TRUE(pane.resize(100, 30)) << pane.error();
  EXPECT_TRUE(pane.waitFor("size: 100x30")) << pane.screen();
  EXPECT_TRUE(pane.waitFor("wide: 4")) << pane.screen();
}

TEST(LoopTest, RestoresTheTerminalHoweverTheProgramEnds) {
  static const struct {
    const char* name;
    std::vector<std::string> keys;  // keys that end it, or
    const char* signal;             // a signal sent to it
    std::string status;
  } cases[] = {
      {"quit", {"q"}, nullptr, "status 0"},
      {"ctrl+c interrupts", {"C-c"}, nullptr, "status 130"},
      {"SIGTERM", {}, "TERM", "status 143"},
      {"crash", {}, "SEGV", "status 139"},
  };
  auto kill = platform::FindExecutable("kill");
  ASSERT_TRUE(kill.has_value());
  for (const auto& c : cases) {
    testsupport::TmuxPane demo(DemoCommand(), 80, 24);
    ASSERT_TRUE(demo.ok()) << demo.error();
    ASSERT_TRUE(demo.waitFor("size: 80x24")) << c.name << "\n" << demo.screen();
    if (c.signal != nullptr) {
      std::string pid = ReadFile(demo.dir() + "/pid");
      while (!pid.empty() && pid.back() == '\n') pid.pop_back();
      auto r = platform::RunProgram(*kill, {std::string("-") + c.signal, pid}, "",
                                    std::chrono::seconds(5));
      ASSERT_TRUE(r.has_value() && r->exitCode == 0) << c.name;
    } else {
      ASSERT_TRUE(demo.keys(c.keys)) << c.name;
    }
    ASSERT_TRUE(demo.waitFor("END")) << c.name << "\n" << demo.screen();
    std::string screen = demo.screen();
    EXPECT_NE(screen.find(c.status), std::string::npos) << c.name << "\n" << screen;
    // Left the alternate screen: the demo's rows are gone.
    EXPECT_EQ(screen.find("size: 80x24"), std::string::npos) << c.name << "\n" << screen;
    std::string before = ReadFile(demo.dir() + "/before");
    EXPECT_FALSE(before.empty()) << c.name;
    EXPECT_EQ(ReadFile(demo.dir() + "/after"), before) << c.name;
  }
}

}  // namespace
