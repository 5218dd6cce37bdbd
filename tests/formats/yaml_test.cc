// Tests of the YAML line editor: finding keys by indentation, rewriting whole
// blocks, and leaving every other line exactly as it was.
#include "formats/yaml.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/python_yaml.h"
#include "support/skip.h"

namespace formats {
namespace {

// On a parse error it records a failure and returns an empty YAMLDoc, so the calling test goes on
// and reports its own mismatches too.
YAMLDoc mustParse(const std::string& text) {
  auto doc = parseYAML(text);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().Message());
  return doc ? *doc : YAMLDoc{};
}

// Anchors, flow values, a list at the key's indentation, a block scalar, a tab inside a value and
// document markers all come back unchanged.
TEST(YamlTest, UntouchedFilePassesThrough) {
  const std::string text =
      "# settings\n"
      "---\n"
      "anchors: &base {a: 1, b: [x, y]}\n"
      "model:\n"
      "    default: gpt   # mine\n"
      "    flow: {k: v}\n"
      "\n"
      "list:\n"
      "- one\n"
      "- two: 2\n"
      "  three: 3\n"
      "text: |\n"
      "  line one\n"
      "  line two\n"
      "tabbed: \"a\tb\"\n"
      "...\n";
  YAMLDoc doc = mustParse(text);
  EXPECT_EQ(doc.bytes(), text);
  doc.set({"added"}, "1");
  // Adding a top-level key only appends one blank line and the key, after the "..." marker.
  EXPECT_EQ(doc.bytes(), text + "\nadded: 1\n");
}

// The byte order mark and CRLF stay, and b's new child d goes after c and before the trailing
// blank line.
TEST(YamlTest, LineEndingsAndByteOrderMark) {
  YAMLDoc doc = mustParse(
      "\xEF\xBB\xBF"
      "a: 1\r\nb:\r\n  c: 2\r\n\r\n");
  ASSERT_TRUE(doc.set({"b", "d"}, "3"));
  EXPECT_EQ(doc.bytes(),
            "\xEF\xBB\xBF"
            "a: 1\r\nb:\r\n  c: 2\r\n  d: 3\r\n\r\n");

  // In an LF file a new top-level key gets one blank line before it, and a file of blank lines is
  // written empty.
  doc = mustParse("a: 1\nb: 2\n");
  doc.set({"c"}, "3");
  EXPECT_EQ(doc.bytes(), "a: 1\nb: 2\n\nc: 3\n");
  EXPECT_EQ(mustParse("\n\n").bytes(), "");
}

// A tab in a line's indentation, even after spaces, or a zero byte makes parsing fail with
// ErrNotPlainYAML. A tab inside a value, before a comment or alone on a blank line is accepted.
TEST(YamlTest, RefusesFilesItCannotEditSafely) {
  static const struct {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"tab-indented line", "a:\n\tb: 1\n", false},
      {"tab after spaces", "a:\n  \tb: 1\n", false},
      {"zero byte", std::string("a: 1\n\0", 6), false},
      {"tab inside a value", "a: \"x\ty\"\nb: c\t# note\n", true},
      {"tab on a blank line", "a: 1\n\t\nb: 2\n", true},
  };
  for (const auto& c : cases) {
    auto doc = parseYAML(c.text);
    EXPECT_EQ(doc.has_value(), c.ok) << c.name;
    if (!doc) {
      EXPECT_TRUE(base::Is(doc.error(), ErrNotPlainYAML)) << c.name;
      EXPECT_EQ(doc.error().Message(), "the file is not plain YAML, so it was left unchanged");
    }
  }
}

// set below a key whose value is a scalar fails with ErrNotBlock. The message names the path down
// to that key, joined by dots, and the lines are left as they were.
TEST(YamlTest, NotABlockNamesTheDottedPath) {
  YAMLDoc doc = mustParse("providers:\n  harrowind: gpt\n");
  const std::string before = doc.bytes();
  auto st = doc.set({"providers", "harrowind", "api"}, "\"x\"");
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), ErrNotBlock));
  EXPECT_EQ(st.error().Message(),
            "providers.harrowind is not a block, so the file was left unchanged");
  EXPECT_EQ(doc.bytes(), before);
}

