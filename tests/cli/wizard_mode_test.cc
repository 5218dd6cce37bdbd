// The interactive mode end to end: the real program in a real terminal (tmux)
// in a temporary HOME, against the stand-in gateway on 127.0.0.1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "setup/lock.h"
#include "support/gateway.h"
#include "support/program.h"
#include "support/temp_home.h"
#include "support/tmux.h"

namespace cli {
namespace {

const std::string kKey = "sk-hrwd-e2etestkey0123456789";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A crontab stand-in that keeps the table in $HOME/crontab.txt.
const char kCrontab[] =
    "#!/bin/sh\n"
    "PATH=/usr/bin:/bin\n"
    "f=\"$HOME/crontab.txt\"\n"
    "if [ \"$1\" = -l ]; then [ -f \"$f\" ] && cat \"$f\"; exit 0; fi\n"
    "if [ \"$1\" = - ]; then cat > \"$f\"; exit 0; fi\n"
    "exit 1\n";

// The shell command that runs the program in the sandbox and leaves its exit
// status in {dir}/rc.
std::string command(const testsupport::TempHome& home, const std::vector<std::string>& args) {
  return testsupport::ProgramCommand({.args = args,
                                      .env = {{"HOME", home.home()},
                                              {"PATH", home.binDir()},
                                              {"XDG_CONFIG_HOME", ""},
                                              {"HARROWIND_KEY", ""},
                                              {"HARROWIND_WEB_KEY", ""},
                                              {"HARROWIND_BASE", ""}}}) +
         "; echo $? > {dir}/rc";
}

// The same with more variables for the program (a key, a locale).
std::string commandWith(const testsupport::TempHome& home, const std::vector<std::string>& args,
                        const std::vector<testsupport::EnvChange>& more) {
  std::vector<testsupport::EnvChange> env = {{"HOME", home.home()},     {"PATH", home.binDir()},
                                             {"XDG_CONFIG_HOME", ""},   {"HARROWIND_KEY", ""},
                                             {"HARROWIND_WEB_KEY", ""}, {"HARROWIND_BASE", ""}};
  env.insert(env.end(), more.begin(), more.end());
  return testsupport::ProgramCommand({.args = args, .env = env}) + "; echo $? > {dir}/rc";
}

// Returns a sandbox HOME whose variables the tmux server inherits, with the
// caller's PATH kept so that tmux itself is found; the program gets PATH =
// binDir() through command().
std::unique_ptr<testsupport::TempHome> sandbox() {
  const char* path = std::getenv("PATH");
  std::string keep = path != nullptr ? path : "/usr/bin:/bin";
  auto home = std::make_unique<testsupport::TempHome>();
  home->setenv("PATH", keep);
  return home;
}

// Waits for the exit status the command leaves behind; -1 when none came.
int exitStatus(testsupport::TmuxPane& pane) {
  for (int i = 0; i < 100; ++i) {
    std::string rc = slurp(pane.dir() + "/rc");
    if (!rc.empty()) return std::stoi(rc);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

// Returns the 1-based cell (column, row) where `needle` first starts on the
// screen, or {0, 0}. Every glyph the wizard draws is one cell wide, so a
// column is a count of characters.
std::pair<int, int> cellOf(const std::string& screen, const std::string& needle) {
  std::istringstream lines(screen);
  std::string line;
  for (int row = 1; std::getline(lines, line); ++row) {
    size_t at = line.find(needle);
    if (at == std::string::npos) continue;
    int column = 1;
    for (size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    return {column, row};
  }
  return {0, 0};
}

// Returns how often `needle` appears on the screen.
int countOf(const std::string& screen, const std::string& needle) {
  int n = 0;
  for (size_t at = screen.find(needle); at != std::string::npos;
       at = screen.find(needle, at + needle.size()))
    ++n;
  return n;
}

// Waits until the screen stops changing (a redraw after a resize or a key has
// landed) and returns it.
std::string settled(testsupport::TmuxPane& pane) {
  std::string now = pane.screen(), last;
  for (int i = 0; i < 40 && now != last; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    last = now;
    now = pane.screen();
  }
  return now;
}

// Clicks the left button at a 1-based cell, as a terminal reports it.
void click(testsupport::TmuxPane& pane, int column, int row) {
  std::string at = std::to_string(column) + ";" + std::to_string(row);
  pane.bytes("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
}

// Waits for a step to show, then as long as a person would before pressing a
// key on it: the wizard drops keys that come in the moment a step appears,
// and Review's confirm waits a moment longer.
bool stepShown(testsupport::TmuxPane& pane, const std::string& needle) {
  if (!pane.waitFor(needle)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  return true;
}

// From the Tools step with its preselection to the key step.
::testing::AssertionResult walkToKeyStep(testsupport::TmuxPane& pane) {
  if (!pane.waitFor("Pick your coding tools"))
    return ::testing::AssertionFailure() << pane.screen();
  pane.keys({"Enter"});
  if (!stepShown(pane, "Keep model lists up to date")) {
    return ::testing::AssertionFailure() << pane.screen();
  }
  pane.keys({"Enter"});
  if (!stepShown(pane, "API key for models")) return ::testing::AssertionFailure() << pane.screen();
  return ::testing::AssertionSuccess();
}

// From the Extras step: the key step, key typed, on to Review. Fails with
// the screen where a step did not show.
::testing::AssertionResult keyToReview(testsupport::TmuxPane& pane, const std::string& key) {
  if (!stepShown(pane, "Keep model lists up to date")) {
    return ::testing::AssertionFailure() << pane.screen();
  }
  pane.keys({"Enter"});
  if (!stepShown(pane, "API key for models")) return ::testing::AssertionFailure() << pane.screen();
  pane.text(key);
  pane.keys({"Enter"});  // a good key: on to Continue
  pane.keys({"Enter"});
  if (!stepShown(pane, "Review changes")) return ::testing::AssertionFailure() << pane.screen();
  return ::testing::AssertionSuccess();
}

// The whole walk from the Tools step with its preselection to Review.
::testing::AssertionResult walkToReview(testsupport::TmuxPane& pane, const std::string& key) {
  if (!pane.waitFor("Pick your coding tools"))
    return ::testing::AssertionFailure() << pane.screen();
  pane.keys({"Enter"});
  return keyToReview(pane, key);
}

TEST(WizardModeTest, InstallsTwoToolsWithATypedKey) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  testsupport::TmuxPane pane(
      command(home, {"--base", gateway.base(), "--tools", "claude-code,codex"}), 100, 30);
  ASSERT_TRUE(pane.ok()) << pane.error();

  ASSERT_TRUE(walkToReview(pane, kKey));
  EXPECT_EQ(pane.screen().find(kKey), std::string::npos);
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Restart your tools to load the changes.")) << pane.screen();
  std::string results = pane.screen();
  EXPECT_NE(results.find("Claude Code  done"), std::string::npos) << results;
  EXPECT_NE(results.find("Codex  done"), std::string::npos) << results;
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 0);

  std::string claude = home.read(".claude/settings.json").value_or("");
  EXPECT_NE(claude.find(gateway.base()), std::string::npos) << claude;
  std::string codex = home.read(".codex/config.toml").value_or("");
  EXPECT_NE(codex.find("harrowind"), std::string::npos) << codex;
  EXPECT_NE(codex.find(gateway.base()), std::string::npos) << codex;
  std::string state = home.read(".config/harrowind/setup.json").value_or("");
  EXPECT_NE(state.find("claude-code"), std::string::npos) << state;
  EXPECT_NE(state.find("codex"), std::string::npos) << state;
  EXPECT_EQ(state.find(kKey), std::string::npos) << "no key in the state file";
  EXPECT_NE(home.read("crontab.txt").value_or("").find("# Harrowind Model Refresh"),
            std::string::npos);
  // The key was checked online once and the catalog fetched once.
  int seen = 0;
  for (const auto& r : gateway.requests())
    if (r.authorization == "Bearer " + kKey) ++seen;
  EXPECT_EQ(seen, 2);
}

// Another run in the middle of its work holds the setup lock: the wizard's
// install waits for it and writes nothing until it is free.
TEST(WizardModeTest, InstallWaitsWhileAnotherRunHoldsTheSetupLock) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  auto other = setup::lockSetup();  // this process's HOME is the sandbox's
  ASSERT_TRUE(other) << other.error().Message();
  testsupport::TmuxPane pane(command(home, {"--base", gateway.base(), "--tools", "codex"}), 100,
                             30);
  ASSERT_TRUE(pane.ok()) << pane.error();

  ASSERT_TRUE(walkToReview(pane, kKey));
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.waitFor("Installing")) << pane.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(home.exists(".codex/config.toml")) << "written under another run's lock";
  EXPECT_FALSE(home.exists(".config/harrowind/setup.json"));

  // The wait names the other run.
  std::string waiting = pane.screen();
  EXPECT_NE(
      waiting.find("Waiting for another setup run (process " + std::to_string(getpid()) + ")"),
      std::string::npos)
      << waiting;
  other->reset();
  ASSERT_TRUE(stepShown(pane, "Restart your tools to load the changes.")) << pane.screen();
  EXPECT_NE(pane.screen().find("Codex  done"), std::string::npos) << pane.screen();
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 0);
  EXPECT_NE(home.read(".codex/config.toml").value_or("").find(gateway.base()), std::string::npos);
}

TEST(WizardModeTest, CtrlCEndsWithStatus130AndWritesNothing) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  testsupport::TmuxPane pane(command(home, {"--base", "http://127.0.0.1:9", "--tools", "codex"}),
                             80, 24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(pane.waitFor("Pick your coding tools")) << pane.screen();
  pane.keys({"C-c"});
  EXPECT_EQ(exitStatus(pane), 130);
  EXPECT_FALSE(home.exists(".codex"));
  EXPECT_FALSE(home.exists(".config/harrowind"));
}

TEST(WizardModeTest, RefusedKeyShowsTheErrorAndACorrectedKeyInstalls) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  testsupport::TmuxPane pane(command(home, {"--base", gateway.base(), "--tools", "codex"}), 120,
                             30);
  ASSERT_TRUE(pane.ok()) << pane.error();

