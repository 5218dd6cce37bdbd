// Key masking, the reveal animation and the redaction of printed lines.
#include "setup/mask.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

// From the table: after the gateway or generic prefix, a tail longer than eight code points keeps
// four at each end and stars the middle, capped so that 22 hidden characters show as 12 stars; a
// tail of eight or fewer is all stars, and an empty tail stays empty.
TEST(MaskTest, MaskKey) {
  static const struct {
    const char* name;
    std::string key;
    std::string want;
  } cases[] = {
      {"empty", "", ""},
      {"gateway prefix alone", "sk-hrwd-", "sk-hrwd-"},
      {"gateway prefix and 30 more", "sk-hrwd-abcd0123456789012345678901wxyz",
       "sk-hrwd-abcd************wxyz"},
      {"generic prefix only", "sk-abcdefghij", "sk-abcd**ghij"},
      {"no prefix, 9", "abcdefghi", "abcd*fghi"},
      {"no prefix, 8", "abcdefgh", "********"},
      {"code points, not bytes", "sk-hrwd-ééééxyzüöäß", "sk-hrwd-éééé***üöäß"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskKey(c.key), c.want) << c.name;
}

// maskSecrets needs no key list: any word beginning sk- is masked by maskKey's rule, even the
// one-character tail of sk-x, while quotes, tabs and the other text stay.
TEST(MaskTest, MaskSecretsMasksEveryKeyLikeWord) {
  EXPECT_EQ(maskSecrets("no key here"), "no key here");
  EXPECT_EQ(maskSecrets("value \"sk-hrwd-abcd0123456789wxyz\" and sk-x"),
            "value \"sk-hrwd-abcd**********wxyz\" and sk-*");
  EXPECT_EQ(maskSecrets("--key=sk-abcdefghij\tend"), "--key=sk-abcd**ghij\tend");
}

// Frame 0 already has the final length, with glyphs in all twelve mask positions; later frames
// turn positions into stars from the left (6 at frame 5, 10 at frame 9), and frame 10 or any later
// frame equals maskKey.
TEST(MaskTest, MaskFrameSettlesFromTheLeft) {
  const std::string key = "sk-hrwd-abcd0123456789012345678901wxyz";  // 12 mask characters
  auto stars = [](const std::string& s) { return std::count(s.begin(), s.end(), '*'); };
  static const struct {
    int frame;
    long stars;
  } cases[] = {{0, 0}, {5, 6}, {9, 10}};
  for (const auto& c : cases) {
    std::string f = maskFrame(key, c.frame);
    EXPECT_EQ(f.size(), maskKey(key).size()) << c.frame;
    EXPECT_EQ(stars(f), c.stars) << c.frame;
    // The visible start never animates; only the positions from index 12 change.
    EXPECT_EQ(f.substr(0, 12), "sk-hrwd-abcd") << c.frame;
    EXPECT_EQ(f.substr(12, c.stars), std::string(c.stars, '*')) << c.frame;
  }
  // Glyphs depend on the position in the whole string: position 12 is "#%@+?=~"[12 % 7].
  EXPECT_EQ(maskFrame(key, 0)[12], '=');
  EXPECT_EQ(maskFrame(key, 0).substr(12, 7), "=~#%@+?");
  EXPECT_EQ(maskFrame(key, 10), maskKey(key));
  EXPECT_EQ(maskFrame(key, 42), maskKey(key));
}

// safeLine replaces every occurrence of a run key with [redacted], collapses each run of control
// characters into one space, drops such runs at both ends but keeps spaces, and leaves invalid
// bytes; with empty Secrets it does not mask sk- words.
TEST(MaskTest, SafeLine) {
  const Secrets keys{"sk-hrwd-models", "sk-hrwd-web"};
  static const struct {
    const char* name;
    std::string text;
    bool withKeys;
    std::string want;
  } cases[] = {
      {"both occurrences", "a sk-hrwd-models b sk-hrwd-models", true, "a [redacted] b [redacted]"},
      {"web key", "Bearer sk-hrwd-web", true, "Bearer [redacted]"},
      {"empty config only flattens", "x sk-hrwd-models\n", false, "x sk-hrwd-models"},
      {"control run between words", "one\r\n\ttwo", false, "one two"},
      {"ends and starts", "\n  keep  spaces\n", false, "  keep  spaces"},
      {"C1 and DEL",
       "a\u0085b\x7f"
       "c",
       false, "a b c"},
      {"invalid bytes kept", "a\xff\nb", false, "a\xff b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safeLine(c.text, c.withKeys ? keys : Secrets{}), c.want) << c.name;
  }
}

// A diff line keeps its spacing, so that the diff still applies, and shows no
// key: neither the run's own nor another word that starts like one.
TEST(MaskTest, SafeDiffLine) {
  const Secrets keys{"sk-hrwd-models0123456789", "sk-hrwd-web0123456789abcd"};
  static const struct {
    const char* name;
    std::string line;
    std::string want;
  } cases[] = {
      {"TOML header", "+http_headers = { \"Authorization\" = \"Bearer sk-hrwd-models0123456789\" }",
       "+http_headers = { \"Authorization\" = \"Bearer " + maskKey("sk-hrwd-models0123456789") +
           "\" }"},
      {"a key glued to a word", " token=xsk-hrwd-web0123456789abcd",
       " token=x" + maskKey("sk-hrwd-web0123456789abcd")},
      {"an older key", "-  api_key: sk-hrwd-older0123456789ab # old",
       "-  api_key: " + maskKey("sk-hrwd-older0123456789ab") + " # old"},
      {"words that only contain sk-", " task-runner: disk-cache", " task-runner: disk-cache"},
      {"tabs and a final carriage return kept", "+\tk = 1\r", "+\tk = 1\r"},
      {"other control characters shown as ?", "+a\rb\x1b[2Jc\x7f\u0085", "+a?b?[2Jc??"},
  };
  // Unlike safeLine, keys show in maskKey's form whether or not they are run keys, tabs and a
  // final carriage return stay, and each other control character becomes its own ?, with no
  // collapsing.
  for (const auto& c : cases) EXPECT_EQ(safeDiffLine(c.line, keys), c.want) << c.name;
}

}  // namespace
}  // namespace setup
