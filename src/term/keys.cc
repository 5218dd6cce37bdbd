// Key decoding: control bytes, CSI and SS3 sequences with xterm modifiers,
// SGR mouse reports, bracketed pastes and UTF-8 text.
#include "term/keys.h"

#include <utf8proc.h>

#include <optional>
#include <string>

namespace term {

namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

KeyMsg Key(KeyType type, std::string text = "") {
  KeyMsg k;
  k.type = type;
  k.text = std::move(text);
  return k;
}

// The result of decoding one event at a position.
struct One {
  // Done with a message is a decoded event; Done without one is a dropped sequence. Either way len
  // bytes are consumed. NeedMore consumes nothing and stops DecodeInput.
  enum class State { Done, NeedMore, Skip } state = State::Done;
  std::optional<Msg> msg;  // none for a dropped sequence
  size_t len = 0;
};

One NeedMore() { return One{One::State::NeedMore, std::nullopt, 0}; }
One Dropped(size_t len) { return One{One::State::Done, std::nullopt, len}; }
One Got(Msg m, size_t len) { return One{One::State::Done, std::move(m), len}; }

// Splits on ';' into decimal numbers, and an empty field counts as 0: "1;5" gives {1,5}, ";3"
// gives {0,3} and "" gives {0}. Any other character gives an empty list, which the callers treat
// as a parameter string they cannot read.
std::vector<int> Params(std::string_view p) {
  std::vector<int> out;
  int cur = 0;
  bool any = false;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      cur = cur * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      out.push_back(any ? cur : 0);
      cur = 0;
      any = false;
    } else {
      return {};
    }
  }
  out.push_back(any ? cur : 0);
  return out;
}

// xterm modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4).
bool AltIn(const std::vector<int>& ps, size_t index) {
  // The parameter minus one holds the modifier bits. 3 (alt) gives 2 & 2, so Alt is set; 5 (ctrl)
  // gives 4 & 2 = 0, so it is not.
  return ps.size() > index && ps[index] > 1 && ((ps[index] - 1) & 2) != 0;
}

// The final bytes P to S stand for F1 to F4, both after ESC O and after CSI.
std::optional<KeyMsg> FinalKey(char final) {
  switch (final) {
    case 'A':
      return Key(KeyType::Up);
    case 'B':
      return Key(KeyType::Down);
    case 'C':
      return Key(KeyType::Right);
    case 'D':
      return Key(KeyType::Left);
    case 'H':
      return Key(KeyType::Home);
    case 'F':
      return Key(KeyType::End);
    case 'Z':
      return Key(KeyType::ShiftTab);
    case 'P':
      return Key(KeyType::F, "1");
    case 'Q':
      return Key(KeyType::F, "2");
    case 'R':
      return Key(KeyType::F, "3");
    case 'S':
      return Key(KeyType::F, "4");
    default:
      return std::nullopt;
  }
}

// Function-key codes have gaps, so each run gets its own offset: 15 gives F5, 17 gives F6 and 24
// gives F12. Codes 16 and 22 match no key, and their sequences are dropped.
std::optional<KeyMsg> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Key(KeyType::Home);
    case 2:
      return Key(KeyType::Insert);
    case 3:
      return Key(KeyType::Delete);
    case 4:
    case 8:
      return Key(KeyType::End);
    case 5:
      return Key(KeyType::PgUp);
    case 6:
      return Key(KeyType::PgDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Key(KeyType::F, std::to_string(n - 10));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Key(KeyType::F, std::to_string(n - 11));
    case 23:
    case 24:
      return Key(KeyType::F, std::to_string(n - 12));
    default:
      return std::nullopt;
  }
}

