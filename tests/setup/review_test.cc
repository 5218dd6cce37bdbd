// The review pipeline with fake tools whose one file lies in a temporary home:
// which keys are checked, when the model list is fetched, what a refusal or a
// network failure leaves in the answer, and how one tool is applied or
// removed.
#include "setup/review.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "platform/env.h"
#include "platform/os.h"
#include "setup/state.h"
#include "support/temp_home.h"
#include "support/test_env.h"
#include "targets/paths.h"

namespace setup {
namespace {

// What the fake tools and callbacks were asked.
struct Log {
  std::vector<std::string> checked;  // keys, in order
  // Number of ModelFetch calls.
  int fetches = 0;
  std::vector<std::string> planned;  // tool IDs whose file was computed for an install
  // The Config passed to each apply, in the same order as planned, so a test can see what each
  // tool was given.
  std::vector<targets::Config> planConfigs;
  std::vector<std::string> removed;  // tool IDs whose file was computed for a removal
};

// A tool with one file, home + "." + id, that its install writes
// "configured"; its removal finds nothing of ours there.
Selection fakeTool(const std::shared_ptr<Log>& log, const std::string& id,
                   targets::Kind kind = targets::KindModels, bool planFails = false) {
  targets::ToolSpec t;
  t.id = id;
  t.name = id;
  t.kind = kind;
  t.note = "note";
  // files is a factory the pipeline calls; every ConfigFile it builds writes into the shared Log,
  // which the closures keep alive through their shared_ptr copies.
  t.files = [log, id, planFails] {
    targets::ConfigFile f;
    f.path = targets::home({"." + id});
    f.apply = [log, id, planFails](const targets::Bytes&, const targets::Config& c,
                                   targets::FileReport&) -> base::Result<targets::Bytes> {
      log->planned.push_back(id);
      log->planConfigs.push_back(c);
      // Logging comes before the failure, so a tool whose plan fails still appears in planned and
      // planConfigs.
      if (planFails) return base::Fail(id + ": cannot plan");
      return targets::Bytes{"configured\n"};
    };
    // Removal logs the tool and returns empty bytes; in the ApplyOne removal case the file still
    // holds its old text afterwards.
    f.drop = [log, id](const std::string&, const targets::Config&) -> base::Result<targets::Bytes> {
      log->removed.push_back(id);
      return targets::Bytes{};
    };
    return std::vector<targets::ConfigFile>{f};
  };
  Selection s;
  s.row = std::move(t);
  return s;
}

// Refused wraps the invalid-key sentinel under a check prefix, so base::Is must see through the
// wrap; Down is a plain error, which the table rows show becoming a warning rather than a refusal.
enum class Answer { Ok, Refused, Down };

base::Error errorFor(Answer a) {
  if (a == Answer::Refused) return base::Wrap("check", base::FromSentinel(catalog::ErrInvalidKey));
  return base::New("could not reach the models endpoint");
}

KeyCheck checkWith(const std::shared_ptr<Log>& log, std::map<std::string, Answer> answers) {
  return [log, answers](const base::Context&, const std::string& key) -> base::Status {
    log->checked.push_back(key);
    auto it = answers.find(key);
    // A key absent from answers passes, so rows list only the keys that fail.
    if (it == answers.end() || it->second == Answer::Ok) return {};
    return base::Fail(errorFor(it->second));
  };
}

ModelFetch fetchWith(const std::shared_ptr<Log>& log, Answer a) {
  return [log, a](const base::Context&, const std::string&,
                  const std::string&) -> base::Result<std::vector<targets::Model>> {
    log->fetches++;
    if (a != Answer::Ok) return base::Fail(errorFor(a));
    targets::Model m;
    m.id = "fetched";
    return std::vector<targets::Model>{m};
  };
}

// The starting list holds one model named old, so a test can tell whether a fetch replaced it.
targets::Config shared(bool models, bool web, const std::string& key, const std::string& webKey) {
  targets::Config c;
  c.addModels = models;
  c.addWeb = web;
  c.modelsKey = key;
  c.webKey = webKey;
  c.apiBase = "https://api.example.test";
  targets::Model old;
  old.id = "old";
  c.models = {old};
  return c;
}

// The rows show the rules: with models on, equal keys are checked once, and with models off the
// web key is still checked. A refusal stops before the fetch and planning and sets the error and
// focus. Failed checks or a failed fetch only add warnings and keep the old list. With no checker,
// the fetch's refusal becomes the error.
TEST(ReviewTest, KeyChecksAndFetch) {
  constexpr char kWarnBoth[] =
      "Could not check all keys online; you can still continue. "
      "Could not fetch the model list; run --update to retry. "
      "Cause: could not reach the models endpoint.";
  static const struct {
    const char* name;
    bool models, web;
    const char* key;
    const char* webKey;
    std::map<std::string, Answer> answers;
    bool withCheck;
    Answer fetch;
    std::vector<std::string> wantChecked;
    int wantFetches;
    bool wantErr;
    Field wantFocus;
    const char* wantWarning;
    const char* wantModel;  // config.models[0].id afterwards
    // wantPlans is 0 when a refusal stops the review before planning; otherwise it is one plan per
    // tool.
    size_t wantPlans;
  } cases[] = {
      {"same key checked once",
       true,
       true,
       "k1",
       "k1",
       {},
       true,
       Answer::Ok,
       {"k1"},
       1,
       false,
       fieldModelsKey,
       "",
       "fetched",
       2},
      {"models off checks web key even when equal",
       false,
       true,
       "k1",
       "k1",
       {},
       true,
       Answer::Ok,
       {"k1"},
       0,
       false,
       fieldModelsKey,
       "",
       "old",
       2},
      {"two keys checked in order",
       true,
       true,
       "k1",
       "k2",
       {},
       true,
       Answer::Ok,
       {"k1", "k2"},
       1,
       false,
       fieldModelsKey,
       "",
       "fetched",
       2},
      {"models key refused",
       true,
       true,
       "k1",
       "k2",
       {{"k1", Answer::Refused}},
       true,
       Answer::Ok,
       {"k1"},
       0,
       true,
       fieldModelsKey,
       "",
       "old",
       0},
      {"web key refused",
       true,
       true,
       "k1",
       "k2",
       {{"k2", Answer::Refused}},
       true,
       Answer::Ok,
       {"k1", "k2"},
       0,
       true,
       fieldWebKey,
       "",
       "old",
       0},
      {"everything down",
       true,
       true,
       "k1",
       "k2",
       {{"k1", Answer::Down}, {"k2", Answer::Down}},
       true,
       Answer::Down,
       {"k1", "k2"},
       1,
       false,
       fieldModelsKey,
       kWarnBoth,
       "old",
       2},
      {"only the fetch down",
       true,
       false,
       "k1",
       "",
       {},
       true,
       Answer::Down,
       {"k1"},
       1,
       false,
       fieldModelsKey,
       "Could not fetch the model list; run --update to retry. "
       "Cause: could not reach the models endpoint.",
       "old",
       2},
      {"no check, fetch refuses",
       true,
       true,
       "k1",
       "k1",
       {},
       false,
       Answer::Refused,
       {},
       1,
       true,
       fieldModelsKey,
       "",
       "old",
       0},
  };
  for (const auto& c : cases) {
    testsupport::TempHome home;
    auto log = std::make_shared<Log>();
    // The second tool is web-only, so the web key matters alongside the models key.
    const std::vector<Selection> tools = {fakeTool(log, "codex"),
                                          fakeTool(log, "cursor", targets::KindWebOnly)};
    // An empty KeyCheck skips the online checks, so the last row checks nothing and the fetch's
    // refusal becomes the error.
    const KeyCheck check = c.withCheck ? checkWith(log, c.answers) : KeyCheck{};
    const auto got = prepareReview(base::Background(), tools, check, fetchWith(log, c.fetch),
                                   shared(c.models, c.web, c.key, c.webKey));
    EXPECT_EQ(log->checked, c.wantChecked) << c.name;
    EXPECT_EQ(log->fetches, c.wantFetches) << c.name;
    EXPECT_EQ(got.id, 0) << c.name;
    EXPECT_EQ(got.err.has_value(), c.wantErr) << c.name;
    if (c.wantErr) {
      EXPECT_TRUE(base::Is(*got.err, catalog::ErrInvalidKey)) << c.name;
      // The focus points at the key field that was refused.
      EXPECT_EQ(got.focus, c.wantFocus) << c.name;
    }
    EXPECT_EQ(got.warning, c.wantWarning) << c.name;
    // In every row the list has one entry: the fetched model, or the old one when the fetch failed
    // or did not run.
    ASSERT_EQ(got.config.models.size(), 1u) << c.name;
    EXPECT_EQ(got.config.models[0].id, c.wantModel) << c.name;
    EXPECT_EQ(got.plans.size(), c.wantPlans) << c.name;
  }
}

// Each tool is planned with a Config cut to its kind: a web-only tool gets the web key but no
// models key or model list. A failing plan keeps its error on its own entry, and the other tools
// are still planned.
TEST(ReviewTest, PlansEachToolWithItsOwnConfig) {
  testsupport::TempHome home;
  auto log = std::make_shared<Log>();
  const std::vector<Selection> tools = {fakeTool(log, "codex"),
                                        fakeTool(log, "cursor", targets::KindWebOnly),
                                        fakeTool(log, "qwen", targets::KindModels, true)};
  const auto got = prepareReview(base::Background(), tools, nullptr, fetchWith(log, Answer::Ok),
                                 shared(true, true, "k1", "k2"));
  ASSERT_EQ(got.plans.size(), 3u);
  EXPECT_EQ(got.plans[0].tool.row.id, "codex");
  ASSERT_EQ(got.plans[0].changes.size(), 1u);
  EXPECT_FALSE(got.plans[0].err);
  ASSERT_EQ(log->planConfigs.size(), 3u);
  EXPECT_EQ(log->planConfigs[0].modelsKey, "k1");
  EXPECT_EQ(log->planConfigs[0].models[0].id, "fetched");
  EXPECT_EQ(log->planConfigs[1].modelsKey, "");  // web-only: no models key, no list
  EXPECT_TRUE(log->planConfigs[1].models.empty());
  EXPECT_EQ(log->planConfigs[1].webKey, "k2");
  ASSERT_TRUE(got.plans[2].err);
  // The error is prefixed with the file's path, ahead of the tool's own message.
  EXPECT_EQ(got.plans[2].err->Message(), home.path(".qwen") + ": qwen: cannot plan");
  EXPECT_TRUE(got.plans[2].changes.empty());
}

// Cancellation during planning is not reported as an error; the plans made so far are returned.
TEST(ReviewTest, CancelStopsPlanning) {
  testsupport::TempHome home;
  auto log = std::make_shared<Log>();
  const base::Context ctx = base::WithCancel();
  std::vector<Selection> tools = {fakeTool(log, "a"), fakeTool(log, "b"), fakeTool(log, "c")};
  auto files = tools[1].row.files;
  // Cancelling from inside the second tool's files factory lets that tool finish its plan; the
  // third tool is never planned.
  tools[1].row.files = [files, ctx] {
    base::Cancel(ctx);
    return files();
  };
  const auto got = prepareReview(ctx, tools, nullptr, nullptr, shared(true, true, "k", "k"));
  EXPECT_FALSE(got.err);
  ASSERT_EQ(got.plans.size(), 2u);
  EXPECT_EQ(log->planned, (std::vector<std::string>{"a", "b"}));
}

TEST(ReviewTest, SideBySideTheChecksAndTheFetchWaitTogether) {
  // Each request waits (up to two seconds) until all three are in flight, so
  // one after the other they would never meet.
  auto progress = std::make_shared<ReviewProgress>();
  // most is the highest number of requests in flight at once; allMarked is whether progress showed
  // all three requests running while they overlapped.
  std::mutex mu;
  std::condition_variable cv;
  int inFlight = 0, most = 0;
  bool allMarked = false;
  auto meet = [&] {
    std::unique_lock<std::mutex> lock(mu);
    most = std::max(most, ++inFlight);
    cv.notify_all();
    // The two-second bound keeps a sequential run from hanging: each request then times out alone
    // and most stays below three.
    cv.wait_for(lock, std::chrono::seconds(2), [&] { return inFlight == 3; });
    if (inFlight == 3)
      allMarked = allMarked || (progress->modelsKey && progress->webKey && progress->modelList);
  };
  KeyCheck check = [&](const base::Context&, const std::string& key) -> base::Status {
    meet();
    // A non-refusal failure of the web key check yields only the key-check warning, with no fetch
    // warning because the fetch succeeds.
    if (key == "k2") return base::Fail(base::New("could not reach the models endpoint"));
    return {};
  };
  ModelFetch fetch = [&](const base::Context&, const std::string&,
                         const std::string&) -> base::Result<std::vector<targets::Model>> {
    meet();
    targets::Model m;
    m.id = "fetched";
    return std::vector<targets::Model>{m};
  };
  testsupport::TempHome home;
  auto log = std::make_shared<Log>();
  ReviewOptions options;
  options.requests = Requests::SideBySide;
  options.progress = progress;
  const auto got = prepareReview(base::Background(), {fakeTool(log, "codex")}, check, fetch,
                                 shared(true, true, "k1", "k2"), options);
  EXPECT_EQ(most, 3);
  EXPECT_TRUE(allMarked);
  // After the review returns, every progress flag is cleared again.
  EXPECT_FALSE(progress->modelsKey || progress->webKey || progress->modelList);
  EXPECT_FALSE(got.err);
  EXPECT_EQ(got.warning, "Could not check all keys online; you can still continue.");
  ASSERT_EQ(got.config.models.size(), 1u);
  EXPECT_EQ(got.config.models[0].id, "fetched");
  EXPECT_EQ(got.plans.size(), 1u);
}

// A plan that already failed comes back with its error and the file untouched; an install writes
// the tool's output and makes one backup; a removal calls drop and leaves the file. Each case runs
// alone and through a one-plan ApplyRun.
TEST(ReviewTest, ApplyOne) {
  static const struct {
    const char* name;
    const char* planErr;  // null: the plan is ready
    targets::Mode mode;
    const char* wantErr;  // "" for none
    size_t wantBackups;
    const char* wantNote;
    const char* wantFile;
    std::vector<std::string> wantApplied, wantRemoved;
  } cases[] = {
      {"a plan that failed is not applied",
       "bad file",
       targets::Mode::Install,
       "bad file",
       0,
       "",
       "mine\n",
       {},
       {}},
      {"install", nullptr, targets::Mode::Install, "", 1, "note", "configured\n", {"codex"}, {}},
      {"removal",
       nullptr,
       targets::Mode::Remove,
       "",
       0,
       "No Harrowind entries found.",
       "mine\n",
       {},
       {"codex"}},
  };
  // Alone, and as a run of one, which must give the same.
  for (const bool inRun : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(inRun ? "in a run" : "alone");
      testsupport::TempHome home;
      home.write(".codex", "mine\n");
      auto log = std::make_shared<Log>();
      const Selection t = fakeTool(log, "codex");
      const targets::Config cfg = shared(true, true, "k1", "k2");
      std::optional<base::Error> planErr;
      if (c.planErr) planErr = base::New(c.planErr);
      // The plan carries one change entry; when its error is set, the outcome must still report no
      // changes.
      const ToolPlan plan{t, {{"/x", "update"}}, planErr};
      ToolOutcome got;
      if (inRun) {
        // A run of one plan must be done after a single next() and must match what applyOne
        // returns.
        ApplyRun run({plan}, cfg, c.mode);
        got = run.next();
        EXPECT_TRUE(run.done()) << c.name;
      } else {
        got = applyOne(plan, cfg, c.mode);
      }
      EXPECT_EQ(got.tool.row.id, "codex") << c.name;
      EXPECT_EQ(got.err ? got.err->Message() : "", c.wantErr) << c.name;
      EXPECT_EQ(got.result.backups.size(), c.wantBackups) << c.name;
      EXPECT_EQ(got.result.note, c.wantNote) << c.name;
      EXPECT_EQ(home.read(".codex"), c.wantFile) << c.name;
      EXPECT_EQ(log->planned, c.wantApplied) << c.name;
      EXPECT_EQ(log->removed, c.wantRemoved) << c.name;
      // An install gets the tool's own Config.
      for (const targets::Config& seen : log->planConfigs) {
        EXPECT_EQ(seen.modelsKey, "k1") << c.name;
      }
      if (c.planErr) {
        EXPECT_TRUE(got.result.changes.empty()) << c.name;
      }
    }
  }
}

// A tool with one file, home + "." + id, whose install puts "gateway" in
// place of what the file held and reports that as replaced.
Selection replacingTool(const std::string& id) {
  targets::ToolSpec t;
  t.id = id;
  t.name = id;
  t.note = "note";
  t.files = [id] {
    targets::ConfigFile f;
    f.path = targets::home({"." + id});
    f.apply = [](const targets::Bytes& current, const targets::Config&,
                 targets::FileReport& report) -> base::Result<targets::Bytes> {
      // The whole current content is reported as replaced, so the state file should store the old
      // text for each installed tool.
      report.replaced.push_back(targets::Replacement{"line", current});
      return targets::Bytes{"gateway\n"};
    };
    return std::vector<targets::ConfigFile>{f};
  };
  Selection s;
  s.row = std::move(t);
  return s;
}

// What several installs replace reaches the state file in one write, before
// the first temporary of any tool file; the outcomes come in plan order, a
// failed plan among them carried over.
TEST(ReviewTest, ARunRecordsWhatItReplacesOnceBeforeStagingAnyTool) {
  testsupport::TempHome home;
  for (const char* id : {"one", "two", "three"}) home.write(std::string(".") + id, "mine\n");
  std::vector<ToolPlan> plans = {ToolPlan{replacingTool("one"), {}, std::nullopt},
                                 ToolPlan{replacingTool("two"), {}, base::New("bad file")},
                                 ToolPlan{replacingTool("three"), {}, std::nullopt}};
  std::mutex mu;
  std::vector<std::string> events;
  testsupport::TestEnv env;
  // The hooks log each temporary file by its directory's base name and each rename by its target's
  // base name, then call the real system env; the mutex guards events against concurrent calls.
  env.createTempHook = [&](const std::string& dir, const std::string& prefix) {
    {
      std::lock_guard hold(mu);
      events.push_back("temp in " + platform::BaseName(dir));
    }
    return platform::SystemEnv().createTemp(dir, prefix);
  };
  env.renameHook = [&](const std::string& from, const std::string& to) {
    {
      std::lock_guard hold(mu);
      events.push_back("rename " + platform::BaseName(to));
    }
    return platform::SystemEnv().rename(from, to);
  };

  std::vector<ToolOutcome> got;
  {
    // next() is called until done(), giving one outcome per plan, failed ones included.
    ApplyRun run(plans, shared(true, false, "k1", ""), targets::Mode::Install);
    while (!run.done()) got.push_back(run.next());
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].tool.row.id, "one");
  EXPECT_FALSE(got[0].err);
  ASSERT_TRUE(got[1].err);
  EXPECT_EQ(got[1].err->Message(), "bad file");
  EXPECT_FALSE(got[2].err);
  // The failed plan's file is left as it was, while the plan after it is still installed.
  EXPECT_EQ(home.read(".two"), "mine\n");
  EXPECT_EQ(home.read(".three"), "gateway\n");

  // The state file's temporary and rename come first, once; then the tools'.
  ASSERT_GE(events.size(), 2u);
  // The first two events are the state file's temporary and its rename, so what the run replaces
  // is recorded before any tool file is staged.
  EXPECT_EQ(events[0], "temp in harrowind");
  EXPECT_EQ(events[1], "rename setup.json");
  EXPECT_EQ(std::count(events.begin(), events.end(), "rename setup.json"), 1);
  // Each installed tool gets one pending entry holding the replaced text; the tool whose plan
  // failed gets none.
  auto path = statePath();
  ASSERT_TRUE(path);
  auto state = readState(*path);
  ASSERT_TRUE(state);
  for (const char* id : {"one", "three"}) {
    ASSERT_TRUE(state->count(id)) << id;
    ASSERT_EQ(state->at(id).pending.size(), 1u) << id;
    EXPECT_EQ(state->at(id).pending[0].value, "mine\n") << id;
  }
  EXPECT_FALSE(state->count("two"));
}

}  // namespace
}  // namespace setup