  ASSERT_TRUE(walkToKeyStep(pane));
  const std::string wrong = "sk-hrwd-e2ewrongkey987654321";
  pane.text(wrong);
  pane.keys({"Enter"});
  pane.keys({"Enter"});
  ASSERT_TRUE(pane.waitFor("The models key was not accepted")) << pane.screen();
  EXPECT_EQ(pane.screen().find("Review changes"), std::string::npos);
  EXPECT_FALSE(home.exists(".codex"));

  // The field has the focus again: clear it and type the right key.
  pane.keys({"C-u"});
  pane.text(kKey);
  pane.keys({"Enter"});
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Review changes")) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Restart your tools to load the changes.")) << pane.screen();
  EXPECT_NE(pane.screen().find("Codex  done"), std::string::npos) << pane.screen();
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 0);

  std::string codex = home.read(".codex/config.toml").value_or("");
  EXPECT_NE(codex.find(gateway.base()), std::string::npos) << codex;
  EXPECT_EQ(codex.find(wrong), std::string::npos) << codex;
  bool refused = false;
  for (const auto& r : gateway.requests())
    if (r.authorization == "Bearer " + wrong) refused = true;
  EXPECT_TRUE(refused) << "the wrong key was checked online";
}

TEST(WizardModeTest, RemoveModeTakesOutWhatAnInstallWrote) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  {
    testsupport::TmuxPane install(
        command(home, {"--yes", "--base", gateway.base(), "--tools", "codex", "--key", kKey}), 100,
        30);
    ASSERT_TRUE(install.ok()) << install.error();
    ASSERT_EQ(exitStatus(install), 0) << install.screen();
  }
  ASSERT_NE(home.read(".codex/config.toml").value_or("").find("harrowind"), std::string::npos);

  testsupport::TmuxPane pane(command(home, {"--remove", "--tools", "codex"}), 100, 30);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(pane.waitFor("Pick tools to remove Harrowind from")) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Review changes")) << pane.screen();
  ASSERT_TRUE(pane.waitFor("Remove")) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Restart your tools to load the changes.")) << pane.screen();
  EXPECT_NE(pane.screen().find("Codex  done"), std::string::npos) << pane.screen();
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 0);

  std::string codex = home.read(".codex/config.toml").value_or("");
  EXPECT_EQ(codex.find("harrowind"), std::string::npos) << codex;
  EXPECT_EQ(codex.find(gateway.base()), std::string::npos) << codex;
}

