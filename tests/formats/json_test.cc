// Tests of the JSON document functions: comment stripping, strict reading,
// the writers' exact bytes, key-order restoring and the edit cycle.
#include "formats/json.h"

#include <gtest/gtest.h>

#include <optional>

#include "formats/json_internal.h"
#include "formats/toml.h"
#include "formats/yaml.h"

namespace formats {
namespace {

// Encodes v and records a test failure when encodeJSON gives no text, then returns "" so the
// comparison that follows fails with a readable difference instead of the test stopping on an
// empty result.
std::string mustEncode(const JSON& v) {
  auto text = encodeJSON(v);
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

// Runs editJSON and returns the new bytes ("<absent>" for none).
std::string edited(const Bytes& in, const JSONEdit& fn, const JSONStyle& style = {}) {
  // editJSON can fail, give no bytes or give bytes; all three outcomes become one string so each
  // case needs a single EXPECT_EQ: "error: " plus the message, "<absent>", or the new bytes.
  auto out = editJSON(in, fn, style);
  if (!out) return "error: " + out.error().Message();
  return out->value_or("<absent>");
}

TEST(JsonTest, StripJSONC) {
  static const struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"bom dropped", "\xEF\xBB\xBF{}", "{}"},
      {"line comment at end without break", "{\"a\":1} // x", "{\"a\":1}  "},
      {"line comment keeps LF", "{\"a\":1 // c\n}", "{\"a\":1  \n}"},
      {"line comment keeps CRLF", "{\"a\":1 // c\r\n}", "{\"a\":1  \r\n}"},
      {"block comment", "{/* c */\"a\":1}", "{ \"a\":1}"},
      {"comment markers inside strings", "{\"u\":\"http://x/*y*/\"}", "{\"u\":\"http://x/*y*/\"}"},
      {"escaped quote does not end string", "{\"a\":\"x\\\"//y\"}", "{\"a\":\"x\\\"//y\"}"},
      {"array comma before block comment", "[1,2,/*c*/]", "[1,2  ]"},
      {"object comma before line comment", "{\"a\":1, // c\n}", "{\"a\":1   \n}"},
      {"comma inside string kept", "[\",\"]", "[\",\"]"},
      {"lone slash copied", "{}/", "{}/"},
  };
  // ASSERT_TRUE stops at the first failing case, so *got is never read from a failed result.
  for (const auto& c : cases) {
    auto got = stripJSONC(c.in);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// Each malformed file must be refused with the expected sentinel identity. The nesting cases
// refuse 2000 bare brackets and also 1500 brackets inside an object, which is 1501 levels counting
// the object.
TEST(JsonTest, RefusalsCarryIdentityAndExactText) {
  static const struct {
    const char* name;
    std::string in;
    const base::Sentinel* want;
    std::string message;
  } cases[] = {
      {"unterminated comment", "{/* x", &ErrUnterminatedComment,
       "unterminated JSONC block comment"},
      {"not json", "{\"a\":}", &ErrInvalidJSON,
       "the file is not valid JSON, so it was left unchanged"},
      {"leading zero", "{\"a\":01}", &ErrInvalidJSON, ""},
      {"truncated", "{\"a\":1", &ErrInvalidJSON, ""},
      {"control char in string", "{\"a\":\"x\ty\"}", &ErrInvalidJSON, ""},
      {"array", "[]", &ErrNotJSONObject,
       "the file does not hold a JSON object, so it was left unchanged"},
      {"null", "null", &ErrNotJSONObject, ""},
      {"string", "\"x\"", &ErrNotJSONObject, ""},
      {"too deep", std::string(2000, '[') + std::string(2000, ']'), &ErrNestedTooDeeply,
       "the file is nested too deeply, so it was left unchanged"},
      {"too deep inside an object",
       "{\"a\":" + std::string(1500, '[') + std::string(1500, ']') + "}", &ErrNestedTooDeeply, ""},
      {"invalid UTF-8 in a string", "{\"a\":\"b\xFF\"}", &ErrNotUTF8,
       "the file is not valid UTF-8 text, so it was left unchanged"},
      {"invalid UTF-8 in a comment", "{/* \xC3 */}", &ErrNotUTF8, ""},
  };
  for (const auto& c : cases) {
    auto got = decodeJSON(Bytes(c.in));
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(base::Is(got.error(), *c.want)) << c.name;
    // An empty message in a case means only the identity is checked; the wording is fixed once per
    // sentinel.
    if (!c.message.empty()) {
      EXPECT_EQ(got.error().Message(), c.message) << c.name;
    }
    // The edit cycle refuses the same files and never calls the edit.
    bool called = false;
    // The edit callback records whether it ran; a refused file must fail before the callback gets
    // the tree.
    auto edit = editJSON(Bytes(c.in), [&](JSON&) -> base::Status {
      called = true;
      return {};
    });
    EXPECT_FALSE(edit) << c.name;
    EXPECT_FALSE(called) << c.name;
  }
}

// Returns s as UTF-16 text, little or big endian, with or without a mark.
std::string utf16(std::string_view s, bool little, bool mark) {
  // Writes each byte beside a zero byte, so only ASCII input gives real UTF-16. For example, "a"
  // gives "a\0" little endian and "\0a" big endian. The two-byte mark, when asked for, goes first.
  std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (char c : s) {
    out.push_back(little ? c : '\0');
    out.push_back(little ? '\0' : c);
  }
  return out;
}

// All three editors refuse UTF-16 text with a message that says what to do,
// before the edit runs; UTF-8 text that merely holds a zero byte is not taken
// for it.
TEST(JsonTest, UTF16FilesAreRefusedByEveryEditor) {
  // Each text ends in CRLF, so the zero bytes fall between every pair of characters, the line
  // break included.
  const std::string json = "{\"a\": 1}\r\n", toml = "model = \"m\"\r\n", yaml = "a: 1\r\n";
  // Four variants: little and big endian, each with and without the byte order mark.
  for (bool little : {true, false}) {
    for (bool mark : {true, false}) {
      const std::string name = std::string(little ? "LE" : "BE") + (mark ? " with mark" : "");
      // One flag is shared by all three editors, so it stays false only if none of their callbacks
      // ran.
      bool called = false;
      auto j = editJSON(Bytes(utf16(json, little, mark)), [&](JSON&) -> base::Status {
        called = true;
        return {};
      });
      auto t = editTOML(Bytes(utf16(toml, little, mark)), [&](TOMLDoc&) -> base::Status {
        called = true;
        return {};
      });
      auto y = editYAML(Bytes(utf16(yaml, little, mark)), [&](YAMLDoc&) -> base::Status {
        called = true;
        return {};
      });
      EXPECT_FALSE(called) << name;
      // error() is read from every result; this relies on all three editors having refused the
      // input.
      for (const auto* r : {&j.error(), &t.error(), &y.error()}) {
        EXPECT_TRUE(base::Is(*r, ErrUTF16)) << name;
        EXPECT_EQ(r->Message(),
                  "the file is UTF-16 text, so it was left unchanged; save it as UTF-8")
            << name;
      }
    }
  }
  // A byte order mark alone counts as UTF-16.
  EXPECT_TRUE(isUTF16("\xFF\xFE"));
  EXPECT_FALSE(isUTF16("{}"));
  // The lengths 3 and 9 are given so the string_view keeps the embedded zero byte; a zero byte in
  // otherwise plain UTF-8 text must not make the file look like UTF-16.
  EXPECT_FALSE(isUTF16(std::string_view("a\0b", 3)));
  EXPECT_FALSE(isUTF16(std::string_view("{\"a\":\"\0\"}", 9)));
}

// "z" is written twice, so the object keeps three members: z at its first place with its last
// value, then a, then m. Numbers keep their written text ("-0", "1.50", "1e3", and an integer too
// long for 64 bits). The words after the closing brace are not read.
TEST(JsonTest, DecodeKeepsOrderNumbersAndLastDuplicate) {
  auto d =
      decodeJSON(Bytes("{\"z\":1.0,\"a\":{\"y\":1e3,\"x\":12345678901234567890123},"
                       "\"z\":[-0, 1.50],\"m\":null} trailing words"));
  ASSERT_TRUE(d);
  ASSERT_EQ(d->doc.members.size(), 3u);
  EXPECT_EQ(d->doc.members[0].key, "z");  // first place, last value
  // mustEncode writes the text each number was read from, not a reformatted value.
  EXPECT_EQ(mustEncode(d->doc.members[0].value), "[-0,1.50]");
  EXPECT_EQ(d->doc.members[1].key, "a");
  // The members vector keeps file order (y before x), while mustEncode on the next line sorts keys
  // and writes x first.
  EXPECT_EQ(d->doc.members[1].value.members[0].key, "y");
  EXPECT_EQ(mustEncode(d->doc.members[1].value), "{\"x\":12345678901234567890123,\"y\":1e3}");
  // find gives a pointer, and an explicit null member is present rather than missing.
  EXPECT_TRUE(d->doc.find("m")->isNull());
  EXPECT_TRUE(d->found);

  // Keys alike in length and first and last byte are still told apart.
  auto alike = decodeJSON(Bytes("{\"\":1,\"abc\":2,\"axc\":3,\"\":4,\"abc\":5}"));
  ASSERT_TRUE(alike);
  // The empty key and "abc" each appear twice. The output keeps first places with last values: ""
  // is 4 and "abc" is 5, and "axc" keeps 3 between them.
  EXPECT_EQ(encodeJSONInOrder(alike->doc, HTMLChars::AsIs).value(), "{\"\":4,\"abc\":5,\"axc\":3}");

  // A large object with a repeated key goes through the sorting path.
  std::string big = "{";
  // Builds k0 to k39, then repeats k3 at the end: 41 members are read and 40 are kept.
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  big += "\"k3\":\"last\"}";
  auto b = decodeJSON(Bytes(big));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->doc.members.size(), 40u);
  // k3 stays at its first position, index 3, but takes the value written last.
  EXPECT_EQ(b->doc.members[3].key, "k3");
  EXPECT_EQ(b->doc.members[3].value.text, "last");
}

// An object built from a list of members holds each key once, like a read.
TEST(JsonTest, ObjectFromMembersKeepsLastDuplicateAtFirstPlace) {
  // b appears twice; the built object must behave like a read and keep one b.
  std::vector<JSONMember> members;
  members.push_back({"b", JSON::integer(1)});
  members.push_back({"a", JSON::integer(2)});
  members.push_back({"b", JSON::integer(3)});
  // encodeJSONInOrder keeps member order, so b comes first holding 3, the last value given for it.
  EXPECT_EQ(encodeJSONInOrder(JSON::object(std::move(members)), HTMLChars::AsIs).value(),
            "{\"b\":3,\"a\":2}");
  EXPECT_EQ(encodeJSON(JSON::object(std::vector<JSONMember>{})).value(), "{}");
}

// The reader takes comments and trailing commas itself where that reads the
// same as stripping them first and reading strictly; everywhere else the
// stripping decides. Both ways give the same documents and the same refusals.
TEST(JsonTest, ReadingAFileIsReadingItsStrippedText) {
  // Covers comments between every kind of token, trailing and lone commas ("[,]" reads as an empty
  // array), line comments ended by CRLF and by a lone CR, unclosed comments after the document,
  // zero bytes inside comments (hence the explicit lengths 16, 17 and 10), inputs that are not
  // objects, and repeated keys at several depths. Some of these are accepted and some refused;
  // only agreement is tested.
  static const std::string files[] = {
      "\xEF\xBB\xBF{\"a\":1}",
      "{/* c */\"a\" /* d */ : /* e */ [1, /* f */ 2, ] , // g\n \"b\":{\"x\":null,},}",
      "{\"a\":1 // c\r\n, \"b\":2\r\n}",
      "{\"a\":1, // c\r\"b\":2 // d\n}",  // a line comment ends at a lone CR
      "{\"a\":1 // c\r, \"b\":2 \n}",     // the same, the comma after the CR
      "{\"a\":1, /* c\r */ \"b\":2}",
      "{\"a\":[,]}",  // the comma goes, the array is empty
      "{\"a\":{,}}",
      "{\"a\":[1,,]}",
      "{,}",
      "{\"a\":1}} /* open",  // a comment after the document is still read
      "{\"a\":1} // fine",
      "{\"a\":1} /",
      "{\"a\":1}\n,]",
      "{\"a\":\"x\\\"//\\u0041\", \"\\u0062\":2, \"b\":3}",
      "{\"a\":1 /**/}",
      "{\"a\":1 /*/ }",
      "{\"a\":1 / }",
      "{\"a\":tr/**/ue}",
      "{\"a\":-/**/1}",
      std::string("{\"a\":1 // x\0y\n}", 16),
      std::string("{\"a\":1 /* x\0y */}", 17),
      std::string("{\"a\":1}\0/*", 10),
      "// only\n/* comments */",
      "[1,]",
      "1 /* open",
      "{\"k\":1,\"j\":[{\"k\":2,\"k\":[3,],},],\"k\":4,}",
  };
  // decodeJSON reads the file itself, and decodeJSONByStripping strips the comments and then reads
  // strictly; the two must agree on every input.
  for (const auto& f : files) {
    const auto direct = decodeJSON(Bytes(f));
    const auto strict = decodeJSONByStripping(Bytes(f));
    // ASSERT stops this file here, because comparing an error with a document would read the wrong
    // side of the result.
    ASSERT_EQ(direct.has_value(), strict.has_value()) << testing::PrintToString(f);
    if (!direct) {
      EXPECT_EQ(direct.error().Message(), strict.error().Message()) << testing::PrintToString(f);
      // The two readers must refuse with the same sentinel identity, not just the same wording.
      EXPECT_EQ(direct.error().identity, strict.error().identity) << testing::PrintToString(f);
      continue;
    }
    // Comment-only input gives found false in both readers, so the flag is compared too.
    EXPECT_EQ(direct->found, strict->found) << testing::PrintToString(f);
    EXPECT_EQ(encodeJSONInOrder(direct->doc, HTMLChars::AsIs).value(),
              encodeJSONInOrder(strict->doc, HTMLChars::AsIs).value())
        << testing::PrintToString(f);
  }
}

// An edit's result is checked by following the reader's events through the
// edited tree, without a tree of its own: it must say "the same" only where
// reading the file gives the tree, and "not the same" only where it does not.
TEST(JsonTest, ReadsAsAgreesWithReadingTheFile) {
  // readsAs returns true when reading the file would give this tree, false when it would not, and
  // no value when it cannot decide, as with a lone CR after a line comment or a truncated file.
  static const struct {
    std::string file, doc;  // the doc is read from its text
    std::optional<bool> want;
  } cases[] = {
      {"{\"a\":1,\"b\":[true,null,\"x\"]}", "{\"a\":1,\"b\":[true,null,\"x\"]}", true},
      {"{\"b\":2, /* c */ \"a\":1,}", "{\"a\":1,\"b\":2}", true},  // another key order
      {"\xEF\xBB\xBF{\"a\":\"\\u0041\"} // end", "{\"a\":\"A\"}", true},
      {"{\"a\":1.0}", "{\"a\":1}", false},  // numbers as written
      {"{\"a\":1}", "{\"a\":1,\"b\":2}", false},
      {"{\"a\":1,\"b\":2}", "{\"a\":1}", false},
      {"{\"a\":1,\"c\":2}", "{\"a\":1,\"b\":2}", false},
      {"{\"a\":[1,2]}", "{\"a\":[1]}", false},
      {"{\"a\":[1]}", "{\"a\":[1,2]}", false},
      {"{\"a\":{}}", "{\"a\":[]}", false},
      {"{\"a\":\"1\"}", "{\"a\":1}", false},
      {"{\"a\":1,\"a\":2}", "{\"a\":2}", false},  // a key twice never matches
      {"{\"a\":1} x", "{\"a\":1}", true},         // what follows is ignored
      {"{\"a\":1} /* open", "{\"a\":1}", false},
      {"{\"a\":1 // c\r\"b\":2}", "{\"a\":1}", std::nullopt},  // a lone CR: the strip pass
      {"{\"a\":1", "{\"a\":1}", std::nullopt},
  };
  for (const auto& c : cases) {
    auto doc = decodeJSON(Bytes(c.doc));
    // The expected tree is read from clean text and must be an object, so found has to be true.
    ASSERT_TRUE(doc && doc->found) << c.doc;
    // Among the false cases, "1.0" against 1 shows that numbers compare as written, and a key
    // written twice never matches even when its last value does.
    const std::optional<bool> got = jsonimpl::readsAs(c.file, doc->doc);
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.file);
    // Each true answer is checked against a full read of the file. The case with the other key
    // order expects true, so this comparison is made between trees whose members are in different
    // orders.
    if (got == true) {
      auto read = decodeJSON(Bytes(c.file));
      EXPECT_TRUE(read && read->found && read->doc == doc->doc) << testing::PrintToString(c.file);
    }
  }
}

// The edit cycle compares the edited document with the file as it was read:
// escapes, repeated keys and numbers as written.
TEST(JsonTest, EditComparesWithTheFileAsRead) {
  const Bytes file(
      "// mine\n{\"a\\u0041\": \"x\\ty\", \"d\": {\"k\": 1, \"k\": 2.50}, \"l\": [1e3, true, "
      "null],}");
  static const struct {
    const char* name;
    JSONEdit fn;
    std::string want;  // "" for the file unchanged
  } cases[] = {
      {"nothing done", [](JSON&) -> base::Status { return {}; }, ""},
      {"the same values set again",
       [](JSON& d) -> base::Status {
         // Setting each value again as it was read, including "2.50" and "1e3" as literal text,
         // leaves the tree equal to the read, so the file comes back unchanged.
         d.set("aA", JSON::str("x\ty"));
         d.find("d")->set("k", JSON::num("2.50"));
         d.set("l", JSON::array({JSON::num("1e3"), JSON::flag(true), JSON::null()}));
         return {};
       },
       ""},
      {"a member taken out and put back at the end",
       [](JSON& d) -> base::Status {
         // Moving aA to the end of the tree is not treated as a change: the file is returned as it
         // was.
         JSON v = *d.find("aA");
         d.erase("aA");
         d.set("aA", std::move(v));
         return {};
       },
       ""},
      {"the first of a repeated key's values, set at its last place",
       [](JSON& d) -> base::Status {
         // The tree holds k's last value, 2.50. Setting k to 1, the first value, is a change, and
         // it is written at the last place while the first "k": 1 stays.
         d.find("d")->set("k", JSON::integer(1));
         return {};
       },
       "// mine\n{\"a\\u0041\": \"x\\ty\", \"d\": {\"k\": 1, \"k\": 1}, \"l\": [1e3, true, "
       "null],}"},
      {"a number written another way",
       [](JSON& d) -> base::Status {
         // 1000 equals 1e3 as a number but not as text, so the array element is rewritten.
         d.find("l")->items[0] = JSON::num("1000");
         return {};
       },
       "// mine\n{\"a\\u0041\": \"x\\ty\", \"d\": {\"k\": 1, \"k\": 2.50}, \"l\": [1000, true, "
       "null],}"},
  };
  for (const auto& c : cases) {
    // An empty want stands for the input bytes, read through *file.
    EXPECT_EQ(edited(file, c.fn), c.want.empty() ? *file : c.want) << c.name;
  }
}

// An absent file, an empty one, one of only whitespace and one of only a comment all give an empty
// object with found false; found is what tells them apart from a file that holds "{}".
TEST(JsonTest, EmptyAndMissingFilesAreEmptyDocuments) {
  for (const Bytes& in : {Bytes(), Bytes(""), Bytes(" \r\n\t\n"), Bytes("// only a comment\n")}) {
    auto d = decodeJSON(in);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->doc.isObject());
    EXPECT_TRUE(d->doc.members.empty());
    EXPECT_FALSE(d->found);
  }
}