// The parameters are button;column;row, one-based, so "<0;10;5M" is a left press at x 9, y 4. With
// bit 64 set, the low two bits pick the wheel direction: 65 is WheelDown. A final 'm' marks a
// release.
std::optional<MouseMsg> SgrMouse(std::string_view params, char final) {
  std::vector<int> ps = Params(params);
  if (ps.size() != 3) return std::nullopt;
  int b = ps[0];
  MouseMsg m;
  m.x = ps[1] - 1;
  m.y = ps[2] - 1;
  m.shift = (b & 4) != 0;
  m.alt = (b & 8) != 0;
  m.ctrl = (b & 16) != 0;
  bool motion = (b & 32) != 0;
  int low = b & 3;
  if ((b & 64) != 0) {
    static constexpr MouseButton wheel[4] = {MouseButton::WheelUp, MouseButton::WheelDown,
                                             MouseButton::WheelLeft, MouseButton::WheelRight};
    m.button = wheel[low];
    m.action = MouseAction::Press;
    return m;
  }
  if ((b & 128) != 0) {
    m.button = MouseButton::None;  // extra buttons are not told apart
  } else {
    static constexpr MouseButton buttons[4] = {MouseButton::Left, MouseButton::Middle,
                                               MouseButton::Right, MouseButton::None};
    m.button = buttons[low];
  }
  if (motion) {
    m.action = MouseAction::Motion;
  } else {
    m.action = final == 'M' ? MouseAction::Press : MouseAction::Release;
  }
  return m;
}

// Decodes a CSI sequence; `s` starts with ESC '['.
One Csi(std::string_view s, bool flush) {
  // Skips parameter and intermediate bytes up to the final byte (0x40 to 0x7e). A control byte
  // such as a new ESC ends the broken sequence there, and decoding resumes at that byte.
  size_t i = 2;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b >= 0x40 && b <= 0x7e) break;
    if (b < 0x20) return Dropped(i);  // broken sequence: drop what came so far
    ++i;
  }
  if (i >= s.size()) {
    if (!flush) return NeedMore();
    // With flush, a lone ESC '[' is Alt+'['. Any other unfinished sequence is dropped whole.
    if (s.size() == 2) {
      KeyMsg k = Key(KeyType::Runes, "[");
      k.alt = true;
      return Got(k, 2);
    }
    return Dropped(s.size());
  }
  char final = s[i];
  std::string_view params = s.substr(2, i - 2);
  size_t len = i + 1;
  if (!params.empty() && params.front() == '<') {
    if (final != 'M' && final != 'm') return Dropped(len);
    std::optional<MouseMsg> m = SgrMouse(params.substr(1), final);
    if (!m) return Dropped(len);
    return Got(*m, len);
  }
  if (final == 'M' && params.empty()) {
    // An old-style mouse report carries three raw bytes; we never ask for it.
    if (s.size() < len + 3) return flush ? Dropped(s.size()) : NeedMore();
    return Dropped(len + 3);
  }
  std::vector<int> ps = Params(params);
  if (final == '~') {
    if (ps.empty()) return Dropped(len);
    std::optional<KeyMsg> k = TildeKey(ps[0]);
    if (!k) return Dropped(len);
    k->alt = AltIn(ps, 1);
    return Got(*k, len);
  }
  std::optional<KeyMsg> k = FinalKey(final);
  // Params gives an empty list only for a string it cannot read. A non-empty params string that
  // yields none therefore holds a non-digit, and the sequence is dropped. "\x1b[1;3A" decodes as
  // Up with Alt.
  if (!k || (ps.empty() && !params.empty())) return Dropped(len);
  k->alt = AltIn(ps, 1);
  return Got(*k, len);
}

// Decodes an SS3 sequence; `s` starts with ESC 'O'.
One Ss3(std::string_view s, bool flush) {
  // With flush, ESC 'O' and nothing after it is Alt+'O', consuming both bytes.
  if (s.size() < 3) {
    if (!flush) return NeedMore();
    KeyMsg k = Key(KeyType::Runes, "O");
    k.alt = true;
    return Got(k, 2);
  }
  std::optional<KeyMsg> k = FinalKey(s[2]);
  if (!k) return Dropped(3);
  return Got(*k, 3);
}

One Paste(std::string_view s, bool flush) {
  // The end marker is searched for only after the start marker. Under flush an unended paste
  // delivers everything after the start marker as its text and consumes the whole input.
  size_t end = s.find(kPasteEnd, kPasteStart.size());
  if (end == std::string_view::npos) {
    if (!flush) return NeedMore();
    end = s.size();
  }
  KeyMsg k =
      Key(KeyType::Runes, std::string(s.substr(kPasteStart.size(), end - kPasteStart.size())));
  k.paste = true;
  size_t len = end == s.size() ? end : end + kPasteEnd.size();
  return Got(k, len);
}