// A key can go neither into a list ("- x" at the key's own indentation or
// below it), nor under a scalar key that only starts with a dash ("-:"),
// which ends the block above it.
TEST(YamlTest, KeysGoIntoMappingsOnly) {
  // Each text makes set fail with the same message and leaves the bytes untouched; the third has
  // an indented line under "servers: ~".
  for (const char* text :
       {"servers:\n- a\n- b\n", "servers:\n  -\n  - b\n", "servers: ~\n  a: 1\n"}) {
    YAMLDoc doc = mustParse(text);
    auto st = doc.set({"servers", "hw"}, "1");
    ASSERT_FALSE(st) << text;
    EXPECT_EQ(st.error().Message(), "servers is not a block, so the file was left unchanged");
    EXPECT_EQ(doc.bytes(), text);
  }
  // "-x" at column 0 is a key, not a list item, so servers has no children and hw goes right under
  // it.
  YAMLDoc doc = mustParse("servers:\n-x: 1\n");
  ASSERT_TRUE(doc.set({"servers", "hw"}, "1"));
  EXPECT_EQ(doc.bytes(), "servers:\n  hw: 1\n-x: 1\n");
  EXPECT_TRUE(doc.find({"servers", "hw"}).found);
  // The comment is at the child indentation, not deeper, so the ~ is taken out and hw goes above
  // the comment.
  doc = mustParse("servers: ~\n  # none yet\n");
  ASSERT_TRUE(doc.set({"servers", "hw"}, "1"));
  EXPECT_EQ(doc.bytes(), "servers:\n  hw: 1\n  # none yet\n");
}

// A comment indented deeper than a new key stays above it: below, the new
// key's block would take it in, as its block scalar's text.
TEST(YamlTest, NewKeysGoBelowDeeperComments) {
  // The comment sits at indent 6 against hw's indent of 2, so hw is placed after it.
  YAMLDoc doc = mustParse("servers:\n\n      # old\nz: 1\n");
  ASSERT_TRUE(doc.set({"servers", "hw"}, "", {"note: |", "  text"}));
  EXPECT_EQ(doc.bytes(), "servers:\n\n      # old\n  hw:\n    note: |\n      text\nz: 1\n");
  // Deleting hw gives back the bytes as read, comment in place.
  doc.del({"servers", "hw"}, false);
  EXPECT_EQ(doc.bytes(), "servers:\n\n      # old\nz: 1\n");
}

