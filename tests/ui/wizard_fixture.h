// A wizard over a small, fixed set of tools with a pipeline whose apply and
// save are recorded, and a helper that runs the wizard's background commands
// on the test's thread and feeds their messages back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/style.h"
#include "ui/wizard.h"

namespace uitest {

struct toolSpec {
  const char* id;
  const char* name;
  targets::Kind kind;
  bool found;
};

// Claude Code, Codex and Cursor found (Cursor takes only the Web MCP), Qwen
// Code not found.
inline std::vector<toolSpec> defaultTools() {
  return {{"claude-code", "Claude Code", targets::KindModels, true},
          {"codex", "Codex", targets::KindModels, true},
          {"cursor", "Cursor", targets::KindWebOnly, true},
          {"qwen", "Qwen Code", targets::KindModels, false}};
}

inline std::vector<ui::tool> makeTools(const std::vector<toolSpec>& specs) {
  std::vector<ui::tool> out;
  for (const auto& s : specs) {
    ui::tool t;
    t.ID = s.id;
    t.Name = s.name;
    t.Kind = s.kind;
    t.found = s.found;
    t.detail = s.found ? "on PATH" : "(not found)";
    out.push_back(t);
  }
  return out;
}

inline ui::wizard makeWizard(ui::wizardOpts opts = {},
                             std::vector<toolSpec> specs = defaultTools()) {
  ui::SetProfile(ui::ColorProfile::TrueColor);
  if (opts.base.empty()) opts.base = "https://api.harrowind.com";
  return ui::newWizard(makeTools(specs), std::move(opts));
}

inline ui::KeyMsg key(const std::string& name) {
  using ui::KeyType;
  static const struct {
    const char* name;
    KeyType type;
  } named[] = {{"enter", KeyType::Enter},
               {"esc", KeyType::Esc},
               {"tab", KeyType::Tab},
               {"shift+tab", KeyType::ShiftTab},
               {"backspace", KeyType::Backspace},
               {"up", KeyType::Up},
               {"down", KeyType::Down},
               {"left", KeyType::Left},
               {"right", KeyType::Right},
               {"home", KeyType::Home},
               {"end", KeyType::End},
               {"pgup", KeyType::PgUp},
               {"pgdown", KeyType::PgDown},
               {" ", KeyType::Space},
               {"ctrl+c", KeyType::CtrlC}};
  for (const auto& n : named)
    if (name == n.name)
      return ui::KeyMsg{n.type, n.type == KeyType::Space ? " " : "", false, false};
  return ui::KeyMsg{KeyType::Runes, name, false, false};
}

// Runs every background command in cmd (and the ones their messages lead to)
// on this thread, feeding each result to Update. Timers are not fired.
inline void drain(ui::wizard& w, const ui::Cmd& cmd) {
  std::vector<ui::Cmd> todo{cmd};
  while (!todo.empty()) {
    ui::Cmd c = todo.back();
    todo.pop_back();
    if (c.kind == ui::Cmd::Kind::Batch) {
      for (auto it = c.cmds.rbegin(); it != c.cmds.rend(); ++it) todo.push_back(*it);
    } else if (c.kind == ui::Cmd::Kind::Run) {
      ui::Msg m = c.work();
      if (m.has_value()) todo.push_back(ui::Update(w, m));
    }
  }
}

// Sends each key to the wizard, running what it starts.
inline void press(ui::wizard& w, const std::vector<std::string>& keys) {
  for (const auto& k : keys) drain(w, ui::Update(w, key(k)));
}

// Returns true iff cmd (or a command in its batch) is of the kind.
inline bool has(const ui::Cmd& cmd, ui::Cmd::Kind kind) {
  if (cmd.kind == kind) return true;
  for (const auto& c : cmd.cmds)
    if (has(c, kind)) return true;
  return false;
}

}  // namespace uitest
