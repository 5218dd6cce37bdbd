// Keys on screen and in messages: the masked form of a key, its reveal
// animation, and the redaction and flattening every printed line goes through.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace setup {

// The keys of a run, which nothing it shows may hold in clear. Empty keys
// are none.
struct Secrets {
  std::string models;  // the models key
  std::string web;     // the web key
};

// The start of the gateway's own keys; it stays readable in a masked key.
inline constexpr char kGatewayKeyPrefix[] = "sk-hrwd-";

// Returns key with its prefix ("sk-hrwd-", else "sk-") in clear and the rest
// hidden: up to 8 code points become as many "*"; longer keys keep their first
// and last 4 code points around min(n - 8, 12) "*". Never fails.
std::string maskKey(std::string_view key);

// Returns maskKey(key) as frame `frame` of the reveal animation shows it: the
// first frame*M/10 of its M "*" settled, the others glyphs chosen by position.
// Frames 10 and later give maskKey(key). Never fails.
std::string maskFrame(std::string_view key, int frame);

// Returns text with every word that begins with the secret-key prefix "sk-"
// replaced by its masked form; a word ends at white space or a quote. Used
// where text may hold a key that is not known yet (command-line errors).
// Never fails.
std::string maskSecrets(std::string_view text);

// Returns text with the models key and then the web key replaced by
// "[redacted]" (empty keys are skipped), and every run of control characters
// turned into one space, with none left at either end. Never fails.
std::string safeLine(std::string_view text, const Secrets& keys = {});

// Returns one line of a printed diff (its line end left out) with the keys,
// and every other word that begins with "sk-" where a word may begin, in
// their masked form (maskKey), and every control character but a tab, and a
// carriage return at the very end, turned into "?". Unlike safeLine it keeps
// the line's spacing, so that the diff still applies. Never fails.
std::string safeDiffLine(std::string_view line, const Secrets& keys = {});

// Returns err with each line of its message, and of every cause's, passed
// through safeLine with keys; the line ends between lines, the identity and the
// cause chain are kept, so Is() still answers as before. Never fails.
base::Error safeError(const base::Error& err, const Secrets& keys = {});

}  // namespace setup
