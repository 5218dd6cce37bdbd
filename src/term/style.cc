// Styling: SGR sequences for a style under the terminal's colour profile, and
// the approximation of 24-bit colours to the 256- and 16-colour palettes.
#include "term/style.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/env.h"
#include "term/width.h"

namespace term {

namespace {

// Returns 0..15 for a hex digit in either case; -1 makes ParseHex fail.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 16 basic colours as xterm shows them by default.
constexpr Rgb kBasic[16] = {
    {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// The six channel levels of the 6×6×6 cube in the 256-colour palette (entries 16..231).
constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};

// Squared distances are only compared with each other, so no square root is taken.
int Distance(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  // Weighted towards green, as the eye is most sensitive to it.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Only a strictly smaller distance replaces best, so ties keep the lower level; e.g. v = 115 is 20
// from both 95 and 135 and gives index 1.
int NearestCube(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCube[i] - v) < std::abs(kCube[best] - v)) best = i;
  }
  return best;
}

// Under Ansi16, entries 0..7 map to 30..37 or 40..47 and 8..15 to the bright 90..97 or 100..107;
// e.g. entry 9 as background gives 100 + 9 % 8 = 101.
void AddColor(std::string& params, Rgb c, bool background, ColorProfile profile) {
  if (!params.empty()) params += ';';
  if (profile == ColorProfile::TrueColor) {
    params += background ? "48;2;" : "38;2;";
    params += std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
  } else if (profile == ColorProfile::Ansi256) {
    params += background ? "48;5;" : "38;5;";
    params += std::to_string(ToAnsi256(c));
  } else {
    int n = ToAnsi16(c);
    int base = n < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
    params += std::to_string(base + n % 8);
  }
}

// -1 means not yet detected; otherwise the ColorProfile as an int, filled by CurrentProfile on
// first use.
std::atomic<int> current_profile{-1};

}  // namespace

std::optional<Rgb> ParseHex(std::string_view hex) {
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  // After the optional '#', only 3 or 6 digits pass, so "#" alone or "abcd" give nullopt; d never
  // receives more than six digits.
  if (hex.size() != 6 && hex.size() != 3) return std::nullopt;
  int d[6];
  for (size_t i = 0; i < hex.size(); ++i) {
    d[i] = HexDigit(hex[i]);
    if (d[i] < 0) return std::nullopt;
  }
  if (hex.size() == 3) {
    // Multiplying by 17 repeats the digit (x*16 + x), so "#f80" becomes 255, 136, 0.
    return Rgb{static_cast<std::uint8_t>(d[0] * 17), static_cast<std::uint8_t>(d[1] * 17),
               static_cast<std::uint8_t>(d[2] * 17)};
  }
  return Rgb{static_cast<std::uint8_t>(d[0] * 16 + d[1]),
             static_cast<std::uint8_t>(d[2] * 16 + d[3]),
             static_cast<std::uint8_t>(d[4] * 16 + d[5])};
}

Style Fg(std::string_view hex) {
  Style s;
  s.fg = ParseHex(hex);
  return s;
}

ColorProfile ProfileFor(std::string_view term, std::string_view colorterm, bool no_color) {
  // Order matters: TERM=dumb beats NO_COLOR, which beats COLORTERM, which beats a 256color TERM.
  if (term == "dumb") return ColorProfile::Plain;
  if (no_color) return ColorProfile::Mono;
  if (colorterm == "truecolor" || colorterm == "24bit") return ColorProfile::TrueColor;
  if (term.find("256color") != std::string_view::npos) return ColorProfile::Ansi256;
  return ColorProfile::Ansi16;
}

ColorProfile DetectProfile() {
  std::string term = platform::Getenv("TERM").value_or("");
  std::string colorterm = platform::Getenv("COLORTERM").value_or("");
  bool no_color = platform::GetenvNonEmpty("NO_COLOR").has_value();
  return ProfileFor(term, colorterm, no_color);
}

ColorProfile CurrentProfile() {
  int p = current_profile.load();
  if (p < 0) {
    p = static_cast<int>(DetectProfile());
    current_profile.store(p);
  }
  return static_cast<ColorProfile>(p);
}

