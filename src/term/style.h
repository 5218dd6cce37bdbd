// Text styling for the terminal: 24-bit colours, approximated to what the
// terminal supports, plus bold, dim, underline and reverse video.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace term {

// What the terminal can show, from least to most.
enum class ColorProfile {
  Plain,      // no escape sequences at all (TERM=dumb)
  Mono,       // attributes only, no colour (NO_COLOR)
  Ansi16,     // the 16 basic colours
  Ansi256,    // the 256-colour palette
  TrueColor,  // 24-bit colours
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Returns the colour of "#rrggbb" or "#rgb" (the "#" is optional), or nullopt
// when the text is not such a colour.
std::optional<Rgb> ParseHex(std::string_view hex);

// A set of attributes. Unset colours leave the terminal's own.
struct Style {
  std::optional<Rgb> fg{};
  std::optional<Rgb> bg{};
  bool bold = false;
  bool dim = false;
  bool italic = false;
  bool underline = false;
  bool reverse = false;
};

// Returns a style with only the foreground colour `hex` (no colour when it
// does not parse).
Style Fg(std::string_view hex);

// Returns the profile the environment asks for: Plain when TERM is "dumb";
// Mono when NO_COLOR is set to anything non-empty; TrueColor when COLORTERM is
// "truecolor" or "24bit"; Ansi256 when TERM contains "256color"; Ansi16
// otherwise (including an empty TERM).
ColorProfile ProfileFor(std::string_view term, std::string_view colorterm, bool no_color);

// Returns ProfileFor() of this process's TERM, COLORTERM and NO_COLOR.
ColorProfile DetectProfile();

// The profile used by Render(style, text). Starts as DetectProfile() on first
// use; SetProfile overrides it (the program sets it once at start; tests set it
// to get exact sequences).
ColorProfile CurrentProfile();
void SetProfile(ColorProfile profile);

// Returns the nearest entry of the 256-colour palette (16..255, cube or grey).
int ToAnsi256(Rgb c);
// Returns the nearest of the 16 basic colours (0..15).
int ToAnsi16(Rgb c);

// Returns the SGR sequence that switches the style on under `profile`
// ("\x1b[...m"), or "" when the style sets nothing the profile can show.
std::string StyleSequence(const Style& style, ColorProfile profile);

// Returns the text with the style applied: each line (split at "\n") becomes
// the style's sequence, the line and the reset "\x1b[0m"; lines are joined
// with "\n" again. When the sequence is empty the text is returned unchanged.
std::string Render(const Style& style, std::string_view text, ColorProfile profile);
// Same with CurrentProfile().
std::string Render(const Style& style, std::string_view text);

// The reset sequence that Render puts after every styled line.
inline constexpr std::string_view kReset = "\x1b[0m";

// Returns the lines inside a square single-line border (┌─┐ │ │ └─┘), every
// line padded with spaces to the widest line's display width. Each border
// piece is rendered with `border`. Returns border rows only for no lines.
std::vector<std::string> Boxed(const std::vector<std::string>& lines, const Style& border);

// Returns `text` as an OSC 8 hyperlink to `url`: ESC "]8;;" url BEL, text,
// ESC "]8;;" BEL. Width() counts only the text.
std::string Hyperlink(std::string_view url, std::string_view text);

}  // namespace term