// get decodes quoted scalars and quoted keys, and gives "" for ~, null and a key that opens a
// block. It ends plain text at " #" but not at a "#" with no blank before it, keeps numbers as
// written and joins a surrogate pair. For a bad escape or a lone low surrogate it falls back to
// the raw text.
TEST(YamlTest, GetReadsScalars) {
  static const struct {
    const char* name;
    const char* line;
    const char* want;
  } cases[] = {
      {"double quoted with escaped quote", R"(k: "say \"hi\"")", "say \"hi\""},
      {"double quoted then comment", R"(k: "a # b" # note)", "a # b"},
      {"single quoted with doubled quote", "k: 'it''s'", "it's"},
      {"tilde", "k: ~", ""},
      {"null", "k: null", ""},
      {"plain with comment", "k: gpt-5 # picked", "gpt-5"},
      {"hash without blank", "k: a#b", "a#b"},
      {"number as written", "k: 1.50", "1.50"},
      {"opens a block", "k:", ""},
      {"quoted key", R"("k": v)", "v"},
      {"single quoted key", "'k': v", "v"},
      {"bad escape falls back", R"(k: "a\qb")", "a\\qb"},
      {"unicode escape", R"(k: "caf\u00e9")", "caf\xC3\xA9"},
      {"surrogate pair escape", R"(k: "\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"lone low surrogate falls back", R"(k: "a\udc00")", "a\\udc00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mustParse(c.line).get({"k"}), c.want) << c.name;
  }
}

// Lookups take only keys at the indentation of a direct child. The top-level name is the last
// line, not the indented first line or the comment, and inner is not top-level. A file whose only
// key is indented has no top-level name.
TEST(YamlTest, FindsOnlyDirectChildren) {
  YAMLDoc doc = mustParse(
      " name: indented\n"
      "outer:\n"
      "  inner:\n"
      "    name: deep\n"
      "  name: child\n"
      "# name: comment\n"
      "name: top\n");
  EXPECT_EQ(doc.get({"name"}), "top");
  EXPECT_EQ(doc.get({"outer", "name"}), "child");
  EXPECT_EQ(doc.get({"outer", "inner", "name"}), "deep");
  EXPECT_FALSE(doc.find({"inner"}).found);
  EXPECT_FALSE(doc.find({"outer", "missing"}).found);

  YAMLDoc one = mustParse(" name: indented\n");
  EXPECT_FALSE(one.find({"name"}).found);
}

// Each case edits a document and compares every line, then checks that an
// independent loader reads the result as the mapping we meant.
TEST(YamlTest, EditsKeepEverythingElse) {
  // Each case's result is compared line for line. All results are then loaded by Python in one
  // call and compared with each case's JSON.
  SKIP_WITHOUT_PYTHON();
  static const struct {
    const char* name;
    const char* in;
    std::function<void(YAMLDoc&)> op;
    const char* want;
    const char* loads;  // JSON
  } cases[] = {
      {"inline empty map becomes a block", "model: {}  # none\nx: 1\n",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"model", "provider"}, "\"p\"")); },
       "model:\n  provider: \"p\"\nx: 1\n", R"({"model":{"provider":"p"},"x":1})"},
      {"tilde becomes a block", "model: ~\n",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"model", "a"}, "1")); }, "model:\n  a: 1\n",
       R"({"model":{"a":1}})"},
      {"null becomes a block", "  # lead\nmodel: null\n",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"model", "a"}, "1")); }, "  # lead\nmodel:\n  a: 1\n",
       R"({"model":{"a":1}})"},
      {"child of a childless parent indents two more", "p:\nq: 1\n",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"p", "c"}, "1")); }, "p:\n  c: 1\nq: 1\n",
       R"({"p":{"c":1},"q":1})"},
      {"child follows four-space siblings", "p:\n    a: 1\n\n# after\nq: 1\n",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"p", "b"}, "", {"x: 3"})); },
       "p:\n    a: 1\n    b:\n      x: 3\n\n# after\nq: 1\n", R"({"p":{"a":1,"b":{"x":3}},"q":1})"},
      {"missing parent at the end of its own parent", "a:\n  x: 1\n  # tail\nz: 2\n",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"a", "b", "c"}, "3")); },
       "a:\n  x: 1\n  b:\n    c: 3\n  # tail\nz: 2\n", R"({"a":{"x":1,"b":{"c":3}},"z":2})"},
      {"missing top-level parent after one empty line", "a: 1\n",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"b", "c"}, "2")); }, "a: 1\n\nb:\n  c: 2\n",
       R"({"a":1,"b":{"c":2}})"},
      {"new file", "",
       [](YAMLDoc& d) {
         // In a new file, p.h gets its child lines indented under it, the nested list included.
         ASSERT_TRUE(d.set({"p", "h"}, "", {"name: \"H\"", "models:", "  - m1"}));
         // A second top-level key is set apart from the first block by one blank line.
         ASSERT_TRUE(d.set({"m", "provider"}, "\"c\""));
       },
       "p:\n  h:\n    name: \"H\"\n    models:\n      - m1\n\nm:\n  provider: \"c\"\n",
       R"({"p":{"h":{"name":"H","models":["m1"]}},"m":{"provider":"c"}})"},
      {"replace keeps the following comments",
       "p:\n  h:\n    old: 1\n    more:\n      - 1\n\n  # mine\n  k: 2\n",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"p", "h"}, "", {"new: 1"})); },
       "p:\n  h:\n    new: 1\n\n  # mine\n  k: 2\n", R"({"p":{"h":{"new":1},"k":2}})"},
      {"sequence at key indentation is replaced with it", "models:\n- a\n- b\nnext: 1\n",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"models"}, "[c]")); }, "models: [c]\nnext: 1\n",
       R"({"models":["c"],"next":1})"},
      {"sequence at key indentation is deleted with it", "a: 1\nmodels:\n- a\n- b\n# end\n",
       [](YAMLDoc& d) { d.del({"models"}, false); }, "a: 1\n# end\n", R"({"a":1})"},
      {"delete keeps the comments after the block", "p:\n  a: 1\n  # about b\n  b: 2\n",
       [](YAMLDoc& d) { d.del({"p", "a"}, true); }, "p:\n  # about b\n  b: 2\n",
       R"({"p":{"b":2}})"},
      {"prune removes emptied parents upwards", "a:\n  b:\n    c: 1\nz: 1\n",
       [](YAMLDoc& d) { d.del({"a", "b", "c"}, true); }, "z: 1\n", R"({"z":1})"},
      {"prune stops at a parent with other children", "a:\n  k: 0\n  b:\n    c: 1\n",
       [](YAMLDoc& d) { d.del({"a", "b", "c"}, true); }, "a:\n  k: 0\n", R"({"a":{"k":0}})"},
      {"without prune the empty parent stays", "a:\n  b:\n    c: 1\n",
       [](YAMLDoc& d) { d.del({"a", "b", "c"}, false); }, "a:\n  b:\n", R"({"a":{"b":null}})"},
      {"missing key deletes nothing", "a: 1\n", [](YAMLDoc& d) { d.del({"a", "b"}, true); },
       "a: 1\n", R"({"a":1})"},
      {"quoted key found by its bare name", "p:\n  \"api_key\": 'old' # x\n",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"p", "api_key"}, "\"new\"")); },
       "p:\n  api_key: \"new\"\n", R"({"p":{"api_key":"new"}})"},
  };
  // Collects every written document in case order, so loaded[i] belongs to cases[i].
  std::vector<std::string> written;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    YAMLDoc doc = mustParse(c.in);
    c.op(doc);
    EXPECT_EQ(doc.bytes(), c.want);
    written.push_back(doc.bytes());
  }
  auto loaded = testsupport::loadYAMLsWithPython(written);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ((*loaded)[i], nlohmann::json::parse(cases[i].loads)) << cases[i].name;
  }
}

