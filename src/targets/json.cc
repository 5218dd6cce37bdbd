// JSON documents that people also edit by hand. The reading is done by
// RapidJSON's event reader, in place (numbers kept as text), feeding our
// ordered tree: it takes comments and trailing commas itself wherever that
// reads what stripping them first would, and a separate strip pass decides
// the rest. Every byte we write comes from the writers in this file.
#include "targets/json.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "platform/fs.h"
#include "targets/files.h"

namespace targets {

namespace {

// Deeper documents are refused rather than risking the stack in the
// recursive writers; no configuration file comes near this.
constexpr size_t kMaxDepth = 1000;

// ---------------------------------------------------------------------------
// UTF-8 and string escaping

// Returns s with every invalid byte replaced by U+FFFD.
std::string sanitizeUTF8(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t n = base::utf8Len(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

// The bytes a string cannot hold as they are: 1 always, 2 when HTML
// characters are escaped too.
constexpr std::array<uint8_t, 256> kEscapes = [] {
  std::array<uint8_t, 256> t{};
  for (size_t c = 0; c < 0x20; ++c) t[c] = 1;
  for (size_t c = 0x80; c < 0x100; ++c) t[c] = 1;
  t['"'] = t['\\'] = 1;
  t['<'] = t['>'] = t['&'] = 2;
  return t;
}();

// An output buffer written through a cursor: the writers' hot path without
// std::string's bookkeeping on every byte.
class Sink {
 public:
  void reserve(size_t n) {
    if (n > buf_.size()) extend(n);
  }
  void push_back(char c) {
    room(1);
    buf_[len_++] = c;
  }
  void append(const char* s, size_t n) {
    room(n);
    std::memcpy(buf_.data() + len_, s, n);
    len_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void append(size_t n, char c) {
    room(n);
    std::memset(buf_.data() + len_, c, n);
    len_ += n;
  }
  Sink& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  std::string take() {
    buf_.resize(len_);
    len_ = 0;
    return std::move(buf_);
  }

 private:
  void room(size_t n) {
    if (buf_.size() - len_ < n) [[unlikely]]
      extend(std::max(buf_.size() * 2, len_ + n + 64));
  }
  // Grows the buffer to n bytes without filling what is not yet written.
  void extend(size_t n) {
    buf_.resize_and_overwrite(n, [](char*, size_t size) { return size; });
  }

  std::string buf_;
  size_t len_ = 0;
};

// Returns the index of the first byte from s[i] on that a string cannot hold
// as it is (s.size() when none), looking at eight bytes at a time while it can.
size_t plainUntil(std::string_view s, size_t i, bool escapeHTML) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  // High bit set in the bytes equal to b (exact as to whether there is one).
  const auto equal = [](uint64_t x, unsigned char b) {
    const uint64_t y = x ^ (kOnes * b);
    return (y - kOnes) & ~y;
  };
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    uint64_t hit = x | ((x - kOnes * 0x20) & ~x) | equal(x, '"') | equal(x, '\\');
    if (escapeHTML) hit |= equal(x, '<') | equal(x, '>') | equal(x, '&');
    if (hit & kHigh) break;
  }
  const uint8_t stop = escapeHTML ? 2 : 1;
  while (i < s.size()) {
    const uint8_t e = kEscapes[static_cast<unsigned char>(s[i])];
    if (e != 0 && e <= stop) break;
    ++i;
  }
  return i;
}

template <typename Out>
void appendQuoted(Out& out, std::string_view s, bool escapeHTML) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  size_t start = 0;  // first byte not yet copied
  size_t i = 0;
  const auto flush = [&] { out.append(s.data() + start, i - start); };
  while (i < s.size()) {
    i = plainUntil(s, i, escapeHTML);
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      flush();
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
      }
      start = ++i;
      continue;
    }
    size_t n = base::utf8Len(s, i);
    if (n == 0) {
      flush();
      out += "\xEF\xBF\xBD";
      start = ++i;
      continue;
    }
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      flush();
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 3;
      start = i;
      continue;
    }
    i += n;
  }
  flush();
  out.push_back('"');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads four hex digits at s[i]; returns -1 when they are not there.
