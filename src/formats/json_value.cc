// The JSON value tree: members in the order they are held, numbers as their
// literal text, and the path helpers the editors use.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "formats/json.h"
#include "formats/json_internal.h"

namespace formats {

// Collapses members that share a key so the last value wins at the place of the first. Keys a, b,
// a holding 1, 2, 3 become a: 3, b: 2. Input already in key order is compacted in place; any other
// input is rebuilt through a hash map.
void jsonimpl::mergeDuplicates(std::vector<JSONMember>& members) {
  auto byKey = [](const JSONMember& a, const JSONMember& b) { return a.key < b.key; };
  if (std::is_sorted(members.begin(), members.end(), byKey)) {
    // Members in key order have their repeats side by side.
    size_t kept = 0;
    for (size_t i = 0; i < members.size(); ++i) {
      // Only the last kept member can share the key, since repeats of a sorted list sit together.
      // Overwriting its value keeps the later one.
      if (kept > 0 && members[kept - 1].key == members[i].key) {
        members[kept - 1].value = std::move(members[i].value);
      } else {
        // The check skips moving a member onto itself while nothing has been dropped yet.
        if (kept != i) members[kept] = std::move(members[i]);
        ++kept;
      }
    }
    members.resize(kept);
    return;
  }
  std::vector<JSONMember> out;
  out.reserve(members.size());
  std::unordered_map<std::string, size_t> first;
  first.reserve(members.size());
  for (auto& m : members) {
    // emplace leaves an existing entry alone, so fresh is false exactly for a repeat, and
    // it->second is where the first copy went in out.
    auto [it, fresh] = first.emplace(m.key, out.size());
    if (fresh) {
      out.push_back(std::move(m));
    } else {
      out[it->second].value = std::move(m.value);
    }
  }
  members = std::move(out);
}

JSON JSON::null() { return JSON{}; }

JSON JSON::flag(bool b) {
  JSON v;
  v.type = Type::Bool;
  v.boolean = b;
  return v;
}

JSON JSON::str(std::string s) {
  JSON v;
  v.type = Type::String;
  v.text = std::move(s);
  return v;
}

JSON JSON::num(std::string literal) {
  JSON v;
  v.type = Type::Number;
  v.text = std::move(literal);
  return v;
}

JSON JSON::integer(int64_t n) { return num(std::to_string(n)); }

// Writes the shortest digits that read back as d: plain decimal for magnitudes from 1e-6 up to
// below 1e21, exponent form outside that. A non-finite d gives an empty literal, which the writer
// turns into an error.
JSON JSON::real(double d) {
  if (!std::isfinite(d)) return num("");  // refused when written
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // [-]d[.ddd]e±XX
  std::string out;
  if (sci[0] == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = 0;
  std::string_view es = sci.substr(e + 1);
  if (es[0] == '+') es.remove_prefix(1);
  // from_chars accepts a leading '-' but not '+', hence the strip above.
  std::from_chars(es.data(), es.data() + es.size(), exp);
  const double mag = std::fabs(d);
  // Zero is kept out of the exponent form: "0e+00" gives digits "0" and exp 0, written as "0".
  if (mag != 0 && (mag < 1e-6 || mag >= 1e21)) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out += exp < 0 ? "e-" : "e+";
    out += std::to_string(exp < 0 ? -exp : exp);
    return num(out);
  }
  const int n = static_cast<int>(digits.size());
  if (exp >= 0) {
    // All digits sit before the point, so zeros pad the rest. 1.5e2 gives digits "15", exp 2,
    // written as "150". 1.2345e3 takes the else branch instead and gives "1234.5".
    if (n - 1 <= exp) {
      out += digits;
      out.append(static_cast<size_t>(exp - (n - 1)), '0');
    } else {
      out.append(digits, 0, static_cast<size_t>(exp + 1));
      out.push_back('.');
      out.append(digits, static_cast<size_t>(exp + 1));
    }
  } else {
    // 1.25e-3 gives "0." followed by two zeros and then "125", so "0.00125".
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
  }
  return num(out);
}

JSON JSON::array() { return array(std::vector<JSON>{}); }

JSON JSON::array(std::vector<JSON> items) {
  JSON v;
  v.type = Type::Array;
  v.items = std::move(items);
  return v;
}

JSON JSON::object(std::vector<JSONMember> members) {
  JSON v;
  v.type = Type::Object;
  v.members = std::move(members);
  jsonimpl::mergeDuplicates(v.members);
  return v;
}

JSON JSON::object(std::initializer_list<JSONMember> members) {
  JSON v;
  v.type = Type::Object;
  // set replaces a repeated key's value in place, giving the same last-wins, first-position result
  // as mergeDuplicates.
  for (const auto& m : members) v.set(m.key, m.value);
  return v;
}

// A linear scan that returns the first member with the key, or nullptr for a non-object or a
// missing key.
JSON* JSON::find(std::string_view key) {
  if (type != Type::Object) return nullptr;
  for (auto& m : members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

const JSON* JSON::find(std::string_view key) const { return const_cast<JSON*>(this)->find(key); }

JSON& JSON::set(std::string key, JSON value) {
  // Any non-object, null included, is replaced by an empty object before the key is added.
  if (type != Type::Object) *this = object();
  if (JSON* v = find(key)) {
    *v = std::move(value);
    return *v;
  }
  members.push_back(JSONMember{std::move(key), std::move(value)});
  // The reference points into members and is invalidated by a later push_back onto the same
  // object.
  return members.back().value;
}

bool JSON::erase(std::string_view key) {
  if (type != Type::Object) return false;
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->key == key) {
      members.erase(it);
      return true;
    }
  }
  return false;
}

// Equal exactly when encodeJSON writes both the same way.
bool JSON::operator==(const JSON& o) const {
  if (type != o.type) return false;
  switch (type) {
    case Type::Null:
      return true;
    case Type::Bool:
      return boolean == o.boolean;
    case Type::Number:
      return text == o.text;
    case Type::String:
      // sameText also matches strings that only differ in bytes that are not UTF-8, which are
      // written as U+FFFD.
      return jsonimpl::sameText(text, o.text);
    case Type::Array:
      return items == o.items;
    case Type::Object: {
      if (members.size() != o.members.size()) return false;
      // When both hold the keys in the same order, values are compared pairwise without sorting.
      // Otherwise both sides are sorted by key, so member order does not matter.
      bool sameOrder = true;
      for (size_t i = 0; i < members.size() && sameOrder; ++i)
        sameOrder = members[i].key == o.members[i].key;
      if (sameOrder) {
        for (size_t i = 0; i < members.size(); ++i) {
          if (!(members[i].value == o.members[i].value)) return false;
        }
        return true;
      }
      auto a = jsonimpl::sortedMembers(*this);
      auto b = jsonimpl::sortedMembers(o);
      for (size_t i = 0; i < a.size(); ++i) {
        if (a[i]->key != b[i]->key || !(a[i]->value == b[i]->value)) return false;
      }
      return true;
    }
  }
  return false;
}

bool isLooseEmptyObject(std::string_view text) {
  // The two-byte "{}" is not counted. The text must have something between the braces.
  if (text.size() < 3 || text.front() != '{' || text.back() != '}') return false;
  const std::string_view inside = text.substr(1, text.size() - 2);
  bool comma = false;  // a trailing comma alone: "{,}"
  for (size_t p = 0; p < inside.size();) {
    if (jsonimpl::isSpace(inside[p])) {
      ++p;
    } else if (inside[p] == ',' && !comma) {
      comma = true;
      ++p;
    } else if (inside.substr(p).starts_with("/*")) {
      const size_t e = inside.find("*/", p + 2);
      // An unclosed block comment makes the text not an empty object.
      if (e == std::string_view::npos) return false;
      p = e + 2;
    } else if (inside.substr(p).starts_with("//")) {
      while (p < inside.size() && inside[p] != '\n' && inside[p] != '\r') ++p;
      // The closing brace on the comment's line would be commented out.
      if (p == inside.size()) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Returns "" when a key on the path is missing or the value found is not a string. An empty path
// reads v itself.
std::string textAt(const JSON& v, const std::vector<std::string>& keys) {
  const JSON* cur = &v;
  for (const auto& k : keys) {
    cur = cur->find(k);
    if (!cur) return "";
  }
  return cur->isString() ? cur->text : "";
}

// Creates empty objects along the path, replacing null members. A failure can only come before
// anything is created, because every object created leaves the rest of the path missing. Keys a, b
// with a = 5 fail as "a is not an object".
base::Result<JSON*> obj(JSON& doc, const std::vector<std::string>& keys) {
  JSON* cur = &doc;
  std::string dotted;
  for (const auto& key : keys) {
    if (!dotted.empty()) dotted.push_back('.');
    dotted += key;
    JSON* next = cur->find(key);
    if (!next || next->isNull()) {
      next = &cur->set(key, JSON::object());
    } else if (!next->isObject()) {
      return base::Fail(base::WithIdentity(
          ErrNotAnObject, dotted + " is not an object, so the file was left unchanged"));
    }
    cur = next;
  }
  return cur;
}

namespace {

// Removes the last key, then on the way back removes each parent object left with no members.
// Deleting a.b from {"a":{"b":1}} leaves {}.
void delFrom(JSON& cur, const std::vector<std::string>& keys, size_t i) {
  if (i + 1 == keys.size()) {
    cur.erase(keys[i]);
    return;
  }
  JSON* child = cur.find(keys[i]);
  // A missing or non-object step ends the walk with nothing removed.
  if (!child || !child->isObject()) return;
  delFrom(*child, keys, i + 1);
  if (child->members.empty()) cur.erase(keys[i]);
}

}  // namespace

void del(JSON& doc, const std::vector<std::string>& keys) {
  // An empty path is a no-op rather than clearing the document.
  if (keys.empty()) return;
  delFrom(doc, keys, 0);
}

bool isUTF16(std::string_view b) {
  if (b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF")) return true;
  // Without a mark: ASCII characters with a zero byte before or after each,
  // judged on the first characters of the file.
  const size_t pairs = std::min<size_t>(b.size() / 2, 32);
  // Under four bytes there is too little to judge.
  if (pairs < 2) return false;
  const bool little = b[0] != '\0' && b[1] == '\0';
  const bool big = b[0] == '\0' && b[1] != '\0';
  if (!little && !big) return false;
  size_t like = 0;
  for (size_t i = 0; i < pairs; ++i) {
    const char lo = b[2 * i + (little ? 0 : 1)], hi = b[2 * i + (little ? 1 : 0)];
    if (hi == '\0' && lo != '\0') ++like;
  }
  // At least three quarters of the checked units must look like ASCII. For 32 units that is 24.
  return 4 * like >= 3 * pairs;
}

}  // namespace formats
