// The API key step: focus, keys, editing, the background check and the dialog.
#include "wizard/keystep.h"

#include <algorithm>

#include "base/context.h"
#include "base/text.h"
#include "setup/keys.h"
#include "setup/mask.h"
#include "term/width.h"
#include "wizard/view.h"

namespace wizard {

namespace {

// The two input fields have values 0 and 1, which double as indexes into w.inputs.
bool isInput(Field f) { return f == fieldModelsKey || f == fieldWebKey; }

// Returns true iff the text holds a character that shows as nothing: a
// zero-width space or joiner, a direction mark, a soft hyphen or a byte order
// mark. Copied along with a key, it makes the key fail online.
bool hasInvisible(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t len = 0;
    int32_t c = base::decodeRune(text, i, len);
    // A zero length from decodeRune still steps one byte, so the loop always advances.
    i += len > 0 ? len : 1;
    if (c == 0xAD || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF)
      return true;
  }
  return false;
}

constexpr char kInvisible[] =
    "The key contains an invisible character; copy it again from the Keys page.";
constexpr char kTwoLines[] = "Paste one key: the pasted text holds more than one line.";

// Returns what is wrong with a key the dialog holds, or "" when its form is
// fine.
std::string keyProblem(std::string_view key) {
  // The invisible check runs first, so such a key gets the copy-again message rather than the form
  // error.
  if (hasInvisible(key)) return kInvisible;
  if (auto ok = setup::validateKey(key); !ok) return ok.error().Message();
  return "";
}

// Returns the value of input i as a key: without surrounding white space.
std::string keyOf(const Wizard& w, int i) {
  // Only ASCII white space is trimmed; anything else stays and is judged by keyProblem.
  return std::string(base::trimASCII(InputValue(w.inputs[static_cast<size_t>(i)])));
}

}  // namespace

// Order: models key, web key, same-key box, Cancel, Continue. The web input drops out while it
// mirrors the models key, the box appears only when both keys are asked for, and the two buttons
// are always there, so the list is never empty.
std::vector<Field> focusFields(const Wizard& w) {
  std::vector<Field> out;
  bool m = w.config.addModels, web = w.config.addWeb;
  if (m) out.push_back(fieldModelsKey);
  if (web && (!m || !w.same)) out.push_back(fieldWebKey);
  if (m && web) out.push_back(fieldSame);
  out.push_back(fieldCancel);
  out.push_back(fieldContinue);
  return out;
}

Cmd setFocus(Wizard& w, Field f) {
  w.focus = f;
  // Both inputs lose focus first, so at most one shows a cursor.
  Blur(w.inputs[0]);
  Blur(w.inputs[1]);
  if (!isInput(f)) return Cmd{};
  TextInput& in = w.inputs[static_cast<size_t>(f)];
  // The cursor goes to the end before focusing, so typing appends.
  CursorEnd(in);
  return Focus(in);
}

Cmd moveFocus(Wizard& w, int delta) {
  std::vector<Field> fields = focusFields(w);
  auto it = std::find(fields.begin(), fields.end(), w.focus);
  // A focus no longer in the list, such as the web key after "same" was ticked, restarts at the
  // first field.
  if (it == fields.end()) return setFocus(w, fields.front());
  int n = static_cast<int>(fields.size());
  int at = static_cast<int>(it - fields.begin());
  // The double modulo wraps both ways: at 0 with delta -1 and four fields, ((-1 % 4) + 4) % 4
  // gives 3, the last field.
  return setFocus(w, fields[static_cast<size_t>(((at + delta) % n + n) % n)]);
}

// Applies the same rules as checkKeys without touching the wizard; it decides which button is
// primary and where enter moves.
bool keysFilled(const Wizard& w) {
  bool m = w.config.addModels, web = w.config.addWeb;
  if (m && !keyProblem(keyOf(w, 0)).empty()) return false;
  // When mirroring, the web key is the models key, already judged.
  if (web && !(m && w.same) && !keyProblem(keyOf(w, 1)).empty()) return false;
  return true;
}

