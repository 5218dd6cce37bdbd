// The four line patterns shared by the TOML and YAML editors and the Codex
// adapter, each compiled once and only read afterwards.
#include "targets/patterns.h"

namespace targets {

namespace {

// Byte-wise matching: every literal in the patterns is ASCII, so this gives the
// same matches on UTF-8 text and cannot trip over a file with invalid UTF-8.
RE2::Options lineOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

}  // namespace

const RE2& tomlHeaderPattern() {
  static const RE2 re(R"re(^\s*\[\[?\s*([^\]]+?)\s*\]\]?\s*(#.*)?$)re", lineOptions());
  return re;
}

const RE2& tomlKeyPattern() {
  static const RE2 re(R"re(^\s*("[^"]*"|'[^']*'|[A-Za-z0-9_-]+)\s*=\s*(.*)$)re", lineOptions());
  return re;
}

const RE2& bearerPattern() {
  static const RE2 re(R"re(Bearer ([^"'\s]+))re", lineOptions());
  return re;
}

const RE2& yamlKeyPattern() {
  static const RE2 re(R"re(^(\s*)("[^"]*"|'[^']*'|[^\s#'"{\[][^:#]*?)\s*:(?:\s+(.*))?$)re",
                      lineOptions());
  return re;
}

namespace {
// Build the patterns when the program starts, not on first use by an editor.
[[maybe_unused]] const bool compiledAtStart =
    (tomlHeaderPattern(), tomlKeyPattern(), bearerPattern(), yamlKeyPattern(), true);
}  // namespace

}  // namespace targets
