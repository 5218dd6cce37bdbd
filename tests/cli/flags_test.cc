// The command line: parser messages, the order of the checks, and how base and
// keys are settled, run through the entry with a small registry of our own.
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/entry.h"
#include "cli/modes.h"
#include "support/temp_home.h"

namespace cli {
namespace {

// Outcome of one run through the entry: ok mirrors the returned status, error holds its message
// only on failure (so it stays empty on success), and out and err hold what was written to the two
// streams.
struct ran {
  bool ok = false;
  std::string error;
  std::string out;
  std::string err;
};

// Qwen is returned before Codex, yet the expected --list output puts codex first, so those cases
// also check that the listing does not follow registry order.
std::vector<targets::ToolSpec> twoTools() {
  targets::ToolSpec codex;
  codex.id = "codex";
  codex.name = "Codex";
  // A found tool with detail "on PATH" lists as "detected (on PATH)"; the missing one lists with
  // its detail alone.
  codex.detect = [] { return targets::Detection{true, "on PATH"}; };
  targets::ToolSpec qwen;
  qwen.id = "qwen";
  qwen.name = "Qwen Code";
  qwen.detect = [] { return targets::Detection{false, "(not found)"}; };
  return {qwen, codex};
}

// Fresh streams for each run, so the out and err a case compares against hold nothing from earlier
// runs.
ran runArgs(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  base::Status s = runWith(args, twoTools(), out, err);
  ran r;
  r.ok = s.has_value();
  if (!s) r.error = s.error().Message();
  r.out = out.str();
  r.err = err.str();
  return r;
}

// Flags are listed alphabetically except -dry-run, which comes last, and the text ends with the
// warning that keys passed as flags show up in process listings.
TEST(FlagsTest, UsageTextListsEveryFlag) {
  EXPECT_EQ(usageText(),
            "Usage: harrowind-setup [options]\n"
            "  -base string\n"
            "    \toverride the API base URL\n"
            "  -dev\n"
            "    \tuse the development API\n"
            "  -key string\n"
            "    \tmodels key (prefer HARROWIND_KEY)\n"
            "  -list\n"
            "    \tlist supported tools and their detection status\n"
            "  -preselect-detected\n"
            "    \tpreselect detected tools in the wizard\n"
            "  -remove\n"
            "    \tremove Harrowind from the selected tools\n"
            "  -scheduled-update\n"
            "    \tused by the daily refresh task; refresh only tools with automatic updates on\n"
            "  -tools string\n"
            "    \tcomma-separated tool IDs or detected\n"
            "  -update\n"
            "    \trefresh model lists for configured tools without prompts\n"
            "  -version\n"
            "    \tprint the installer version\n"
            "  -web-key string\n"
            "    \tseparate web key (prefer HARROWIND_WEB_KEY)\n"
            "  -yes\n"
            "    \trun without prompts; requires --tools and a key for install\n"
            "  -dry-run\n"
            "    \twith --yes or --update, show the changes as diffs and write nothing\n"
            "Keys given with --key or --web-key are visible to other users in process "
            "listings;\n"
            "set HARROWIND_KEY and HARROWIND_WEB_KEY instead.\n");
}

// A parse failure returns its message as the error and prints that message, then the usage text,
// to err, with nothing on out. Names given with two hyphens are reported with one ("--nope=1"
// gives "-nope"), odd bytes in values are escaped, and key-like text is masked:
// "sk-hrwd-SECRET1234567890" keeps "sk-hrwd-SECR" and "7890" around eight stars, while the short
// "-sk-hrwd-abc" keeps only its prefix.
TEST(FlagsTest, ParseErrorsPrintMessageThenUsage) {
  static const struct {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"unknown", {"-x"}, "flag provided but not defined: -x"},
      {"unknown with value", {"--nope=1"}, "flag provided but not defined: -nope"},
      {"three hyphens", {"---list"}, "bad flag syntax: ---list"},
      {"equals first", {"-=x"}, "bad flag syntax: -=x"},
      {"missing value", {"--list", "--tools"}, "flag needs an argument: -tools"},
      {"bad boolean", {"--yes=maybe"}, "invalid boolean value \"maybe\" for -yes: parse error"},
      {"escaped boolean",
       {"-dev=a\"b\t\x01"},
       "invalid boolean value \"a\\\"b\\t\\x01\" for -dev: parse error"},
      {"key as boolean value",
       {"--yes=sk-hrwd-SECRET1234567890"},
       "invalid boolean value \"sk-hrwd-SECR********7890\" for -yes: parse error"},
      {"key in bad syntax",
       {"---key=sk-ABCDEFGH12345678"},
       "bad flag syntax: ---key=sk-ABCD********5678"},
      {"key as flag name", {"-sk-hrwd-abc"}, "flag provided but not defined: -sk-hrwd-***"},
  };
  for (const auto& c : cases) {
    ran r = runArgs(c.args);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.message) << c.name;
    // The message gets its own line before the usage text.
    EXPECT_EQ(r.err, std::string(c.message) + "\n" + usageText()) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// Any spelling of help succeeds even beside other flags, and --list is not run: only the usage
// text reaches err.
TEST(FlagsTest, HelpPrintsUsageAndSucceeds) {
  for (const char* arg : {"-h", "-help", "--h", "--help"}) {
    ran r = runArgs({"--list", arg});
    EXPECT_TRUE(r.ok) << arg;
    EXPECT_EQ(r.err, usageText()) << arg;
    EXPECT_EQ(r.out, "") << arg;
  }
}

// The checks run in a fixed order. Positional arguments are rejected first, even ahead of
// --version, and a lone "-" or "--" ends the flags so whatever follows counts as positional.
// --version then wins over any mode conflict. After that come the older checks (--scheduled-update
// needs --update, one mode only), then the --dry-run rules, then the --update, --yes and tool
// checks. Blank keys count as missing, blank tools pass the --yes check and fail later, and the
// base is validated even for --list.
TEST(FlagsTest, ChecksAndModesInOrder) {
  // An isolated home, so the listing and the failed installs never touch the real user's files.
  testsupport::TempHome home;
  static const struct {
    const char* name;
    std::vector<std::string> args;
    const char* error;  // "" for success
    const char* out;
  } cases[] = {
      {"positional", {"stray"}, "unexpected positional arguments; see --help", ""},
      {"positional beats version",
       {"--version", "stray"},
       "unexpected positional arguments; see --help",
       ""},
      {"lone hyphen ends flags",
       {"-", "--version"},
       "unexpected positional arguments; see --help",
       ""},
      {"double hyphen ends flags",
       {"--", "--version"},
       "unexpected positional arguments; see --help",
       ""},
      {"version wins",
       {"--version", "--list", "--remove", "--update"},
       "",
       "harrowind-setup 0.1.0\n"},
      {"one hyphen, boolean value", {"-list=false", "-version=T"}, "", "harrowind-setup 0.1.0\n"},
      {"scheduled without update",
       {"--scheduled-update", "--list"},
       "--scheduled-update needs --update",
       ""},
      {"three modes",
       {"--update", "--scheduled-update", "--remove"},
       "choose one of --list, --remove, or --update",
       ""},
      {"list and remove",
       {"--list", "--remove"},
       "choose one of --list, --remove, or --update",
       ""},
      {"dry run for the wizard",
       {"--dry-run", "--tools", "codex"},
       "--dry-run needs --yes or --update",
       ""},
      {"dry run for a removal in the wizard",
       {"--remove", "--dry-run"},
       "--dry-run needs --yes or --update",
       ""},
      {"dry run with list", {"--list", "--dry-run"}, "choose one of --list or --dry-run", ""},
      {"dry run with list and yes",
       {"--list", "--yes", "--dry-run"},
       "choose one of --list or --dry-run",
       ""},
      {"the older checks come first",
       {"--dry-run", "--scheduled-update"},
       "--scheduled-update needs --update",
       ""},
      {"dry run switched off",
       {"--dry-run=false", "--list"},
       "",
       "codex\tCodex\tdetected (on PATH)\nqwen\tQwen Code\t(not found)\n"},
      {"dry run with yes still needs a key",
       {"--yes", "--dry-run", "--tools", "codex"},
       "--yes requires --key or HARROWIND_KEY",
       ""},
      {"list ignores yes and tools",
       {"--list", "--yes", "--tools", "nope"},
       "",
       "codex\tCodex\tdetected (on PATH)\nqwen\tQwen Code\t(not found)\n"},
      {"update with dev",
       {"--update", "--dev"},
       "--update uses the tool IDs and API endpoints recorded by setup",
       ""},
      {"update with base",
       {"--update", "--base", "https://gw.example"},
       "--update uses the tool IDs and API endpoints recorded by setup",
       ""},
      {"update with tools",
       {"--update", "--tools", "codex"},
       "--update uses the tool IDs and API endpoints recorded by setup",
       ""},
      {"yes without tools", {"--yes", "--key", "k"}, "--yes requires --tools <ids|detected>", ""},
      {"yes without key",
       {"--yes", "--tools", "codex"},
       "--yes requires --key or HARROWIND_KEY",
       ""},
      {"blank key is no key",
       {"--yes", "--tools", "codex", "--key", " \r\n"},
       "--yes requires --key or HARROWIND_KEY",
       ""},
      {"blank tools pass the yes check",
       {"--yes", "--tools", "  ", "--key", "k"},
       "empty tool ID in --tools",
       ""},
      {"remove needs no key",
       {"--yes", "--remove", "--tools", "nope"},
       "unknown tool \"nope\"; run --list",
       ""},
      {"last value wins",
       {"--tools", "codex", "--tools", "zzz"},
       "unknown tool \"zzz\"; run --list",
       ""},
      {"string flag takes the next argument",
       {"--tools", "--list"},
       "unknown tool \"--list\"; run --list",
       ""},
      {"plain http elsewhere",
       {"--list", "--base", "http://10.0.0.1"},
       "the API base must use HTTPS; HTTP is allowed only on loopback",
       ""},
  };
  for (const auto& c : cases) {
    ran r = runArgs(c.args);
    // A case succeeds exactly when it expects no error.
    EXPECT_EQ(r.ok, std::string(c.error).empty()) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    // Failed cases expect nothing on out, and a successful --version or --list expects exactly its
    // text there.
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// HARROWIND_BASE is held to the same HTTPS-or-loopback rule as --base.
TEST(FlagsTest, EnvironmentSettlesBaseAndKey) {
  testsupport::TempHome home;
  home.setenv("HARROWIND_BASE", "http://example.com");
  EXPECT_EQ(runArgs({"--list"}).error,
            "the API base must use HTTPS; HTTP is allowed only on loopback");
  // Both --dev and --base take precedence over the variable, so its bad value is never checked.
  EXPECT_TRUE(runArgs({"--list", "--dev"}).ok) << "--dev overrides HARROWIND_BASE";
  EXPECT_TRUE(runArgs({"--list", "--base", "https://gw.example/"}).ok);
  // --version returns before the base is looked at, so the bad variable cannot fail it.
  EXPECT_TRUE(runArgs({"--version"}).ok);
  // Whitespace only, which counts as unset, so the default base applies and --list succeeds.
  home.setenv("HARROWIND_BASE", " \t");
  EXPECT_TRUE(runArgs({"--list"}).ok) << "a blank HARROWIND_BASE counts as unset";

  // A key variable holding only a newline is treated as no key at all.
  home.setenv("HARROWIND_KEY", "\n");
  EXPECT_EQ(runArgs({"--yes", "--tools", "codex"}).error, "--yes requires --key or HARROWIND_KEY");
}

// A found tool lists as "detected", with its detail in parentheses unless that detail is empty or
// just "detected". A missing tool lists as "(not found)", adding its detail only when it says
// more. Entry e shows whitespace runs collapsed: "\tgone\r\nfor now\n" becomes "(gone for now)".
TEST(FlagsTest, ListStatusCarriesTheDetail) {
  testsupport::TempHome home;
  static const struct {
    const char* id;
    bool found;
    const char* detail;
  } entries[] = {
      {"a", true, "on PATH"},
      {"b", true, "detected"},
      {"c", true, ""},
      {"d", false, "(not found)"},
      {"e", false, "\tgone\r\nfor now\n"},
  };
  std::vector<targets::ToolSpec> registry;
  for (const auto& e : entries) {
    targets::ToolSpec t;
    t.id = e.id;
    t.name = std::string("Tool ") + e.id;
    // Capturing e by value lets each detector keep its own entry after the loop moves on.
    t.detect = [e] { return targets::Detection{e.found, e.detail}; };
    registry.push_back(t);
  }
  std::ostringstream out, err;
  ASSERT_TRUE(runWith({"--list"}, registry, out, err));
  EXPECT_EQ(out.str(),
            "a\tTool a\tdetected (on PATH)\n"
            "b\tTool b\tdetected\n"
            "c\tTool c\tdetected\n"
            "d\tTool d\t(not found)\n"
            "e\tTool e\t(not found) (gone for now)\n");
}

// An empty registry still produces a line of output rather than nothing.
TEST(FlagsTest, EmptyRegistryListsItsMessage) {
  testsupport::TempHome home;
  std::ostringstream out, err;
  ASSERT_TRUE(runWith({"--list"}, {}, out, err));
  EXPECT_EQ(out.str(), "No supported tools are registered in this build.\n");
}

// exitStatus maps success to 0 and prints nothing. An interruption maps to 130 and also prints
// nothing, even when wrapped, since err is still empty after it. Any other failure maps to 1 and
// prints once, prefixed by the program name, with joined errors one per line.
TEST(FlagsTest, ExitStatusPrintsErrorOnce) {
  std::ostringstream err;
  EXPECT_EQ(exitStatus({}, err), 0);
  EXPECT_EQ(exitStatus(base::Fail(base::Wrap("ui", base::FromSentinel(ErrInterrupted))), err), 130);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(exitStatus(base::Fail(base::Join({base::New("a failed"), base::New("b failed")})), err),
            1);
  EXPECT_EQ(err.str(), "harrowind-setup: a failed\nb failed\n");
}

}  // namespace
}  // namespace cli
