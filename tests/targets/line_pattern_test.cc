// The editors' line patterns: what their groups capture, and that a huge line
// is matched in linear time without failing.
#include <gtest/gtest.h>

#include <string>

#include "formats/toml.h"
#include "formats/yaml.h"
#include "targets/shared.h"

namespace targets {
namespace {

// A table header, single or double bracketed, captures its dotted name without the brackets or the
// blanks inside them; blanks and a trailing comment around it are allowed, but a vertical tab
// before it or any other text after it is not.
TEST(PatternsTest, TomlHeader) {
  static const struct {
    const char* name;
    const char* line;
    bool match;
    const char* group;
  } cases[] = {
      {"plain", "[model_providers.harrowind]", true, "model_providers.harrowind"},
      {"array with blanks and comment", "  [[ mcp.servers ]]  # ours", true, "mcp.servers"},
      {"quoted part", "[mcp_servers.\"harrowind-services\"]", true,
       "mcp_servers.\"harrowind-services\""},
      {"key line", "model = \"x\"", false, ""},
      {"vertical tab is not a blank", "\v[a]", false, ""},
      {"trailing text", "[a] b", false, ""},
  };
  for (const auto& c : cases) {
    std::string g;
    // FullMatch must cover the whole line, so "[a] b" fails; g receives the pattern's only capture
    // group and is checked only when the line matched.
    EXPECT_EQ(RE2::FullMatch(c.line, tomlHeaderPattern(), &g), c.match) << c.name;
    if (c.match) {
      EXPECT_EQ(g, c.group) << c.name;
    }
  }
}

// A key line captures the key, with its quotes kept, and everything after the equals sign; the
// "rest" keeps a trailing carriage return, and a dotted bare key such as a.b does not count as one
// key.
TEST(PatternsTest, TomlKey) {
  static const struct {
    const char* name;
    const char* line;
    bool match;
    const char* key;
    const char* rest;
  } cases[] = {
      {"bare", "model = \"gpt\"", true, "model", "\"gpt\""},
      {"double quoted", "\"a.b\"=1", true, "\"a.b\"", "1"},
      {"single quoted, crlf", "'k' = v\r", true, "'k'", "v\r"},
      {"dotted key is not one key", "a.b = 1", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string k, r;
    EXPECT_EQ(RE2::FullMatch(c.line, tomlKeyPattern(), &k, &r), c.match) << c.name;
    if (c.match) {
      EXPECT_EQ(k, c.key) << c.name;
      EXPECT_EQ(r, c.rest) << c.name;
    }
  }
}

// PartialMatch takes the leftmost match, so the token inside the header wins over the later
// "Bearer sk-2", and the capture stops before the closing quote.
TEST(PatternsTest, BearerTakesTheFirstToken) {
  std::string tok;
  ASSERT_TRUE(RE2::PartialMatch("headers = { Authorization = \"Bearer sk-1\" } Bearer sk-2",
                                bearerPattern(), &tok));
  EXPECT_EQ(tok, "sk-1");
  // A quote straight after "Bearer " gives no token at all.
  EXPECT_FALSE(RE2::PartialMatch("Bearer \"x\"", bearerPattern(), &tok));
}

TEST(PatternsTest, YamlKey) {
  static const struct {
    const char* name;
    const char* line;
    bool match;
    const char* indent;
    const char* key;
    const char* value;  // nullptr: absent
  } cases[] = {
      {"nested with value", "    model: gpt-5", true, "    ", "model", "gpt-5"},
      {"ends at colon", "mcp_servers:", true, "", "mcp_servers", nullptr},
      {"quoted key", "  \"a:b\" : 1", true, "  ", "\"a:b\"", "1"},
      {"no blank after colon", "url:http://x", false, "", "", nullptr},
      {"comment", "# key: v", false, "", "", nullptr},
      {"list item", "- a: b", true, "", "- a", "b"},
  };
  for (const auto& c : cases) {
    std::string indent, key;
    re2::StringPiece v;
    // The value goes into a StringPiece so that a missing value group shows as a null data
    // pointer, which tells "key:" with nothing after it apart from a key with an empty value.
    bool ok = RE2::FullMatch(c.line, yamlKeyPattern(), &indent, &key, &v);
    EXPECT_EQ(ok, c.match) << c.name;
    if (!ok) continue;
    EXPECT_EQ(indent, c.indent) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
    // The list item case shows the dash and its blank end up inside the key capture, not the
    // indent.
    if (c.value == nullptr) {
      EXPECT_EQ(v.data(), nullptr) << c.name;
    } else {
      EXPECT_EQ(std::string(v), c.value) << c.name;
    }
  }
}

// Each line here is over a megabyte; the matches must finish and capture the full text rather than
// fail or stop early.
TEST(PatternsTest, MegabyteLineDoesNotBlowUp) {
  const std::string big(1 << 20, 'a');
  std::string k, r, tok;
  // The rest capture holds the whole second megabyte, so nothing is cut off.
  EXPECT_TRUE(RE2::FullMatch(big + " = " + big, tomlKeyPattern(), &k, &r));
  EXPECT_EQ(r.size(), big.size());
  EXPECT_FALSE(RE2::FullMatch("[" + big, tomlHeaderPattern()));
  EXPECT_TRUE(RE2::FullMatch("[" + big + "]", tomlHeaderPattern()));
  EXPECT_TRUE(RE2::PartialMatch(big + "Bearer " + big, bearerPattern(), &tok));
  // Without a blank after the colon no key matches, even on a huge line; with the blank it does.
  EXPECT_FALSE(RE2::FullMatch(big + ":" + big, yamlKeyPattern()));
  EXPECT_TRUE(RE2::FullMatch(big + ": " + big, yamlKeyPattern()));
}

}  // namespace
}  // namespace targets