TEST(JsonTest, EncodeWritesExactBytes) {
  static const struct {
    const char* name;
    JSON value;
    std::string want;
  } cases[] = {
      {"keys sorted at every level",
       JSON::object({{"b", JSON::object({{"y", JSON::null()}, {"x", JSON::flag(true)}})},
                     {"a", JSON::array({JSON::integer(-3), JSON::flag(false)})}}),
       "{\"a\":[-3,false],\"b\":{\"x\":true,\"y\":null}}"},
      {"escapes", JSON::str("q\"b\\n\nr\rt\tb\bf\f\x01\x1f"),
       "\"q\\\"b\\\\n\\nr\\rt\\tb\\bf\\f\\u0001\\u001f\""},
      {"html kept", JSON::str("<a&b>"), "\"<a&b>\""},
      {"line separators",
       JSON::str("a\xE2\x80\xA8"
                 "b\xE2\x80\xA9"),
       "\"a\\u2028b\\u2029\""},
      {"valid utf-8 kept", JSON::str("\xC3\xA9\xF0\x9F\x98\x80"), "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"invalid utf-8 replaced",
       JSON::str("a\xFF"
                 "b\xC3"),
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\""},
      {"high surrogate bytes replaced", JSON::str("\xED\xA0\x80"),
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"lone low surrogate written as the escape it was read from", JSON::str("a\xED\xB7\x9D"),
       "\"a\\udddd\""},
      {"empty containers", JSON::object({{"a", JSON::array()}, {"b", JSON::object()}}),
       "{\"a\":[],\"b\":{}}"},
      {"literal number", JSON::num("1.50"), "1.50"},
  };
  for (const auto& c : cases) EXPECT_EQ(mustEncode(c.value), c.want) << c.name;

  // quoteJSON escapes the quote but writes "<" and ">" as they are.
  EXPECT_EQ(quoteJSON("a\"<b>"), "\"a\\\"<b>\"");
  auto inOrder = encodeJSONInOrder(JSON::object({{"z<", JSON::str("&")}, {"a", JSON::integer(1)}}),
                                   HTMLChars::Escaped);
  ASSERT_TRUE(inOrder);
  EXPECT_EQ(*inOrder, "{\"z\\u003c\":\"\\u0026\",\"a\":1}");
  // 0.0 / 0.0 is NaN, which has no JSON form, so the encoder gives no text.
  EXPECT_FALSE(encodeJSON(JSON::object({{"p", JSON::real(0.0 / 0.0)}})));
}

