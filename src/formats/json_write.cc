// Writing JSON: one writer for the compact text and the indented file, string
// escaping that looks at eight bytes at a time, and the key order of the file
// a document was read from.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "formats/json.h"
#include "formats/json_internal.h"

namespace formats {

using jsonimpl::KeyOrder;
using jsonimpl::Layout;
using jsonimpl::sanitizeUTF8;
using jsonimpl::Shadow;
using jsonimpl::sortedMembers;
using jsonimpl::WriteOptions;

std::string jsonimpl::sanitizeUTF8(std::string_view s) {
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

bool jsonimpl::sameText(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return !(base::validUTF8(a) && base::validUTF8(b)) && sanitizeUTF8(a) == sanitizeUTF8(b);
}

std::vector<const JSONMember*> jsonimpl::sortedMembers(const JSON& v) {
  std::vector<const JSONMember*> out;
  out.reserve(v.members.size());
  for (const auto& m : v.members) out.push_back(&m);
  auto byKey = [](const JSONMember* a, const JSONMember* b) { return a->key < b->key; };
  // Members built in key order, as long lists are, need no sort.
  if (!std::is_sorted(out.begin(), out.end(), byKey)) std::sort(out.begin(), out.end(), byKey);
  return out;
}

namespace {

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
      // A lone low surrogate, which only an escape in a file can give (the
      // reader refuses a lone high one), goes back as that escape; any other
      // byte that is not UTF-8 as U+FFFD.
      if (c == 0xED && i + 2 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xF0) == 0xB0 &&
          (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80) {
        const unsigned u = 0xD000 | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                           (static_cast<unsigned char>(s[i + 2]) & 0x3F);
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(u >> shift) & 0xF]);
        i += 3;
        start = i;
        continue;
      }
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

class Writer {
 public:
  explicit Writer(const WriteOptions& o)
      : indent_(o.layout == Layout::Indented),
        sorted_(o.order == KeyOrder::Sorted),
        escapeHTML_(o.html == HTMLChars::Escaped) {}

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
  // byte order; a new key that v holds before an old key follows the old key
  // before it in v (or comes first). Keys of matched objects are written with "<", ">", "&"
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
    // New keys the tree holds before an old one go right after the old key
    // before them in the tree (or first), in the tree's order: a member put
    // back where it was. (A file of the program's own, rebuilt as built,
    // takes its new keys last.)
    std::unordered_map<std::string_view, size_t> oldKeys;
    c = sh.first(*old);
    for (size_t i = 0; i < on; ++i, c = sh.after(*c)) oldKeys.emplace(sh.key(*c), i);
    size_t lastOld = v.members.size();
    for (size_t i = 0; i < v.members.size(); ++i)
      if (oldKeys.contains(v.members[i].key)) lastOld = i;
    // runs[j + 1]: the new members after old key j; runs[0]: those first.
    std::vector<std::vector<const JSONMember*>> runs(on + 1);
    if (sorted_ && lastOld < v.members.size()) {
      size_t run = 0;
      for (size_t i = 0; i < lastOld; ++i) {
        if (auto it = oldKeys.find(v.members[i].key); it != oldKeys.end()) {
          run = it->second + 1;
        } else {
          runs[run].push_back(&v.members[i]);
        }
      }
    }
    open('{', v.members.empty());
    size_t n = 0;
    const auto writeRun = [&](const std::vector<const JSONMember*>& run) {
      for (const JSONMember* m : run) {
        used[lookup(m->key)] = true;
        next(n++);
        appendQuoted(out, m->key, true);
        colon();
        plain(m->value);
      }
    };
    writeRun(runs[0]);
    c = sh.first(*old);
    for (size_t i = 0; i < on; ++i, c = sh.after(*c)) {
      size_t k = lookup(sh.key(*c));
      if (k == ms.size() || used[k]) continue;
      used[k] = true;
      next(n++);
      appendQuoted(out, ms[k]->key, true);
      colon();
      ordered(ms[k]->value, sh, c);
      writeRun(runs[i + 1]);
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

}  // namespace

base::Result<std::string> jsonimpl::write(const JSON& v, const WriteOptions& options,
                                          const Shadow* sh, const Shadow::Node* old,
                                          size_t reserve) {
  Writer w(options);
  if (reserve > 0) w.out.reserve(reserve);
  if (sh != nullptr && old != nullptr) {
    w.ordered(v, *sh, old);
  } else {
    w.plain(v);
  }
  if (!w.ok) return base::Fail(unsupportedNumber());
  return w.out.take();
}

base::Result<std::string> encodeJSON(const JSON& v) { return jsonimpl::write(v, {}); }

base::Result<std::string> encodeJSONInOrder(const JSON& v, HTMLChars html) {
  return jsonimpl::write(v, {.order = KeyOrder::AsHeld, .html = html});
}

std::string quoteJSON(std::string_view s) {
  std::string out;
  appendQuoted(out, s, false);
  return out;
}

}  // namespace formats