TEST(WizardModeTest, MouseClicksToggleACellAndContinue) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  testsupport::TmuxPane pane(command(home, {"--base", gateway.base(), "--tools", "codex"}), 100,
                             30);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(pane.waitFor("Pick your coding tools")) << pane.screen();

  // A click on the tool's name turns on its Models box.
  auto [nameX, nameY] = cellOf(pane.screen(), "Claude Code");
  ASSERT_GT(nameX, 0) << pane.screen();
  click(pane, nameX + 2, nameY);
  auto [buttonX, buttonY] = cellOf(pane.screen(), "Continue");
  ASSERT_GT(buttonX, 0) << pane.screen();
  click(pane, buttonX + 2, buttonY);
  ASSERT_TRUE(keyToReview(pane, kKey));
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Restart your tools to load the changes.")) << pane.screen();
  std::string results = pane.screen();
  EXPECT_NE(results.find("Claude Code  done"), std::string::npos) << results;
  EXPECT_NE(results.find("Codex  done"), std::string::npos) << results;
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 0);
  EXPECT_NE(home.read(".claude/settings.json").value_or("").find(gateway.base()),
            std::string::npos);
}

TEST(WizardModeTest, ResizeOnReviewRedrawsTheSameStep) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  testsupport::TmuxPane pane(command(home, {"--base", gateway.base(), "--tools", "codex"}), 100,
                             30);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(walkToReview(pane, kKey));
  const std::string before = pane.screen();

  static const struct {
    const char* name;
    int width, height;
  } cases[] = {{"narrower", 72, 22}, {"wider", 110, 34}};
  for (const auto& c : cases) {
    ASSERT_TRUE(pane.resize(c.width, c.height)) << c.name << pane.error();
    // Wait for the redraw at the new size: the screen settles on one frame.
    std::string now, last;
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      now = pane.screen();
      if (now == last && now != before && countOf(now, "Review changes") == 1) break;
      last = now;
    }
    EXPECT_EQ(countOf(now, "Review changes"), 1) << c.name << "\n" << now;
    EXPECT_EQ(countOf(now, "[ Back ]"), 1) << c.name << "\n" << now;
    EXPECT_EQ(countOf(now, "adds models"), 1) << c.name << "\n" << now;
    EXPECT_EQ(countOf(now, "Pick your coding tools"), 0) << c.name << "\n" << now;
    std::istringstream lines(now);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) ++rows;
    EXPECT_EQ(rows, c.height) << c.name;
  }
  // Still on the same step: Enter installs.
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Restart your tools to load the changes.")) << pane.screen();
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 0);
  EXPECT_NE(home.read(".codex/config.toml").value_or("").find(gateway.base()), std::string::npos);
}

