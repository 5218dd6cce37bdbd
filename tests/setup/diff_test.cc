// Unified diffs: the hunks byte for byte as "diff -u" prints them, and diffs
// that "patch" applies to give exactly the new bytes, also for texts too
// large to match line by line.
#include "setup/diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support/temp_home.h"

namespace setup {
namespace {

void writeFile(const std::string& path, const std::string& bytes) {
  // Binary mode with truncation writes the bytes exactly, carriage returns included, over any
  // earlier content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readFile(const std::string& path) {
  // Binary mode reads the whole file back byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs cmd with the shell and returns its standard output.
std::string capture(const std::string& cmd) {
  std::string out;
  // popen runs the command through the shell; if it cannot start, the result is an empty string,
  // otherwise all output is read until fread returns nothing.
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The hunks of "diff -u" (its two header lines dropped).
std::string systemHunks(const std::string& dir, const std::string& before,
                        const std::string& after) {
  // Each call reuses the names a and b in dir, so every case overwrites the one before it.
  writeFile(dir + "/a", before);
  writeFile(dir + "/b", after);
  // The paths are in single quotes so that spaces in the temporary folder reach diff as one
  // argument.
  std::string out = capture("/usr/bin/diff -u '" + dir + "/a' '" + dir + "/b'");
  // The two header lines carry file names and times, which cannot match ours; when the texts are
  // equal diff prints nothing and the loop stops on the empty string.
  for (int i = 0; i < 2 && !out.empty(); ++i) out.erase(0, out.find('\n') + 1);
  return out;
}

std::string ourHunks(const std::optional<std::string>& before, const std::string& after) {
  // Ours must begin with exactly "--- f" and "+++ f"; those are stripped so only hunks are
  // compared, and an empty result stays empty.
  std::string out = unifiedDiff("f", before, after);
  const std::string headers = "--- f\n+++ f\n";
  if (out.empty()) return out;
  EXPECT_EQ(out.substr(0, headers.size()), headers);
  return out.substr(headers.size());
}

std::string numbered(int from, int to, const std::string& tag = "") {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + tag + "\n";
  return out;
}

TEST(DiffTest, HunksAreThoseOfDiffU) {
  static const struct {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"equal", "a\nb\n", "a\nb\n"},
      {"one line changed", "a\nb\nc\n", "a\nB\nc\n"},
      {"to an empty file", "a\nb\n", ""},
      {"from an empty file", "", "a\nb\n"},
      {"line end added at the end", "a\nb", "a\nb\n"},
      {"line end taken away at the end", "a\nb\n", "a\nb"},
      {"last line changed, no line end either side", "a\nb", "a\nc"},
      {"one line, no line end", "x", "y"},
      {"change at the start of a long file", numbered(1, 20), "new\n" + numbered(2, 20)},
      {"change at the end of a long file", numbered(1, 20), numbered(1, 19) + "new\n"},
      {"six same lines between changes: one hunk", numbered(1, 20),
       numbered(1, 4) + "x\n" + numbered(6, 11) + "y\n" + numbered(13, 20)},
      {"seven same lines between changes: two hunks", numbered(1, 20),
       numbered(1, 4) + "x\n" + numbered(6, 12) + "y\n" + numbered(14, 20)},
      {"block replaced by more lines", numbered(1, 12),
       numbered(1, 5) + numbered(6, 8, " new") + "extra\n" + numbered(9, 12)},
      {"lines inserted in the middle", numbered(1, 10),
       numbered(1, 5) + "in 1\nin 2\n" + numbered(6, 10)},
      {"lines deleted in the middle", numbered(1, 10), numbered(1, 3) + numbered(8, 10)},
      {"carriage returns kept", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n"},
      {"tabs and blank lines", "[x]\n\tk = 1\n\n[y]\n", "[x]\n\tk = 2\n\n[y]\n\tz = 3\n"},
  };
  testsupport::TempHome home;
  for (const auto& c : cases) {
    // With three lines of context, two changes separated by up to six unchanged lines share a hunk
    // (3 + 3 fill the gap), and seven unchanged lines split them into two hunks, as the cases
    // check.
    EXPECT_EQ(ourHunks(c.before, c.after), systemHunks(home.path(""), c.before, c.after)) << c.name;
  }
  // A file that does not exist yet diffs from nothing.
  EXPECT_EQ(ourHunks(std::nullopt, "a\nb"),
            "@@ -0,0 +1,2 @@\n+a\n+b\n\\ No newline at end of file\n");
  // A file that does not exist becoming an empty one still yields the two header lines but no
  // hunk.
  EXPECT_EQ(unifiedDiff("f", std::nullopt, ""), "--- f\n+++ f\n");
}

// Applies diff with patch to a copy of before and returns the result.
std::string patched(const std::string& dir, const std::string& before, const std::string& diff) {
  writeFile(dir + "/f", before);
  writeFile(dir + "/d", diff);
  // -p0 keeps the name "f" as written so patch edits dir/f, -N skips patches that look already
  // applied, -r- writes no reject file, and all output is discarded; only the exit status 0 is
  // checked.
  const std::string cmd = "cd '" + dir + "' && /usr/bin/patch -s -p0 -N -r- < d >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return readFile(dir + "/f");
}

TEST(DiffTest, PatchGivesTheNewBytes) {
  testsupport::TempHome home;
  const std::string dir = home.path("");
  // The fixed seed 7 makes every run try the same 60 pairs.
  std::mt19937 rng(7);
  const auto text = [&rng](int lines) {
    // Seven short words, including an empty line, give texts full of repeated lines, so there are
    // many ways to match them.
    static const char* const kWords[] = {"a", "b", "c", "d", "key = 1", "", "}"};
    std::string out;
    for (int i = 0; i < lines; ++i) out += std::string(kWords[rng() % 7]) + "\n";
    // About one text in four loses its final newline, which exercises the no-newline marker.
    if (rng() % 4 == 0 && !out.empty()) out.pop_back();
    return out;
  };
  for (int round = 0; round < 60; ++round) {
    // Each text has 0 to 29 lines; equal pairs are skipped because there is nothing to patch.
    const std::string before = text(static_cast<int>(rng() % 30));
    const std::string after = text(static_cast<int>(rng() % 30));
    if (before == after) continue;
    EXPECT_EQ(patched(dir, before, unifiedDiff("f", before, after)), after) << round;
  }

  // Multi-megabyte files: one small change far inside, and a middle larger
  // than what is matched line by line.
  const std::string big = numbered(1, 200000);
  const std::string edited =
      numbered(1, 9) + "first\n" + numbered(11, 99999) + "changed\n" + numbered(100001, 200000);
  const std::string diff = unifiedDiff("f", big, edited);
  EXPECT_EQ(diff,
            "--- f\n+++ f\n@@ -7,7 +7,7 @@\n line 7\n line 8\n line 9\n-line 10\n+first\n"
            " line 11\n line 12\n line 13\n"
            "@@ -99997,7 +99997,7 @@\n line 99997\n line 99998\n line 99999\n"
            "-line 100000\n+changed\n line 100001\n line 100002\n line 100003\n");
  const std::string rewritten =
      numbered(1, 5) + numbered(6, 60000, " new") + numbered(60001, 60010);
  EXPECT_EQ(patched(dir, numbered(1, 60010), unifiedDiff("f", numbered(1, 60010), rewritten)),
            rewritten);
}

}  // namespace
}  // namespace setup
