// Colour profiles, the approximation of 24-bit colours and style sequences.
#include "term/style.h"

#include <gtest/gtest.h>

namespace term {
namespace {

// COLORTERM set to truecolor or 24bit gives TrueColor, the 256color TERM values give Ansi256, and
// anything else, even an empty TERM, gives Ansi16. NO_COLOR turns a colour profile into Mono, but
// "dumb" gives Plain whatever the other two say.
TEST(StyleTest, ProfileFollowsTheEnvironment) {
  static const struct {
    const char* name;
    const char* term;
    const char* colorterm;
    bool no_color;
    ColorProfile want;
  } cases[] = {
      {"truecolor", "xterm-256color", "truecolor", false, ColorProfile::TrueColor},
      {"24bit", "xterm", "24bit", false, ColorProfile::TrueColor},
      {"256 colours", "xterm-256color", "", false, ColorProfile::Ansi256},
      {"tmux 256", "tmux-256color", "", false, ColorProfile::Ansi256},
      {"plain xterm", "xterm", "", false, ColorProfile::Ansi16},
      {"no TERM", "", "", false, ColorProfile::Ansi16},
      {"NO_COLOR wins over truecolor", "xterm-256color", "truecolor", true, ColorProfile::Mono},
      {"dumb", "dumb", "truecolor", false, ColorProfile::Plain},
      {"dumb with NO_COLOR", "dumb", "", true, ColorProfile::Plain},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProfileFor(c.term, c.colorterm, c.no_color), c.want) << c.name;
}

// Each hex colour is expected at a fixed index in the 256-colour and 16-colour palettes; #ff0000
// gives 196, which is 16 + 36 × 5 in the 6×6×6 cube.
TEST(StyleTest, DowngradesColours) {
  static const struct {
    const char* hex;
    int ansi256;
    int ansi16;
  } cases[] = {
      {"#ff0000", 196, 9}, {"#000000", 16, 0},  {"#ffffff", 231, 15},
      {"#808080", 244, 8}, {"#d946ef", 171, 5}, {"#f3f4f6", 255, 15},
      {"#181818", 234, 0}, {"#22c55e", 41, 2},  {"#6b7280", 243, 8},
  };
  for (const auto& c : cases) {
    std::optional<Rgb> rgb = ParseHex(c.hex);
    ASSERT_TRUE(rgb.has_value()) << c.hex;
    EXPECT_EQ(ToAnsi256(*rgb), c.ansi256) << c.hex;
    EXPECT_EQ(ToAnsi16(*rgb), c.ansi16) << c.hex;
  }
}

// The '#' is optional and three digits expand one per channel ("fff" gives 255,255,255); five
// digits or a non-hex digit give no value.
TEST(StyleTest, ParsesHexColours) {
  EXPECT_EQ(ParseHex("#2a2a2a"), (Rgb{42, 42, 42}));
  EXPECT_EQ(ParseHex("fff"), (Rgb{255, 255, 255}));
  EXPECT_FALSE(ParseHex("#12345").has_value());
  EXPECT_FALSE(ParseHex("#gg0000").has_value());
}

// Bold (1) comes before the colour. TrueColor writes the channel bytes in decimal (d9,46,ef give
// 217,70,239), Ansi256 uses index 171, Ansi16 writes 35 for palette index 5, Mono keeps only the
// attributes and Plain writes nothing.
TEST(StyleTest, SequencePerProfile) {
  Style accent = Fg("#d946ef");
  accent.bold = true;
  static const struct {
    ColorProfile profile;
    const char* want;
  } cases[] = {
      {ColorProfile::TrueColor, "\x1b[1;38;2;217;70;239m"},
      {ColorProfile::Ansi256, "\x1b[1;38;5;171m"},
      {ColorProfile::Ansi16, "\x1b[1;35m"},
      {ColorProfile::Mono, "\x1b[1m"},
      {ColorProfile::Plain, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StyleSequence(accent, c.profile), c.want) << static_cast<int>(c.profile);
  }
  Style all{.fg = Rgb{255, 0, 0},
            .bg = Rgb{0, 0, 0},
            .bold = true,
            .dim = true,
            .italic = false,
            .underline = true,
            .reverse = true};
  // Attributes come in the order bold 1, dim 2, underline 4, reverse 7, then foreground 91 (index
  // 9) and background 40 (index 0); italic is off and left out.
  EXPECT_EQ(StyleSequence(all, ColorProfile::Ansi16), "\x1b[1;2;4;7;91;40m");
  // With Mono a style that holds only a colour has no sequence at all.
  EXPECT_EQ(StyleSequence(Fg("#ff0000"), ColorProfile::Mono), "");
}

// Every line gets its own sequence and reset, so no style runs across the newline; Plain or an
// empty Style return the text as it was.
TEST(StyleTest, RenderStylesEachLineAndLeavesPlainTextAlone) {
  Style s = Fg("#ff0000");
  EXPECT_EQ(Render(s, "a\nb", ColorProfile::Ansi256),
            "\x1b[38;5;196ma\x1b[0m\n\x1b[38;5;196mb\x1b[0m");
  EXPECT_EQ(Render(s, "a\nb", ColorProfile::Plain), "a\nb");
  EXPECT_EQ(Render(Style{}, "x", ColorProfile::TrueColor), "x");
}

// The inner width is the widest line in cells ("日" is two cells, like "ab"), with no inner
// padding, and shorter lines are padded on the right.
TEST(StyleTest, BoxedPadsLinesInsideASquareBorder) {
  std::vector<std::string> rows = Boxed({"ab", "日"}, Style{});
  std::vector<std::string> want = {"┌──┐", "│ab│", "│日│", "└──┘"};
  EXPECT_EQ(rows, want);
  std::vector<std::string> narrow = Boxed({"abc", "d"}, Style{});
  EXPECT_EQ(narrow[2], "│d  │");
}

// The link opens with OSC 8 and the URL, then the text, and closes with an empty URL, each part
// ended by BEL.
TEST(StyleTest, HyperlinkWrapsTextInOsc8) {
  EXPECT_EQ(Hyperlink("https://x.test", "keys"), "\x1b]8;;https://x.test\akeys\x1b]8;;\a");
}

}  // namespace
}  // namespace term