// Returns the text inside the panel's side borders, rows joined with spaces,
// so that a wrapped sentence reads as one.
std::string panelText(const std::string& screen) {
  std::istringstream lines(screen);
  std::string line, out;
  while (std::getline(lines, line)) {
    size_t a = line.find("│"), b = line.rfind("│");
    if (a == std::string::npos || b == a) continue;
    std::string inner = line.substr(a + 3, b - a - 3);
    size_t s = inner.find_first_not_of(' '), e = inner.find_last_not_of(' ');
    if (s == std::string::npos) continue;
    out += inner.substr(s, e - s + 1) + " ";
  }
  return out;
}

TEST(WizardModeTest, ALongNoteWrapsInsideThePanelAndIsWhole) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  testsupport::TmuxPane pane(
      command(home, {"--base", gateway.base(), "--tools", "cline", "--key", kKey}), 80, 24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(walkToKeyStep(pane));
  pane.keys({"Enter", "Enter"});  // the given key is good: on to Continue, then check
  ASSERT_TRUE(stepShown(pane, "Review changes")) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Press enter to exit")) << pane.screen();
  std::string results = settled(pane);
  EXPECT_NE(panelText(results).find(
                "Cline uses one OpenAI-compatible provider slot, and Harrowind now holds it."),
            std::string::npos)
      << results;
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 0);
}

