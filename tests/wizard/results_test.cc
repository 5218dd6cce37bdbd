// The Review and Install screens: their rows, path layout and scrolling.
#include "wizard/results.h"

#include <gtest/gtest.h>

#include "platform/lock.h"
#include "setup/mask.h"
#include "term/width.h"
#include "wizard/review.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

// Jumps straight to the review step without going through the earlier steps. plans stays empty
// until each test sets it.
wizard::Wizard reviewing(bool remove = false) {
  wizard::WizardOpts opts;
  opts.remove = remove;
  wizard::Wizard w = makeWizard(opts);
  w.step = wizard::stepReview;
  return w;
}

wizard::ToolPlan plan(const wizard::Wizard& w, size_t index, bool skipModels, bool skipWeb,
                      std::vector<targets::Change> changes = {}) {
  // Copies the wizard's selection for the tool, so setting the skip flags leaves w.tools
  // unchanged. The last ToolPlan member is the plan's error, left empty here; tests later set it
  // through err.
  wizard::Selection t = w.tools[index];
  t.skipModels = skipModels;
  t.skipWeb = skipWeb;
  return wizard::ToolPlan{t, std::move(changes), std::nullopt};
}

std::vector<std::string> plain(const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(term::StripEscapes(r));
  return out;
}

TEST(ResultsTest, ReviewRowsNameWhatIsAdded) {
  wizard::Wizard w = reviewing();
  targets::Change change{"/h/.codex/config.toml", "update"};
  static const struct {
    const char* name;
    // The second row is derived from the skip flags only when changes exist. With no changes it
    // reads "no file changes reported" whatever the flags are.
    size_t tool;  // 0 Claude Code, 2 Cursor (web only)
    bool skipModels, skipWeb, withChange;
    const char* second;
  } cases[] = {
      {"no changes", 0, false, false, false, "  no file changes reported"},
      {"web-only tool", 2, true, false, true, "  adds Harrowind Web Engine"},
      {"models and web", 0, false, false, true, "  adds models and Harrowind Web Engine"},
      {"models only", 0, false, true, true, "  adds models"},
  };
  for (const auto& c : cases) {
    w.plans = {
        plan(w, c.tool, c.skipModels, c.skipWeb,
             c.withChange ? std::vector<targets::Change>{change} : std::vector<targets::Change>{})};
    auto rows = plain(wizard::reviewRows(w));
    ASSERT_GE(rows.size(), 2u) << c.name;
    EXPECT_EQ(rows[0], w.tools[c.tool].row.name) << c.name;
    EXPECT_EQ(rows[1], c.second) << c.name;
    if (c.withChange) {
      // A change row reads as two spaces, the change kind, two spaces, then the path.
      EXPECT_EQ(rows.at(2), "  update  /h/.codex/config.toml") << c.name;
    }
  }
}

TEST(ResultsTest, PathsWrapUnderTheirFirstCharacterAndLabelsAreCut) {
  wizard::Wizard w = reviewing();
  ASSERT_EQ(wizard::panelWidth(w), 76);
  std::string path = "/home/user/" + std::string(80, 'p');
  std::vector<std::string> rows;
  wizard::appendPath(w, rows, "update", path);
  rows = plain(rows);
  ASSERT_EQ(rows.size(), 2u);
  // Prefix "  update  " is 10 cells; the path gets 76 - 10 - 6 = 60 per row.
  EXPECT_EQ(rows[0], "  update  " + path.substr(0, 60));
  EXPECT_EQ(rows[1], std::string(10, ' ') + path.substr(60));

  rows.clear();
  wizard::appendPath(w, rows, std::string(30, 'L'), "/x");
  // A 30-cell label is cut to 22 cells plus an ellipsis, then the two-space gap and the path
  // follow as usual.
  EXPECT_EQ(plain(rows)[0], "  " + std::string(22, 'L') + "…  /x");
}

TEST(ResultsTest, ErrorsAndKeysAreShownSafely) {
  wizard::Wizard w = reviewing();
  // The key stored in the config is what gets redacted from error text.
  w.config.modelsKey = "sk-hrwd-secretsecretsecret1234";
  wizard::ToolPlan p = plan(w, 1, false, false);
  p.err = base::New("bad file at /h/sk-hrwd-secretsecretsecret1234\nsecond line");
  w.plans = {p};
  auto rows = plain(wizard::reviewRows(w));
  // The error's line break becomes a space so the reason stays on one row after "not ready:", and
  // the key is replaced by "[redacted]".
  EXPECT_EQ(rows[1], "  not ready: bad file at /h/[redacted] second line");
}