One Plain(std::string_view s, bool flush);

One Escape(std::string_view s, bool flush) {
  if (s.size() == 1) return flush ? Got(Key(KeyType::Esc), 1) : NeedMore();
  if (s.starts_with(kPasteStart)) return Paste(s, flush);
  // A partial paste start such as "\x1b[20" waits for more bytes instead of being decoded as it
  // stands.
  if (kPasteStart.starts_with(s) && !flush) return NeedMore();
  if (s[1] == '[') return Csi(s, flush);
  if (s[1] == 'O') return Ss3(s, flush);
  // ESC followed by a key: that key with Alt.
  One next = s[1] == '\x1b' ? (s.size() == 2 ? (flush ? Got(Key(KeyType::Esc), 1) : NeedMore())
                                             : Escape(s.substr(1), flush))
                            : Plain(s.substr(1), flush);
  if (next.state != One::State::Done) return next;
  if (next.msg) {
    // A key that already has Alt, such as the inner ESC "[1;3A", is not wrapped again. Only the
    // lone Esc is delivered, and the next pass decodes the rest.
    if (KeyMsg* k = std::any_cast<KeyMsg>(&*next.msg); k != nullptr && !k->paste && !k->alt) {
      k->alt = true;
      return Got(*k, next.len + 1);
    }
    // A mouse report or paste after a stray ESC: deliver the Esc key alone.
    return Got(Key(KeyType::Esc), 1);
  }
  // A dropped sequence after the ESC also takes the ESC with it.
  return Dropped(next.len + 1);
}

One Plain(std::string_view s, bool flush) {
  unsigned char b = static_cast<unsigned char>(s[0]);
  if (b == 0x1b) return Escape(s, flush);
  // Enter, Tab and Backspace are tested before the general Ctrl range, so bytes such as 0x09 never
  // come out as ctrl+i.
  if (b == '\r' || b == '\n') return Got(Key(KeyType::Enter), 1);
  if (b == '\t') return Got(Key(KeyType::Tab), 1);
  if (b == 0x7f || b == 0x08) return Got(Key(KeyType::Backspace), 1);
  if (b == 0x03) return Got(Key(KeyType::CtrlC), 1);
  if (b == ' ') return Got(Key(KeyType::Space), 1);
  if (b == 0x00) return Got(Key(KeyType::Ctrl, "@"), 1);
  // 0x01 to 0x1a map to the letters a to z. 0x1c to 0x1f map to '\\', ']', '^' and '_'. 0x1b was
  // taken as ESC above.
  if (b < 0x1b) return Got(Key(KeyType::Ctrl, std::string(1, static_cast<char>('a' + b - 1))), 1);
  if (b < 0x20)
    return Got(Key(KeyType::Ctrl, std::string(1, static_cast<char>('\\' + b - 0x1c))), 1);
  utf8proc_int32_t c = -1;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                        static_cast<utf8proc_ssize_t>(s.size()), &c);
  if (n <= 0) {
    // Possibly a character cut short by the read; wait for the rest.
    int need = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    if (!flush && static_cast<int>(s.size()) < need) {
      bool prefix_ok = true;
      for (size_t i = 1; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) prefix_ok = false;
      }
      if (prefix_ok) return NeedMore();
    }
    return Dropped(1);
  }
  return Got(Key(KeyType::Runes, std::string(s.substr(0, static_cast<size_t>(n)))),
             static_cast<size_t>(n));
}

}  // namespace

// Each pass decodes one event from the first unused byte. A dropped sequence advances used without
// adding a message. NeedMore stops the loop with the unfinished bytes left unused.
Decoded DecodeInput(std::string_view bytes, bool flush) {
  Decoded out;
  while (out.used < bytes.size()) {
    One one = Plain(bytes.substr(out.used), flush);
    if (one.state == One::State::NeedMore) break;
    if (one.msg) out.msgs.push_back(std::move(*one.msg));
    out.used += one.len;
  }
  return out;
}

}  // namespace term