TEST(WizardModeTest, AFailedToolTurnsTheResultIntoAFailure) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  testsupport::TmuxPane pane(
      command(home, {"--base", gateway.base(), "--tools", "claude-code,codex", "--key", kKey}) +
          "; sleep 5",
      100, 30);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(walkToKeyStep(pane));
  pane.keys({"Enter", "Enter"});
  ASSERT_TRUE(stepShown(pane, "Review changes")) << pane.screen();
  // A folder takes the place of Codex's config between review and install.
  std::filesystem::create_directories(home.home() + "/.codex/config.toml");
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Press enter to exit")) << pane.screen();
  std::string results = settled(pane);
  EXPECT_NE(results.find("Claude Code  done"), std::string::npos) << results;
  EXPECT_NE(results.find("Codex  error:"), std::string::npos) << results;
  EXPECT_EQ(results.find("Restart Codex"), std::string::npos) << "no next step for a failure\n"
                                                              << results;
  EXPECT_EQ(results.find("All done"), std::string::npos) << results;
  EXPECT_EQ(results.find("✓ 5  Install"), std::string::npos) << results;
  EXPECT_EQ(countOf(results, "1 of 2 tools failed"), 2) << "sidebar and footer\n" << results;
  pane.keys({"Enter"});
  EXPECT_NE(exitStatus(pane), 0);
  // The failure is still named once the screen is gone.
  std::string after = settled(pane);
  EXPECT_NE(after.find("Codex: error:"), std::string::npos) << after;
  EXPECT_EQ(after.find("Claude Code: error"), std::string::npos) << after;
}

TEST(WizardModeTest, At80x24TheDetectedToolsAreInView) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("qwen", "#!/bin/sh\nexit 0\n");  // the last tool of the list
  testsupport::TmuxPane pane(command(home, {"--base", "http://127.0.0.1:9"}), 80, 24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(pane.waitFor("Pick your coding tools")) << pane.screen();
  std::string screen = settled(pane);
  EXPECT_NE(screen.find("│ Qwen Code   "), std::string::npos) << "found, under the cursor\n"
                                                              << screen;
  // More than the four rows the big logo would leave.
  EXPECT_GE(countOf(screen, "(not found)"), 6) << screen;
  pane.keys({"q"});
  EXPECT_EQ(exitStatus(pane), 0);
}

TEST(WizardModeTest, WithoutColourTheFocusStillShows) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  // Cursor takes only the Web MCP: its Models cell is empty.
  testsupport::TmuxPane pane(
      "TERM=dumb " + command(home, {"--base", "http://127.0.0.1:9", "--tools", "cursor,codex"}),
      100, 30);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(pane.waitFor("Pick your coding tools")) << pane.screen();
  std::string screen = settled(pane);
  // The cursor starts on Codex, the first chosen tool, its Models cell marked.
  int codexY = cellOf(screen, "│ Codex").second;
  ASSERT_GT(codexY, 0) << screen;
  EXPECT_EQ(countOf(screen, ">x<"), 1) << screen;
  EXPECT_EQ(cellOf(screen, ">x<").second, codexY) << screen;
  // On Cursor's row (two below) the mark sits on the one box there is.
  pane.keys({"Down", "Down"});
  screen = settled(pane);
  int cursorY = cellOf(screen, "│ Cursor").second;
  ASSERT_GT(cursorY, 0) << screen;
  EXPECT_EQ(cellOf(screen, ">x<").second, cursorY) << screen;
  // The focused button has brackets, the other one none.
  pane.keys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
             "Down", "Down", "Down", "Down"});
  ASSERT_TRUE(pane.waitFor("[ Continue ]")) << pane.screen();
  pane.keys({"q"});
  EXPECT_EQ(exitStatus(pane), 0);
}

TEST(WizardModeTest, ASlowGatewayShowsWhatIsAwaitedAndForHowLong) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  testsupport::TmuxPane pane(
      command(home, {"--base", gateway.base("/slow-headers"), "--tools", "codex", "--key", kKey}),
      80, 24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(walkToKeyStep(pane));
  pane.keys({"Enter", "Enter"});
  ASSERT_TRUE(pane.waitFor("Checking models key")) << pane.screen();
  ASSERT_TRUE(pane.waitFor("Checking models key · 1 s", std::chrono::seconds(3))) << pane.screen();
  // Esc gives up the wait at once.
  pane.keys({"Escape"});
  ASSERT_TRUE(stepShown(pane, "Keep model lists up to date")) << pane.screen();
  EXPECT_EQ(pane.screen().find("Checking"), std::string::npos) << pane.screen();
  pane.keys({"q"});
  EXPECT_EQ(exitStatus(pane), 0);
  EXPECT_FALSE(home.exists(".codex"));
}

