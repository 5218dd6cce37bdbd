// Console input records turned into the bytes of a POSIX terminal in raw mode
// (xterm's key sequences and SGR mouse reports).
#include "platform/console_input.h"

namespace platform {

namespace {

// Virtual-key codes of the keys that type no character of their own.
enum : uint16_t {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkF1 = 0x70,
  kVkF12 = 0x7B,
};

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool alt(uint32_t m) { return (m & (kLeftAlt | kRightAlt)) != 0; }
bool ctrl(uint32_t m) { return (m & (kLeftCtrl | kRightCtrl)) != 0; }
bool shift(uint32_t m) { return (m & kShift) != 0; }

// AltGr reaches us as right Alt with left Ctrl; the character it types is a
// plain character, not an Alt combination.
bool altGr(uint32_t m) { return (m & kRightAlt) != 0 && (m & kLeftCtrl) != 0; }

// xterm's modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4), or 0 for none.
int modifierParam(uint32_t m) {
  const int bits = (shift(m) ? 1 : 0) | (alt(m) ? 2 : 0) | (ctrl(m) ? 4 : 0);
  return bits == 0 ? 0 : bits + 1;
}

// The sequence of a key that types no character, or an empty text.
std::string specialKey(uint16_t vk, uint32_t m) {
  const int mod = modifierParam(m);
  auto letter = [&](char final) {
    if (mod == 0) return std::string("\x1b[") + final;
    return "\x1b[1;" + std::to_string(mod) + final;
  };
  auto tilde = [&](int n) {
    if (mod == 0) return "\x1b[" + std::to_string(n) + "~";
    return "\x1b[" + std::to_string(n) + ";" + std::to_string(mod) + "~";
  };
  switch (vk) {
    case kVkUp:
      return letter('A');
    case kVkDown:
      return letter('B');
    case kVkRight:
      return letter('C');
    case kVkLeft:
      return letter('D');
    case kVkHome:
      return letter('H');
    case kVkEnd:
      return letter('F');
    case kVkInsert:
      return tilde(2);
    case kVkDelete:
      return tilde(3);
    case kVkPrior:
      return tilde(5);
    case kVkNext:
      return tilde(6);
    default:
      break;
  }
  if (vk >= kVkF1 && vk <= kVkF12) {
    static constexpr int kTilde[] = {0, 0, 0, 0, 15, 17, 18, 19, 20, 21, 23, 24};
    const int i = vk - kVkF1;
    if (i < 4) {
      if (mod == 0) return std::string("\x1bO") + static_cast<char>('P' + i);
      return "\x1b[1;" + std::to_string(mod) + static_cast<char>('P' + i);
    }
    return tilde(kTilde[i]);
  }
  return {};
}

void key(const ConsoleRecord& r, ConsoleInputState& state, std::string& out) {
  const uint32_t m = r.modifiers;
  // Alt with number-pad digits composes a character, delivered as Alt goes up.
  if (!r.keyDown) {
    if (r.virtualKey == kVkMenu && r.unit != 0) appendUtf8(out, r.unit);
    return;
  }
  std::string one;
  if (r.virtualKey == kVkShift || r.virtualKey == kVkControl || r.virtualKey == kVkMenu) return;
  if (std::string s = specialKey(r.virtualKey, m); !s.empty()) {
    one = s;
  } else if (r.virtualKey == kVkTab) {
    one = shift(m) ? "\x1b[Z" : "\t";
  } else if (r.virtualKey == kVkBack) {
    one = ctrl(m) ? "\x08" : "\x7f";
    if (alt(m)) one = "\x1b" + one;
  } else if (r.virtualKey == kVkReturn) {
    one = alt(m) ? "\x1b\r" : "\r";
  } else if (r.virtualKey == kVkEscape) {
    one = "\x1b";
  } else if (r.virtualKey == kVkSpace && ctrl(m) && !altGr(m)) {
    one = std::string(1, '\0');
  } else if (r.unit != 0) {
    char32_t c = r.unit;
    if (c >= 0xD800 && c <= 0xDBFF) {  // the first half of a pair: wait for the second
      state.highSurrogate = r.unit;
      return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
      if (state.highSurrogate == 0) return;  // a lone half types nothing
      c = 0x10000 + ((static_cast<char32_t>(state.highSurrogate) - 0xD800) << 10) + (c - 0xDC00);
    }
    state.highSurrogate = 0;
    if (alt(m) && !altGr(m)) one = "\x1b";
    appendUtf8(one, c);
  } else {
    return;  // a key that types nothing (such as Caps Lock)
  }
  state.highSurrogate = 0;
  for (int i = 0; i < (r.repeat == 0 ? 1 : r.repeat); ++i) out += one;
}

void report(std::string& out, int code, const ConsoleRecord& r, bool press) {
  if (shift(r.modifiers)) code |= 4;
  if (alt(r.modifiers)) code |= 8;
  if (ctrl(r.modifiers)) code |= 16;
  out += "\x1b[<" + std::to_string(code) + ";" + std::to_string(r.x + 1) + ";" +
         std::to_string(r.y + 1) + (press ? "M" : "m");
}

void mouse(const ConsoleRecord& r, ConsoleInputState& state, std::string& out) {
  if (r.eventFlags & (kMouseWheeled | kMouseHWheeled)) {
    const auto turn = static_cast<int16_t>(r.buttons >> 16);
    int code = 64;
    if (r.eventFlags & kMouseWheeled) {
      code += turn > 0 ? 0 : 1;  // away from the user is up
    } else {
      code += turn > 0 ? 3 : 2;  // to the right
    }
    report(out, code, r, true);
    return;
  }
  static constexpr struct {
    uint32_t bit;
    int code;
  } kButtons[] = {{kButtonLeft, 0}, {kButtonMiddle, 1}, {kButtonRight, 2}};
  const uint32_t now = r.buttons & (kButtonLeft | kButtonMiddle | kButtonRight);
  const uint32_t changed = now ^ state.buttons;
  for (const auto& b : kButtons) {
    if (changed & b.bit) report(out, b.code, r, (now & b.bit) != 0);
  }
  if (changed == 0 && (r.eventFlags & kMouseMoved) && now != 0) {
    for (const auto& b : kButtons) {
      if (now & b.bit) {
        report(out, b.code + 32, r, true);
        break;
      }
    }
  }
  state.buttons = now;
}

// What a key record means for telling a paste from typing.
enum class KeyRole { Nothing, Text, LineEnd, Command };

KeyRole roleOf(const ConsoleRecord& r) {
  const uint32_t m = r.modifiers;
  if (!r.keyDown) {
    // Characters the keyboard layout lacks arrive as Alt and number-pad
    // codes, typed as Alt goes up.
    return r.virtualKey == kVkMenu && r.unit != 0 ? KeyRole::Text : KeyRole::Nothing;
  }
  if (r.virtualKey == kVkShift || r.virtualKey == kVkControl || r.virtualKey == kVkMenu) {
    return KeyRole::Nothing;
  }
  if (r.virtualKey == kVkReturn || r.virtualKey == kVkTab) {
    return m == 0 || m == kShift ? KeyRole::LineEnd : KeyRole::Command;
  }
  if (!specialKey(r.virtualKey, m).empty() || r.virtualKey == kVkEscape ||
      r.virtualKey == kVkBack) {
    return KeyRole::Command;
  }
  if (r.unit == 0) return KeyRole::Nothing;  // such as Caps Lock
  if (r.unit < 0x20 || r.unit == 0x7f) return KeyRole::Command;
  if ((ctrl(m) || alt(m)) && !altGr(m)) return KeyRole::Command;
  return KeyRole::Text;
}

// Text pasted into a console without virtual-terminal input arrives as key
// records, a line end as an Enter press. Records that arrive together and are
// all text (at least kPasteRecords characters: no one types that many within
// one read) are a paste, passed on as a terminal's bracketed paste, so a
// pasted line end is text and not a press of Enter.
constexpr int kPasteRecords = 4;

bool isPaste(const std::vector<ConsoleRecord>& records) {
  int text = 0;
  for (const ConsoleRecord& r : records) {
    if (r.kind != ConsoleRecord::Kind::Key) continue;
    switch (roleOf(r)) {
      case KeyRole::Command:
        return false;
      case KeyRole::Text:
        ++text;
        break;
      case KeyRole::LineEnd:
      case KeyRole::Nothing:
        break;
    }
  }
  return text >= kPasteRecords;
}

}  // namespace

ConsoleInput TranslateConsoleInput(const std::vector<ConsoleRecord>& records,
                                   ConsoleInputState& state) {
  ConsoleInput in;
  const bool paste = isPaste(records);
  std::string pasted;
  for (const ConsoleRecord& r : records) {
    switch (r.kind) {
      case ConsoleRecord::Kind::Key:
        key(r, state, paste ? pasted : in.bytes);
        break;
      case ConsoleRecord::Kind::Mouse:
        mouse(r, state, in.bytes);
        break;
      case ConsoleRecord::Kind::Resize:
        in.resized = true;
        break;
      case ConsoleRecord::Kind::Other:
        break;
    }
  }
  if (!pasted.empty()) in.bytes += "\x1b[200~" + pasted + "\x1b[201~";
  return in;
}

}  // namespace platform
