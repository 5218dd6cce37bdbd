// The tools' JSON files and the program's own, through the one JSON editor.
#include <utility>

#include "platform/fs.h"
#include "platform/os.h"
#include "targets/files.h"
#include "targets/json.h"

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
  f.apply = [apply = std::move(apply)](const Bytes& current, const Config& cfg,
                                       FileReport& report) {
    return editJSON(current, [&](JSON& doc) { return apply(doc, cfg, report); });
  };
  if (drop) {
    f.drop = [drop = std::move(drop)](const std::string& current, const Config& cfg) {
      return editJSON(Bytes(current), [&](JSON& doc) { return drop(doc, cfg); });
    };
  }
  return f;
}

}  // namespace targets