TEST(WizardModeTest, ResizingBothWaysThenQuittingLeavesTheShellClean) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  // The shell stays a while after the program, as it would at a prompt.
  testsupport::TmuxPane pane(command(home, {"--base", "http://127.0.0.1:9"}) + "; sleep 5", 80, 24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(pane.waitFor("Pick your coding tools")) << pane.screen();
  for (auto [width, height] : {std::pair{120, 40}, std::pair{60, 20}, std::pair{100, 30}}) {
    ASSERT_TRUE(pane.resize(width, height)) << pane.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  pane.keys({"q"});
  EXPECT_EQ(exitStatus(pane), 0);
  std::string after = settled(pane);
  for (const char* drawn : {"(not found)", "Pick your coding tools", "┌", "│", "Continue"})
    EXPECT_EQ(after.find(drawn), std::string::npos) << drawn << " left behind:\n" << after;
}

// Returns the screen's rows joined with single blanks and without the panel's
// sides, so that a wrapped sentence reads as one.
std::string flowed(std::string screen) {
  for (size_t at = screen.find("│"); at != std::string::npos; at = screen.find("│", at))
    screen.replace(at, std::string("│").size(), " ");
  std::string out;
  bool blank = false;
  for (char c : screen) {
    if (c == '\n' || c == ' ') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Enter held down (presses 33 ms apart) from the first screen on, with the
// key given and the found tool preselected: the wizard walks on, but Review's
// Install waits for a press that comes after Review was on screen.
TEST(WizardModeTest, AHeldEnterInstallsNothingBeforeReviewWasShown) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  home.addProgram("codex", "#!/bin/sh\nexit 0\n");
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  testsupport::TmuxPane pane(commandWith(home, {"--base", gateway.base(), "--preselect-detected"},
                                         {{"HARROWIND_KEY", kKey}}),
                             100, 30);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(pane.waitFor("Pick your coding tools")) << pane.screen();
  for (int i = 0; i < 60; ++i) {
    pane.keys({"Enter"});
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
  }
  ASSERT_TRUE(pane.waitFor("Review changes")) << pane.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane.screen().find("Installing"), std::string::npos) << pane.screen();
  EXPECT_FALSE(home.exists(".codex/config.toml")) << "installed unseen";
  EXPECT_FALSE(home.exists(".config/harrowind/setup.json"));

  // A fresh press once Review has been read installs.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Restart your tools to load the changes.")) << pane.screen();
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 0);
  EXPECT_NE(home.read(".codex/config.toml").value_or("").find(gateway.base()), std::string::npos);
}

// While another run holds the setup lock the wait is named, and Ctrl+C
// leaves with nothing written, since nothing has been.
TEST(WizardModeTest, CtrlCLeavesTheWaitForTheSetupLockWithNothingWritten) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  auto other = setup::lockSetup();
  ASSERT_TRUE(other) << other.error().Message();
  testsupport::TmuxPane pane(command(home, {"--base", gateway.base(), "--tools", "codex"}), 80, 24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(walkToReview(pane, kKey));
  pane.keys({"Enter"});
  // At the smallest size the wait stays in view.
  ASSERT_TRUE(pane.waitFor("Installing")) << pane.screen();
  ASSERT_TRUE(pane.resize(38, 17)) << pane.error();
  // The line wraps at this size; read it as one.
  const std::string wait =
      "Waiting for another setup run (process " + std::to_string(getpid()) + ") · ";
  std::string screen;
  for (int i = 0; i < 100 && screen.find(wait) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    screen = flowed(pane.screen());
  }
  EXPECT_NE(screen.find(wait), std::string::npos) << screen;
  EXPECT_NE(screen.find("ctrl+c cancel"), std::string::npos) << screen;
  pane.keys({"C-c"});
  EXPECT_EQ(exitStatus(pane), 130);
  EXPECT_FALSE(home.exists(".codex"));
  EXPECT_FALSE(home.exists(".config/harrowind/setup.json"));
}

