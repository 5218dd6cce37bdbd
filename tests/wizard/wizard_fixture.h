// A wizard over a small, fixed set of tools whose plans and applies are
// recorded (the tools' own callbacks stand in for their adapters), and a
// helper that runs the wizard's background commands on the test's thread and
// feeds their messages back.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "term/style.h"
#include "wizard/wizard.h"

namespace wizardtest {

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

// What the fake tools were asked to do, and which of them fail to apply.
struct recorded {
  std::vector<std::string> applied;  // IDs in the order they were applied or removed
  std::vector<std::string> failing;  // IDs whose apply fails with "could not write"
};

// Tools whose plan reports one change to "/home/u/.<id>" and whose apply and
// removal are recorded in rec (when given) instead of touching files.
inline std::vector<wizard::tool> makeTools(const std::vector<toolSpec>& specs,
                                           std::shared_ptr<recorded> rec = nullptr) {
  std::vector<wizard::tool> out;
  for (const auto& s : specs) {
    wizard::tool t;
    t.ID = s.id;
    t.Name = s.name;
    t.Kind = s.kind;
    t.found = s.found;
    t.detail = s.found ? "on PATH" : "(not found)";
    const std::string id = s.id;
    t.Plan = [id](const targets::Config&) -> base::Result<std::vector<targets::Change>> {
      return std::vector<targets::Change>{{"/home/u/." + id, "update"}};
    };
    auto done = [id, rec]() {
      targets::Outcome o;
      if (!rec) return o;
      rec->applied.push_back(id);
      if (std::find(rec->failing.begin(), rec->failing.end(), id) != rec->failing.end()) {
        o.error = base::New("could not write");
      }
      return o;
    };
    t.Apply = [done](const targets::Config&) { return done(); };
    t.Remove = [done](const targets::Config&) { return done(); };
    out.push_back(t);
  }
  return out;
}

inline wizard::wizard makeWizard(wizard::wizardOpts opts = {},
                                 std::vector<toolSpec> specs = defaultTools(),
                                 std::shared_ptr<recorded> rec = nullptr) {
  term::SetProfile(term::ColorProfile::TrueColor);
  if (opts.base.empty()) opts.base = "https://api.harrowind.com";
  return wizard::newWizard(makeTools(specs, std::move(rec)), std::move(opts));
}

inline term::KeyMsg key(const std::string& name) {
  using term::KeyType;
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
      return term::KeyMsg{n.type, n.type == KeyType::Space ? " " : "", false, false};
  return term::KeyMsg{KeyType::Runes, name, false, false};
}

// Runs every background command in cmd (and the ones their messages lead to)
// on this thread, feeding each result to Update. Timers are not fired.
inline void drain(wizard::wizard& w, const term::Cmd& cmd) {
  std::vector<term::Cmd> todo{cmd};
  while (!todo.empty()) {
    term::Cmd c = todo.back();
    todo.pop_back();
    if (c.kind == term::Cmd::Kind::Batch) {
      for (auto it = c.cmds.rbegin(); it != c.cmds.rend(); ++it) todo.push_back(*it);
    } else if (c.kind == term::Cmd::Kind::Run) {
      term::Msg m = c.work();
      if (m.has_value()) todo.push_back(wizard::Update(w, m));
    }
  }
}

// Sends each key to the wizard, running what it starts.
inline void press(wizard::wizard& w, const std::vector<std::string>& keys) {
  for (const auto& k : keys) drain(w, wizard::Update(w, key(k)));
}

// Returns the row below which the footer, button and help rows are counted
// (footer on row base - 5, button on base - 4, help on base - 2): the bottom
// of the screen, or eight rows under the panel when the screen is taller.
inline int footerBase(const std::vector<std::string>& lines) {
  for (size_t y = 0; y < lines.size(); ++y)
    if (lines[y].find("└") != std::string::npos)
      return std::min(static_cast<int>(lines.size()), static_cast<int>(y) + 8);
  return static_cast<int>(lines.size());
}

// Returns true iff cmd (or a command in its batch) is of the kind.
inline bool has(const term::Cmd& cmd, term::Cmd::Kind kind) {
  if (cmd.kind == kind) return true;
  for (const auto& c : cmd.cmds)
    if (has(c, kind)) return true;
  return false;
}

}  // namespace wizardtest
