// The registry's content and each tool's detection, in a temporary HOME with
// an empty search path.
#include "targets/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/skip.h"
#include "support/temp_home.h"

namespace targets {
namespace {

namespace fs = std::filesystem;

// Scans the registry in order; for an unknown ID it records a non-fatal failure and returns a
// default-built static row, so the test goes on and fails on later checks.
const ToolSpec& byID(const std::string& id) {
  for (const ToolSpec& t : All()) {
    if (t.id == id) return t;
  }
  static const ToolSpec none;
  ADD_FAILURE() << "no tool " << id;
  return none;
}

// Creates every missing parent too; an existing folder is not an error.
void mkdirs(const std::string& path) { fs::create_directories(path); }

// Home-relative folders that lie elsewhere on Windows: the per-user
// configuration and Hermes Agent's home in the local application data.
const std::string kConfig = testsupport::kConfigRel;
const std::string kHermes = testsupport::kHermesRel;
#ifdef _WIN32
// Programs put on the search path carry this suffix on Windows, so the lookup by name finds them
// there.
const std::string kExe = ".exe";
#else
const std::string kExe = "";
#endif

// The exact list pins both the count and the ascending ID order of All().
TEST(RegistryTest, FifteenToolsInIDOrder) {
  std::vector<std::string> ids;
  for (const ToolSpec& t : All()) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"antigravity", "claude-code", "cline", "cline-vscode",
                                           "codex", "copilot", "crush", "cursor", "devin", "hermes",
                                           "kimi", "openclaw", "opencode", "pi", "qwen"}));
  EXPECT_EQ(byID("cline-vscode").kind, KindWebOnly);
  EXPECT_EQ(byID("copilot").name, "GitHub Copilot");
}

// With nothing on disk every tool reports not found, with this exact detail text.
TEST(RegistryTest, NothingPresentMeansNotFound) {
  testsupport::TempHome home;
  for (const ToolSpec& t : All()) {
    Detection d = detect(t);
    EXPECT_FALSE(d.found) << t.id;
    EXPECT_EQ(d.detail, "(not found)") << t.id;
  }
}

// Each row creates one folder; a row with a variable also points that variable at the folder,
// showing the variable is honoured for a folder outside the usual place.
TEST(RegistryTest, EachToolFoundThroughItsDirectory) {
  static const struct {
    const char* id;
    std::string dir;       // relative to HOME
    const char* variable;  // set to HOME + dir when not empty
  } cases[] = {
      {"antigravity", ".gemini/antigravity", ""},
      {"antigravity", ".gemini/antigravity-cli", ""},
      {"claude-code", ".claude", ""},
      {"claude-code", "elsewhere/claude", "CLAUDE_CONFIG_DIR"},
      {"cline", ".cline/data", ""},
      {"cline", "elsewhere/cline-data", "CLINE_DATA_DIR"},
      {"codex", ".codex", ""},
      {"codex", "elsewhere/codex", "CODEX_HOME"},
      {"copilot", ".copilot", ""},
      {"crush", ".config/crush", ""},
      {"cursor", ".cursor", ""},
      {"devin", kConfig + "/devin", ""},
      {"hermes", kHermes, ""},
      {"hermes", "elsewhere/hermes", "HERMES_HOME"},
      {"kimi", ".kimi", ""},
      {"kimi", ".kimi-code", ""},
      {"openclaw", ".openclaw", ""},
      {"openclaw", "elsewhere/openclaw-state", "OPENCLAW_STATE_DIR"},
      {"opencode", ".config/opencode", ""},
      {"pi", ".pi/agent", ""},
      {"pi", "elsewhere/pi", "PI_CODING_AGENT_DIR"},
      {"qwen", ".qwen", ""},
      {"qwen", "elsewhere/qwen", "QWEN_HOME"},
  };
  // A fresh home for each case, so a folder made for one case cannot make another pass.
  for (const auto& c : cases) {
    testsupport::TempHome home;
    mkdirs(home.path(c.dir));
    // An empty variable string means leave it unset; only its first character is tested.
    if (*c.variable) home.setenv(c.variable, home.path(c.dir));
    Detection d = detect(byID(c.id));
    EXPECT_TRUE(d.found) << c.id << " " << c.dir;
    EXPECT_EQ(d.detail, "config found") << c.id << " " << c.dir;
  }
}