// Every tool fails: the failures are listed first, the footer says what
// failed, and nothing claims success or asks for a restart.
TEST(WizardModeTest, WhenEveryToolFailsTheResultsSaySoAndNothingElse) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  testsupport::TmuxPane pane(
      command(home, {"--base", gateway.base(), "--tools", "claude-code,codex", "--key", kKey}), 80,
      24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(walkToKeyStep(pane));
  pane.keys({"Enter", "Enter"});
  ASSERT_TRUE(stepShown(pane, "Review changes")) << pane.screen();
  // Folders take the places of both tools' files.
  std::filesystem::create_directories(home.home() + "/.codex/config.toml");
  std::filesystem::create_directories(home.home() + "/.claude/settings.json");
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Press enter to exit")) << pane.screen();
  std::string results = settled(pane);
  EXPECT_NE(results.find("2 of 2 tools failed"), std::string::npos) << results;
  EXPECT_NE(results.find("Claude Code  error:"), std::string::npos) << results;
  EXPECT_EQ(results.find("done"), std::string::npos) << results;
  EXPECT_EQ(results.find("Restart"), std::string::npos) << results;
  EXPECT_EQ(results.find("All done"), std::string::npos) << results;
  EXPECT_NE(results.find("[ Exit ]"), std::string::npos) << results;
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 1);
}

// The gateway lists no models: the tool is not summed up as done, the reason
// and the next step are given, and the key step's "you can still continue"
// does not come back.
TEST(WizardModeTest, AGatewayWithoutModelsIsNotASuccess) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  testsupport::Gateway gateway({.catalog = R"({"object": "list", "data": []})", .keys = {kKey}});
  testsupport::TmuxPane pane(
      command(home, {"--base", gateway.base(), "--tools", "codex", "--key", kKey}), 80, 24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(walkToKeyStep(pane));
  pane.keys({"Enter", "Enter"});
  ASSERT_TRUE(stepShown(pane, "Review changes")) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Press enter to exit")) << pane.screen();
  std::string results = flowed(settled(pane));
  EXPECT_NE(results.find("Codex set up without models: the gateway listed no models; run "
                         "harrowind-setup --update later"),
            std::string::npos)
      << results;
  EXPECT_EQ(results.find("Codex done"), std::string::npos) << results;
  EXPECT_EQ(results.find("you can still continue"), std::string::npos) << results;
  EXPECT_EQ(results.find("Restart your tools to load the changes."), std::string::npos) << results;
  // The sidebar, shown on a wider screen, does not call it done either.
  ASSERT_TRUE(pane.resize(120, 40)) << pane.error();
  std::string wide = settled(pane);
  EXPECT_EQ(wide.find("All done"), std::string::npos) << wide;
  EXPECT_EQ(wide.find("✓ 5  Install"), std::string::npos) << wide;
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 0);
}

