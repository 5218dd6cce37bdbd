// Fuzzes the JSONC reader, against stripping first and reading strictly, and
// the edit cycle of a file given two server entries the way the tools' files
// get theirs: the edit's output reads back, a second apply changes nothing,
// and removal leaves no entry of ours while keeping every member of the
// user's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "formats/json.h"
#include "formats/json_internal.h"

namespace {

// Returns the object at the path, or nullptr when a member is missing or not an object.
const formats::JSON* at(const formats::JSON& doc, const std::vector<std::string>& path) {
  const formats::JSON* v = &doc;
  for (const std::string& k : path) {
    v = v->find(k);
    if (v == nullptr || !v->isObject()) return nullptr;
  }
  return v;
}

bool ours(const std::string& key) { return key == "harrowind" || key == "harrowind-services"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the container, as different tools keep servers in different places.
  static const std::vector<std::string> containers[] = {{"mcpServers"}, {"mcp", "servers"}};
  const std::vector<std::string>& container = containers[data[0] % 2];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto stripped = formats::stripJSONC(input);
  if (stripped) {
    FUZZ_CHECK(stripped->size() <= input.size(), "stripping never adds bytes");
    auto again = formats::stripJSONC(*stripped);
    FUZZ_CHECK(again.has_value(), "stripped text strips again");
  }

  // The reader that takes comments and trailing commas itself reads every
  // file as stripping them first and reading strictly does.
  {
    auto direct = formats::decodeJSON(formats::Bytes{input});
    auto strict = formats::decodeJSONByStripping(formats::Bytes{input});
    FUZZ_CHECK(direct.has_value() == strict.has_value(), "both readers accept the same files");
    if (direct) {
      FUZZ_CHECK(
          direct->found == strict->found &&
              formats::encodeJSONInOrder(direct->doc, formats::HTMLChars::AsIs).value_or("") ==
                  formats::encodeJSONInOrder(strict->doc, formats::HTMLChars::AsIs).value_or(""),
          "both readers read the same document");
    } else {
      FUZZ_CHECK(direct.error().Message() == strict.error().Message(),
                 "both readers refuse a file the same way");
    }
    // The check that follows the reader's events through a tree says "the
    // same" only where reading the file gives that tree.
    if (direct && direct->found) {
      formats::JSON other = direct->doc;
      other.set("harrowind", formats::JSON::num("1"));
      for (const formats::JSON* doc : {&direct->doc, &other}) {
        FUZZ_CHECK(formats::jsonimpl::readsAs(input, *doc) != true || direct->doc == *doc,
                   "a file reads as a tree only when it holds it");
      }
    }
  }

  // Text that is not UTF-8 is written back with U+FFFD in place of the bad
  // bytes, so a key of such a file does not survive as it was.
  if (!fuzzsupport::isUTF8(input)) return 0;

  auto original = formats::decodeJSON(formats::Bytes{input});
  const auto server = [](const char* url) {
    return formats::JSON::object(
        {{"type", formats::JSON::str("http")},
         {"url", formats::JSON::str(url)},
         {"headers",
          formats::JSON::object({{"Authorization", formats::JSON::str("Bearer sk-fuzz")}})}});
  };
  const formats::JSONEdit apply = [&](formats::JSON& doc) -> base::Status {
    auto servers = formats::obj(doc, container);
    if (!servers) return base::Fail(servers.error());
    (*servers)->set("harrowind", server("https://api.harrowind.com/v1/mcp"));
    (*servers)->set("harrowind-services", server("https://api.harrowind.com/v1/services/mcp"));
    return {};
  };
  const formats::JSONEdit drop = [&](formats::JSON& doc) {
    std::vector<std::string> path = container;
    path.push_back("harrowind");
    formats::del(doc, path);
    path.back() = "harrowind-services";
    formats::del(doc, path);
    return base::Status{};
  };

  auto applied = formats::editJSON(formats::Bytes{input}, apply);
  if (!applied) return 0;
  FUZZ_CHECK(original.has_value(), "a file the reader refuses is never edited");
  const std::string once = fuzzsupport::after(*applied, input);

  auto decoded = formats::decodeJSON(formats::Bytes{once});
  FUZZ_CHECK(decoded.has_value(), "the edited file reads back");
  const formats::JSON* servers = at(decoded->doc, container);
  FUZZ_CHECK(servers != nullptr && servers->find("harrowind") != nullptr,
             "the edited file holds our server");

  auto twice = formats::editJSON(formats::Bytes{once}, apply);
  FUZZ_CHECK(twice.has_value(), "the edited file edits again");
  FUZZ_CHECK(fuzzsupport::after(*twice, once) == once, "a second apply changes nothing");

  auto removed = formats::editJSON(formats::Bytes{once}, drop);
  FUZZ_CHECK(removed.has_value(), "the edited file can be cleaned");
  const std::string cleaned = fuzzsupport::after(*removed, once);
  auto back = formats::decodeJSON(formats::Bytes{cleaned});
  FUZZ_CHECK(back.has_value(), "the cleaned file reads back");
  const formats::JSON* left = at(back->doc, container);
  FUZZ_CHECK(left == nullptr || (left->find("harrowind") == nullptr &&
                                 left->find("harrowind-services") == nullptr),
             "no server of ours is left");

  // Every member of the user's outside our container, and every other server, survives.
  for (const formats::JSONMember& m : original->doc.members) {
    if (m.key == container[0]) continue;
    const formats::JSON* kept = back->doc.find(m.key);
    FUZZ_CHECK(kept != nullptr && *kept == m.value, "a user member is kept as it was");
  }
  if (const formats::JSON* before = at(original->doc, container)) {
    for (const formats::JSONMember& m : before->members) {
      if (ours(m.key)) continue;
      const formats::JSON* kept = left != nullptr ? left->find(m.key) : nullptr;
      FUZZ_CHECK(kept != nullptr && *kept == m.value, "a user server is kept as it was");
    }
  }
  return 0;
}