TEST(ResultsTest, InstallRowsFollowTheWork) {
  wizard::Wizard w = reviewing();
  w.step = wizard::stepApply;
  w.working = true;
  w.plans = {plan(w, 0, false, false), plan(w, 1, false, false), plan(w, 2, true, false)};
  auto rows = plain(wizard::resultRows(w));
  // The tool currently being worked shows a spinner frame and its position in the plan count; the
  // later tools show as queued.
  EXPECT_EQ(rows[0], "Claude Code  | working 1/3");
  EXPECT_EQ(rows[1], "Codex  queued");

  // The outcome holds the tool, what was written (changes, backups and a note) and an error. A
  // backup path produces its own row, followed by the note.
  wizard::ToolOutcome ok{
      w.plans[0].tool, {{}, {"", "/h/.claude/settings.json.bak"}, "Restart it."}, std::nullopt};
  // A failed tool's note would tell the user to use what was not installed.
  wizard::ToolOutcome bad{w.plans[1].tool, {{}, {}, "Restart it."}, base::New("could not write")};
  w.results = {ok, bad};
  // Two results are in, so the third plan is the one marked as working, at 3/3.
  rows = plain(wizard::resultRows(w));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Claude Code  done", "  backup:  /h/.claude/settings.json.bak",
                      "  Restart it.", "Codex  error: could not write", "Cursor  | working 3/3"}));

  w.results.push_back(ok);
  rows = plain(wizard::resultRows(w));
  // Once there is a result for every plan while the wizard is still working, the last row turns
  // into the saving spinner.
  EXPECT_EQ(rows.back(), "| Saving");
  w.working = false;
  w.complete = true;
  w.runErr = base::New("could not save the setup");
  rows = plain(wizard::resultRows(w));
  // After completion an error from the run itself replaces the saving row as the last line.
  EXPECT_EQ(rows.back(), "could not save the setup");
}

TEST(ResultsTest, LongNotesAndErrorsWrapInsideThePanel) {
  wizard::Wizard w = reviewing();
  // A width of 40 gives a 36-cell panel with rows of 30 cells.
  w.width = 40;  // a 36-cell panel: rows of 30 cells
  w.opts.hyperlinks = true;
  w.step = wizard::stepApply;
  w.plans = {plan(w, 0, false, false), plan(w, 1, false, false)};
  const std::string link = "https://docs.example.com/tools/a-rather-long-page-name";
  wizard::ToolOutcome noted{w.plans[0].tool,
                            {{}, {}, "Add the models by hand, as the guide says: " + link},
                            std::nullopt};
  wizard::ToolOutcome bad{w.plans[1].tool, {}, base::New("the file is not there any more, so")};
  w.results = {noted, bad};
  std::vector<std::string> styled = wizard::resultRows(w);
  auto rows = plain(styled);
  std::string joined;
  for (const auto& r : rows) {
    EXPECT_LE(term::Width(r), 30) << r;
    joined += r + "\n";
  }
  // The note wraps under a two-cell indent, and the error's continuation wraps under four cells.
  EXPECT_EQ(rows[1], "  Add the models by hand, as");
  EXPECT_NE(joined.find("Codex  error: the file is not\n    there any more, so"), std::string::npos)
      << joined;
  // The address is broken over rows, and every piece links to the whole of it.
  int pieces = 0;
  for (const auto& r : styled)
    if (r.find("\x1b]8;") != std::string::npos) {
      EXPECT_NE(r.find(";" + link + "\a"), std::string::npos) << r;
      ++pieces;
    }
  EXPECT_GE(pieces, 2);
}

// Returns the screen as plain text, rows ended by newlines.
std::string screenOf(const wizard::Wizard& w) {
  std::string all;
  for (const auto& l : wizard::draw(w).lines) all += term::StripEscapes(l) + "\n";
  return all;
}

// Returns the rows joined with blanks, each row's own indent dropped.
std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) {
    // Rows of only spaces are skipped, so blank rows do not add extra separators.
    size_t s = r.find_first_not_of(' ');
    if (s != std::string::npos) out += (out.empty() ? "" : " ") + r.substr(s);
  }
  return out;
}