int32_t hex4(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    int h = hexValue(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Returns the text of a JSON string literal (with its quotes); a lone
// surrogate reads as U+FFFD.
std::string unquote(std::string_view q) {
  std::string out;
  std::string_view s = q.substr(1, q.size() >= 2 ? q.size() - 2 : 0);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char e = s[++i];
    switch (e) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'u': {
        int32_t cp = hex4(s, i + 1);
        if (cp < 0) {
          out.push_back('u');
          break;
        }
        i += 4;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 2 < s.size() && s[i + 1] == '\\' &&
            s[i + 2] == 'u') {
          int32_t lo = hex4(s, i + 3);
          if (lo >= 0xDC00 && lo < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 6;
          }
        }
        if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
        base::appendUTF8(out, static_cast<uint32_t>(cp));
        break;
      }
      default:
        out.push_back(e);  // '"', '\\', '/'
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Reading: RapidJSON events into our tree

// Returns true iff the members hold a key more than once.
bool hasDuplicates(const std::vector<JSONMember>& members) {
  const size_t n = members.size();
  if (n < 2) return false;
  if (n <= 16) {
    // Length, first and last byte side by side: keys that differ there are
    // told apart without comparing them.
    uint64_t sig[16];
    for (size_t i = 0; i < n; ++i) {
      const std::string& k = members[i].key;
      sig[i] = k.empty() ? 0
                         : k.size() | uint64_t(static_cast<unsigned char>(k.front())) << 40 |
                               uint64_t(static_cast<unsigned char>(k.back())) << 48;
    }
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j)
        if (sig[i] == sig[j] && members[i].key == members[j].key) return true;
    return false;
  }
  std::vector<const std::string*> keys;
  keys.reserve(n);
  for (const auto& m : members) keys.push_back(&m.key);
  std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
  for (size_t i = 1; i < n; ++i)
    if (*keys[i - 1] == *keys[i]) return true;
  return false;
}

// Merges repeated keys of one object: the last value stays, at the place of
// the first occurrence.
void mergeDuplicates(std::vector<JSONMember>& members) {
  std::vector<JSONMember> out;
  std::unordered_map<std::string, size_t> first;
  for (auto& m : members) {
    auto [it, fresh] = first.emplace(m.key, out.size());
    if (fresh) {
      out.push_back(std::move(m));
    } else {
      out[it->second].value = std::move(m.value);
    }
  }
  members = std::move(out);
}

// The document as it was read, kept beside the tree the edit changes: a flat
// record of every value in document order, whose texts are views into the
// buffer the reader decoded in place. It stands for the document before the
// edit, so the edit cycle needs no copy of the tree to tell whether anything
// changed and to restore the key order.
struct Shadow {
  struct Node {
    uint32_t key = 0, keyLen = 0;    // a member's key, as an offset into base
    uint32_t text = 0, textLen = 0;  // a string's text, a number's literal
    uint32_t size = 1;               // the nodes of this value, itself included
    uint32_t count = 0;              // containers: the number of children
    JSON::Type type = JSON::Type::Null;
    bool boolean = false;
  };

  const char* base = nullptr;
  std::vector<Node> nodes;  // the root is the first one

  const Node& root() const { return nodes.front(); }
  std::string_view key(const Node& n) const { return {base + n.key, n.keyLen}; }
  std::string_view text(const Node& n) const { return {base + n.text, n.textLen}; }
  // The first child of a container, and the sibling after a value.
  const Node* first(const Node& n) const { return &n + 1; }
  const Node* after(const Node& n) const { return &n + n.size; }
};

// Builds the tree (and, when asked, its shadow) from the reader's events on a
// buffer read in place. Finished values wait on one stack until their
// container closes, so each container is allocated once, at its final size.
class TreeBuilder {
 public:
  TreeBuilder(const char* base, Shadow* shadow) : base_(base), shadow_(shadow) {
    if (shadow_) shadow_->base = base;
  }

  // Returns true iff the reading stopped at a value nested past kMaxDepth.
  bool tooDeep() const { return tooDeep_; }

  bool Null() {
    node(JSON::Type::Null);
    return push(JSON::null());
  }
  bool Bool(bool b) {
    if (Shadow::Node* n = node(JSON::Type::Bool)) n->boolean = b;
    return push(JSON::flag(b));
  }
  // Numbers arrive as RawNumber; these are never called with our flags.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(int64_t) { return false; }
  bool Uint64(uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    return scalar(JSON::Type::Number, s, n);
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return scalar(JSON::Type::String, s, n);
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    keys_.emplace_back(s, n);
    key_ = offset(s);
    keyLen_ = n;
    return true;
  }
  bool StartObject() { return start(JSON::Type::Object); }
  bool StartArray() { return start(JSON::Type::Array); }
  bool EndObject(rapidjson::SizeType n) {
    --depth_;
    JSON v;
    v.type = JSON::Type::Object;
    v.members.reserve(n);
    const size_t vb = values_.size() - n, kb = keys_.size() - n;
    for (size_t i = 0; i < n; ++i) {
      v.members.emplace_back(std::move(keys_[kb + i]), std::move(values_[vb + i]));
    }
    values_.resize(vb);
    keys_.resize(kb);
    const bool dup = hasDuplicates(v.members);
    if (dup) mergeDuplicates(v.members);
    values_.push_back(std::move(v));
    if (shadow_) end(n, dup);
    return true;
  }
  bool EndArray(rapidjson::SizeType n) {
    --depth_;
    JSON v;
    v.type = JSON::Type::Array;
    const size_t vb = values_.size() - n;
    v.items.reserve(n);
    for (size_t i = vb; i < values_.size(); ++i) v.items.push_back(std::move(values_[i]));
    values_.resize(vb);
    values_.push_back(std::move(v));
    if (shadow_) end(n, false);
    return true;
  }

  // Returns the root value once the reader has finished.
  JSON take() { return values_.empty() ? JSON() : std::move(values_.back()); }

 private:
  bool push(JSON v) {
    values_.push_back(std::move(v));
    return true;
  }

  uint32_t offset(const char* s) const { return static_cast<uint32_t>(s - base_); }

  bool scalar(JSON::Type type, const char* s, rapidjson::SizeType n) {
    JSON& v = values_.emplace_back();
    v.type = type;
    v.text.assign(s, n);
    if (Shadow::Node* sn = node(type)) {
      sn->text = offset(s);
      sn->textLen = n;
    }
    return true;
  }

  bool start(JSON::Type type) {
    if (++depth_ > kMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    if (shadow_) {
      open_.push_back(static_cast<uint32_t>(shadow_->nodes.size()));
      node(type);
    }
    return true;
  }

  // Adds a value to the shadow, with the key read last when it is a member.
  Shadow::Node* node(JSON::Type type) {
    if (!shadow_) return nullptr;
    Shadow::Node& n = shadow_->nodes.emplace_back();
    n.type = type;
    n.key = key_;
    n.keyLen = keyLen_;
    return &n;
  }

  void end(size_t n, bool dup) {
    auto& nodes = shadow_->nodes;
    const uint32_t at = open_.back();
    open_.pop_back();
    nodes[at].count = static_cast<uint32_t>(n);
    if (dup) mergeShadow(at);
    nodes[at].size = static_cast<uint32_t>(nodes.size() - at);
  }

  // As in the tree: each repeated key's last value at the place of its first
  // occurrence, the other values gone.
  void mergeShadow(uint32_t at) {
    auto& nodes = shadow_->nodes;
    std::vector<std::pair<uint32_t, uint32_t>> kids;  // (first node, size) of each value kept
    std::unordered_map<std::string_view, size_t> first;
    for (uint32_t c = at + 1; c < nodes.size(); c += nodes[c].size) {
      auto [it, fresh] = first.emplace(shadow_->key(nodes[c]), kids.size());
      if (fresh) {
        kids.emplace_back(c, nodes[c].size);
      } else {
        kids[it->second] = {c, nodes[c].size};
      }
    }
    std::vector<Shadow::Node> merged;
    for (const auto& [c, size] : kids) {
      merged.insert(merged.end(), nodes.begin() + c, nodes.begin() + c + size);
    }
    nodes.resize(at + 1);
    nodes.insert(nodes.end(), merged.begin(), merged.end());
    nodes[at].count = static_cast<uint32_t>(kids.size());
  }

  const char* base_;
  Shadow* shadow_;
  std::vector<JSON> values_;
  std::vector<std::string> keys_;
  std::vector<uint32_t> open_;  // the shadow's containers not yet closed
  uint32_t key_ = 0, keyLen_ = 0;
  size_t depth_ = 0;
  bool tooDeep_ = false;
};

constexpr unsigned kReadFlags = rapidjson::kParseNumbersAsStringsFlag;

// Returns true iff text is exactly one valid JSON value (white space around).
bool validJSON(std::string_view text) {
  rapidjson::BaseReaderHandler<> ignore;
  rapidjson::Reader reader;
  rapidjson::MemoryStream in(text.data(), text.size());
  // Without a depth guard here, the reader must not recurse.
  return !reader.Parse < kReadFlags | rapidjson::kParseIterativeFlag > (in, ignore).IsError();
}

bool onlySpace(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Strings are equal when they are, or when they are written the same way:
// each invalid UTF-8 byte becomes U+FFFD.
bool sameText(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return !(base::validUTF8(a) && base::validUTF8(b)) && sanitizeUTF8(a) == sanitizeUTF8(b);
}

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

// ---------------------------------------------------------------------------
// Writing

std::vector<const JSONMember*> sortedMembers(const JSON& v) {
  std::vector<const JSONMember*> out;
  out.reserve(v.members.size());
  for (const auto& m : v.members) out.push_back(&m);
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->key < b->key; });
  return out;
}

class Writer {
 public:
  Writer(bool indent, bool sorted, bool escapeHTML)
      : indent_(indent), sorted_(sorted), escapeHTML_(escapeHTML) {}

  // Writes v as it is: keys sorted or in held order, strings escaped as set.
  void plain(const JSON& v) {
    switch (v.type) {
      case JSON::Type::Null:
        out += "null";
        break;
      case JSON::Type::Bool:
        out += v.boolean ? "true" : "false";
        break;
      case JSON::Type::Number:
        if (v.text.empty()) ok = false;
        out += v.text;
        break;
      case JSON::Type::String:
        appendQuoted(out, v.text, escapeHTML_);
        break;
      case JSON::Type::Array:
        open('[', v.items.empty());
        for (size_t i = 0; i < v.items.size(); ++i) {
          next(i);
          plain(v.items[i]);
        }
        close(']', v.items.empty());
        break;
      case JSON::Type::Object:
        open('{', v.members.empty());
        if (sorted_) {
          auto ms = sortedMembers(v);
          for (size_t i = 0; i < ms.size(); ++i) member(i, *ms[i], escapeHTML_);
        } else {
          for (size_t i = 0; i < v.members.size(); ++i) member(i, v.members[i], escapeHTML_);
        }
        close('}', v.members.empty());
        break;
    }
  }

  // Writes v with the key order of old (a value of the shadow sh) at the
  // same place: old's keys first in old's order, then new keys in ascending
  // byte order. Keys of matched objects are written with "<", ">", "&"
  // escaped, as a reordering always re-encodes them.
  void ordered(const JSON& v, const Shadow& sh, const Shadow::Node* old) {
    if (old && v.isArray() && old->type == JSON::Type::Array) {
      open('[', v.items.empty());
      const Shadow::Node* c = sh.first(*old);
      for (size_t i = 0; i < v.items.size(); ++i) {
        next(i);
        if (i < old->count) {
          ordered(v.items[i], sh, c);
          c = sh.after(*c);
        } else {
          plain(v.items[i]);
        }
      }
      close(']', v.items.empty());
      return;
    }
    if (!old || !v.isObject() || old->type != JSON::Type::Object) {
      plain(v);
      return;
    }
    // Most objects still start with the old keys in the old order: write
    // those, then the keys added after them, without a lookup.
    const size_t on = old->count;
    bool prefix = v.members.size() >= on;
    const Shadow::Node* c = sh.first(*old);
    for (size_t i = 0; i < on && prefix; ++i, c = sh.after(*c)) {
      prefix = v.members[i].key == sh.key(*c);
    }
    if (prefix) {
      open('{', v.members.empty());
      c = sh.first(*old);
      for (size_t i = 0; i < on; ++i, c = sh.after(*c)) {
        next(i);
        appendQuoted(out, v.members[i].key, true);
        colon();
        ordered(v.members[i].value, sh, c);
      }
      std::vector<const JSONMember*> added;
      for (size_t i = on; i < v.members.size(); ++i) added.push_back(&v.members[i]);
      std::sort(added.begin(), added.end(), [](auto* a, auto* b) { return a->key < b->key; });
      for (size_t i = 0; i < added.size(); ++i) {
        next(on + i);
        appendQuoted(out, added[i]->key, true);
        colon();
        plain(added[i]->value);
      }
      close('}', v.members.empty());
      return;
    }
    auto ms = sortedMembers(v);
    std::vector<bool> used(ms.size(), false);
    const auto lookup = [&](std::string_view key) -> size_t {
      auto it =
          std::lower_bound(ms.begin(), ms.end(), key,
                           [](const JSONMember* m, std::string_view k) { return m->key < k; });
      return it != ms.end() && (*it)->key == key ? static_cast<size_t>(it - ms.begin()) : ms.size();
    };
    open('{', v.members.empty());
    size_t n = 0;
    c = sh.first(*old);
    for (size_t i = 0; i < on; ++i, c = sh.after(*c)) {
      size_t k = lookup(sh.key(*c));
      if (k == ms.size() || used[k]) continue;
      used[k] = true;
      next(n++);
      appendQuoted(out, ms[k]->key, true);
      colon();
      ordered(ms[k]->value, sh, c);
    }
    for (size_t k = 0; k < ms.size(); ++k) {
      if (used[k]) continue;
      next(n++);
      appendQuoted(out, ms[k]->key, true);
      colon();
      plain(ms[k]->value);
    }
    close('}', v.members.empty());
  }

  Sink out;
  bool ok = true;

 private:
  void member(size_t i, const JSONMember& m, bool escapeKey) {
    next(i);
    appendQuoted(out, m.key, escapeKey);
    colon();
    plain(m.value);
  }
  void open(char c, bool empty) {
    out.push_back(c);
    if (!empty) ++depth_;
  }
  void close(char c, bool empty) {
    if (!empty) {
      --depth_;
      newline();
    }
    out.push_back(c);
  }
  void next(size_t i) {
    if (!indent_) {
      if (i > 0) out.push_back(',');
      return;
    }
    // ",\n" and the indentation in one piece.
    static const std::string lead = ",\n" + std::string(2 * kLeadDepth, ' ');
    if (depth_ <= kLeadDepth) {
      out.append(lead.data() + (i > 0 ? 0 : 1), 2 * depth_ + (i > 0 ? 2 : 1));
      return;
    }
    if (i > 0) out.push_back(',');
    newline();
  }
  void colon() { out.append(": ", indent_ ? 2 : 1); }
  void newline() {
    if (!indent_) return;
    out.push_back('\n');
    out.append(2 * depth_, ' ');
  }

  static constexpr size_t kLeadDepth = 32;

  bool indent_, sorted_, escapeHTML_;
  size_t depth_ = 0;
};

base::Error unsupportedNumber() { return base::New("unsupported JSON number (NaN or infinity)"); }

// ---------------------------------------------------------------------------
// Scanning JSON text for orderJSON

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && isSpace(s[i])) ++i;
  return i;
}

