// Key names and the command constructors of the program loop.
#include "term/msg.h"

#include <utility>

namespace term {

namespace {

// Ctrl and F join a prefix with the key's text, so Ctrl "x" gives "ctrl+x" and F "5" gives "f5".
// Runes, pasted text included, is named by its text.
std::string BaseName(const KeyMsg& k) {
  switch (k.type) {
    case KeyType::Runes:
      return k.text;
    case KeyType::Space:
      return " ";
    case KeyType::Enter:
      return "enter";
    case KeyType::Tab:
      return "tab";
    case KeyType::ShiftTab:
      return "shift+tab";
    case KeyType::Backspace:
      return "backspace";
    case KeyType::Delete:
      return "delete";
    case KeyType::Esc:
      return "esc";
    case KeyType::Up:
      return "up";
    case KeyType::Down:
      return "down";
    case KeyType::Left:
      return "left";
    case KeyType::Right:
      return "right";
    case KeyType::Home:
      return "home";
    case KeyType::End:
      return "end";
    case KeyType::PgUp:
      return "pgup";
    case KeyType::PgDown:
      return "pgdown";
    case KeyType::Insert:
      return "insert";
    case KeyType::CtrlC:
      return "ctrl+c";
    case KeyType::Ctrl:
      return "ctrl+" + k.text;
    case KeyType::F:
      return "f" + k.text;
  }
  // Reached only by a type value outside the enumerators listed above.
  return k.text;
}

}  // namespace

std::string KeyMsg::Name() const {
  std::string name = BaseName(*this);
  // A pasted text is named by itself, never as an Alt chord.
  if (alt && !paste) return "alt+" + name;
  return name;
}

Cmd Quit() {
  Cmd c;
  c.kind = Cmd::Kind::Quit;
  return c;
}

Cmd Interrupt() {
  Cmd c;
  c.kind = Cmd::Kind::Interrupt;
  return c;
}

Cmd Repaint() {
  Cmd c;
  c.kind = Cmd::Kind::Repaint;
  return c;
}

Cmd After(std::chrono::milliseconds delay, Msg msg) {
  Cmd c;
  c.kind = Cmd::Kind::After;
  c.delay = delay;
  c.msg = std::move(msg);
  return c;
}

Cmd Run(std::function<Msg()> work) {
  Cmd c;
  // An empty work function gives an empty command, so the loop never starts a worker thread for
  // it.
  if (!work) return c;
  c.kind = Cmd::Kind::Run;
  c.work = std::move(work);
  return c;
}

// Empty commands are dropped first, so Batch({Cmd{}, Quit()}) returns Quit itself rather than a
// batch. The loop's Exec runs a batch's members in order, recursing into nested batches.
Cmd Batch(std::vector<Cmd> cmds) {
  std::vector<Cmd> kept;
  for (Cmd& c : cmds) {
    if (!c.Empty()) kept.push_back(std::move(c));
  }
  if (kept.empty()) return Cmd{};
  if (kept.size() == 1) return std::move(kept.front());
  Cmd c;
  c.kind = Cmd::Kind::Batch;
  c.cmds = std::move(kept);
  return c;
}

}  // namespace term