// Keys pasted with an invisible character or a second line are refused with
// the reason, and nothing goes online.
TEST(WizardModeTest, APastedKeyWithAnInvisibleCharacterOrTwoLinesIsRefused) {
  static const struct {
    const char* name;
    std::string pasted;
    const char* message;
  } cases[] = {
      {"zero-width space", "sk-hrwd-e2etest\u200bkey0123456789", "invisible character"},
      {"two lines", kKey + "\n" + kKey, "Paste one key"},
  };
  for (const auto& c : cases) {
    auto sandboxed = sandbox();
    testsupport::TempHome& home = *sandboxed;
    testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
    testsupport::TmuxPane pane(command(home, {"--base", gateway.base(), "--tools", "codex"}), 80,
                               24);
    ASSERT_TRUE(pane.ok()) << c.name << pane.error();
    ASSERT_TRUE(walkToKeyStep(pane)) << c.name;
    pane.bytes("\x1b[200~" + c.pasted + "\x1b[201~");
    ASSERT_TRUE(pane.waitFor(c.message)) << c.name << "\n" << pane.screen();
    // Enter keeps the field and its message; nothing was glued into it.
    pane.keys({"Enter"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string screen = flowed(pane.screen());
    EXPECT_NE(screen.find("This key looks incomplete"), std::string::npos) << c.name << screen;
    EXPECT_EQ(screen.find("Checking"), std::string::npos) << c.name << screen;
    EXPECT_TRUE(gateway.requests().empty()) << c.name;
    // The field still has the focus: a good key typed now goes through.
    pane.text(kKey);
    pane.keys({"Enter", "Enter"});
    ASSERT_TRUE(pane.waitFor("Review changes")) << c.name << "\n" << pane.screen();
    pane.keys({"C-c"});
    EXPECT_EQ(exitStatus(pane), 130) << c.name;
    EXPECT_FALSE(home.exists(".codex")) << c.name;
  }
}

// A gateway that does not answer: Review's warning, with the time limit at
// its end, is whole at 80x24 and at 40x20, shown once.
TEST(WizardModeTest, TheReviewWarningIsWholeAtEverySize) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  testsupport::Gateway gateway({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  testsupport::TmuxPane pane(
      command(home, {"--base", gateway.base("/slow-headers"), "--tools", "codex", "--key", kKey}),
      80, 24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(walkToKeyStep(pane));
  pane.keys({"Enter", "Enter"});
  ASSERT_TRUE(pane.waitFor("Review changes", std::chrono::seconds(40))) << pane.screen();
  for (auto [width, height] : {std::pair{80, 24}, std::pair{40, 20}}) {
    ASSERT_TRUE(pane.resize(width, height)) << pane.error();
    std::string screen = settled(pane);
    std::string text = flowed(screen);
    EXPECT_NE(text.find("Could not fetch the model list; run --update to retry."),
              std::string::npos)
        << width << "x" << height << "\n"
        << screen;
    EXPECT_NE(text.find("timed out after 15 s."), std::string::npos)
        << width << "x" << height << "\n"
        << screen;
    EXPECT_EQ(countOf(text, "Could not fetch the model list"), 1) << screen;
    EXPECT_EQ(screen.find("…"), std::string::npos) << width << "x" << height << "\n" << screen;
    EXPECT_NE(screen.find("[ Back ]"), std::string::npos) << screen;
  }
  pane.keys({"C-c"});
  EXPECT_EQ(exitStatus(pane), 130);
  EXPECT_FALSE(home.exists(".codex"));
}

// Removing from a tool that holds nothing of ours: Review says so, and the
// results ask for no restart.
TEST(WizardModeTest, RemoveModeSaysWhenThereIsNothingToRemove) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  home.addProgram("crontab", kCrontab);
  home.write(".codex/config.toml", "model = \"o3\"\n");
  testsupport::TmuxPane pane(command(home, {"--remove", "--tools", "codex"}), 80, 24);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(stepShown(pane, "Pick tools to remove Harrowind from")) << pane.screen();
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Review changes")) << pane.screen();
  std::string review = pane.screen();
  EXPECT_NE(review.find("nothing to remove"), std::string::npos) << review;
  EXPECT_EQ(review.find("remove Harrowind entries"), std::string::npos) << review;
  pane.keys({"Enter"});
  ASSERT_TRUE(stepShown(pane, "Press enter to exit")) << pane.screen();
  std::string results = flowed(settled(pane));
  EXPECT_NE(results.find("Codex nothing to remove"), std::string::npos) << results;
  EXPECT_NE(results.find("Nothing was removed"), std::string::npos) << results;
  EXPECT_EQ(results.find("Restart"), std::string::npos) << results;
  pane.keys({"Enter"});
  EXPECT_EQ(exitStatus(pane), 0);
  EXPECT_EQ(home.read(".codex/config.toml").value_or(""), "model = \"o3\"\n");
}

// A locale that is not UTF-8: every screen byte is ASCII, boxes and all.
TEST(WizardModeTest, WithoutAUtf8LocaleOnlyAsciiIsDrawn) {
  auto sandboxed = sandbox();
  testsupport::TempHome& home = *sandboxed;
  testsupport::TmuxPane pane(
      commandWith(home, {"--base", "http://127.0.0.1:9", "--tools", "codex,cursor"},
                  {{"LANG", "C"}, {"LC_ALL", "C"}, {"LC_CTYPE", std::nullopt}}),
      100, 30);
  ASSERT_TRUE(pane.ok()) << pane.error();
  ASSERT_TRUE(pane.waitFor("Pick your coding tools")) << pane.screen();
  for (const std::vector<std::string>& keys : {std::vector<std::string>{}, {"Enter"}, {"Enter"}}) {
    pane.keys(keys);
    std::string screen = settled(pane);
    for (unsigned char c : screen) ASSERT_LT(c, 0x80) << screen;
    EXPECT_NE(screen.find("+---"), std::string::npos) << screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_NE(pane.screen().find("API key for models"), std::string::npos) << pane.screen();
  pane.keys({"C-c"});
  EXPECT_EQ(exitStatus(pane), 130);
}

}  // namespace
}  // namespace cli
