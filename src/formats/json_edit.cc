// The edit cycle of a JSON file: read, let the caller change the tree, and
// hand back the file's own bytes when nothing changed.
#include <algorithm>
#include <utility>

#include "base/text.h"
#include "formats/json.h"
#include "formats/json_internal.h"

namespace formats {

using jsonimpl::sameText;
using jsonimpl::Shadow;
using jsonimpl::sortedMembers;

namespace {

// Returns true iff v is equal (as JSON::operator== tells) to the value old of
// the shadow sh.
bool sameAs(const JSON& v, const Shadow& sh, const Shadow::Node& old) {
  if (v.type != old.type) return false;
  switch (v.type) {
    case JSON::Type::Null:
      return true;
    case JSON::Type::Bool:
      return v.boolean == old.boolean;
    case JSON::Type::Number:
      return v.text == sh.text(old);
    case JSON::Type::String:
      return sameText(v.text, sh.text(old));
    case JSON::Type::Array: {
      if (v.items.size() != old.count) return false;
      const Shadow::Node* c = sh.first(old);
      for (const JSON& item : v.items) {
        if (!sameAs(item, sh, *c)) return false;
        c = sh.after(*c);
      }
      return true;
    }
    case JSON::Type::Object: {
      const size_t n = old.count;
      if (v.members.size() != n) return false;
      bool sameOrder = true;
      const Shadow::Node* c = sh.first(old);
      for (size_t i = 0; i < n && sameOrder; ++i, c = sh.after(*c)) {
        sameOrder = v.members[i].key == sh.key(*c);
      }
      if (sameOrder) {
        c = sh.first(old);
        for (const auto& m : v.members) {
          if (!sameAs(m.value, sh, *c)) return false;
          c = sh.after(*c);
        }
        return true;
      }
      std::vector<const JSONMember*> a;
      a.reserve(n);
      for (const auto& m : v.members) a.push_back(&m);
      std::sort(a.begin(), a.end(), [](auto* x, auto* y) { return x->key < y->key; });
      std::vector<const Shadow::Node*> b;
      b.reserve(n);
      for (c = sh.first(old); b.size() < n; c = sh.after(*c)) b.push_back(c);
      std::sort(b.begin(), b.end(), [&](auto* x, auto* y) { return sh.key(*x) < sh.key(*y); });
      for (size_t i = 0; i < n; ++i) {
        if (a[i]->key != sh.key(*b[i]) || !sameAs(a[i]->value, sh, *b[i])) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

base::Result<Bytes> editJSON(const Bytes& bytes, const JSONEdit& edit, const JSONStyle& style) {
  Shadow before;
  std::string keep;
  auto decoded = jsonimpl::readDocument(bytes, &before, keep);
  if (!decoded) return base::Fail(decoded.error());
  if (auto st = edit(decoded->doc); !st) return base::Fail(st.error());
  const Shadow::Node* old = decoded->found ? &before.root() : nullptr;
  // Comparing the trees is comparing their sorted compact texts, without
  // writing either.
  if (old ? sameAs(decoded->doc, before, *old) : decoded->doc == JSON::object()) return bytes;
  const jsonimpl::WriteOptions options{
      .layout = jsonimpl::Layout::Indented,
      .order = style.newMembers == NewMembers::Sorted ? jsonimpl::KeyOrder::Sorted
                                                      : jsonimpl::KeyOrder::AsHeld,
      .html = style.html,
  };
  // Re-indenting rarely grows a file by half; growing the buffer as we go
  // would copy it several times.
  const size_t reserve = bytes ? bytes->size() + bytes->size() / 2 + 64 : 0;
  auto text = jsonimpl::write(decoded->doc, options, &before, old, reserve);
  if (!text) return base::Fail(text.error());
  text->push_back('\n');
  return Bytes(std::move(*text));
}

}  // namespace formats