// Returns the index just after the string literal that starts at s[i].
size_t stringEnd(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

// Returns the index just after the JSON value that starts at s[i].
size_t valueEnd(std::string_view s, size_t i) {
  if (i >= s.size()) return i;
  if (s[i] == '"') return stringEnd(s, i);
  if (s[i] == '{' || s[i] == '[') {
    size_t depth = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == '"') {
        i = stringEnd(s, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return i;
  }
  while (i < s.size() && !isSpace(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
  return i;
}

// Splits the array or object that starts at s[0] into its elements (keys are
// empty for arrays).
std::vector<std::pair<std::string, std::string_view>> split(std::string_view s) {
  std::vector<std::pair<std::string, std::string_view>> out;
  const bool isObj = s[0] == '{';
  size_t i = skipSpace(s, 1);
  while (i < s.size() && s[i] != '}' && s[i] != ']') {
    std::string key;
    if (isObj) {
      size_t e = stringEnd(s, i);
      key = unquote(s.substr(i, e - i));
      i = skipSpace(s, e);
      if (i < s.size() && s[i] == ':') i = skipSpace(s, i + 1);
    }
    size_t e = valueEnd(s, i);
    out.emplace_back(std::move(key), s.substr(i, e - i));
    i = skipSpace(s, e);
    if (i < s.size() && s[i] == ',') i = skipSpace(s, i + 1);
  }
  return out;
}

// JSON's own white space, which leaves form feeds and vertical tabs alone.
std::string_view trim(std::string_view s) { return base::trimASCII(s, " \t\n\r"); }

}  // namespace

// ---------------------------------------------------------------------------
// The value type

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
  std::from_chars(es.data(), es.data() + es.size(), exp);
  const double mag = std::fabs(d);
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
    if (n - 1 <= exp) {
      out += digits;
      out.append(static_cast<size_t>(exp - (n - 1)), '0');
    } else {
      out.append(digits, 0, static_cast<size_t>(exp + 1));
      out.push_back('.');
      out.append(digits, static_cast<size_t>(exp + 1));
    }
  } else {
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

JSON JSON::object(std::initializer_list<JSONMember> members) {
  JSON v;
  v.type = Type::Object;
  for (const auto& m : members) v.set(m.key, m.value);
  return v;
}

JSON* JSON::find(std::string_view key) {
  if (type != Type::Object) return nullptr;
  for (auto& m : members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

const JSON* JSON::find(std::string_view key) const { return const_cast<JSON*>(this)->find(key); }

JSON& JSON::set(std::string key, JSON value) {
  if (type != Type::Object) *this = object();
  if (JSON* v = find(key)) {
    *v = std::move(value);
    return *v;
  }
  members.push_back(JSONMember{std::move(key), std::move(value)});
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
      if (text == o.text) return true;
      return !(base::validUTF8(text) && base::validUTF8(o.text)) &&
             sanitizeUTF8(text) == sanitizeUTF8(o.text);
    case Type::Array:
      return items == o.items;
    case Type::Object: {
      if (members.size() != o.members.size()) return false;
      bool sameOrder = true;
      for (size_t i = 0; i < members.size() && sameOrder; ++i)
        sameOrder = members[i].key == o.members[i].key;
      if (sameOrder) {
        for (size_t i = 0; i < members.size(); ++i) {
          if (!(members[i].value == o.members[i].value)) return false;
        }
        return true;
      }
      auto a = sortedMembers(*this);
      auto b = sortedMembers(o);
      for (size_t i = 0; i < a.size(); ++i) {
        if (a[i]->key != b[i]->key || !(a[i]->value == b[i]->value)) return false;
      }
      return true;
    }
  }
  return false;
}

std::string textAt(const JSON& v, const std::vector<std::string>& keys) {
  const JSON* cur = &v;
  for (const auto& k : keys) {
    cur = cur->find(k);
    if (!cur) return "";
  }
  return cur->isString() ? cur->text : "";
}

// ---------------------------------------------------------------------------
// The functions of a JSON file

base::Result<std::string> stripJSONC(std::string_view in) {
  if (in.size() >= 3 && in.substr(0, 3) == "\xEF\xBB\xBF") in.remove_prefix(3);
  std::string out;
  out.reserve(in.size());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    // Copy the run of bytes that need no attention in one go.
    size_t j = i;
    while (j < n && in[j] != '"' && in[j] != '/' && in[j] != '}' && in[j] != ']') ++j;
    out.append(in.data() + i, j - i);
    i = j;
    if (i >= n) break;
    const char c = in[i];
    if (c == '"') {
      // Copy the whole string up to its closing quote.
      j = i + 1;
      while (j < n && in[j] != '"') j += in[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, n);
      out.append(in.data() + i, j - i);
      i = j;
    } else if (c == '/' && i + 1 < n && in[i + 1] == '*') {
      size_t end = in.find("*/", i + 2);
      if (end == std::string_view::npos) {
        return base::Fail(base::FromSentinel(ErrUnterminatedComment));
      }
      out.push_back(' ');
      i = end + 2;
    } else if (c == '/' && i + 1 < n && in[i + 1] == '/') {
      out.push_back(' ');
      i += 2;
      while (i < n && in[i] != '\n' && in[i] != '\r') ++i;
    } else {
      if (c != '/') {
        // A comma followed only by blanks (and comments, now blanks) before
        // the closing bracket goes.
        size_t k = out.size();
        while (k > 0 && isSpace(out[k - 1])) --k;
        if (k > 0 && out[k - 1] == ',') out[k - 1] = ' ';
      }
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

namespace {

// Reads the document straight from a file's bytes, the reader itself taking
// comments and trailing commas. Returns false when that might not read what
// stripping first and reading strictly reads; the caller then does that.
// The reader decodes in place, in buf, which the shadow's views point into.
bool readDirect(std::string_view text, Decoded& d, Shadow* sh, std::string& buf) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A line comment ends at a CR for the strip pass and at an LF for the
  // reader. (A NUL byte ends the text for the reader: one before the end of
  // the document fails the reading, and the strip pass decides.)
  const char* end = text.data() + text.size();
  for (const char* p = text.data();
       (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))) !=
       nullptr;
       ++p) {
    if (p + 1 == end || p[1] != '\n') return false;
  }
  buf.assign(text);
  if (sh) sh->nodes.reserve(text.size() / 16);
  rapidjson::InsituStringStream in(buf.data());
  TreeBuilder builder(buf.data(), sh);
  rapidjson::Reader reader;
  constexpr unsigned kFlags = kReadFlags | rapidjson::kParseInsituFlag |
                              rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag |
                              rapidjson::kParseStopWhenDoneFlag;
  if (reader.Parse<kFlags>(in, builder).IsError()) return false;
  JSON root = builder.take();
  if (!root.isObject()) return false;
  // What follows the document is ignored, but an unterminated comment there
  // is refused all the same.
  if (!stripJSONC(text.substr(in.Tell()))) return false;
  d.doc = std::move(root);
  d.found = true;
  return true;
}

// Reads bytes as decodeJSON does; with sh, also records the shadow, whose
// views point into buf.
base::Result<Decoded> readDocument(const Bytes& bytes, Shadow* sh, std::string& buf,
                                   bool direct = true) {
  Decoded d;
  if (!bytes) return d;
  // The record of the document places its texts by 32-bit offsets.
  if (sh && bytes->size() >= std::numeric_limits<uint32_t>::max()) {
    return base::Fail(base::New("the file is larger than 4 GiB, so it was left unchanged"));
  }
  // A rewrite could only write a byte that is not UTF-8 as U+FFFD, changing
  // text the user wrote.
  if (!base::validUTF8(*bytes)) return base::Fail(base::FromSentinel(ErrNotUTF8));
  if (direct && readDirect(*bytes, d, sh, buf)) return d;
  if (sh) *sh = Shadow{};
  auto stripped = stripJSONC(*bytes);
  if (!stripped) return base::Fail(stripped.error());
  buf = std::move(*stripped);
  if (onlySpace(buf)) return d;
  // The stripped text reads strictly; a NUL byte in it ends the reading as
  // the end of the text would.
  rapidjson::InsituStringStream in(buf.data());
  TreeBuilder builder(buf.data(), sh);
  rapidjson::Reader reader;
  constexpr unsigned kFlags =
      kReadFlags | rapidjson::kParseInsituFlag | rapidjson::kParseStopWhenDoneFlag;
  if (reader.Parse<kFlags>(in, builder).IsError()) {
    return base::Fail(base::FromSentinel(builder.tooDeep() ? ErrNestedTooDeeply : ErrInvalidJSON));
  }
  JSON root = builder.take();
  if (!root.isObject()) return base::Fail(base::FromSentinel(ErrNotJSONObject));
  d.doc = std::move(root);
  d.found = true;
  return d;
}

}  // namespace

base::Result<Decoded> decodeJSON(const Bytes& bytes) {
  std::string keep;
  return readDocument(bytes, nullptr, keep);
}

base::Result<Decoded> decodeJSONByStripping(const Bytes& bytes) {
  std::string keep;
  return readDocument(bytes, nullptr, keep, false);
}

base::Result<std::string> encodeJSON(const JSON& v) {
  Writer w(false, true, false);
  w.plain(v);
  if (!w.ok) return base::Fail(unsupportedNumber());
  return w.out.take();
}

base::Result<std::string> encodeJSONInOrder(const JSON& v, bool escapeHTML) {
  Writer w(false, false, escapeHTML);
  w.plain(v);
  if (!w.ok) return base::Fail(unsupportedNumber());
  return w.out.take();
}

namespace {

// Takes the one string of a document that must be nothing else.
struct StringOnly : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StringOnly> {
  std::optional<std::string> value;
  bool Default() { return false; }
  bool String(const char* text, rapidjson::SizeType len, bool) {
    const std::string_view s(text, len);
    // An escaped lone low surrogate comes out as bytes that are not UTF-8.
    for (size_t p = s.find('\xED'); p != std::string_view::npos; p = s.find('\xED', p + 1)) {
      if (p + 1 < s.size() && static_cast<unsigned char>(s[p + 1]) >= 0xA0) return false;
    }
    value.emplace(s);
    return true;
  }
};

}  // namespace

std::optional<std::string> readJSONString(std::string_view text) {
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  StringOnly handler;
  constexpr unsigned kFlags =
      rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag;
  if (!reader.Parse<kFlags>(stream, handler)) return std::nullopt;
  // Only white space may follow (a NUL byte too would end the reader's own check).
  if (text.substr(stream.Tell()).find_first_not_of(" \t\n\r") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::move(handler.value);
}

std::string quoteJSON(std::string_view s) {
  std::string out;
  appendQuoted(out, s, false);
  return out;
}

std::string indentJSON(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  size_t depth = 0;
  const auto newline = [&] {
    out.push_back('\n');
    out.append(2 * depth, ' ');
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (isSpace(c)) continue;
    if (c == '"') {
      size_t e = stringEnd(s, i);
      out.append(s.substr(i, e - i));
      i = e - 1;
    } else if (c == '{' || c == '[') {
      size_t j = skipSpace(s, i + 1);
      if (j < s.size() && (s[j] == '}' || s[j] == ']')) {
        out.push_back(c);
        out.push_back(s[j]);
        i = j;
        continue;
      }
      out.push_back(c);
      ++depth;
      newline();
    } else if (c == '}' || c == ']') {
      --depth;
      newline();
      out.push_back(c);
    } else if (c == ',') {
      out.push_back(c);
      newline();
    } else if (c == ':') {
      out += ": ";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string orderJSON(std::string_view newText, std::string_view oldText) {
  oldText = trim(oldText);
  std::string_view nw = trim(newText);
  if (oldText.empty() || nw.empty() || nw[0] != oldText[0]) return std::string(newText);
  if (nw[0] == '[') {
    auto ne = split(nw);
    auto oe = split(oldText.substr(0, valueEnd(oldText, 0)));
    std::string out = "[";
    for (size_t i = 0; i < ne.size(); ++i) {
      if (i > 0) out.push_back(',');
      if (i < oe.size()) {
        out += orderJSON(ne[i].second, oe[i].second);
      } else {
        out.append(ne[i].second);
      }
    }
    out.push_back(']');
    return out;
  }
  if (nw[0] != '{') return std::string(newText);
  auto nm = split(nw);
  auto om = split(oldText.substr(0, valueEnd(oldText, 0)));
  // The new members as a map: a repeated key keeps its last value.
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < nm.size(); ++i) index[nm[i].first] = i;
  std::vector<bool> used(nm.size(), false);
  // An old key written twice: placed by its first occurrence, compared with
  // its last value.
  std::unordered_map<std::string, std::string_view> oldValue;
  for (const auto& [k, v] : om) oldValue[k] = v;
  std::string out = "{";
  size_t n = 0;
  const auto emit = [&](const std::string& key, const std::string& value) {
    if (n++ > 0) out.push_back(',');
    appendQuoted(out, key, true);
    out.push_back(':');
    out += value;
  };
  for (const auto& [k, v] : om) {
    auto it = index.find(k);
    if (it == index.end() || used[it->second]) continue;
    used[it->second] = true;
    emit(k, orderJSON(nm[it->second].second, oldValue[k]));
  }
  std::vector<size_t> rest;
  for (const auto& [k, i] : index) {
    if (!used[i]) rest.push_back(i);
  }
  std::sort(rest.begin(), rest.end(),
            [&](size_t a, size_t b) { return nm[a].first < nm[b].first; });
  for (size_t i : rest) emit(nm[i].first, std::string(nm[i].second));
  out.push_back('}');
  return out;
}

base::Result<Bytes> editJSON(const Bytes& bytes, const JSONEdit& edit) {
  Shadow before;
  std::string keep;
  auto decoded = readDocument(bytes, &before, keep);
  if (!decoded) return base::Fail(decoded.error());
  if (auto st = edit(decoded->doc); !st) return base::Fail(st.error());
  const Shadow::Node* old = decoded->found ? &before.root() : nullptr;
  // Comparing the trees is comparing their sorted compact texts, without
  // writing either.
  if (old ? sameAs(decoded->doc, before, *old) : decoded->doc == JSON::object()) return bytes;
  Writer w(true, true, false);
  // Re-indenting rarely grows a file by half; growing the buffer as we go
  // would copy it several times.
  if (bytes) w.out.reserve(bytes->size() + bytes->size() / 2 + 64);
  w.ordered(decoded->doc, before, old);
  if (!w.ok) return base::Fail(unsupportedNumber());
  w.out.push_back('\n');
  return Bytes(w.out.take());
}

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

void delFrom(JSON& cur, const std::vector<std::string>& keys, size_t i) {
  if (i + 1 == keys.size()) {
    cur.erase(keys[i]);
    return;
  }
  JSON* child = cur.find(keys[i]);
  if (!child || !child->isObject()) return;
  delFrom(*child, keys, i + 1);
  if (child->members.empty()) cur.erase(keys[i]);
}

}  // namespace

void del(JSON& doc, const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  delFrom(doc, keys, 0);
}

base::Status WriteJSON(const std::string& path, const JSON& value) {
  auto text = encodeJSONInOrder(value, true);
  if (!text) return base::Fail(text.error());
  auto current = platform::Files().readFile(path);
  if (!current && !base::Is(current.error(), base::ErrNotExist)) return base::Fail(current.error());
  if (current) {
    auto stripped = stripJSONC(*current);
    if (stripped && validJSON(*stripped)) *text = orderJSON(*text, *stripped);
  }
  std::string data = indentJSON(*text);
  data.push_back('\n');
  return WriteFile(path, data, 0600);
}

file jsonFile(std::string path, std::function<base::Status(JSON& doc, const Config& cfg)> apply,
              std::function<base::Status(JSON& doc, const Config& cfg)> drop) {
  file f;
  f.path = std::move(path);
  f.apply = [apply = std::move(apply)](const Bytes& current, const Config& cfg) {
    return editJSON(current, [&](JSON& doc) { return apply(doc, cfg); });
  };
  if (drop) {
    f.drop = [drop = std::move(drop)](const std::string& current, const Config& cfg) {
      return editJSON(Bytes(current), [&](JSON& doc) { return drop(doc, cfg); });
    };
  }
  return f;
}

}  // namespace targets