TEST(ResultsTest, ResultsTellTheTruth) {
  wizard::Wizard w = reviewing();
  w.step = wizard::stepApply;
  w.config.addModels = true;  // wanted, but the model list could not be fetched
  w.warning = "Could not check all keys online; you can still continue.";
  w.plans = {plan(w, 0, false, false), plan(w, 1, false, false), plan(w, 2, true, false)};
  targets::Change change{"/h/x", "update"};
  wizard::ToolOutcome noModels{w.plans[0].tool, {{change}, {}, "Pick a model."}, std::nullopt};
  wizard::ToolOutcome failed{w.plans[1].tool, {{}, {}, "Restart Codex."}, base::New("no room")};
  wizard::ToolOutcome webOnly{w.plans[2].tool, {{change}, {}, "Turn it on."}, std::nullopt};
  w.results = {noModels, failed, webOnly};
  w.complete = true;
  // The failure leads; the tool without models says why and what next; the
  // key step's warning does not come back.
  EXPECT_EQ(joined(plain(wizard::resultRows(w))),
            "Codex  error: no room Claude Code  set up without models: the model list could "
            "not be fetched; run harrowind-setup --update later Cursor  done Turn it on.");
  std::string all = screenOf(w);
  EXPECT_NE(all.find("1 of 3 tools failed. Restart the others"), std::string::npos) << all;
  EXPECT_EQ(all.find("Restart your tools to load the changes."), std::string::npos) << all;
  EXPECT_NE(all.find("[ Exit ]"), std::string::npos) << all;

  w.width = 100;  // with the sidebar
  all = screenOf(w);
  // At width 100 the sidebar is drawn, and the Install step carries the failure mark.
  EXPECT_NE(all.find("✗ 5  Install"), std::string::npos) << all;
  EXPECT_EQ(all.find("All done"), std::string::npos) << all;

  // Without the failure: no "All done" and no plain restart while no tool
  // got models.
  w.results = {noModels, {w.plans[1].tool, {{change}, {}, ""}, std::nullopt}, webOnly};
  all = screenOf(w);
  EXPECT_NE(all.find("! 5  Install"), std::string::npos) << all;
  EXPECT_NE(all.find("No models added"), std::string::npos) << all;
  EXPECT_EQ(all.find("All done"), std::string::npos) << all;
  EXPECT_NE(all.find("No models were added"), std::string::npos) << all;
  w.warning.clear();  // the list came, empty
  // With the warning empty, the reason for the missing models changes to the gateway listing none
  // rather than the list failing to arrive.
  EXPECT_NE(joined(plain(wizard::resultRows(w))).find("the gateway listed no models"),
            std::string::npos);
}

TEST(ResultsTest, FootersSayWhetherAnythingChanged) {
  wizard::Wizard w = reviewing();
  w.step = wizard::stepApply;
  w.complete = true;
  w.plans = {plan(w, 1, false, false)};
  static const struct {
    const char* name;
    bool changed, remove;
    const char* footer;
  } cases[] = {
      {"installed", true, false, "Restart your tools to load the changes."},
      {"already set up", false, false, "Nothing was changed: every tool was already set up."},
      {"removed", true, true, "Restart your tools to load the changes."},
      {"nothing to remove", false, true, "Nothing was removed: no tool held Harrowind entries."},
  };
  for (const auto& c : cases) {
    // The same wizard is reused: only the remove flag and the results change between cases.
    w.opts.remove = c.remove;
    targets::Written r;
    if (c.changed) r.changes = {{"/h/.codex/config.toml", "update"}};
    w.results = {wizard::ToolOutcome{w.plans[0].tool, r, std::nullopt}};
    std::string all = screenOf(w);
    EXPECT_NE(all.find(c.footer), std::string::npos) << c.name << "\n" << all;
    if (!c.changed) {
      // When nothing changed, no restart advice of any kind appears.
      EXPECT_EQ(all.find("Restart"), std::string::npos) << c.name << "\n" << all;
    }
  }
  // The setup lock was never taken: nothing was written, and the footer says so.
  w.results.clear();
  // With no results and a locked-setup error, the footer reports that nothing was changed because
  // of the lock.
  w.runErr = base::WithIdentity(platform::ErrLocked,
                                "another harrowind-setup run (process 7) is "
                                "changing the setup; try again when it has "
                                "finished");
  std::string all = screenOf(w);
  EXPECT_NE(all.find("Nothing was changed: another setup run kept the setup locked."),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("Restart your tools"), std::string::npos) << all;
}

TEST(ResultsTest, LongListsShowTheirWindowAndScroll) {
  wizard::Wizard w = reviewing();
  for (int i = 0; i < 4; ++i)
    w.plans.push_back(
        plan(w, static_cast<size_t>(i % 2), false, false, {{"/a", "update"}, {"/b", "create"}}));
  // 16 rows; 80x20 shows 20 - 3 - 11 = 6.
  w.height = 20;
  ASSERT_EQ(wizard::detailCapacity(w), 6);
  wizard::Geometry g = wizard::layout(w);
  auto title = [&] { return term::StripEscapes(wizard::draw(w).lines[g.top + 1]); };
  EXPECT_NE(title().find("Review changes"), std::string::npos);
  EXPECT_NE(title().find("1–6 / 16"), std::string::npos);
  press(w, {"down"});
  EXPECT_NE(title().find("2–7 / 16"), std::string::npos);
  // Starting from top 1, each page-down adds 6, giving 7 and then 13. The second is clamped to 10,
  // the last full page, shown as 11–16.
  press(w, {"pgdown", "pgdown"});
  EXPECT_NE(title().find("11–16 / 16"), std::string::npos);
  press(w, {"up"});
  // detailTop is zero-based, so 9 is the window shown as 10–15.
  EXPECT_EQ(w.detailTop, 9);
}