// Model IDs and keys come from outside; whatever they hold must stay one
// quoted scalar that reads back exactly, never new structure.
TEST(YamlTest, StringsStayOneScalar) {
  // Each value is written with yamlString, once as a key and once as a list item, and get and
  // Python must read each back exactly.
  SKIP_WITHOUT_PYTHON();
  static const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"colon and hash", "a: b # c"},
      {"quotes", "say \"hi\" and 'bye'"},
      {"line breaks", "one\ntwo: 2\r\n- three"},
      {"flow and anchors", "{x: [1]} &a *b !tag"},
      {"control characters", "bell\x07 del\x7f nel\xC2\x85 c1\xC2\x9F tab\t"},
      {"line separators", "ls\xE2\x80\xA8ps\xE2\x80\xA9"},
      {"unicode", "mod\xC3\xA8le \xF0\x9F\x9A\x80"},
      {"empty", ""},
  };
  std::vector<std::string> written;
  std::vector<nlohmann::json> want;
  for (const auto& c : cases) {
    YAMLDoc doc = mustParse("p:\n  x: 1\n");
    ASSERT_TRUE(doc.set({"p", "key"}, yamlString(c.value)));
    ASSERT_TRUE(doc.set({"p", "list"}, "", {"- " + yamlString(c.value)}));
    // Five lines means "p:", "  x: 1", the key, "  list:" and its item, so no value broke into
    // more lines.
    EXPECT_EQ(doc.lines.size(), 5u) << c.name;
    EXPECT_EQ(doc.get({"p", "key"}), c.value) << c.name;
    written.push_back(doc.bytes());
    want.push_back({{"p", {{"x", 1}, {"key", c.value}, {"list", {c.value}}}}});
  }
  auto loaded = testsupport::loadYAMLsWithPython(written);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ((*loaded)[i], want[i]) << cases[i].name << "\n" << written[i];
  }
}

TEST(YamlTest, BlockEndLeavesTrailingCommentsOut) {
  YAMLDoc doc = mustParse("a:\n  b: 1\n\n  # about c\nc: 2\n");
  EXPECT_EQ(doc.blockEnd(0, 0), 2);
  YAMLSpot s = doc.find({"c"});
  EXPECT_EQ(s.line, 4);
  EXPECT_EQ(s.end, 5);
  EXPECT_EQ(doc.childIndent(0, 2, 0), 2);
  EXPECT_EQ(doc.childIndent(4, 5, 0), 2);
}

}  // namespace
}  // namespace formats