void SetProfile(ColorProfile profile) { current_profile.store(static_cast<int>(profile)); }

int ToAnsi256(Rgb c) {
  // Each channel goes to its nearest cube level on its own, and the index follows the palette
  // layout 16 + 36r + 6g + b; e.g. (255, 128, 0) gives levels 5, 2, 0 and entry 208.
  int ri = NearestCube(c.r), gi = NearestCube(c.g), bi = NearestCube(c.b);
  Rgb cube{static_cast<std::uint8_t>(kCube[ri]), static_cast<std::uint8_t>(kCube[gi]),
           static_cast<std::uint8_t>(kCube[bi])};
  int cube_index = 16 + 36 * ri + 6 * gi + bi;
  // The grey ramp 232..255 runs from 8 to 238 in steps of 10.
  int avg = (c.r + c.g + c.b) / 3;
  // Rounds the average to the nearest ramp step; e.g. avg 128 gives (128 - 8 + 5) / 10 = 12, grey
  // 128, entry 244. Averages above 238 are capped at step 23.
  int gi_ramp = avg < 8 ? 0 : (avg - 8 + 5) / 10;
  if (gi_ramp > 23) gi_ramp = 23;
  std::uint8_t gv = static_cast<std::uint8_t>(8 + 10 * gi_ramp);
  Rgb grey{gv, gv, gv};
  // The grey wins only when strictly closer, so on a tie the cube entry is chosen.
  if (Distance(c, grey) < Distance(c, cube)) return 232 + gi_ramp;
  return cube_index;
}

int ToAnsi16(Rgb c) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (Distance(c, kBasic[i]) < Distance(c, kBasic[best])) best = i;
  }
  return best;
}

std::string StyleSequence(const Style& style, ColorProfile profile) {
  // Plain sends no escape bytes at all; Mono below keeps the attributes but drops both colours.
  if (profile == ColorProfile::Plain) return "";
  std::string params;
  auto add = [&params](const char* p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (style.bold) add("1");
  if (style.dim) add("2");
  if (style.italic) add("3");
  if (style.underline) add("4");
  if (style.reverse) add("7");
  if (profile != ColorProfile::Mono) {
    if (style.fg) AddColor(params, *style.fg, false, profile);
    if (style.bg) AddColor(params, *style.bg, true, profile);
  }
  // A style with nothing the profile can show yields "", which Render turns into the text
  // unchanged.
  if (params.empty()) return "";
  return "\x1b[" + params + "m";
}

std::string Render(const Style& style, std::string_view text, ColorProfile profile) {
  std::string seq = StyleSequence(style, profile);
  if (seq.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  // Each line gets its own sequence and reset, so every line stands alone; e.g. bold "a\nb"
  // becomes ESC[1m a ESC[0m, "\n", ESC[1m b ESC[0m.
  while (true) {
    size_t nl = text.find('\n', start);
    out += seq;
    out.append(
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    out.append(kReset);
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

std::string Render(const Style& style, std::string_view text) {
  return Render(style, text, CurrentProfile());
}

std::vector<std::string> Boxed(const std::vector<std::string>& lines, const Style& border) {
  // Widths are display cells, so escapes inside lines do not count; w - Width(l) below is never
  // negative because w is the maximum.
  int w = 0;
  for (const std::string& l : lines) {
    int lw = Width(l);
    if (lw > w) w = lw;
  }
  std::string rule;
  // "─" is several bytes in UTF-8, so it is appended once per cell.
  for (int i = 0; i < w; ++i) rule += "─";
  std::vector<std::string> out;
  out.push_back(Render(border, "┌" + rule + "┐"));
  std::string side = Render(border, "│");
  for (const std::string& l : lines) {
    // The lines are not rendered again; only the side pieces carry the border style, and the
    // padding goes before the right side.
    out.push_back(side + l + std::string(static_cast<size_t>(w - Width(l)), ' ') + side);
  }
  out.push_back(Render(border, "└" + rule + "┘"));
  return out;
}

std::string Hyperlink(std::string_view url, std::string_view text) {
  std::string out = "\x1b]8;;";
  out.append(url);
  out += '\a';
  out.append(text);
  out += "\x1b]8;;\a";
  return out;
}

}  // namespace term