TEST(ResultsTest, RemoveFlowScreens) {
  wizard::Wizard w = reviewing(true);
  w.plans = {plan(w, 1, false, true, {{"/h/.codex/config.toml", "update"}}),
             plan(w, 0, false, true)};
  auto screen = [&] { return screenOf(w); };
  // When removing, a tool with changes reads "remove Harrowind entries" above its file rows. A
  // tool without changes reads "nothing to remove" and gets no file rows.
  EXPECT_EQ(plain(wizard::reviewRows(w)),
            (std::vector<std::string>{"Codex", "  remove Harrowind entries",
                                      "  update  /h/.codex/config.toml", "Claude Code",
                                      "  nothing to remove"}));
  EXPECT_NE(screen().find("[ Back ]  [ Remove ]"), std::string::npos);
  w.step = wizard::stepApply;
  w.working = true;
  EXPECT_NE(screen().find("Removing"), std::string::npos);
  w.working = false;
  w.complete = true;
  w.results = {wizard::ToolOutcome{
                   w.plans[0].tool, {{{"/h/.codex/config.toml", "update"}}, {}, ""}, std::nullopt},
               wizard::ToolOutcome{w.plans[1].tool, {}, std::nullopt}};
  EXPECT_NE(screen().find("Results"), std::string::npos);
  EXPECT_NE(screen().find("Codex  done"), std::string::npos);
  // An outcome with nothing written is reported as having nothing to remove rather than as done.
  EXPECT_NE(screen().find("Claude Code  nothing to remove"), std::string::npos);
  EXPECT_NE(screen().find("Restart your tools to load the changes."), std::string::npos);
  EXPECT_NE(screen().find("Press enter to exit"), std::string::npos);
}

TEST(ResultsTest, AReviewWarningIsWholeAboveTheButtonsAndShownOnce) {
  wizard::Wizard w = reviewing();
  w.plans = {plan(w, 1, false, false, {{"/h/.codex/config.toml", "update"}})};
  w.warning =
      "Could not check all keys online; you can still continue. Could not fetch the model list; "
      "run --update to retry. Cause: models endpoint timed out after 15 s.";
  // The three sizes run from a wide screen down to a narrow, short one, so the footer has to wrap
  // across more rows each time.
  for (auto [width, height] : {std::pair{80, 24}, std::pair{40, 20}, std::pair{38, 17}}) {
    w.width = width;
    w.height = height;
    std::vector<std::string> lines;
    for (const auto& l : wizard::draw(w).lines) lines.push_back(term::StripEscapes(l));
    // The footer: the rows between the panel and the buttons.
    size_t panelEnd = 0, buttons = 0;
    for (size_t y = 0; y < lines.size(); ++y) {
      // The last row holding a bottom-left corner is taken as the panel's end. The footer is every
      // row between it and the buttons.
      if (lines[y].find("└") != std::string::npos) panelEnd = y;
      if (lines[y].find("[ Back ]") != std::string::npos) buttons = y;
    }
    ASSERT_GT(buttons, panelEnd) << width << "x" << height;
    std::vector<std::string> footer(lines.begin() + static_cast<std::ptrdiff_t>(panelEnd) + 1,
                                    lines.begin() + static_cast<std::ptrdiff_t>(buttons));
    // Joining the footer rows back together must give the exact warning, so the wrap loses no
    // words.
    EXPECT_EQ(joined(footer), w.warning) << width << "x" << height;
    std::string all = screenOf(w);
    EXPECT_EQ(all.find("…"), std::string::npos) << all;
    // find and rfind agreeing means the text occurs at most once, and the joined footer check
    // above shows it is there.
    EXPECT_EQ(all.find("Could not fetch"), all.rfind("Could not fetch")) << all;
  }
}

TEST(ResultsTest, ReviewCountsTheToolsThatAreNotReady) {
  wizard::Wizard w = reviewing();
  w.plans = {plan(w, 0, false, false, {{"/a", "update"}}), plan(w, 1, false, false),
             plan(w, 2, true, false)};
  w.plans[1].err = base::New("broken file");
  w.plans[2].err = base::New("broken file");
  std::string all = screenOf(w);
  // Two of the three plans carry errors. The count names only those, and the ready tool goes
  // ahead.
  EXPECT_NE(all.find("2 tools are not ready and will fail; the others go ahead."),
            std::string::npos)
      << all;
  // Dropping the one ready plan leaves only failing ones, which switches the footer to the message
  // that all will fail.
  w.plans.erase(w.plans.begin());
  EXPECT_NE(screenOf(w).find("No tool is ready: all 2 will fail."), std::string::npos);
}

}  // namespace
