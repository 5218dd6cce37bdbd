// The gateway client: the listing request, read up to the end of the first
// JSON value of its body, and decoded into the catalog's models.
#include "catalog/catalog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/decode.h"
#include "catalog/request.h"

namespace catalog {
namespace {

// Collects the first JSON value of a body, at most kMaxCatalogBytes of it,
// and says when that value is complete so that nothing after it is read.
struct BodyReader {
  std::string data;
  bool complete = false;   // the value ended within the limit
  bool notObject = false;  // the body does not start with an object
  bool overflow = false;   // more than the limit arrived before the value ended
  bool started = false;
  bool inString = false;
  bool escaped = false;
  size_t depth = 0;

  // Returns the length of the prefix of chunk that completes the value, or npos.
  size_t scan(std::string_view chunk) {
    for (size_t i = 0; i < chunk.size(); ++i) {
      const char ch = chunk[i];
      if (!started) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') continue;
        started = true;
        if (ch != '{') {
          notObject = true;
          return i + 1;
        }
        depth = 1;
        continue;
      }
      if (inString) {
        if (escaped) {
          escaped = false;
        } else if (ch == '\\') {
          escaped = true;
        } else if (ch == '"') {
          inString = false;
        }
        continue;
      }
      if (ch == '"') {
        inString = true;
      } else if (ch == '{' || ch == '[') {
        ++depth;
      } else if (ch == '}' || ch == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return std::string_view::npos;
  }

  bool feed(std::string_view chunk) {
    const size_t room = kMaxCatalogBytes - data.size();
    const std::string_view taken = chunk.substr(0, std::min(room, chunk.size()));
    const size_t end = scan(taken);
    if (end != std::string_view::npos) {
      data.append(taken.substr(0, end));
      complete = true;
      return false;
    }
    data.append(taken);
    if (taken.size() < chunk.size()) {
      overflow = true;
      return false;
    }
    return true;
  }
};

}  // namespace

base::Status CheckKey(const base::Context& ctx, std::string_view base, std::string_view key) {
  auto answer = getModels(ctx, base, key, nullptr);
  if (!answer) return base::Fail(answer.error());
  return {};
}

base::Result<std::vector<models::Model>> FetchModels(const base::Context& ctx,
                                                     std::string_view base, std::string_view key) {
  BodyReader reader;
  const BodySink sink = [&reader](std::string_view chunk) { return reader.feed(chunk); };
  auto answer = getModels(ctx, base, key, &sink);
  if (!answer) return base::Fail(answer.error());
  if (!reader.complete && reader.overflow) {
    return base::Fail("models endpoint returned a catalog larger than 8 MiB");
  }
  if (reader.notObject || (!reader.complete && answer->broken)) {
    return base::Fail(kInvalidCatalog);
  }
  return decodeValue(reader.data);
}

base::Result<std::vector<models::Model>> decodeCatalog(std::string_view body) {
  // What follows the first value is never looked at; a value that does not end
  // within the limit is cut off and refused.
  const std::string_view kept = body.substr(0, std::min(body.size(), kMaxCatalogBytes));
  std::string text;
  text.reserve(kept.size() + kDecodePadding);
  text.assign(kept);
  return decodeValue(text);
}

}  // namespace catalog
