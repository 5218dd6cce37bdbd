// The catalog document's decoder.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "models/model.h"

namespace catalog {

inline constexpr char kInvalidCatalog[] = "models endpoint returned an invalid catalog";

// Capacity the decoder wants after the text, which the parser may read.
inline constexpr size_t kDecodePadding = 64;

// Decodes the first JSON value of text, which must be a catalog; what follows
// that value is not looked at. A NUL byte ends the text, as the end of the
// text does. text keeps its bytes but may gain capacity: the parser reads a
// little past the end.
base::Result<std::vector<models::Model>> decodeValue(std::string& text);

}  // namespace catalog
