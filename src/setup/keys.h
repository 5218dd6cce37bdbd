// What both front ends know of a key before they ask the gateway: whether it
// can be a gateway key at all.
#pragma once

#include <string_view>

#include "base/error.h"

namespace setup {

// A key that cannot be a gateway key: wrong start, too short, or with blanks
// or control characters inside.
inline constexpr base::Sentinel ErrKeyIncomplete{
    "This key looks incomplete, paste the full key from the Keys page."};

// The start of every secret key.
inline constexpr char kSecretKeyPrefix[] = "sk-";

// Returns success when key begins with kSecretKeyPrefix, has at least 20 code
// points and holds no white space or control character; otherwise
// ErrKeyIncomplete. Looks at nothing but the text.
base::Status validateKey(std::string_view key);

}  // namespace setup
