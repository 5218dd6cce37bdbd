// Tests of the TOML line editor: line handling, table recognition and the
// edits the adapters build on, with Python's TOML reader as a second opinion.
#include "formats/toml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/python_toml.h"
#include "support/skip.h"

namespace formats {
namespace {

using Lines = std::vector<std::string>;

// Builds a TOMLDoc straight from lines, without parsing, so a test controls every line; the second
// member is left false.
TOMLDoc doc(Lines lines) { return TOMLDoc{std::move(lines), false}; }

bool ours(const std::vector<std::string>& name) {
  return name.size() >= 2 && name[0] == "t" && name[1] == "ours";
}

// Lines are stored without their breaks, and bytes() writes them back with one break kind for the
// whole file, so a single CRLF makes every line end in CRLF. Trailing empty lines are not kept as
// lines yet come back on output, as with "a = 1\n\n\n". A final blank line with no break is
// dropped, a lone CR stays inside its line, and a file of blanks only is written empty.
TEST(TomlTest, ParseAndBytesKeepLineBreaks) {
  static const struct {
    const char* name;
    std::string in;
    Lines lines;
    std::string out;
  } cases[] = {
      {"lf", "a = 1\nb = 2\n", {"a = 1", "b = 2"}, "a = 1\nb = 2\n"},
      {"crlf on every line", "a = 1\r\nb = 2\r\n", {"a = 1", "b = 2"}, "a = 1\r\nb = 2\r\n"},
      {"crlf somewhere", "a = 1\r\nb = 2\n", {"a = 1", "b = 2"}, "a = 1\r\nb = 2\r\n"},
      {"bom kept, no final break added",
       "\xEF\xBB\xBF"
       "a = 1",
       {"a = 1"},
       "\xEF\xBB\xBF"
       "a = 1"},
      {"lone cr stays", "a = \"x\ry\"\n", {"a = \"x\ry\""}, "a = \"x\ry\"\n"},
      {"trailing breaks", "a = 1\n\n\n", {"a = 1"}, "a = 1\n\n\n"},
      {"trailing blank lines", "a = 1\n  \n\t\n", {"a = 1", "  ", "\t"}, "a = 1\n  \n\t\n"},
      {"ending in the file's line break", "a = 1\r\n\n  ", {"a = 1", "", "  "}, "a = 1\r\n\r\n"},
      {"empty", "", {}, ""},
      {"only blanks", "\n \n", {"", " "}, ""},
  };
  for (const auto& c : cases) {
    TOMLDoc d = parseTOML(c.in);
    EXPECT_EQ(d.lines, c.lines) << c.name;
    EXPECT_EQ(bytes(d), c.out) << c.name;
  }
}

// New lines take the file's CRLF. setTop puts b right after a, ahead of the blank line, and
// replaceTables appends t.ours after the last table with one blank line between them.
TEST(TomlTest, AddedLinesFollowTheFileLineBreak) {
  TOMLDoc d = parseTOML("a = 1\r\n\r\n[t]\r\nx = 1\r\n");
  setTop(d, "b", "2");
  replaceTables(d, ours, {"[t.ours]", "y = 2"});
  EXPECT_EQ(bytes(d), "a = 1\r\nb = 2\r\n\r\n[t]\r\nx = 1\r\n\r\n[t.ours]\r\ny = 2\r\n");
}

// Splits on dots outside quotes, trims blanks around each part and removes the quotes. In a
// double-quoted part a backslash only keeps the next character, so \" gives a quote and \n gives
// n, while single quotes keep backslashes as they are. An empty input gives one empty part.
TEST(TomlTest, SplitDotted) {
  static const struct {
    const char* name;
    std::string in;
    Lines parts;
  } cases[] = {
      {"bare", "model_providers", {"model_providers"}},
      {"empty", "", {""}},
      {"quoted part", "model_providers.\"harrowind\"", {"model_providers", "harrowind"}},
      {"dots inside quotes",
       "models.\"harrowind/gpt-6.2-sol\"",
       {"models", "harrowind/gpt-6.2-sol"}},
      {"blanks around dots", "a . b\t. c", {"a", "b", "c"}},
      {"literal keeps backslash", "a.'x\\y.z'", {"a", "x\\y.z"}},
      {"escape taken literally", "a.\"q\\\"n\\n\"", {"a", "q\"nn"}},
      {"single quote inside double", "a.\"it's\"", {"a", "it's"}},
      {"quoted part trimmed", "a.\" b \"", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitDotted(c.in), c.parts) << c.name;
}

// Only a table or array-of-tables header gives a name, with optional blanks, quoted parts and a
// trailing comment allowed. Key lines, comments and headers followed by other text give an empty
// vector.
TEST(TomlTest, HeaderName) {
  static const struct {
    const char* name;
    std::string line;
    Lines parts;
  } cases[] = {
      {"simple", "[model_providers.harrowind]", {"model_providers", "harrowind"}},
      {"blanks and quotes",
       "  [ model_providers . \"harrowind\" ]  ",
       {"model_providers", "harrowind"}},
      {"array of tables with comment", "[[servers]] # list", {"servers"}},
      {"key line", "a = [1]", {}},
      {"text after header", "[a] b", {}},
      {"comment", "# [a]", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(headerName(c.line), c.parts) << c.name;
}

TEST(TomlTest, HeadersSkipMultiLineStrings) {
  TOMLDoc d = doc({
      "[a]",              // 0
      "text = \"\"\"",    // 1 opens
      "[not.a.header]",   // 2
      "\"\"\"",           // 3 closes
      "lit = '''one'''",  // 4 opens and closes
      "[b]",              // 5
      "x = '''",          // 6 opens literal
      "\"\"\" [inside]",  // 7 other delimiter is just text
      "[inside]",         // 8
      "'''",              // 9 closes
      "y = \"\"\"a '''",  // 10 both odd: the literal one opens
      "[inside.too]",     // 11
      "'''",              // 12
      "[c]",              // 13
  });
  EXPECT_EQ(headers(d), (std::vector<size_t>{0, 5, 13}));

  dropTables(d, [](const Lines& n) { return n == Lines{"a"}; });
  EXPECT_EQ(d.lines.front(), "[b]");
}

// topLine gives the first match's index. It gives -1 for a dotted key, for the first part of one
// and for a key that appears only under a table. topString decodes a string value and gives "" for
// a number or a boolean.
TEST(TomlTest, TopLineAndTopString) {
  TOMLDoc d = doc({
      "model = \"gpt\" # chosen",
      "\"quoted\" = 'C:\\path'",
      "n = 5",
      "flag = true",
      "a.b = \"dotted\"",
      "model = \"second\"",
      "[t]",
      "late = \"in a table\"",
  });
  EXPECT_EQ(topLine(d, "model"), 0);
  EXPECT_EQ(topString(d, "model"), "gpt");
  EXPECT_EQ(topString(d, "quoted"), "C:\\path");
  EXPECT_EQ(topString(d, "n"), "");
  EXPECT_EQ(topString(d, "flag"), "");
  EXPECT_EQ(topLine(d, "a.b"), -1);
  EXPECT_EQ(topLine(d, "a"), -1);
  EXPECT_EQ(topLine(d, "late"), -1);
}

// tomlValue decodes one single-line string value, skipping blanks around it and a trailing
// comment. It gives "" for anything it does not accept: other value kinds, a multi-line opener, an
// unclosed string, an escape TOML 1.0 lacks, a raw control character other than tab, or invalid
// UTF-8.
TEST(TomlTest, TomlValue) {
  static const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"basic", "\"abc\"", "abc"},
      {"blanks and comment", "  \"abc\"  # note", "abc"},
      {"escapes", R"("a\tb\n\"q\"\\")", "a\tb\n\"q\"\\"},
      {"unicode", R"("\u00e9\U0001F600")", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"all of TOML's escapes", R"("\b\t\n\f\r\"\\")", "\b\t\n\f\r\"\\"},
      {"bad escape", R"("a\qb")", ""},
      // Escapes of other languages that TOML 1.0 does not have.
      {"slash", R"("a\/b")", ""},
      {"bell", R"("\a")", ""},
      {"vertical tab", R"("\v")", ""},
      {"octal", R"("\101")", ""},
      {"hex byte", R"("\x41")", ""},
      {"escape character (TOML 1.1)", R"("\e")", ""},
      {"surrogate pair", R"("\ud83d\ude00")", ""},
      {"beyond Unicode", R"("\U00110000")", ""},
      {"raw control character",
       "\"a\x01"
       "b\"",
       ""},
      {"raw tab", "\"a\tb\"", "a\tb"},
      {"invalid UTF-8",
       "\"a\xFF"
       "b\"",
       ""},
      {"literal", "'C:\\x\\y'", "C:\\x\\y"},
      {"literal unclosed", "'abc", ""},
      {"basic unclosed", "\"abc", ""},
      {"escaped closing quote", R"("abc\")", ""},
      {"multi-line", "\"\"\"", ""},
      {"number", "5", ""},
      {"boolean", "true", ""},
      {"array", "[\"a\"]", ""},
      {"inline table", "{ a = \"b\" }", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tomlValue(c.in), c.out) << c.name;
}

// Tables are searched in order for the first one whose name equals the parts, ignoring blanks and
// quotes, and that has the key. "[p . \"x\"]" matches but lacks the key, so the first [p.x]
// answers with its raw text after "=", comment included; {"p"} matches none of them.
TEST(TomlTest, TableStringReadsRawValue) {
  TOMLDoc d = doc({
      "key = \"top\"",
      "[p . \"x\"]",
      "other = 1",
      "[q]",
      "key = \"wrong table\"",
      "[p.x]",
      "key = \"v\" # note",
      "[p.x]",
      "key = \"later\"",
  });
  EXPECT_EQ(tableString(d, {"p", "x"}, "key"), "\"v\" # note");
  EXPECT_EQ(tableString(d, {"p"}, "key"), "");
  EXPECT_EQ(tableString(d, {"p", "x"}, "missing"), "");
}

// A new key goes after the last top-level non-blank line, ahead of the blank lines before the
// first table. When the file opens with a table, even after blank lines, the key goes at the top
// with one blank line before the table. An existing key's first line is replaced whole,
// indentation and comment included, and a later duplicate stays.
TEST(TomlTest, SetTop) {
  static const struct {
    const char* name;
    Lines in;
    Lines out;
  } cases[] = {
      {"empty document", {}, {"k = \"v\""}},
      {"starts with a table", {"[t]", "x = 1"}, {"k = \"v\"", "", "[t]", "x = 1"}},
      {"key directly before a table", {"a = 1", "[t]"}, {"a = 1", "k = \"v\"", "[t]"}},
      {"comment directly before a table", {"# c", "[t]"}, {"# c", "k = \"v\"", "[t]"}},
      {"blank line before the first table", {"", "[t]"}, {"k = \"v\"", "", "[t]"}},
      {"blank lines stay after the key",
       {"# head", "a = 1", "", "", "[t]"},
       {"# head", "a = 1", "k = \"v\"", "", "", "[t]"}},
      {"no table", {"a = 1", ""}, {"a = 1", "k = \"v\"", ""}},
      {"replaces first line, comment lost",
       {"  k = 'old' # mine", "k = \"second\"", "[t]"},
       {"k = \"v\"", "k = \"second\"", "[t]"}},
      {"key in a table is not top-level", {"[t]", "k = 1"}, {"k = \"v\"", "", "[t]", "k = 1"}},
  };
  for (const auto& c : cases) {
    TOMLDoc d = doc(c.in);
    setTop(d, "k", "\"v\"");
    EXPECT_EQ(d.lines, c.out) << c.name;
  }
}

// Only the first top-level line of the key goes. The second k and the one under [t] stay, and a
// missing key changes nothing.
TEST(TomlTest, DelTopRemovesOneLine) {
  TOMLDoc d = doc({"k = 1", "a = 2", "k = 3", "[t]", "k = 4"});
  delTop(d, "k");
  EXPECT_EQ(d.lines, (Lines{"a = 2", "k = 3", "[t]", "k = 4"}));
  delTop(d, "missing");
  EXPECT_EQ(d.lines.size(), 4u);
}

// The first matching table is replaced in place, and each later one is removed with its
// sub-tables, [[t.ours]] included, with a blank line put between the block and the next table.
// With no match, trailing blank lines are dropped and the block is appended after one blank line,
// or alone in an empty document.
TEST(TomlTest, ReplaceTables) {
  const Lines block = {"[t.ours]", "v = 2"};
  static const struct {
    const char* name;
    Lines in;
    Lines out;
  } cases[] = {
      {"between two tables",
       {"[a]", "x = 1", "", "[t.ours]", "v = 1", "", "[b]", "y = 1"},
       {"[a]", "x = 1", "", "[t.ours]", "v = 2", "", "[b]", "y = 1"}},
      {"none, trailing blanks removed",
       {"[a]", "x = 1", "", " "},
       {"[a]", "x = 1", "", "[t.ours]", "v = 2"}},
      {"empty document", {}, {"[t.ours]", "v = 2"}},
      {"later owned tables and sub-tables go",
       {"[t.ours]", "v = 1", "[a]", "[t.ours.env]", "e = 1", "[[t.ours]]", "[b]"},
       {"[t.ours]", "v = 2", "", "[a]", "[b]"}},
      {"last table", {"top = 1", "[t.ours]", "v = 1", ""}, {"top = 1", "[t.ours]", "v = 2"}},
      {"other names kept",
       {"[t]", "[t.other]", "[tt.ours]"},
       {"[t]", "[t.other]", "[tt.ours]", "", "[t.ours]", "v = 2"}},
  };
  for (const auto& c : cases) {
    TOMLDoc d = doc(c.in);
    replaceTables(d, ours, block);
    EXPECT_EQ(d.lines, c.out) << c.name;
  }
}

// A dropped table takes its trailing blank lines with it, and also any comment above the next
// table. The top-level dotted key t.ours = 1 is not a table and stays, while the spaced, quoted
// header matches and goes.
TEST(TomlTest, DropTables) {
  static const struct {
    const char* name;
    Lines in;
    Lines out;
  } cases[] = {
      {"last table with its blank lines",
       {"[a]", "x = 1", "", "[t.ours]", "v = 1", "", ""},
       {"[a]", "x = 1", ""}},
      {"comment above the next table goes with ours",
       {"[t.ours]", "v = 1", "# about b", "[b]"},
       {"[b]"}},
      {"top-level section stays", {"t.ours = 1", "[t . \"ours\"]"}, {"t.ours = 1"}},
  };
  for (const auto& c : cases) {
    TOMLDoc d = doc(c.in);
    dropTables(d, ours);
    EXPECT_EQ(d.lines, c.out) << c.name;
  }
}

// Once the only table is dropped no line is left, and the file is written as no bytes at all
// rather than a lone line break.
TEST(TomlTest, AllBlankDocumentIsWrittenEmpty) {
  TOMLDoc d = parseTOML("[t.ours]\nv = 1\n");
  dropTables(d, ours);
  EXPECT_EQ(bytes(d), "");
}

// The length 9 keeps the zero byte and the characters after it in the string. The edit is refused
// with ErrNotText and this message even though the callback changes nothing.
TEST(TomlTest, EditRefusesZeroByte) {
  auto out = editTOML(std::string("a = \"\0\"\n", 9), [](TOMLDoc&) { return base::Status(); });
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(base::Is(out.error(), ErrNotText));
  EXPECT_EQ(out.error().Message(), "the file is not text, so it was left unchanged");
}

// Each value goes through tomlString and must read back the same through tomlValue and through
// Python. The values carry quotes, backslashes, line breaks, delimiters, header-like text and
// control characters, so headers must still find only the final [after] line.
TEST(TomlTest, WrittenValuesReadBackThroughPython) {
  SKIP_WITHOUT_PYTHON();
  const std::string hostile[] = {
      "plain",  "quote \" and backslash \\", "line\nbreak\r\ttab", "'''",
      "\"\"\"", "dots.in.it]\n[injected]",   "del \x7f and \x01",  "unicode \xC3\xA9 \xE2\x80\xA8",
      "",
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> items;
  Lines lines;
  for (size_t i = 0; i < std::size(hostile); ++i) {
    pairs.emplace_back(hostile[i], hostile[i]);
    items.push_back(hostile[i]);
    lines.push_back("s" + std::to_string(i) + " = " + tomlString(hostile[i]));
    EXPECT_EQ(tomlValue(tomlString(hostile[i])), hostile[i]) << i;
  }
  // The same values are also written as an inline table keyed by themselves and as an array.
  lines.push_back("inline = " + tomlInline(pairs));
  lines.push_back("array = " + tomlArray(items));
  lines.push_back("[after]");
  TOMLDoc d = doc(lines);
  EXPECT_EQ(headers(d), std::vector<size_t>{lines.size() - 1});

  auto parsed = testsupport::loadTOMLWithPython(bytes(d));
  ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
  for (size_t i = 0; i < std::size(hostile); ++i) {
    EXPECT_EQ((*parsed)["s" + std::to_string(i)], hostile[i]) << i;
    EXPECT_EQ((*parsed)["array"][i], hostile[i]) << i;
  }
  // The values are all distinct, so the inline table has one key per value.
  EXPECT_EQ((*parsed)["inline"].size(), std::size(hostile));
  EXPECT_EQ((*parsed)["inline"]["'''"], "'''");
}

// When the callback changes nothing, editTOML gives back the input bytes as they were, even though
// bytes() would rewrite the mixed breaks and drop the final blanks. After an edit, every break
// follows the file's CRLF and no final break is added. A missing file stays missing unless an edit
// creates it with an LF break.
TEST(TomlTest, EditKeepsFileWhoseContentIsUnchanged) {
  static const struct {
    const char* name;
    Bytes in;
    bool edit;
    Bytes out;
  } cases[] = {
      {"bom, mixed breaks, no final break",
       "\xEF\xBB\xBF"
       "a = 1\r\nb = 2\n\n  ",
       false,
       "\xEF\xBB\xBF"
       "a = 1\r\nb = 2\n\n  "},
      {"edited",
       "\xEF\xBB\xBF"
       "a = 1\r\nb = 2",
       true,
       "\xEF\xBB\xBF"
       "a = 1\r\nb = 2\r\nk = 1"},
      {"missing file left alone", std::nullopt, false, std::nullopt},
      {"missing file edited", std::nullopt, true, "k = 1\n"},
  };
  for (const auto& c : cases) {
    auto out = editTOML(c.in, [&](TOMLDoc& d) {
      if (c.edit) setTop(d, "k", "1");
      return base::Status();
    });
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(*out, c.out) << c.name;
  }
  // A callback's own error ends the edit and comes back with its message.
  auto failed =
      editTOML(Bytes("a = 1\n"), [](TOMLDoc&) { return base::Status(base::Fail("boom")); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "boom");
}

// Keys and values are quoted, pairs are separated by ", ", and the inline table has one blank
// inside each brace; an empty list gives "[]".
TEST(TomlTest, InlineAndArrayForms) {
  EXPECT_EQ(tomlInline({{"Authorization", "Bearer k"}}), "{ \"Authorization\" = \"Bearer k\" }");
  EXPECT_EQ(tomlInline({{"a", "1"}, {"b", "2"}}), "{ \"a\" = \"1\", \"b\" = \"2\" }");
  EXPECT_EQ(tomlArray({}), "[]");
  EXPECT_EQ(tomlArray({"image_in", "thinking"}), "[\"image_in\", \"thinking\"]");
}

}  // namespace
}  // namespace formats

namespace formats {
namespace {

// A file whose multi-line strings hold lines that look like keys and headers.
const Lines kInstructions = {
    "developer_instructions = \"\"\"",      // 0 a real key; its value goes on
    "model = \"x\"",                        // 1 text
    "[t.ours]",                             // 2 text
    "a quote \\\"\"\" stays open",          // 3 text: an escaped quote and two more
    "\"\"\"",                               // 4 closes
    "notes = '''",                          // 5
    "model_provider = \"y\" ''' # \"\"\"",  // 6 text; the string closes, a comment follows
    "model = \"real\"",                     // 7 the real key
    "s = \"'''\" # \"\"\"",                 // 8 delimiters inside a string and a comment
    "[t.ours]",                             // 9 the real table
    "k = \"\"\"",                           // 10
    "k = 1",                                // 11 text, not a key of the table
    "[t.other]",                            // 12 text
    "\"\"\"\"\"",                           // 13 closes, with two quotes of its own
    "[t.other]",                            // 14 the real table
};

TEST(TomlTest, MultiLineStringsAreTextForEveryOperation) {
  SKIP_WITHOUT_PYTHON();
  std::string text;
  for (const std::string& l : kInstructions) text += l + "\n";
  ASSERT_TRUE(testsupport::loadTOMLWithPython(text)) << "the fixture is TOML";

  TOMLDoc d = doc(kInstructions);
  EXPECT_EQ(headers(d), (std::vector<size_t>{9, 14}));
  EXPECT_EQ(topLine(d, "model"), 7);
  EXPECT_EQ(topLine(d, "model_provider"), -1);
  EXPECT_EQ(topString(d, "model"), "real");
  EXPECT_EQ(tableString(d, {"t", "ours"}, "k"), "\"\"\"");
  EXPECT_FALSE(stringLines(d).openAtEnd);

  static const struct {
    const char* name;
    std::function<void(TOMLDoc&)> edit;
  } cases[] = {
      {"setTop replaces the real key", [](TOMLDoc& x) { setTop(x, "model", "\"new\""); }},
      {"delTop removes the real key", [](TOMLDoc& x) { delTop(x, "model"); }},
      {"dropTables keeps the text", [](TOMLDoc& x) { dropTables(x, ours); }},
  };
  for (const auto& c : cases) {
    // Each edit starts from a fresh copy of the fixture.
    TOMLDoc x = doc(kInstructions);
    c.edit(x);
    // Every line of the strings is still there, in order, untouched.
    for (size_t i : {1, 2, 3, 4, 6}) {
      EXPECT_NE(std::find(x.lines.begin(), x.lines.end(), kInstructions[i]), x.lines.end())
          << c.name << ": line " << i;
    }
    EXPECT_EQ(x.lines.front(), kInstructions[0]) << c.name;
    // The edited file must still load in Python.
    auto parsed = testsupport::loadTOMLWithPython(bytes(x));
    EXPECT_TRUE(parsed) << c.name << ": " << bytes(x);
  }

  TOMLDoc set = doc(kInstructions);
  setTop(set, "model", "\"new\"");
  EXPECT_EQ(set.lines[7], "model = \"new\"");
  TOMLDoc dropped = doc(kInstructions);
  dropTables(dropped, ours);
  EXPECT_EQ(dropped.lines.size(), kInstructions.size() - 5);
  EXPECT_EQ(dropped.lines.back(), "[t.other]");
}

// setTop and delTop take the whole value, the four lines from "model = '''" to the closing "'''".
// The "[b]" inside those lines is not a table, so x = 1 stays top-level.
TEST(TomlTest, KeyWhoseValueIsAMultiLineStringGoesWhole) {
  TOMLDoc d = doc({"model = '''", "a", "[b]", "'''", "x = 1", "[t]"});
  TOMLDoc set = d;
  setTop(set, "model", "\"m\"");
  EXPECT_EQ(set.lines, (Lines{"model = \"m\"", "x = 1", "[t]"}));
  delTop(d, "model");
  EXPECT_EQ(d.lines, (Lines{"x = 1", "[t]"}));
}

// Looks up one key in an inline-table value. Keys are decoded before comparing, so an escaped key
// matches. nullopt comes back when the key is missing, the value is not an inline table, the key's
// value is not a string, or the table is unclosed.
TEST(TomlTest, InlineStringDecodesKeysAndValues) {
  static const struct {
    const char* name;
    std::string value;
    std::optional<std::string> want;
  } cases[] = {
      {"ours", "{ \"Authorization\" = \"Bearer sk-a\\\\b\\\"c\" }", "Bearer sk-a\\b\"c"},
      {"bare key, literal value", "{ Authorization = 'Bearer C:\\k' } # note", "Bearer C:\\k"},
      {"second pair", "{ \"x\" = \"1\", Authorization = \"Bearer z\" }", "Bearer z"},
      {"escaped key", "{ \"Author\\u0069zation\" = \"Bearer u\" }", "Bearer u"},
      {"missing", "{ \"x\" = \"1\" }", std::nullopt},
      {"not a table", "\"Bearer z\"", std::nullopt},
      {"number value", "{ Authorization = 5 }", std::nullopt},
      {"unclosed", "{ Authorization = \"Bearer", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tomlInlineString(c.value, "Authorization"), c.want) << c.name;
  }
}

}  // namespace
}  // namespace formats
