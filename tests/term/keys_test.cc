// Decoding of terminal input bytes into key, mouse and paste messages.
#include "term/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace term {
namespace {

// Describes one decoded message the way the wizard sees it.
std::string Describe(const Msg& m) {
  // AsMsg yields null for a message of another type, so each branch tries one type; pastes and
  // keys differ only by the prefix.
  if (const auto* k = AsMsg<KeyMsg>(m)) return (k->paste ? "paste:" : "key:") + k->Name();
  if (const auto* mm = AsMsg<MouseMsg>(m)) {
    // Both tables are indexed by the enum's integer value, so their order must follow the
    // MouseButton and MouseAction enumerators.
    static const char* buttons[] = {"none",    "left",      "middle",    "right",
                                    "wheelup", "wheeldown", "wheelleft", "wheelright"};
    static const char* actions[] = {"press", "release", "motion"};
    return "mouse:" + std::to_string(mm->x) + "," + std::to_string(mm->y) + "," +
           buttons[static_cast<int>(mm->button)] + "," + actions[static_cast<int>(mm->action)];
  }
  return "?";
}

std::string DescribeAll(const Decoded& d) {
  std::string out;
  // Messages are joined with " | ", and a decode with no messages describes as "".
  for (const Msg& m : d.msgs) out += (out.empty() ? "" : " | ") + Describe(m);
  return out;
}

// Every case is decoded without flushing and must consume all its bytes. Mouse reports are 1-based
// and decode 0-based: "\x1b[<0;5;3M" gives 4,2. Code 32 adds motion to left, 64 and 65 are wheel
// up and down, and a final 'm' means release. Modifier 3 in "1;3D" gives alt, while 5 (ctrl) is
// dropped. Paste contents keep escapes and newlines unparsed.
TEST(KeysTest, DecodesByteSequences) {
  static const struct {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"up", "\x1b[A", "key:up"},
      {"down", "\x1b[B", "key:down"},
      {"right", "\x1b[C", "key:right"},
      {"left", "\x1b[D", "key:left"},
      {"up in application mode", "\x1bOA", "key:up"},
      {"home csi", "\x1b[H", "key:home"},
      {"end csi", "\x1b[F", "key:end"},
      {"home tilde", "\x1b[1~", "key:home"},
      {"end tilde", "\x1b[4~", "key:end"},
      {"home ss3", "\x1bOH", "key:home"},
      {"pgup", "\x1b[5~", "key:pgup"},
      {"pgdown", "\x1b[6~", "key:pgdown"},
      {"delete", "\x1b[3~", "key:delete"},
      {"tab", "\t", "key:tab"},
      {"shift+tab", "\x1b[Z", "key:shift+tab"},
      {"enter", "\r", "key:enter"},
      {"enter as line feed", "\n", "key:enter"},
      {"backspace", "\x7f", "key:backspace"},
      {"backspace as ctrl+h", "\x08", "key:backspace"},
      {"ctrl+c", "\x03", "key:ctrl+c"},
      {"ctrl+a", "\x01", "key:ctrl+a"},
      {"ctrl+u", "\x15", "key:ctrl+u"},
      {"space", " ", "key: "},
      {"letter", "q", "key:q"},
      {"letters one by one", "ab", "key:a | key:b"},
      {"two-byte utf-8", "é", "key:é"},
      {"wide character", "日", "key:日"},
      {"alt+x", "\x1bx", "key:alt+x"},
      {"alt+backspace", "\x1b\x7f", "key:alt+backspace"},
      {"alt+up from esc prefix", "\x1b\x1b[A", "key:alt+up"},
      {"alt+left with modifier", "\x1b[1;3D", "key:alt+left"},
      {"ctrl+right ignores ctrl", "\x1b[1;5C", "key:right"},
      {"f5", "\x1b[15~", "key:f5"},
      {"f1 ss3", "\x1bOP", "key:f1"},
      {"paste", "\x1b[200~sk-hrwd-abc\x1b[201~", "paste:sk-hrwd-abc"},
      {"paste keeps escapes and newlines inside", "\x1b[200~a\x1b[Ab\n\x1b[201~",
       "paste:a\x1b[Ab\n"},
      {"paste between keys", "x\x1b[200~yz\x1b[201~w", "key:x | paste:yz | key:w"},
      {"mouse left press", "\x1b[<0;5;3M", "mouse:4,2,left,press"},
      {"mouse left release", "\x1b[<0;5;3m", "mouse:4,2,left,release"},
      {"mouse right press", "\x1b[<2;1;1M", "mouse:0,0,right,press"},
      {"mouse drag", "\x1b[<32;10;20M", "mouse:9,19,left,motion"},
      {"mouse wheel up", "\x1b[<64;7;8M", "mouse:6,7,wheelup,press"},
      {"mouse wheel down", "\x1b[<65;7;8M", "mouse:6,7,wheeldown,press"},
      {"mouse large coordinates", "\x1b[<0;300;120M", "mouse:299,119,left,press"},
      {"unknown csi is dropped", "\x1b[99zq", "key:q"},
      {"focus report is dropped", "\x1b[I", ""},
      {"invalid utf-8 byte is dropped",
       "\xff"
       "a",
       "key:a"},
  };
  for (const auto& c : cases) {
    // false means an unfinished sequence at the end is held back, not guessed at.
    Decoded d = DecodeInput(c.bytes, false);
    EXPECT_EQ(DescribeAll(d), c.want) << c.name;
    EXPECT_EQ(d.used, c.bytes.size()) << c.name;
  }
}