// Each variable points to a folder that does not exist yet, so the default folders stop counting
// even though they are on disk.
TEST(RegistryTest, VariablesMoveTheDirectory) {
  testsupport::TempHome home;
  mkdirs(home.path(".claude"));
  mkdirs(home.path(".pi/agent"));
  mkdirs(home.path(".qwen"));
  mkdirs(home.path(".openclaw"));
  home.setenv("CLAUDE_CONFIG_DIR", home.path("moved"));
  home.setenv("PI_CODING_AGENT_DIR", home.path("moved"));
  home.setenv("QWEN_HOME", home.path("moved"));
  home.setenv("OPENCLAW_STATE_DIR", home.path("moved"));
  EXPECT_FALSE(detect(byID("claude-code")).found);
  EXPECT_FALSE(detect(byID("pi")).found);
  EXPECT_FALSE(detect(byID("qwen")).found);
  EXPECT_FALSE(detect(byID("openclaw")).found);

  // OpenClaw's file variable wins over its state folder; detection looks at
  // the file's folder.
  mkdirs(home.path("moved"));
  // The config path's folder, oc, is what counts: with only moved present the tool is still not
  // found, and creating oc is enough even though config.json itself is never written.
  home.setenv("OPENCLAW_CONFIG_PATH", home.path("oc/config.json"));
  EXPECT_FALSE(detect(byID("openclaw")).found);
  mkdirs(home.path("oc"));
  EXPECT_TRUE(detect(byID("openclaw")).found);
}

// A relative XDG_CONFIG_HOME is ignored, so a crush folder under a relative path is not found; the
// same folder named by an absolute path is.
TEST(RegistryTest, XDGConfigHomeCountsOnlyWhenAbsolute) {
  SKIP_ON_WINDOWS("XDG_CONFIG_HOME, which Windows runs ignore");
  testsupport::TempHome home;
  mkdirs(home.path("xdg/crush"));
  home.setenv("XDG_CONFIG_HOME", "xdg");
  EXPECT_FALSE(detect(byID("crush")).found);
  home.setenv("XDG_CONFIG_HOME", home.path("xdg"));
  EXPECT_TRUE(detect(byID("crush")).found);
}

// Codex has both its folder and a program; the detail says "on PATH", so the program check comes
// before the folder check. Copilot is found by its program alone.
TEST(RegistryTest, ProgramOnPathWins) {
  testsupport::TempHome home;
  mkdirs(home.path(".codex"));
  home.addProgram("codex" + kExe, "#!/bin/sh\nexit 0\n");
  home.addProgram("copilot" + kExe, "#!/bin/sh\nexit 0\n");
  Detection d = detect(byID("codex"));
  EXPECT_TRUE(d.found);
  EXPECT_EQ(d.detail, "on PATH");
  EXPECT_EQ(detect(byID("copilot")).detail, "on PATH");
}

// A plain file where a folder is expected does not count for Cursor, but a plain .copilot file
// does, with the folder's detail text.
TEST(RegistryTest, PlainFileIsNotADirectoryExceptForCopilot) {
  testsupport::TempHome home;
  home.write(".cursor", "");
  home.write(".copilot", "");
  EXPECT_FALSE(detect(byID("cursor")).found);
  Detection d = detect(byID("copilot"));
  EXPECT_TRUE(d.found);
  EXPECT_EQ(d.detail, "config found");
}

// An editor extension folder, either versioned under extensions or in the editor's global storage,
// finds the tool; Cline's extension reports "extension found" while Copilot's reports "config
// found".
TEST(RegistryTest, EditorExtensions) {
  static const struct {
    const char* name;
    std::string dir;  // relative to HOME
    const char* id;
    const char* detail;
  } cases[] = {
      {"cline folder", ".vscode/extensions/saoudrizwan.claude-dev-3.17.0", "cline-vscode",
       "extension found"},
      {"cline storage", kConfig + "/Code/User/globalStorage/saoudrizwan.claude-dev", "cline-vscode",
       "extension found"},
      {"copilot", ".vscode/extensions/github.copilot-1.300.0", "copilot", "config found"},
      {"copilot companion", ".vscode/extensions/github.copilot-chat-0.27.0", "copilot",
       "config found"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome home;
    mkdirs(home.path(c.dir));
    Detection d = detect(byID(c.id));
    EXPECT_TRUE(d.found) << c.name;
    EXPECT_EQ(d.detail, c.detail) << c.name;
  }
  testsupport::TempHome home;
  // An extension folder name without a version suffix does not match, so Cline's extension is not
  // found.
  mkdirs(home.path(".vscode/extensions/saoudrizwan.claude-dev"));  // no version: not the folder
  EXPECT_FALSE(detect(byID("cline-vscode")).found);
}

}  // namespace
}  // namespace targets
