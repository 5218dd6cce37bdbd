// The tools' JSON files and the program's own, through the one JSON editor.
#include <utility>

#include "platform/fs.h"
#include "platform/os.h"
#include "targets/files.h"
#include "targets/json.h"
#include "targets/shared.h"

namespace targets {

base::Status WriteJSON(const std::string& path, const JSON& value) {
  auto current = platform::CurrentEnv().readFile(path);
  if (!current && !base::Is(current.error(), base::ErrNotExist)) return base::Fail(current.error());
  const JSONStyle style{
      .newMembers = NewMembers::AsBuilt, .html = HTMLChars::Escaped, .changed = ChangedFile::Whole};
  const JSONEdit replace = [&](JSON& doc) -> base::Status {
    doc = value;
    return {};
  };
  Bytes before = current ? Bytes(std::move(*current)) : Bytes();
  auto written = editJSON(before, replace, style);
  // What does not read as JSON is written over.
  if (!written && before) written = editJSON(Bytes(), replace, style);
  if (!written) return base::Fail(written.error());
  // An empty value over no file is still written.
  return WriteFile(path, written->value_or("{}\n"), 0600);
}

ConfigFile jsonFile(
    std::string path,
    std::function<base::Status(JSON& doc, const Config& cfg, FileReport& report)> apply,
    std::function<base::Status(JSON& doc, const Config& cfg)> drop) {
  ConfigFile f;
  f.path = std::move(path);
  // A file that held nothing but "{ }" (or "{" and "}" on two lines, as an
  // editor writes a new settings file) gets those bytes back from the
  // removal that empties it again: the install records the text under the
  // place of no keys.
  f.apply = [apply = std::move(apply)](const Bytes& current, const Config& cfg,
                                       FileReport& report) {
    const size_t before = report.replaced.size();
    JSONStyle style;
    return editJSON(
        current,
        [&](JSON& doc) -> base::Status {
          const std::string loose = doc.members.empty() ? doc.text : std::string();
          auto st = apply(doc, cfg, report);
          if (!st) return st;
          if (!loose.empty() && !doc.members.empty()) {
            report.replaced.push_back(Replacement{placeName({}), loose});
          }
          // The user's values go back as the file wrote them, comments and
          // layout inside them included, and a member the install takes out
          // with the comment on its line.
          std::vector<std::vector<std::string>> paths;
          for (size_t i = before; i < report.replaced.size(); ++i) {
            paths.push_back(report.replaced[i].value ? report.replaced[i].keys
                                                     : std::vector<std::string>{});
          }
          const auto texts = memberTexts(current, paths);
          for (size_t i = before; i < report.replaced.size(); ++i) {
            Replacement& r = report.replaced[i];
            const auto& t = texts[i - before];
            if (!t) continue;
            r.value = t->value;
            r.recorded = Recorded::AsWritten;
            if (valueAt(doc, r.keys) == nullptr) {
              r.position.comment = t->comment;
              style.commentGoes.insert(r.place);
            }
          }
          return st;
        },
        style);
  };
  if (drop) {
    f.drop = [drop = std::move(drop)](const std::string& current, const Config& cfg) {
      JSONStyle style;
      for (const Prior& p : cfg.priors) {
        // Older records hold the value as the program writes it, which says
        // nothing of how the file wrote it.
        style.written[p.place] =
            MemberText{p.value && p.recorded == Recorded::AsWritten ? *p.value : std::string(),
                       p.position.comment};
      }
      return editJSON(
          Bytes(current),
          [&](JSON& doc) -> base::Status {
            auto st = drop(doc, cfg);
            const Prior* p = priorAt(cfg, placeName({}));
            if (st && doc.members.empty() && p != nullptr && p->value &&
                isLooseEmptyObject(*p->value)) {
              doc.text = *p->value;
            }
            return st;
          },
          style);
    };
  }
  return f;
}

}  // namespace targets
