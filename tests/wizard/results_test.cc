// The Review and Install screens: their rows, path layout and scrolling.
#include "wizard/results.h"

#include <gtest/gtest.h>

#include "setup/mask.h"
#include "term/width.h"
#include "wizard/review.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

wizard::wizard reviewing(bool remove = false) {
  wizard::wizardOpts opts;
  opts.remove = remove;
  wizard::wizard w = makeWizard(opts);
  w.step = wizard::stepReview;
  return w;
}

wizard::toolPlan plan(const wizard::wizard& w, size_t index, bool skipModels, bool skipWeb,
                      std::vector<targets::Change> changes = {}) {
  wizard::tool t = w.tools[index];
  t.skipModels = skipModels;
  t.skipWeb = skipWeb;
  return wizard::toolPlan{t, std::move(changes), std::nullopt};
}

std::vector<std::string> plain(const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(term::StripEscapes(r));
  return out;
}

TEST(ResultsTest, ReviewRowsNameWhatIsAdded) {
  wizard::wizard w = reviewing();
  targets::Change change{"/h/.codex/config.toml", "update"};
  static const struct {
    const char* name;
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
    EXPECT_EQ(rows[0], w.tools[c.tool].Name) << c.name;
    EXPECT_EQ(rows[1], c.second) << c.name;
    if (c.withChange) {
      EXPECT_EQ(rows.at(2), "  update  /h/.codex/config.toml") << c.name;
    }
  }
}

TEST(ResultsTest, PathsWrapUnderTheirFirstCharacterAndLabelsAreCut) {
  wizard::wizard w = reviewing();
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
  EXPECT_EQ(plain(rows)[0], "  " + std::string(22, 'L') + "…  /x");
}

TEST(ResultsTest, ErrorsAndKeysAreShownSafely) {
  wizard::wizard w = reviewing();
  w.config.ModelsKey = "sk-hrwd-secretsecretsecret1234";
  wizard::toolPlan p = plan(w, 1, false, false);
  p.err = base::New("bad file at /h/sk-hrwd-secretsecretsecret1234\nsecond line");
  w.plans = {p};
  auto rows = plain(wizard::reviewRows(w));
  EXPECT_EQ(rows[1], "  not ready: bad file at /h/[redacted] second line");
}

TEST(ResultsTest, InstallRowsFollowTheWork) {
  wizard::wizard w = reviewing();
  w.step = wizard::stepApply;
  w.working = true;
  w.plans = {plan(w, 0, false, false), plan(w, 1, false, false), plan(w, 2, true, false)};
  auto rows = plain(wizard::resultRows(w));
  EXPECT_EQ(rows[0], "Claude Code  | working 1/3");
  EXPECT_EQ(rows[1], "Codex  queued");

  wizard::toolOutcome ok{
      w.plans[0].tool, {{}, {"", "/h/.claude/settings.json.bak"}, "Restart it."}, std::nullopt};
  // A failed tool's note would tell the user to use what was not installed.
  wizard::toolOutcome bad{w.plans[1].tool, {{}, {}, "Restart it."}, base::New("could not write")};
  w.results = {ok, bad};
  rows = plain(wizard::resultRows(w));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Claude Code  done", "  backup:  /h/.claude/settings.json.bak",
                      "  Restart it.", "Codex  error: could not write", "Cursor  | working 3/3"}));

  w.results.push_back(ok);
  rows = plain(wizard::resultRows(w));
  EXPECT_EQ(rows.back(), "| Saving");
  w.working = false;
  w.complete = true;
  w.runErr = base::New("could not save the setup");
  rows = plain(wizard::resultRows(w));
  EXPECT_EQ(rows.back(), "could not save the setup");
}

