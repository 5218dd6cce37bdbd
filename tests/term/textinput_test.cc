// The single-line text input: editing by key messages and pastes, limits and echo.
#include "term/textinput.h"

#include <gtest/gtest.h>

#include <vector>

#include "term/keys.h"
#include "term/width.h"

namespace term {
namespace {

// Feeds terminal bytes through the real decoder into the input.
void Feed(TextInput& in, const std::string& bytes) {
  // Decoding with flush set, so a lone ESC or an unfinished sequence is settled at once; each
  // message then goes to InputUpdate.
  for (const Msg& m : DecodeInput(bytes, true).msgs) InputUpdate(in, m);
}

// The cursor counts characters, not bytes ("é日" leaves it at 2). ctrl+u removes text before the
// cursor and ctrl+k text after it. ctrl+w and alt+backspace remove the word before the cursor but
// keep the space before it. alt+b moves to the start of "two" (4), so X lands there and the cursor
// ends at 5.
TEST(TextInputTest, EditsAtTheCursor) {
  static const struct {
    const char* name;
    std::string start;  // value before; the cursor starts at its end
    std::string bytes;  // what the user types
    std::string want;
    int cursor;
  } cases[] = {
      {"type", "", "abc", "abc", 3},
      {"space", "a", " b", "a b", 3},
      {"backspace", "abc", "\x7f", "ab", 2},
      {"backspace at start", "abc", "\x1b[H\x7f", "abc", 0},
      {"left then insert", "ac", "\x1b[Db", "abc", 2},
      {"home then insert", "bc", "\x1b[Ha", "abc", 1},
      {"end after home", "abc", "\x1b[H\x1b[F", "abc", 3},
      {"delete under cursor", "abc", "\x1b[H\x1b[3~", "bc", 0},
      {"right stops at end", "ab", "\x1b[C\x1b[C", "ab", 2},
      {"ctrl+a and ctrl+e", "bc",
       "\x01"
       "a\x05"
       "d",
       "abcd", 4},
      {"ctrl+u", "abc", "\x1b[D\x15", "c", 0},
      {"ctrl+k", "abc", "\x1b[D\x1b[D\x0b", "a", 1},
      {"ctrl+w deletes a word", "one two", "\x17", "one ", 4},
      {"alt+backspace deletes a word", "one two", "\x1b\x7f", "one ", 4},
      {"alt+b moves a word back", "one two",
       "\x1b"
       "bX",
       "one Xtwo", 5},
      {"paste inserts at cursor", "ad", "\x1b[D\x1b[200~bc\x1b[201~", "abcd", 3},
      {"paste drops line breaks and controls", "", "\x1b[200~sk-1\r\n\t\x1b[201~", "sk-1", 4},
      {"utf-8", "", "é日", "é日", 2},
      {"backspace removes a whole character", "a日", "\x7f", "a", 1},
      {"enter and tab change nothing", "ab", "\r\t", "ab", 2},
  };
  for (const auto& c : cases) {
    // With a limit of 0 these cases accept any length.
    TextInput in = NewTextInput(0, EchoMode::Normal);
    SetInputValue(in, c.start);
    Focus(in);
    Feed(in, c.bytes);
    EXPECT_EQ(InputValue(in), c.want) << c.name;
    EXPECT_EQ(in.cursor, c.cursor) << c.name;
  }
}

// SetInputValue cuts 600 characters to 512 and puts the cursor at the end, and once full, typed
// and pasted text is dropped.
TEST(TextInputTest, KeepsToTheCharacterLimit) {
  TextInput in = NewTextInput(512, EchoMode::Password);
  SetInputValue(in, std::string(600, 'k'));
  EXPECT_EQ(InputValue(in).size(), 512u);
  EXPECT_EQ(in.cursor, 512);
  Focus(in);
  Feed(in, "x\x1b[200~yyy\x1b[201~");
  EXPECT_EQ(InputValue(in), std::string(512, 'k'));

  TextInput small = NewTextInput(4, EchoMode::Normal);
  Focus(small);
  Feed(small, "ab\x1b[200~cdef\x1b[201~");
  EXPECT_EQ(InputValue(small), "abcd");
  // The limit counts characters, not bytes or cells: six wide characters are cut to four, and
  // "cdef" pasted after "ab" keeps only "cd".
  SetInputValue(small, "日本語日本語");
  EXPECT_EQ(InputValue(small), "日本語日");
}

// Without focus every key is ignored, and Blur brings that state back.
TEST(TextInputTest, IgnoresKeysWithoutFocus) {
  TextInput in = NewTextInput(0, EchoMode::Normal);
  SetInputValue(in, "ab");
  Feed(in, "c\x7f");
  EXPECT_EQ(InputValue(in), "ab");
  Focus(in);
  Blur(in);
  Feed(in, "c");
  EXPECT_EQ(InputValue(in), "ab");
}

// Without focus the view is one mask per character; with focus one more cell is shown for the
// cursor.
TEST(TextInputTest, PasswordEchoShowsOnlyTheMask) {
  SetProfile(ColorProfile::Plain);
  TextInput in = NewTextInput(0, EchoMode::Password);
  in.mask = U'*';
  SetInputValue(in, "sk-secret");
  EXPECT_EQ(InputView(in), "*********");
  Focus(in);
  EXPECT_EQ(StripEscapes(InputView(in)), "********* ");
  SetCursor(in, 2);
  EXPECT_EQ(in.cursor, 2);
  // SetCursor clamps to the value's nine characters.
  SetCursor(in, 99);
  EXPECT_EQ(in.cursor, 9);
  EXPECT_EQ(InputView(in).find("secret"), std::string::npos);
}

}  // namespace
}  // namespace term