namespace formats {
namespace {

// The text of a block scalar is text: its "#" lines, its document markers and
// its tab-indented code stay with it, and its key-like lines are never keys.
TEST(YamlTest, BlockScalarsAreText) {
  // Python first confirms that the fixture is YAML.
  SKIP_WITHOUT_PYTHON();
  const std::string prompt =
      "system_prompt: |\n"
      "  providers:\n"
      "    harrowind:\n"
      "      api_key: not-this\n"
      "  \tcode after a tab\n"
      "\n"
      "  # a heading, not a comment\n"
      "  ---\n";
  const std::string mine =
      "providers:\n"
      "  local:\n"
      "    note: >-\n"
      "      folded\n"
      "      # still text\n"
      "  harrowind:\n"
      "    api_key: \"real\"\n"
      "    help: |2\n"
      "        indented\n"
      "      # text\n";
  const std::string text = prompt + mine;
  ASSERT_TRUE(testsupport::loadYAMLWithPython(text)) << "the fixture is YAML";
  YAMLDoc doc = mustParse(text);
  EXPECT_EQ(doc.get({"providers", "harrowind", "api_key"}), "real");
  EXPECT_EQ(doc.get({"system_prompt"}), "");
  EXPECT_EQ(doc.find({"providers"}).line, 8);

  static const struct {
    const char* name;
    std::function<void(YAMLDoc&)> edit;
    std::string want;
  } cases[] = {
      {"delete the last key, whose scalar ends in a # line",
       [](YAMLDoc& d) { d.del({"providers", "harrowind"}, true); },
       prompt + "providers:\n  local:\n    note: >-\n      folded\n      # still text\n"},
      {"delete a key whose scalar ends in a # line",
       [](YAMLDoc& d) { d.del({"providers", "local"}, true); },
       prompt + "providers:\n  harrowind:\n    api_key: \"real\"\n    help: |2\n        indented\n"
                "      # text\n"},
      {"set a sibling after it",
       [](YAMLDoc& d) { ASSERT_TRUE(d.set({"providers", "harrowind", "api_key"}, "\"new\"", {})); },
       prompt +
           "providers:\n  local:\n    note: >-\n      folded\n      # still text\n"
           "  harrowind:\n    api_key: \"new\"\n    help: |2\n        indented\n      # text\n"},
      {"delete the key that holds the scalar", [](YAMLDoc& d) { d.del({"system_prompt"}, false); },
       mine},
  };
  // A deleted key takes its block scalar's trailing "#" line with it. Deleting system_prompt takes
  // all its text, the "---" line included, and leaves exactly mine.
  for (const auto& c : cases) {
    YAMLDoc d = mustParse(text);
    c.edit(d);
    EXPECT_EQ(d.bytes(), c.want) << c.name;
    EXPECT_TRUE(testsupport::loadYAMLWithPython(d.bytes())) << c.name << ":\n" << d.bytes();
  }
}

// With "|+" a block scalar's trailing blank lines are part of its value, also
// at the end of the file: a new top-level key after it joins no blank line to
// it, and taking that key out again gives back the file as it was.
TEST(YamlTest, KeptTrailingBlankLinesOfABlockScalarStay) {
  SKIP_WITHOUT_PYTHON();
  static const struct {
    const char* name;
    std::string text;
    std::string written;  // bytes() right after reading
  } cases[] = {
      {"empty lines", "a: 1\nnote: |+\n  text\n\n\n", "a: 1\nnote: |+\n  text\n\n\n"},
      {"crlf", "note: |+\r\n  text\r\n\r\n", "note: |+\r\n  text\r\n\r\n"},
      // Blanks with no line break after them add nothing to the value.
      {"a line of blanks without a line break", "note: |+\n  text\n ", "note: |+\n  text\n"},
  };
  for (const auto& c : cases) {
    const auto want = testsupport::loadYAMLWithPython(c.text);
    ASSERT_TRUE(want) << c.name;
    YAMLDoc d = mustParse(c.text);
    // Reading and writing once already drops a final line of blanks that has no break; Python must
    // read the same note value from both forms.
    EXPECT_EQ(d.bytes(), c.written) << c.name;
    const auto read = testsupport::loadYAMLWithPython(d.bytes());
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ((*read)["note"], (*want)["note"]) << c.name;
    // A key added after the kept scalar must leave note's value as Python read it from the input,
    // and deleting that key with pruning must give back the written bytes.
    ASSERT_TRUE(d.set({"extra", "key"}, "1", {})) << c.name;
    const auto added = testsupport::loadYAMLWithPython(d.bytes());
    ASSERT_TRUE(added) << c.name << ":\n" << d.bytes();
    EXPECT_EQ((*added)["note"], (*want)["note"]) << c.name << ":\n" << d.bytes();
    d.del({"extra", "key"}, true);
    EXPECT_EQ(d.bytes(), c.written) << c.name;
    // Two new blocks, a blank line between them, both taken out again.
    ASSERT_TRUE(d.set({"first"}, "1", {})) << c.name;
    ASSERT_TRUE(d.set({"second"}, "2", {})) << c.name;
    d.del({"first"}, false);
    d.del({"second"}, false);
    EXPECT_EQ(d.bytes(), c.written) << c.name;
  }
}

// A removal that puts a user's "|+" value back where ours stood, after the
// block we added below it went: the blank line that set our block apart goes
// with it, not into the user's value; the value's own blank lines at its end
// are part of its block, and come back with it.
TEST(YamlTest, KeptBlockScalarPutBackAfterOurBlockWent) {
  // In each text model.default is a kept "|+" or ">+" scalar. The second ends in a line of blanks,
  // and the third ends in two blank lines before other: 1.
  static const std::string texts[] = {
      "model:\n  default: >+\n    a long\n",
      "model:\n  default: >+\n    a long\n  \n",
      "model:\n  default: |+\n    a long\n\n\nother: 1\n",
  };
  for (const std::string& text : texts) {
    YAMLDoc d = mustParse(text);
    const formats::YAMLSpot at = d.find({"model", "default"});
    ASSERT_TRUE(at.found) << text;
    // Saves the key line and its block, kept trailing lines included; after the set, the key is
    // one line.
    const std::vector<std::string> old(d.lines.begin() + at.line, d.lines.begin() + at.end);
    ASSERT_TRUE(d.set({"model", "default"}, "ours", {})) << text;
    ASSERT_TRUE(d.set({"mcp_servers", "hw"}, "", {"url: x"})) << text;
    // Deleted with pruning, so the mcp_servers the set created also goes, together with the blank
    // line placed before it.
    d.del({"mcp_servers", "hw"}, true);
    const formats::YAMLSpot now = d.find({"model", "default"});
    d.lines.erase(d.lines.begin() + now.line, d.lines.begin() + now.end);
    d.lines.insert(d.lines.begin() + now.line, old.begin(), old.end());
    EXPECT_EQ(d.bytes(), text);
  }
}

// When the callback changes nothing, the input bytes come back unchanged, byte order mark and
// mixed breaks included. An edit to a CRLF file with no final break writes CRLF, a blank line and
// the new key, still without a final break. A missing file stays missing unless an edit creates
// it.
TEST(YamlTest, EditKeepsFileWhoseContentIsUnchanged) {
  static const struct {
    const char* name;
    Bytes in;
    bool edit;
    Bytes out;
  } cases[] = {
      {"bom, mixed breaks, trailing blank lines",
       "\xEF\xBB\xBF"
       "a: 1\r\nb: 2\n\n",
       false,
       "\xEF\xBB\xBF"
       "a: 1\r\nb: 2\n\n"},
      {"edited", "a: 1\r\nb: 2", true, "a: 1\r\nb: 2\r\n\r\nk: 1"},
      {"missing file left alone", std::nullopt, false, std::nullopt},
      {"missing file edited", std::nullopt, true, "k: 1\n"},
  };
  for (const auto& c : cases) {
    auto out =
        editYAML(c.in, [&](YAMLDoc& d) { return c.edit ? d.set({"k"}, "1") : base::Status(); });
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(*out, c.out) << c.name;
  }
  const YAMLEdit untouched = [](YAMLDoc&) { return base::Status(); };
  // A tab-indented file is refused even with a callback that changes nothing.
  auto tabbed = editYAML(Bytes("a:\n\tb: 1\n"), untouched);
  ASSERT_FALSE(tabbed);
  EXPECT_TRUE(base::Is(tabbed.error(), ErrNotPlainYAML));
  // A callback's own error ends the edit and comes back with its message.
  auto failed =
      editYAML(Bytes("a: 1\n"), [](YAMLDoc&) { return base::Status(base::Fail("boom")); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "boom");
}

}  // namespace
}  // namespace formats