// Strings are scanned eight bytes at a time: every byte that needs escaping is
// found wherever it falls in a long string, and nothing else is touched.
TEST(JsonTest, EscapesFoundAtEveryPlace) {
  static const struct {
    std::string raw, plain, html;  // the byte(s), as written, and with HTML escaped
  } bytes[] = {
      {"\"", "\\\"", "\\\""},
      {"\\", "\\\\", "\\\\"},
      {"\n", "\\n", "\\n"},
      {std::string(1, '\0'), "\\u0000", "\\u0000"},
      {"\x1f", "\\u001f", "\\u001f"},
      {"\x7f", "\x7f", "\x7f"},
      {" ", " ", " "},
      {"<", "<", "\\u003c"},
      {">", ">", "\\u003e"},
      {"&", "&", "\\u0026"},
      {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
      {"\xE2\x80\xA8", "\\u2028", "\\u2028"},
      {"\xFF", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  // The 18 filler bytes plus the inserted sequence span three eight-byte blocks, so the sequence
  // lands at the start of a block, at each boundary and at the end.
  const std::string filler = "abcdefghijklmnopqr";
  for (const auto& b : bytes) {
    // at runs from 0 to 18, 19 places in all. For example, at = 8 gives "abcdefgh" + raw +
    // "ijklmnopqr", putting raw at the second block's first byte. At 5 to 7 the four-byte sequence
    // straddles a block boundary.
    for (size_t at = 0; at <= filler.size(); ++at) {
      const std::string s = filler.substr(0, at) + b.raw + filler.substr(at);
      const std::string head = "\"" + filler.substr(0, at);
      const std::string tail = filler.substr(at) + "\"";
      EXPECT_EQ(quoteJSON(s), head + b.plain + tail) << testing::PrintToString(s);
      EXPECT_EQ(encodeJSONInOrder(JSON::str(s), HTMLChars::Escaped).value(), head + b.html + tail)
          << testing::PrintToString(s);
    }
  }
}

// JSON::real stores the shortest text that reads back as the same double. Plain decimal is used
// from 1e-6 through 1e20, and an exponent with an explicit sign outside that range: 1.5e-7 gives
// "1.5e-7" and 1e21 gives "1e+21". 0.30000000000000004 keeps all 17 digits because 0.3 is a
// different double.
TEST(JsonTest, RealNumbersInShortestForm) {
  static const struct {
    double in;
    const char* want;
  } cases[] = {
      {3, "3"},
      {15, "15"},
      {0.1, "0.1"},
      {2.5e-1, "0.25"},
      {-1.75, "-1.75"},
      {0, "0"},
      {1e-6, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {123456.789, "123456.789"},
      {0.30000000000000004, "0.30000000000000004"},
      {1.25e300, "1.25e+300"},
  };
  for (const auto& c : cases) EXPECT_EQ(JSON::real(c.in).text, c.want) << c.in;
}

// A new file is written two spaces per level, empty containers closed at once.
TEST(JsonTest, NewFileLayout) {
  // The callback replaces the whole document; decodeJSON(...)->doc assumes the literal reads.
  const JSONEdit fn = [](JSON& d) -> base::Status {
    d = decodeJSON(Bytes("{\"a\":[1,{\"b\":\"x,:{\"}],\"c\":{},\"d\":[]}"))->doc;
    return {};
  };
  // std::nullopt stands for a file that does not exist. The result uses ": " after keys and "{}"
  // and "[]" for empty containers, and ends with a line break. The string "x,:{" is not mistaken
  // for structure.
  EXPECT_EQ(edited(std::nullopt, fn),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": \"x,:{\"\n    }\n  ],\n  \"c\": {},\n"
            "  \"d\": []\n}\n");
}

// The program's own files: a new value's members as built, the file's order
// where it has one, keys new there sorted after, "<", ">" and "&" escaped.
TEST(JsonTest, EditInBuiltOrder) {
  // With NewMembers::AsBuilt, new keys keep the order of the built value instead of being sorted,
  // unless the old text already orders them. A key the old text has but the value lacks, such as
  // "gone", is dropped. Arrays pair elements by position: the first element follows the old
  // element's b, a order and the second keeps a, b. A kind change, array to object, keeps the
  // built order.
  static const struct {
    const char* name;
    std::string newText, oldText, want;
  } cases[] = {
      {"no old text", "{\"b\":1,\"a\":2}", "  ", "{\n  \"b\": 1,\n  \"a\": 2\n}\n"},
      {"old order kept, new keys sorted after", "{\"a\":1,\"c\":{\"x\":1,\"y\":2},\"d\":0,\"z\":3}",
       "{\n \"z\": 0, \"c\": {\"y\": 0, \"x\": 0}, \"gone\": 1}",
       "{\n \"z\": 3, \"c\": {\"y\": 2, \"x\": 1}, \"a\": 1, \"d\": 0}"},
      {"arrays by position", "{\"v\":[{\"a\":1,\"b\":2},{\"a\":1,\"b\":2}]}",
       "{\"v\":[{\"b\":0,\"a\":0}]}", "{\"v\":[{\"b\":2,\"a\":1},{\"a\":1,\"b\":2}]}"},
      {"different kinds", "{\"v\":{\"b\":1,\"a\":1}}", "{\"v\":[1]}", "{\"v\":{\"b\":1,\"a\":1}}"},
      {"a repeated key set at its last place", "{\"a\":1,\"b\":2}", "{\"b\":0,\"a\":0,\"b\":1}",
       "{\"b\":0,\"a\":1,\"b\":2}"},
      {"html escaped", "{\"a&b\":\"<x>\"}", "{\"a&b\":1}", "{\"a&b\":\"\\u003cx\\u003e\"}"},
  };
  const JSONStyle style{.newMembers = NewMembers::AsBuilt, .html = HTMLChars::Escaped};
  for (const auto& c : cases) {
    // The new text in every case is valid, so ->doc is read without a check.
    const JSON value = decodeJSON(Bytes(c.newText))->doc;
    auto out = editJSON(
        Bytes(c.oldText),
        [&](JSON& d) -> base::Status {
          d = value;
          return {};
        },
        style);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->value_or("<absent>"), c.want) << c.name;
  }
}

// A hand-edited file: BOM, CRLF, comments, trailing commas, a literal 1.0.
const std::string kHandEdited =
    "\xEF\xBB\xBF{\r\n"
    "  // model settings\r\n"
    "  \"zeta\": {\"b\": 1.0, \"a\": [1, 2,],},\r\n"
    "  \"alpha\": \"<keep>\", /* note */\r\n"
    "  \"a&b\": true,\r\n"
    "}\r\n";

// Each edit leaves the tree equal to the file as read, so the exact input bytes come back, BOM,
// CRLF, comments and trailing commas included.
TEST(JsonTest, EditUnchangedReturnsBytesAsGiven) {
  static const struct {
    const char* name;
    JSONEdit fn;
  } cases[] = {
      {"no change", [](JSON&) -> base::Status { return {}; }},
      {"same value set again",
       [](JSON& d) -> base::Status {
         d.set("alpha", JSON::str("<keep>"));
         return {};
       }},
      {"delete of a missing key",
       [](JSON& d) -> base::Status {
         // del on a key zeta does not hold changes nothing, and zeta, not empty, is not pruned.
         del(d, {"zeta", "missing"});
         return {};
       }},
      {"remove and re-add",
       [](JSON& d) -> base::Status {
         // Taking zeta out and setting it again moves it last in the tree, but that is not counted
         // as a change.
         JSON z = *d.find("zeta");
         d.erase("zeta");
         d.set("zeta", z);
         return {};
       }},
  };
  for (const auto& c : cases) EXPECT_EQ(edited(kHandEdited, c.fn), kHandEdited) << c.name;
  // No file and no change gives no bytes: nothing is created for a file that was absent.
  EXPECT_EQ(edited(Bytes(), [](JSON&) -> base::Status { return {}; }), "<absent>");
}

TEST(JsonTest, EditChangesOnlyWhatChanged) {
  // obj returns the object at the path and fails when a step is not an object; the failure is
  // passed on with base::Fail. The new keys beta and mid are written in sorted order at the end,
  // with the file's CRLF, its two-space indentation and its trailing comma. beta's own members are
  // sorted x before y, and "new" is put into zeta's one-line object before its trailing comma.
  auto out = edited(kHandEdited, [](JSON& d) -> base::Status {
    auto z = obj(d, {"zeta"});
    if (!z) return base::Fail(z.error());
    (*z)->set("new", JSON::str("v"));
    d.set("mid", JSON::integer(2));
    d.set("beta", JSON::object({{"y", JSON::integer(1)}, {"x", JSON::integer(2)}}));
    return {};
  });
  // Only the changed places differ: BOM, CRLF, comments, the one-line
  // object with its trailing commas, the literal 1.0 and the key written
  // with "&" stay as they were.
  EXPECT_EQ(out,
            "\xEF\xBB\xBF{\r\n"
            "  // model settings\r\n"
            "  \"zeta\": {\"b\": 1.0, \"a\": [1, 2,], \"new\": \"v\",},\r\n"
            "  \"alpha\": \"<keep>\", /* note */\r\n"
            "  \"a&b\": true,\r\n"
            "  \"beta\": {\r\n"
            "    \"x\": 2,\r\n"
            "    \"y\": 1\r\n"
            "  },\r\n"
            "  \"mid\": 2,\r\n"
            "}\r\n");
}

// Edits of a hand-written file touch only the members they add, replace or
// delete; new members take the file's indentation, line break and one-line
// layout.
TEST(JsonTest, EditKeepsTheFileAroundTheChange) {
  // obj creates missing objects along the path, so mcpServers and hw are made where they do not
  // exist.
  const JSONEdit addServer = [](JSON& d) -> base::Status {
    auto s = obj(d, {"mcpServers", "hw"});
    if (!s) return base::Fail(s.error());
    (*s)->set("url", JSON::str("u"));
    return {};
  };
  // The parent path is every key but the last, so path needs at least one key; an empty parent
  // makes obj return the document itself.
  const auto setKey = [](std::vector<std::string> path, JSON v) -> JSONEdit {
    return [=](JSON& d) -> base::Status {
      std::vector<std::string> parent(path.begin(), path.end() - 1);
      auto o = obj(d, parent);
      if (!o) return base::Fail(o.error());
      (*o)->set(path.back(), v);
      return {};
    };
  };
  // del removes the member at the path and prunes objects it leaves empty, as the nested case
  // shows.
  const auto delKey = [](std::vector<std::string> path) -> JSONEdit {
    return [=](JSON& d) -> base::Status {
      del(d, path);
      return {};
    };
  };
  // On deletion, a middle member's line goes but the comments above it and after it stay on their
  // own lines. A last member takes the comma before it, unless the file has a trailing comma,
  // which stays. Members sharing a line go without splitting that line. A nested delete prunes
  // emptied parents up to the top. New members copy the file's indentation unit (tab, two or four
  // spaces), its CRLF and the spacing of a one-line object.
  static const struct {
    const char* name;
    std::string in;
    JSONEdit fn;
    std::string want;
  } cases[] = {
      {"tabs", "{\n\t\"a\": 1\n}\n", addServer,
       "{\n\t\"a\": 1,\n\t\"mcpServers\": {\n\t\t\"hw\": {\n\t\t\t\"url\": \"u\"\n\t\t}\n\t}\n}\n"},
      {"four spaces, CRLF, BOM, comment after the last member, no final line break",
       "\xEF\xBB\xBF{\r\n    \"a\": 1 // one\r\n}", setKey({"b"}, JSON::integer(2)),
       "\xEF\xBB\xBF{\r\n    \"a\": 1, // one\r\n    \"b\": 2\r\n}"},
      {"trailing comma kept after the new last member", "{\n  \"a\": 1,\n}\n",
       setKey({"b"}, JSON::integer(2)), "{\n  \"a\": 1,\n  \"b\": 2,\n}\n"},
      {"escapes and number literals elsewhere stay",
       "{\"s\": \"caf\\u00e9 a\\/b\", \"n\": 1e3, \"x\": 1}", setKey({"x"}, JSON::integer(2)),
       "{\"s\": \"caf\\u00e9 a\\/b\", \"n\": 1e3, \"x\": 2}"},
      {"replaced value keeps the comment after it",
       "{\n  \"model\": \"old\", /* mine */\n  \"z\": 0\n}\n", setKey({"model"}, JSON::str("new")),
       "{\n  \"model\": \"new\", /* mine */\n  \"z\": 0\n}\n"},
      {"one-line object beside stays one line",
       "{\n  \"args\": [\"x\", \"y\"],\n  \"env\": {\"A\": \"1\"}\n}\n",
       setKey({"env", "B"}, JSON::object({{"k", JSON::array({JSON::integer(1), JSON::null()})}})),
       "{\n  \"args\": [\"x\", \"y\"],\n  \"env\": {\"A\": \"1\", \"B\": {\"k\": [1, null]}}\n}\n"},
      {"one-line file without spaces", "{\"a\":1}", setKey({"b"}, JSON::object()),
       "{\"a\":1,\"b\":{}}"},
      {"empty object expands in the file's indentation", "{\n    \"mcpServers\": {}\n}\n",
       addServer,
       "{\n    \"mcpServers\": {\n        \"hw\": {\n            \"url\": \"u\"\n        }\n    "
       "}\n}\n"},
      {"object holding only a comment", "{\n  \"m\": {\n    // none yet\n  }\n}\n",
       setKey({"m", "x"}, JSON::integer(1)),
       "{\n  \"m\": {\n    // none yet\n    \"x\": 1\n  }\n}\n"},
      {"array grows by position", "{\n  \"a\": [\n    1\n  ]\n}\n",
       setKey({"a"}, JSON::array({JSON::integer(1), JSON::integer(2)})),
       "{\n  \"a\": [\n    1,\n    2\n  ]\n}\n"},
      {"middle member goes with its line, the comments on it and above it stay",
       "{\n  \"a\": 1,\n  // about b\n  \"b\": 2, // b's note\n  \"c\": 3\n}\n", delKey({"b"}),
       "{\n  \"a\": 1,\n  // about b\n  // b's note\n  \"c\": 3\n}\n"},
      {"comments beside members that go stay",
       "{\"a\": 1, /* x */ \"b\": /* y */ 2 /* z */, \"c\": 3}", delKey({"b"}),
       "{\"a\": 1, /* x */ /* y */ /* z */ \"c\": 3}"},
      {"last member goes with the comma before it",
       "{\n  \"a\": 1,\n  \"b\": {\n    \"x\": 1\n  }\n}\n", delKey({"b"}), "{\n  \"a\": 1\n}\n"},
      {"last member with a trailing comma", "{\n  \"a\": 1,\n  \"b\": 2,\n}", delKey({"b"}),
       "{\n  \"a\": 1,\n}"},
      {"only member", "{\n  \"a\": 1\n}\n", delKey({"a"}), "{}\n"},
      {"one-line middle member", "{\"a\": 1, \"b\": 2, \"c\": 3}", delKey({"b"}),
       "{\"a\": 1, \"c\": 3}"},
      {"one-line last member", "{\"a\": 1, \"b\": 2, \"c\": 3}", delKey({"c"}),
       "{\"a\": 1, \"b\": 2}"},
      {"a one-line object whose members are all replaced stays on its line",
       "{\n\t\"m\": {\"a\": 1}\n}\n",
       setKey({"m"}, JSON::object({{"b", JSON::object({{"c", JSON::integer(1)}})}})),
       "{\n\t\"m\": {\"b\": {\"c\": 1}}\n}\n"},
      {"an object whose members are all replaced, each on its line",
       "{\n\t\"m\": {\n\t\t\"a\": 1 // one\n\t}\n}\n",
       setKey({"m"}, JSON::object({{"b", JSON::integer(2)}})),
       "{\n\t\"m\": {\n\t\t\"b\": 2\n\t\t// one\n\t}\n}\n"},
      {"members sharing a line", "{\n  \"a\": 1, \"b\": 2,\n  \"c\": 3\n}\n", delKey({"b"}),
       "{\n  \"a\": 1,\n  \"c\": 3\n}\n"},
      {"nested member pruned up to the top",
       "{\n  \"keep\": true,\n  \"mcp\": {\"s\": {\"hw\": 1}}\n}\n", delKey({"mcp", "s", "hw"}),
       "{\n  \"keep\": true\n}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(edited(Bytes(c.in), c.fn), c.want) << c.name;
}

// A member that goes with the comment on its line (one the caller keeps)
// comes back with it, and its value as the file wrote it.
TEST(JsonTest, MemberTakenOutComesBackAsWritten) {
  // b's value writes "x" twice and holds an inline comment; its line ends with a line comment. c's
  // line has none.
  const std::string in =
      "{\n  \"a\": 1,\n  \"b\": {\"x\": 0, \"x\": \"caf\\u00e9\" /* mine */}, // b's note\n  "
      "\"c\": "
      "3\n}\n";
  // One result per path, in order: the written value text and the comment on the member's line, or
  // nothing for a path the file lacks.
  const auto texts = memberTexts(Bytes(in), {{"b"}, {"c"}, {"missing"}, {"b", "x"}});
  ASSERT_EQ(texts.size(), 4u);
  ASSERT_TRUE(texts[0]);
  // A value that writes a key twice comes back as written too.
  EXPECT_EQ(texts[0]->value, "{\"x\": 0, \"x\": \"caf\\u00e9\" /* mine */}");
  // The comment keeps its leading space, so putting it back restores the line exactly.
  EXPECT_EQ(texts[0]->comment, " // b's note");
  ASSERT_TRUE(texts[1]);
  EXPECT_EQ(texts[1]->comment, "");
  EXPECT_FALSE(texts[2]);
  ASSERT_TRUE(texts[3]);
  // b.x shares a line with other text, so no line comment is counted as its own.
  EXPECT_EQ(texts[3]->comment, "");  // not on a line of its own

  // b keeps a copy of the tree value so the second edit can insert it again.
  JSON b;
  JSONStyle taking;
  // commentGoes names members whose line comment is removed with them; unlike the plain deletes
  // above, "// b's note" goes here too.
  taking.commentGoes.insert("b");
  const std::string installed = edited(
      Bytes(in),
      [&](JSON& d) -> base::Status {
        b = *d.find("b");
        d.erase("b");
        return {};
      },
      taking);
  EXPECT_EQ(installed, "{\n  \"a\": 1,\n  \"c\": 3\n}\n");
  JSONStyle giving;
  // written supplies the exact text to use for b when the value put back reads as that text.
  giving.written["b"] = *texts[0];
  const JSONEdit putBack = [&](JSON& d) -> base::Status {
    // Inserting at index 1 places b between a and c in the tree, so it is written at its old place
    // with its old text and comment, giving the original bytes.
    d.members.insert(d.members.begin() + 1, JSONMember{"b", b});
    return {};
  };
  EXPECT_EQ(edited(Bytes(installed), putBack, giving), in);
  // The comment goes too when a neighbour sharing a line goes with it.
  EXPECT_EQ(edited(
                Bytes("{\n  \"a\": 1,\n  \"x\": 2, \"y\": 3,\n  \"k\": 4 // c\n}\n"),
                [](JSON& d) -> base::Status {
                  // x and y share a line, so erasing them clears that line; k goes with its
                  // comment because it is listed in commentGoes.
                  for (const char* k : {"x", "y", "k"}) d.erase(k);
                  return {};
                },
                JSONStyle{.commentGoes = {"k"}}),
            "{\n  \"a\": 1\n}\n");
  // A text that does not read as the value put back is not used.
  giving.written["b"].value = "{\"x\": 2}";
  EXPECT_EQ(
      edited(Bytes(installed), putBack, giving),
      "{\n  \"a\": 1,\n  \"b\": {\n    \"x\": \"caf\u00e9\"\n  }, // b's note\n  \"c\": 3\n}\n");
}

// A member new to an object that the tree holds before a member that stays
// (one a removal puts back) goes right after the member before it in the
// tree, or before the first one when it comes first, in the file's layout;
// one after every member that stays goes last as any new member does.
TEST(JsonTest, EditPutsANewMemberWhereTheTreeHoldsIt) {
  // Inserts the members at the index in the object at path, or deletes
  // the member named gone there first.
  struct Insert {
    // The key path of the object to change, read through obj.
    std::vector<std::string> path;
    // Index into the members after gone is erased, so positions count from the shortened list.
    size_t at;
    std::vector<JSONMember> members;
    // Empty means nothing is erased first.
    std::string gone = "";
  };
  // Captures the Insert by value, so each returned edit owns its data.
  const auto insert = [](Insert in) -> JSONEdit {
    return [in](JSON& d) -> base::Status {
      auto o = obj(d, in.path);
      if (!o) return base::Fail(o.error());
      if (!in.gone.empty()) (*o)->erase(in.gone);
      auto& ms = (*o)->members;
      // The index must not exceed the member count; the cast is for iterator arithmetic.
      ms.insert(ms.begin() + static_cast<long>(in.at), in.members.begin(), in.members.end());
      return {};
    };
  };
  // Each case below inserts one or more members into an object that the tree already holds. A
  // member lands right after the tree member before it in the file's layout, after any comments
  // that open the object when it comes first, and at the end when no kept member follows it. In
  // the case where "a" is written twice, the tree holds a at its first place, so x goes after the
  // first "a" line.
  const JSON one = JSON::integer(1);
  const std::string abc = "{\n  \"a\": 0,\n  \"b\": 2,\n  \"c\": 3\n}\n";
  static const struct {
    const char* name;
    std::string in;
    Insert edit;
    std::string want;
  } cases[] = {
      {"first",
       abc,
       {{}, 0, {{"x", one}}},
       "{\n  \"x\": 1,\n  \"a\": 0,\n  \"b\": 2,\n  \"c\": 3\n}\n"},
      {"middle",
       abc,
       {{}, 1, {{"x", one}}},
       "{\n  \"a\": 0,\n  \"x\": 1,\n  \"b\": 2,\n  \"c\": 3\n}\n"},
      {"after a key written twice, where the file writes it first",
       "{\n  \"a\": 0,\n  \"b\": 2,\n  \"a\": 1\n}\n",
       {{}, 1, {{"x", one}}},
       "{\n  \"a\": 0,\n  \"x\": 1,\n  \"b\": 2,\n  \"a\": 1\n}\n"},
      {"last goes with the new members at the end",
       abc,
       {{}, 3, {{"x", one}}},
       "{\n  \"a\": 0,\n  \"b\": 2,\n  \"c\": 3,\n  \"x\": 1\n}\n"},
      {"a run keeps the tree's order",
       abc,
       {{}, 2, {{"z", one}, {"y", JSON::str("w")}}},
       "{\n  \"a\": 0,\n  \"b\": 2,\n  \"z\": 1,\n  \"y\": \"w\",\n  \"c\": 3\n}\n"},
      {"in place of a member that goes",
       abc,
       {{}, 1, {{"x", one}}, "b"},
       "{\n  \"a\": 0,\n  \"x\": 1,\n  \"c\": 3\n}\n"},
      {"first in place of the first member that goes",
       abc,
       {{}, 0, {{"x", one}}, "a"},
       "{\n  \"x\": 1,\n  \"b\": 2,\n  \"c\": 3\n}\n"},
      {"an object value in the file's indentation",
       "{\n    \"a\": 0,\n    \"c\": 3\n}\n",
       {{}, 1, {{"o", JSON::object({{"k", one}})}}},
       "{\n    \"a\": 0,\n    \"o\": {\n        \"k\": 1\n    },\n    \"c\": 3\n}\n"},
      {"nested, tabs, CRLF",
       "{\r\n\t\"e\": {\r\n\t\t\"a\": 0,\r\n\t\t\"c\": 3\r\n\t}\r\n}",
       {{"e"}, 1, {{"x", one}}},
       "{\r\n\t\"e\": {\r\n\t\t\"a\": 0,\r\n\t\t\"x\": 1,\r\n\t\t\"c\": 3\r\n\t}\r\n}"},
      {"trailing comma",
       "{\n  \"a\": 0,\n  \"c\": 3,\n}",
       {{}, 1, {{"x", one}}},
       "{\n  \"a\": 0,\n  \"x\": 1,\n  \"c\": 3,\n}"},
      {"comments around stay where they were",
       "{\n  // head\n  \"a\": 0, // mine\n  /* about c */\n  \"c\": 3\n}\n",
       {{}, 1, {{"x", one}}},
       "{\n  // head\n  \"a\": 0, // mine\n  \"x\": 1,\n  /* about c */\n  \"c\": 3\n}\n"},
      {"first goes after the comments that open the object",
       "{\n  // head\n  \"a\": 0\n}\n",
       {{}, 0, {{"x", one}}},
       "{\n  // head\n  \"x\": 1,\n  \"a\": 0\n}\n"},
      {"one-line object, middle",
       "{\"a\": 0, \"c\": 3}",
       {{}, 1, {{"x", one}}},
       "{\"a\": 0, \"x\": 1, \"c\": 3}"},
      {"one-line object, first",
       "{ \"a\": 0, \"c\": 3 }",
       {{}, 0, {{"x", one}}},
       "{ \"x\": 1, \"a\": 0, \"c\": 3 }"},
      {"compact object",
       "{\"a\":0,\"c\":3}",
       {{}, 1, {{"x", one}, {"y", one}}},
       "{\"a\":0,\"x\":1,\"y\":1,\"c\":3}"},
      {"members sharing a line",
       "{\n  \"a\": 0, \"c\": 3,\n  \"d\": 4\n}\n",
       {{}, 1, {{"x", one}}},
       "{\n  \"a\": 0, \"x\": 1, \"c\": 3,\n  \"d\": 4\n}\n"},
  };
  // Every case uses the edit built from its own Insert.
  for (const auto& c : cases) EXPECT_EQ(edited(Bytes(c.in), insert(c.edit)), c.want) << c.name;
}

// The cases here are mostly files where the written text and the tree disagree.
TEST(JsonTest, EditEdgeCases) {
  static const struct {
    const char* name;
    Bytes in;
    JSONEdit fn;
    std::string want;
  } cases[] = {
      {"new file sorted at every level", Bytes(),
       [](JSON& d) -> base::Status {
         // A new file is written sorted at every level, inside objects held in arrays too, and "&"
         // is not escaped.
         d.set("b", JSON::object({{"z", JSON::integer(1)}, {"a", JSON::str("&")}}));
         d.set("a", JSON::array({JSON::object({{"y", JSON::null()}, {"x", JSON::null()}})}));
         return {};
       },
       "{\n  \"a\": [\n    {\n      \"x\": null,\n      \"y\": null\n    }\n  ],\n"
       "  \"b\": {\n    \"a\": \"&\",\n    \"z\": 1\n  }\n}\n"},
      {"text after the object stays", Bytes("{\"b\":1,\"a\":2} junk"),
       [](JSON& d) -> base::Status {
         // The text after the closing brace is kept, and the new member follows the compact style.
         d.set("c", JSON::integer(3));
         return {};
       },
       "{\"b\":1,\"a\":2,\"c\":3} junk"},
      {"an empty list written with a comma alone is edited in place",
       Bytes("{\"a\": [,], // mine\n\"b\": 1}"),
       [](JSON& d) -> base::Status {
         // "[,]" reads as an empty array; only b's text is replaced, so the comma-only list and
         // the comment stay.
         d.set("b", JSON::integer(2));
         return {};
       },
       "{\"a\": [,], // mine\n\"b\": 2}"},
      {"a repeated key's earlier members kept as written",
       Bytes("{\"k\":1, // one\n\"j\":2,\"k\":3}"),
       [](JSON& d) -> base::Status {
         // Only k's last place takes 5; the first "k":1 and its comment stay. The new l is written
         // with spaces.
         d.set("k", JSON::integer(5));
         d.set("l", JSON::integer(4));
         return {};
       },
       "{\"k\":1, // one\n\"j\":2,\"k\":5, \"l\": 4}"},
      {"a repeated key deleted at every place", Bytes("{\"k\":1, // one\n\"j\":2,\"k\":3}"),
       [](JSON& d) -> base::Status {
         // Erasing a repeated key removes every place it is written, while the comment stays.
         d.erase("k");
         return {};
       },
       "{// one\n\"j\":2}"},
      {"an empty object written loose beside a repeated key keeps its text",
       Bytes("{\"n\":1,\"m\":{ },\"n\":2}"),
       [](JSON& d) -> base::Status {
         // text holds the written source of the value, here "{ }"; the edit fails with "text lost"
         // if a repeated key elsewhere lost it.
         if (d.find("m")->text != "{ }") return base::Fail("text lost");
         d.set("x", JSON::integer(3));
         return {};
       },
       "{\"n\":1,\"m\":{ },\"n\":2,\"x\":3}"},
      {"the comments inside a repeated key's earlier value stay",
       Bytes("{\"k\":{\"u\": \"http://x\" /* old */}, \"j\":2,\"k\":3}"),
       [](JSON& d) -> base::Status {
         // Comments inside the erased earlier value of k stay in the file.
         d.erase("k");
         return {};
       },
       "{/* old */ \"j\":2}"},
      {"replaced entry keeps the old entry's key order",
       Bytes("{\"s\":{\"url\":\"a\",\"type\":\"http\"}}"),
       [](JSON& d) -> base::Status {
         // url and type keep the old order, with only url's value changed, and the new headers
         // comes after them.
         d.set("s", JSON::object({{"type", JSON::str("http")},
                                  {"url", JSON::str("b")},
                                  {"headers", JSON::object()}}));
         return {};
       },
       "{\"s\":{\"url\":\"b\",\"type\":\"http\",\"headers\":{}}}"},
      {"everything removed", Bytes("{\"a\":1}"),
       [](JSON& d) -> base::Status {
         // Erasing every member leaves "{}" rather than no file.
         d.erase("a");
         return {};
       },
       "{}"},
      {"edit error returned unchanged", Bytes("{}"),
       [](JSON&) -> base::Status { return base::Fail("boom"); }, "error: boom"},
  };
  for (const auto& c : cases) EXPECT_EQ(edited(c.in, c.fn), c.want) << c.name;
}

// A changed file keeps the key order it had at every level, matched arrays
// by position; keys new at a place follow sorted, written with "<", ">" and
// "&" escaped; a one-line file stays one line.
TEST(JsonTest, EditRestoresKeyOrder) {
  static const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"{\"b\":{\"d\":[{\"q\":1,\"p\":2},3],\"c\":\"<\"},\"a\":1,\"a&\":{}}",
       "{\"b\":{\"d\":[{\"q\":1,\"p\":2},3],\"c\":\"<\",\"e\":[{\"s\":null}]},\"a\":1,"
       "\"a&\":{},\"n\\u0026w\":{\"k1\":0.5,\"k2\":\">\"}}"},
      {"{\"x\":[1,[2,{\"z\":1,\"y\":2}]],\"w\":{\"v\":{\"u\":{}}}}",
       "{\"x\":[1,[2,{\"z\":1,\"y\":2}],{\"a\":null,\"b\":null}],\"w\":{\"v\":{\"u\":{}}},"
       "\"n\\u0026w\":{\"k1\":0.5,\"k2\":\">\"}}"},
      {"{}", "{\n  \"n\\u0026w\": {\n    \"k1\": 0.5,\n    \"k2\": \">\"\n  }\n}"},
      // Members sharing lines in an object laid out over several.
      {"{\n  \"x\": [1,\n    [2, {\"z\": 1,\n  \"y\": 2}]], \"w\": {}\n}\n",
       "{\n  \"x\": [1,\n    [2, {\"z\": 1,\n  \"y\": 2}], {\n      \"a\": null,\n      \"b\": "
       "null\n"
       "    }], \"w\": {}, \"n\\u0026w\": {\n    \"k1\": 0.5,\n    \"k2\": \">\"\n  }\n}\n"},
  };
  // The same edit runs on every case; b and x are changed only where the file has them.
  const JSONEdit fn = [](JSON& d) -> base::Status {
    d.set("n&w", JSON::object({{"k2", JSON::str(">")}, {"k1", JSON::real(0.5)}}));
    // The appended object's members come out sorted, a before b.
    if (JSON* b = d.find("b")) b->set("e", JSON::array({JSON::object({{"s", JSON::null()}})}));
    if (JSON* x = d.find("x"))
      x->items.push_back(JSON::object({{"b", JSON::null()}, {"a", JSON::null()}}));
    return {};
  };
  for (const auto& c : cases) EXPECT_EQ(edited(Bytes(c.in), fn), c.want) << c.in;
}

// null at n is replaced by an object and "deep" is created inside it.
TEST(JsonTest, ObjAndDel) {
  auto doc = decodeJSON(Bytes("{\"n\":null,\"s\":\"x\",\"p\":{\"q\":{\"r\":1}},\"e\":{},"
                              "\"m\":{\"a\":1,\"b\":2}}"))
                 ->doc;
  auto made = obj(doc, {"n", "deep"});
  ASSERT_TRUE(made);
  EXPECT_TRUE((*made)->isObject());
  EXPECT_TRUE(doc.find("n")->isObject());
  // An empty path gives the document itself.
  EXPECT_EQ(*obj(doc, {}), &doc);

  // r holds 1, so the walk fails at r. The message joins the keys up to and including r with dots.
  auto bad = obj(doc, {"p", "q", "r", "t"});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(base::Is(bad.error(), ErrNotAnObject));
  EXPECT_EQ(bad.error().Message(), "p.q.r is not an object, so the file was left unchanged");
  // s holds a string, so obj fails there too.
  EXPECT_FALSE(obj(doc, {"s"}));

  // Removing r empties q and then p, so both are removed.
  del(doc, {"p", "q", "r"});  // prunes q and p
  EXPECT_EQ(doc.find("p"), nullptr);
  del(doc, {"e", "missing"});  // an object already empty goes too
  EXPECT_EQ(doc.find("e"), nullptr);
  del(doc, {"m", "a"});
  EXPECT_EQ(mustEncode(*doc.find("m")), "{\"b\":2}");
  // s holds a string, so there is no member x to delete and s stays.
  del(doc, {"s", "x"});  // not an object: nothing
  EXPECT_NE(doc.find("s"), nullptr);
  del(doc, {});
  // textAt gives a string's text; for m.b, which holds the number 2, it gives "".
  EXPECT_EQ(textAt(doc, {"s"}), "x");
  EXPECT_EQ(textAt(doc, {"m", "b"}), "");
}

}  // namespace
}  // namespace formats