Cmd keyInput(Wizard& w, const KeyMsg& key) {
  // Esc closes even during a check, since closeKeys aborts it; an Esc inside a paste is text, not
  // a command.
  if (key.type == KeyType::Esc && !key.paste) {
    closeKeys(w);
    return Cmd{};
  }
  // While a check runs, only Esc, Cancel and the spinner matter; other keys are dropped.
  if (w.working) return Cmd{};
  if (!key.paste) {
    switch (key.type) {
      case KeyType::Enter:
        if (w.focus == fieldSame) {
          w.same = !w.same;
          w.message.clear();
          return Cmd{};
        }
        if (w.focus == fieldCancel) {
          closeKeys(w);
          return Cmd{};
        }
        if (w.focus == fieldContinue) return checkKeys(w);
        // A key that cannot be right is named at once and keeps the focus.
        if (std::string problem = keyProblem(keyOf(w, w.focus)); !problem.empty()) {
          w.message = problem;
          return Cmd{};
        }
        // With every needed key in shape, enter jumps to Continue; otherwise to the next field.
        return keysFilled(w) ? setFocus(w, fieldContinue) : moveFocus(w, 1);
      case KeyType::Tab:
      case KeyType::Down:
        return moveFocus(w, 1);
      case KeyType::ShiftTab:
      case KeyType::Up:
        return moveFocus(w, -1);
      case KeyType::Space:
        if (w.focus == fieldSame) {
          w.same = !w.same;
          w.message.clear();
          return Cmd{};
        }
        break;
      case KeyType::Home:
      case KeyType::End:
        // Home and End are swallowed; the cursor already stays at the end of the input.
        return Cmd{};
      case KeyType::Left:
      case KeyType::Right:
        // Left and right are consumed on every field and never reach an input; focus is set
        // directly because no input needs blurring when it is on a button.
        if (w.focus == fieldCancel)
          w.focus = fieldContinue;
        else if (w.focus == fieldContinue)
          w.focus = fieldCancel;
        return Cmd{};
      default:
        break;
    }
  }
  // What is left is editing, which only an input takes.
  if (!isInput(w.focus)) return Cmd{};
  if (key.type == KeyType::Runes || key.paste) {
    // Refuse what would be glued into the key unseen: a second line (the
    // input drops line breaks) or an invisible character.
    std::string_view text = base::trimASCII(key.text);
    // The line-break test uses the trimmed text, so a paste of "abc\n" passes while "a\nb" is
    // refused.
    if (key.paste && text.find_first_of("\r\n") != std::string_view::npos) {
      w.message = kTwoLines;
      return Cmd{};
    }
    // The invisible test uses the untrimmed text.
    if (hasInvisible(key.text)) {
      w.message = kInvisible;
      return Cmd{};
    }
  }
  return editInput(w, key);
}

Cmd clickField(Wizard& w, const Hitbox& h) {
  // Cancel works during a check, like Esc.
  if (h.index == fieldCancel) {
    closeKeys(w);
    return Cmd{};
  }
  if (w.working) return Cmd{};
  if (h.index == fieldSame) {
    w.same = !w.same;
    w.message.clear();
    // A click on the box both flips it and moves the focus there.
    return setFocus(w, fieldSame);
  }
  if (h.index == fieldContinue) return checkKeys(w);
  // Any other index is one of the two inputs.
  return setFocus(w, static_cast<Field>(h.index));
}

Cmd editInput(Wizard& w, const Msg& msg) {
  if (!isInput(w.focus)) return Cmd{};
  TextInput& in = w.inputs[static_cast<size_t>(w.focus)];
  std::string before = InputValue(in);
  Cmd cmd = InputUpdate(in, msg);
  // Keeps the cursor at the end after each edit.
  CursorEnd(in);
  if (InputValue(in) != before) {
    w.message.clear();
    // A changed value sets keyAnim to 10, the frame maskFrame is given.
    w.keyAnim = 10;
  }
  return cmd;
}

void closeKeys(Wizard& w) {
  // Stops any running check before leaving the dialog.
  abortCheck(w);
  // Goes back to Extras only when that step has options.
  w.step = hasExtras(w) ? stepExtras : stepTools;
  w.message.clear();
  Blur(w.inputs[0]);
  Blur(w.inputs[1]);
}