// Without flushing, an unfinished prefix consumes nothing and yields nothing. Once flushed every
// byte is used: a lone ESC becomes esc, ESC before a byte becomes alt with that byte, unfinished
// CSI, mouse and UTF-8 bytes vanish, and a paste without its end still delivers its text.
TEST(KeysTest, WaitsForUnfinishedInputUntilFlushed) {
  static const struct {
    const char* name;
    std::string bytes;
    std::string flushed;  // what the bytes mean once the escape timeout ran out
  } cases[] = {
      {"lone esc", "\x1b", "key:esc"},
      {"esc then esc", "\x1b\x1b", "key:alt+esc"},
      {"partial csi", "\x1b[1;", ""},
      {"csi introducer alone", "\x1b[", "key:alt+["},
      {"partial ss3", "\x1bO", "key:alt+O"},
      {"partial paste start", "\x1b[20", ""},
      {"paste without end", "\x1b[200~abc", "paste:abc"},
      {"partial utf-8", "\xe6\x97", ""},
      {"partial mouse report", "\x1b[<0;5", ""},
  };
  for (const auto& c : cases) {
    Decoded waiting = DecodeInput(c.bytes, false);
    EXPECT_EQ(waiting.used, 0u) << c.name;
    EXPECT_TRUE(waiting.msgs.empty()) << c.name;
    Decoded flushed = DecodeInput(c.bytes, true);
    EXPECT_EQ(DescribeAll(flushed), c.flushed) << c.name;
    EXPECT_EQ(flushed.used, c.bytes.size()) << c.name;
  }
}

// The caller keeps the unused tail: "a\x1b[" uses one byte for "a", and the held "\x1b[" plus a
// later "B" decodes as down.
TEST(KeysTest, CompletesASequenceSplitAcrossReads) {
  std::string pending = "a\x1b[";
  Decoded first = DecodeInput(pending, false);
  EXPECT_EQ(DescribeAll(first), "key:a");
  pending.erase(0, first.used);
  pending += "B";
  Decoded second = DecodeInput(pending, false);
  EXPECT_EQ(DescribeAll(second), "key:down");
  EXPECT_EQ(second.used, pending.size());
}

// An ESC prefix on a printable byte gives a Runes key with that text and the alt flag set, not a
// paste.
TEST(KeysTest, KeyMessageCarriesTypeTextAndFlags) {
  Decoded d = DecodeInput("\x1bz", false);
  ASSERT_EQ(d.msgs.size(), 1u);
  const KeyMsg* k = AsMsg<KeyMsg>(d.msgs[0]);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->type, KeyType::Runes);
  EXPECT_EQ(k->text, "z");
  EXPECT_TRUE(k->alt);
  EXPECT_FALSE(k->paste);
}

}  // namespace
}  // namespace term
