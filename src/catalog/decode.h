// The catalog document's decoder.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "models/model.h"

namespace catalog {

inline constexpr char kInvalidCatalog[] = "models endpoint returned an invalid catalog";

// Decodes the first JSON value of text, which must be a catalog. The reader
// decodes strings in place, in text, which is spoilt: that spares it copying
// every string byte by byte. A NUL byte ends the text for the reader, as the
// end of the text does.
base::Result<std::vector<models::Model>> decodeValue(std::string& text);

// The same on simdjson: text is left as it is, but may gain capacity.
base::Result<std::vector<models::Model>> decodeValueSimd(std::string& text);

}  // namespace catalog