Cmd checkKeys(Wizard& w) {
  targets::Config cfg = w.config;
  // The web key copies the models key only when models are asked for and "same" is ticked.
  bool mirror = cfg.addModels && w.same;
  if (cfg.addModels) cfg.modelsKey = base::trimASCII(InputValue(w.inputs[0]));
  if (cfg.addWeb)
    cfg.webKey = mirror ? cfg.modelsKey : std::string(base::trimASCII(InputValue(w.inputs[1])));

  if (cfg.addModels) {
    if (std::string problem = keyProblem(cfg.modelsKey); !problem.empty()) {
      w.message = problem;
      return setFocus(w, fieldModelsKey);
    }
  }
  if (cfg.addWeb) {
    if (std::string problem = keyProblem(cfg.webKey); !problem.empty()) {
      w.message = problem;
      // With mirroring, the web key is the models key, so the focus goes to the models input.
      return setFocus(w, mirror ? fieldModelsKey : fieldWebKey);
    }
  }

  std::vector<Selection> tools;
  // Tools whose own config adds neither models nor web are left out of the check.
  for (auto& t : selection(w).tools) {
    targets::Config own = setup::configFor(t, cfg);
    if (!own.addModels && !own.addWeb) continue;
    tools.push_back(std::move(t));
  }

  // The check runs on a worker; cancelling its context makes it stop early.
  base::Context ctx = base::WithCancel();
  setup::KeyCheck check = w.opts.check;
  setup::ModelFetch fetch = w.opts.fetch;
  // The key checks and the fetch run side by side, so a slow gateway costs
  // one time limit; the dialog shows what is still awaited.
  auto progress = std::make_shared<setup::ReviewProgress>();
  // w.cancel holds its own copy of the context, so abortCheck can stop the worker later.
  w.cancel = [ctx] { base::Cancel(ctx); };
  w.working = true;
  w.message.clear();
  w.progress = progress;
  w.checkStart = std::chrono::steady_clock::now();
  // Each check gets a fresh number, carried back in the answer, so it can be matched against
  // w.request.
  int id = ++w.request;
  // The worker's lambda captures copies of everything it uses because it runs off the loop's
  // thread; the spinner tick starts alongside it.
  return Batch({SpinnerTick(w.spinner), Run([ctx, tools, check, fetch, cfg, id, progress]() -> Msg {
                  setup::ReviewOptions options;
                  options.requests = setup::Requests::SideBySide;
                  options.progress = progress;
                  ReviewReady r = setup::prepareReview(ctx, tools, check, fetch, cfg, options);
                  r.id = id;
                  return r;
                })});
}

std::string maskedInput(const Wizard& w, int i, int cw, bool mirror) {
  const Palette& p = theme();
  // A mirrored row shows the models input's text.
  std::string key(base::trimASCII(InputValue(w.inputs[static_cast<size_t>(mirror ? 0 : i)])));
  std::string masked = setup::maskFrame(key, w.keyAnim);
  bool active = w.focus == i && !mirror && !w.working;
  Style text = mirror ? p.dim : p.bright;
  // The danger colour shows only while a message stands, this input has focus and its key fails
  // keyProblem.
  if (!key.empty() && !mirror && !keyProblem(key).empty() && !w.message.empty() && w.focus == i)
    text = p.danger;
  Style bracket = p.dim;
  if (active) {
    bracket = p.accentDeep;
    bracket.bold = true;
  }
  std::string value = Render(text, masked);
  if (active) {
    Style cur = p.accent;
    cur.reverse = true;
    value += Render(cur, " ");
  }
  int vw = Width(value);
  int tail = Width(Ellipsis());
  // A value wider than cw - 6 shows its end behind "…": with cw 58 and a 70-cell value, 19 cells
  // are skipped, and the 51 left plus the ellipsis fill the 52.
  if (vw > cw - 6)
    value = std::string(Ellipsis()) + SkipCells(value, vw - std::max(cw - 6 - tail, 0));
  return marker(active) + Render(bracket, "[ ") + fill(value, cw - 6) + Render(bracket, " ]");
}

std::string checkingLabel(const Wizard& w) {
  std::string label = "Checking keys";
  if (w.progress) {
    // Names the first item still awaited, in this order.
    if (w.progress->modelsKey)
      label = "Checking models key";
    else if (w.progress->webKey)
      label = "Checking web key";
    else if (w.progress->modelList)
      label = "Fetching the model list";
  }
  auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                 w.checkStart)
                    .count();
  // The seconds appear once a full second has passed.
  if (waited >= 1) label += " · " + std::to_string(waited) + " s";
  return label;
}

std::string loadingRow(const Wizard& w, const std::string& label) {
  return SpinnerView(w.spinner) + " " + paint(theme().muted, label);
}

