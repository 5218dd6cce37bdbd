// The offline plausibility test of a key, shared by batch mode, the refresh
// and the wizard's key step.
#include "setup/keys.h"

#include <utf8proc.h>

#include "base/text.h"

namespace setup {
namespace {

// Unicode white space as the key test sees it: the ASCII blanks, NEL, and the
// space, line and paragraph separators.
bool isSpace(utf8proc_int32_t r) {
  if (r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0) return true;
  const utf8proc_category_t cat = utf8proc_category(r);
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

bool isControl(utf8proc_int32_t r) { return r <= 0x1F || (r >= 0x7F && r <= 0x9F); }

}  // namespace

base::Status validateKey(std::string_view key) {
  const auto incomplete = [] { return base::Fail(base::FromSentinel(ErrKeyIncomplete)); };
  if (key.rfind(kSecretKeyPrefix, 0) != 0) return incomplete();
  size_t count = 0;
  for (size_t i = 0; i < key.size(); ++count) {
    size_t n = 0;  // a byte that is not UTF-8 counts as one character
    const int32_t r = base::decodeRune(key, i, n);
    if (r >= 0 && (isSpace(r) || isControl(r))) return incomplete();
    i += n;
  }
  if (count < 20) return incomplete();
  return {};
}

}  // namespace setup
