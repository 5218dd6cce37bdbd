// A wizard over a small, fixed set of tools whose plans and applies are
// recorded (each tool's one file callback stands in for its adapter), and a
// helper that runs the wizard's background commands on the test's thread and
// feeds their messages back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "term/style.h"
#include "wizard/wizard.h"

namespace wizardtest {

struct toolRow {
  const char* id;
  const char* name;
  targets::Kind kind;
  bool found;
};

// Claude Code, Codex and Cursor found (Cursor takes only the Web MCP), Qwen
// Code not found.
inline std::vector<toolRow> defaultTools() {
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

// Tools with one file each, in a folder that never exists, so nothing is
// ever written. The first time a tool's file is computed is its plan, which
// creates the file; every later time carries the plan out, is recorded in rec
// (when given) and finds nothing to write, or for a failing tool fails with
// "could not write".
inline std::vector<wizard::Selection> makeTools(const std::vector<toolRow>& rows,
                                                std::shared_ptr<recorded> rec = nullptr) {
  std::vector<wizard::Selection> out;
  for (const auto& s : rows) {
    wizard::Selection t;
    t.row.id = s.id;
    t.row.name = s.name;
    t.row.kind = s.kind;
    t.found = s.found;
    t.detail = s.found ? "on PATH" : "(not found)";
    const std::string id = s.id;
    auto computed = std::make_shared<int>(0);
    t.row.files = [id, rec, computed] {
      targets::ConfigFile f;
      f.path = platform::JoinPath({testing::TempDir(), "hw-wizard-fixture-never-made", "." + id});
      f.apply = [id, rec, computed](const targets::Bytes&, const targets::Config&,
                                    targets::FileReport&) -> base::Result<targets::Bytes> {
        if (++*computed == 1) return targets::Bytes{"configured\n"};
        if (!rec) return targets::Bytes{};
        rec->applied.push_back(id);
        if (std::find(rec->failing.begin(), rec->failing.end(), id) != rec->failing.end()) {
          return base::Fail("could not write");
        }
        return targets::Bytes{};
      };
      return std::vector<targets::ConfigFile>{f};
    };
    out.push_back(t);
  }
  return out;
}

inline wizard::Wizard makeWizard(wizard::WizardOpts opts = {},
                                 std::vector<toolRow> rows = defaultTools(),
                                 std::shared_ptr<recorded> rec = nullptr) {
  term::SetProfile(term::ColorProfile::TrueColor);
  if (opts.base.empty()) opts.base = "https://api.harrowind.com";
  return wizard::newWizard(makeTools(rows, std::move(rec)), std::move(opts));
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
inline void drain(wizard::Wizard& w, const term::Cmd& cmd) {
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
inline void press(wizard::Wizard& w, const std::vector<std::string>& keys) {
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
