// Batch mode: validate the keys offline, run the shared review, apply each
// tool with its report printed at once, then save the setup state.
#include "cli/batch.h"

#include <utf8proc.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "cli/mask.h"
#include "cli/modes.h"
#include "cli/state.h"

namespace cli {
namespace {

// Unicode white space as the key test sees it: the ASCII blanks, NEL, and the
// space, line and paragraph separators.
bool isSpace(utf8proc_int32_t r) {
  if (r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0) return true;
  const utf8proc_category_t cat = utf8proc_category(r);
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

bool isControl(utf8proc_int32_t r) { return r <= 0x1F || (r >= 0x7F && r <= 0x9F); }

void writeLine(std::ostream& out, const std::string& text, const targets::Config& cfg) {
  out << safeLine(text, cfg) << '\n';
}

}  // namespace

base::Status validateKey(std::string_view key) {
  const auto incomplete = [] { return base::Fail(base::FromSentinel(ErrKeyIncomplete)); };
  if (key.rfind(kSecretKeyPrefix, 0) != 0) return incomplete();
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(key.data());
  auto left = static_cast<utf8proc_ssize_t>(key.size());
  size_t count = 0;
  while (left > 0) {
    utf8proc_int32_t r = -1;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &r);
    if (n <= 0) n = 1;  // a byte that is not UTF-8 counts as one character
    if (r >= 0 && (isSpace(r) || isControl(r))) return incomplete();
    ++count;
    p += n;
    left -= n;
  }
  if (count < 20) return incomplete();
  return {};
}

bool printOutcome(std::ostream& out, const toolOutcome& outcome, const targets::Config& cfg) {
  std::string status = "done";
  if (outcome.err) status = "error: " + outcome.err->Message();
  writeLine(out, outcome.tool.Name + ": " + status, cfg);
  for (const std::string& backup : outcome.result.Backups) {
    if (!backup.empty()) writeLine(out, "  backup: " + backup, cfg);
  }
  if (!outcome.result.Note.empty()) writeLine(out, "  " + outcome.result.Note, cfg);
  out.flush();
  return outcome.err.has_value();
}

base::Status runBatch(const std::vector<tool>& selected, const std::string& base,
                      const std::string& key, const std::string& webKey, bool remove,
                      std::ostream& out, std::ostream& err) {
  const catalog::Context ctx = catalog::Background();
  targets::Config cfg;
  cfg.APIBase = base;
  cfg.MCPURL = base + "/v1/mcp";
  cfg.AddModels = true;
  cfg.AddWeb = true;
  cfg.AutoUpdate = true;
  cfg.AddServices = true;

  std::vector<toolPlan> plans;
  if (remove) {
    for (const tool& t : selected) plans.push_back(toolPlan{t, {}, std::nullopt});
  } else {
    cfg.AddModels = std::any_of(selected.begin(), selected.end(),
                                [](const tool& t) { return t.Kind == targets::KindModels; });
    if (auto ok = validateKey(key); !ok) return ok;
    const std::string web = webKey.empty() ? key : webKey;
    if (auto ok = validateKey(web); !ok) return ok;
    cfg.ModelsKey = key;
    cfg.WebKey = web;

    const keyCheck check = [&base](const catalog::Context& c, const std::string& k) {
      return catalog::CheckKey(c, base, k);
    };
    const modelFetch fetch = [](const catalog::Context& c, const std::string& b,
                                const std::string& k) { return catalog::FetchModels(c, b, k); };
    reviewReady ready = prepareReview(ctx, selected, check, fetch, cfg);
    if (ready.err) return base::Fail(std::move(*ready.err));
    if (!ready.warning.empty()) writeLine(err, "warning: " + ready.warning, cfg);
    cfg = std::move(ready.config);
    plans = std::move(ready.plans);
  }

  std::vector<toolOutcome> outcomes;
  std::optional<base::Error> failure;
  for (const toolPlan& plan : plans) {
    outcomes.push_back(applyOne(plan, cfg, remove));
    if (printOutcome(out, outcomes.back(), cfg)) {
      failure = base::New("some tools could not be configured");
    }
  }

  auto saved = saveSetup(outcomes, cfg, remove);
  if (!saved) {
    if (!failure) return saved;
    return base::Fail(base::Join({std::move(*failure), std::move(saved.error())}));
  }
  if (failure) return base::Fail(std::move(*failure));
  return {};
}

}  // namespace cli