void drawKeys(const Wizard& w, Frame& f) {
  const Palette& p = theme();

  // The dialog is at most 64 cells wide and two narrower than the screen, centred; cw is its
  // content width.
  int dw = std::min(w.width - 2, 64);
  int dx = (w.width - dw) / 2;
  int cw = dw - 6;
  std::vector<std::string> lines;
  std::vector<Hitbox> hits;
  auto hitNextLine = [&](Field fld) {
    // Hit rows are the index of the next line inside the dialog; they are moved to screen rows at
    // the end.
    hits.push_back(Hitbox{dx + 3, static_cast<int>(lines.size()), cw, hitField, fld});
  };

  bool m = w.config.addModels, web = w.config.addWeb;
  lines.push_back(paint(p.bright, "API keys", true));
  lines.push_back("");
  // Labels wrap on a narrow dialog rather than lose their end.
  auto label = [&](const Style& s, const std::string& text) {
    for (const auto& l : WrapWords(text, std::max(1, cw))) lines.push_back(paint(s, l));
  };
  if (m) {
    label(p.bright, "API key for models");
    hitNextLine(fieldModelsKey);
    lines.push_back(maskedInput(w, 0, cw, false));
  }
  if (web) {
    if (m && w.same) {
      label(p.dim, "API key for the Harrowind Web Engine (same key)");
      // The mirrored row gets no hit, so it cannot take focus.
      lines.push_back(maskedInput(w, 1, cw, true));
    } else {
      label(p.bright, "API key for the Harrowind Web Engine");
      hitNextLine(fieldWebKey);
      lines.push_back(maskedInput(w, 1, cw, false));
    }
  }
  if (m && web) {
    hitNextLine(fieldSame);
    std::vector<std::string> same = WrapWords("Use the same key for both", std::max(1, cw - 6));
    lines.push_back(marker(w.focus == fieldSame) + checkbox(w.same) + " " +
                    paint(p.bright, same[0]));
    for (size_t i = 1; i < same.size(); ++i) lines.push_back("      " + paint(p.bright, same[i]));
  }

  Style linkStyle = p.accent;
  linkStyle.underline = true;
  std::string link = Render(linkStyle, kKeysPage);
  if (w.opts.hyperlinks) link = Hyperlink(kKeysPage, link);
  // The "Get a key: " prefix is shown only when cw is at least 38.
  lines.push_back(cw >= 38 ? paint(p.muted, "Get a key: ") + link : link);

  size_t statusStart = lines.size();
  if (w.working) {
    lines.push_back(loadingRow(w, checkingLabel(w)));
  } else if (!w.message.empty()) {
    for (auto& l : errorLines(w.message, cw)) lines.push_back(l);
  } else {
    // Every hint whole: they wrap onto a second row rather than lose words.
    for (const auto& l :
         packHints({"tab or ↑↓ move", "←→ buttons", "enter select", "esc cancel"}, cw))
      lines.push_back(paint(p.dim, l));
  }
  while (lines.size() - statusStart < 2) lines.push_back("");

  bool filled = keysFilled(w);
  // The third argument moves from Cancel to Continue once keysFilled holds.
  std::string b = button("Cancel", w.focus == fieldCancel, !filled);
  std::string c = button("Continue", w.focus == fieldContinue, filled);
  std::string both = b + "  " + c;
  int bw = Width(both);
  int row = static_cast<int>(lines.size());
  lines.push_back(std::string(static_cast<size_t>(std::max(0, cw - bw)), ' ') + both);
  // The buttons' screen column: the dialog's right edge less three cells of border and spacing and
  // the buttons' width.
  int cx = dx + dw - bw - 3;
  hits.push_back(Hitbox{cx, row, Width(b), hitField, fieldCancel});
  hits.push_back(Hitbox{cx + Width(b) + 2, row, Width(c), hitField, fieldContinue});

  // Centres vertically, counting the two border rows.
  int dy = std::max(0, (w.height - static_cast<int>(lines.size()) - 2) / 2);
  // The page steps back; nothing of it shows beside or below the dialog.
  backdrop(f, std::min(dy, layout(w).top));
  box(f, dx, dy, dw, lines, "#121212");
  for (auto h : hits) {
    // One row down for the top border of the box.
    h.y += dy + 1;
    f.hits.push_back(h);
  }
}

}  // namespace wizard