TEST(ResultsTest, LongNotesAndErrorsWrapInsideThePanel) {
  wizard::wizard w = reviewing();
  w.width = 40;  // a 36-cell panel: rows of 30 cells
  w.opts.hyperlinks = true;
  w.step = wizard::stepApply;
  w.plans = {plan(w, 0, false, false), plan(w, 1, false, false)};
  const std::string link = "https://docs.example.com/tools/a-rather-long-page-name";
  wizard::toolOutcome noted{w.plans[0].tool,
                            {{}, {}, "Add the models by hand, as the guide says: " + link},
                            std::nullopt};
  wizard::toolOutcome bad{w.plans[1].tool, {}, base::New("the file is not there any more, so")};
  w.results = {noted, bad};
  std::vector<std::string> styled = wizard::resultRows(w);
  auto rows = plain(styled);
  std::string joined;
  for (const auto& r : rows) {
    EXPECT_LE(term::Width(r), 30) << r;
    joined += r + "\n";
  }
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

TEST(ResultsTest, ResultsTellTheTruth) {
  wizard::wizard w = reviewing();
  w.step = wizard::stepApply;
  w.config.AddModels = true;  // wanted, but the model list could not be fetched
  w.warning = "Could not fetch the model list; run --update to retry.";
  w.plans = {plan(w, 0, false, false), plan(w, 1, false, false), plan(w, 2, true, false)};
  wizard::toolOutcome noModels{w.plans[0].tool, {{}, {}, "Pick a model."}, std::nullopt};
  wizard::toolOutcome failed{w.plans[1].tool, {{}, {}, "Restart Codex."}, base::New("no room")};
  wizard::toolOutcome webOnly{w.plans[2].tool, {{}, {}, "Turn it on."}, std::nullopt};
  w.results = {noModels, failed, webOnly};
  w.complete = true;
  auto rows = plain(wizard::resultRows(w));
  EXPECT_EQ(rows,
            (std::vector<std::string>{"Claude Code  done without models", "Codex  error: no room",
                                      "Cursor  done", "  Turn it on.", w.warning}));
  auto screen = wizard::draw(w).lines;
  std::string all;
  for (const auto& l : screen) all += term::StripEscapes(l) + "\n";
  EXPECT_NE(all.find("1 of 3 tools failed. Restart the others"), std::string::npos) << all;
  EXPECT_EQ(all.find("Restart your tools to load the changes."), std::string::npos) << all;

  w.width = 100;  // with the sidebar
  all.clear();
  for (const auto& l : wizard::draw(w).lines) all += term::StripEscapes(l) + "\n";
  EXPECT_NE(all.find("✗ 5  Install"), std::string::npos) << all;
  EXPECT_EQ(all.find("All done"), std::string::npos) << all;
}

TEST(ResultsTest, LongListsShowTheirWindowAndScroll) {
  wizard::wizard w = reviewing();
  for (int i = 0; i < 4; ++i)
    w.plans.push_back(
        plan(w, static_cast<size_t>(i % 2), false, false, {{"/a", "update"}, {"/b", "create"}}));
  // 16 rows; 80x20 shows 20 - 3 - 11 = 6.
  w.height = 20;
  ASSERT_EQ(wizard::detailCapacity(w), 6);
  wizard::geometry g = wizard::layout(w);
  auto title = [&] { return term::StripEscapes(wizard::draw(w).lines[g.top + 1]); };
  EXPECT_NE(title().find("Review changes"), std::string::npos);
  EXPECT_NE(title().find("1–6 / 16"), std::string::npos);
  press(w, {"down"});
  EXPECT_NE(title().find("2–7 / 16"), std::string::npos);
  press(w, {"pgdown", "pgdown"});
  EXPECT_NE(title().find("11–16 / 16"), std::string::npos);
  press(w, {"up"});
  EXPECT_EQ(w.detailTop, 9);
}

TEST(ResultsTest, RemoveFlowScreens) {
  wizard::wizard w = reviewing(true);
  w.plans = {plan(w, 1, false, true)};
  auto screen = [&] {
    std::string all;
    for (const auto& l : wizard::draw(w).lines) all += term::StripEscapes(l) + "\n";
    return all;
  };
  EXPECT_EQ(plain(wizard::reviewRows(w))[1], "  remove Harrowind entries");
  EXPECT_NE(screen().find("[ Back ]  [ Remove ]"), std::string::npos);
  w.step = wizard::stepApply;
  w.working = true;
  EXPECT_NE(screen().find("Removing"), std::string::npos);
  EXPECT_NE(screen().find("↑↓ scroll"), std::string::npos);
  w.working = false;
  w.complete = true;
  w.results = {wizard::toolOutcome{w.plans[0].tool, {}, std::nullopt}};
  EXPECT_NE(screen().find("Results"), std::string::npos);
  EXPECT_NE(screen().find("Restart your tools to load the changes."), std::string::npos);
  EXPECT_NE(screen().find("Press enter to exit"), std::string::npos);
}

TEST(ResultsTest, ALongReviewWarningIsGivenWholeInTheList) {
  wizard::wizard w = reviewing();
  w.plans = {plan(w, 1, false, false)};
  w.warning =
      "Could not check all keys online; you can still continue. Could not fetch the model list; "
      "run --update to retry. Cause: could not reach the models endpoint.";
  std::string rows;
  for (const auto& r : plain(wizard::reviewRows(w))) rows += r + " ";
  EXPECT_NE(rows.find("Cause: could not reach the models endpoint."), std::string::npos) << rows;
  auto lines = wizard::draw(w).lines;
  int base = footerBase(lines);
  EXPECT_NE(term::StripEscapes(lines[static_cast<size_t>(base - 5)]).find("…"), std::string::npos);

  w.warning = "Could not check all keys online; you can still continue.";
  rows.clear();
  for (const auto& r : plain(wizard::reviewRows(w))) rows += r + " ";
  EXPECT_EQ(rows.find(w.warning), std::string::npos) << "short: only above the buttons";
}

TEST(ResultsTest, ReviewWarningSitsAboveTheButtons) {
  wizard::wizard w = reviewing();
  w.plans = {plan(w, 1, false, false)};
  w.warning = "Could not check all keys online; you can still continue.";
  auto rows = wizard::draw(w).lines;
  int base = footerBase(rows);
  EXPECT_NE(term::StripEscapes(rows[base - 6]).find(w.warning), std::string::npos);
  EXPECT_NE(term::StripEscapes(rows[base - 4]).find(" Install "), std::string::npos);
}

}  // namespace
