// Reading JSON files: the comment stripper, and RapidJSON's event reader,
// in place (numbers kept as text), feeding our ordered tree. The reader takes
// comments and trailing commas itself wherever that reads what stripping them
// first would, and the strip pass decides the rest.
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "formats/json.h"
#include "formats/json_internal.h"

namespace formats {

using jsonimpl::isSpace;
using jsonimpl::kMaxDepth;
using jsonimpl::mergeDuplicates;
using jsonimpl::Shadow;

namespace {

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

// The reader's events for numbers read as numbers: with our flags every
// number arrives as RawNumber, its text, so these stop the reading.
struct NumbersAsText {
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(int64_t) { return false; }
  bool Uint64(uint64_t) { return false; }
  bool Double(double) { return false; }
};

// Builds the tree (and, when asked, its shadow) from the reader's events on a
// buffer read in place. Finished values wait on one stack until their
// container closes, so each container is allocated once, at its final size.
class TreeBuilder : public NumbersAsText {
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
    if (dup) shadow_->twice = true;
    if (dup && !shadow_->keepTwice) mergeShadow(at);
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

bool onlySpace(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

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

// Returns the text the reader can take straight, comments and trailing commas
// and all (the byte order mark left out), or nullopt when that might not read
// what stripping first and reading strictly reads.
std::optional<std::string_view> directText(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A line comment ends at a CR for the strip pass and at an LF for the
  // reader. (A NUL byte ends the text for the reader: one before the end of
  // the document fails the reading, and the strip pass decides.)
  const char* end = text.data() + text.size();
  for (const char* p = text.data();
       (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))) !=
       nullptr;
       ++p) {
    if (p + 1 == end || p[1] != '\n') return std::nullopt;
  }
  return text;
}

constexpr unsigned kDirectFlags =
    kReadFlags | rapidjson::kParseInsituFlag | rapidjson::kParseCommentsFlag |
    rapidjson::kParseTrailingCommasFlag | rapidjson::kParseStopWhenDoneFlag;

// Reads the document straight from a file's bytes, the reader itself taking
// comments and trailing commas. Returns false when that might not read what
// stripping first and reading strictly reads; the caller then does that.
// The reader decodes in place, in buf, which the shadow's views point into.
bool readDirect(std::string_view bytes, Decoded& d, Shadow* sh, std::string& buf) {
  const std::optional<std::string_view> text = directText(bytes);
  if (!text) return false;
  buf.assign(*text);
  if (sh) sh->nodes.reserve(text->size() / 16);
  rapidjson::InsituStringStream in(buf.data());
  TreeBuilder builder(buf.data(), sh);
  rapidjson::Reader reader;
  if (reader.Parse<kDirectFlags>(in, builder).IsError()) return false;
  JSON root = builder.take();
  if (!root.isObject()) return false;
  // What follows the document is ignored, but an unterminated comment there
  // is refused all the same.
  if (!stripJSONC(text->substr(in.Tell()))) return false;
  d.doc = std::move(root);
  d.found = true;
  return true;
}

// Follows the reader's events through an expected tree and stops at the
// first that differs from it, with no tree of its own: equal as
// JSON::operator== tells, but for keys written twice, which never match.
class Matcher : public NumbersAsText {
 public:
  explicit Matcher(const JSON& root) : root_(root) {}

  // Returns true iff the events went deeper than the tree reader reads.
  bool tooDeep() const { return tooDeep_; }

  bool Null() { return scalar(JSON::Type::Null) != nullptr; }
  bool Bool(bool b) {
    const JSON* v = scalar(JSON::Type::Bool);
    return v != nullptr && v->boolean == b;
  }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    const JSON* v = scalar(JSON::Type::Number);
    return v != nullptr && v->text == std::string_view(s, n);
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    const JSON* v = scalar(JSON::Type::String);
    return v != nullptr && jsonimpl::sameText(v->text, std::string_view(s, n));
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    Frame& f = frames_.back();
    const std::string_view key(s, n);
    const auto& members = f.node->members;
    size_t at = f.next;
    if (f.used.empty() && at < members.size() && members[at].key == key) {
      ++f.next;
    } else {
      // Out of the tree's order: each key is looked up, and may come once.
      if (f.used.empty()) {
        f.used.assign(members.size(), false);
        std::fill_n(f.used.begin(), f.next, true);
        for (size_t i = 0; i < members.size(); ++i) f.index.emplace(members[i].key, i);
      }
      const auto hit = f.index.find(key);
      if (hit == f.index.end() || f.used[hit->second]) return false;
      at = hit->second;
      f.used[at] = true;
    }
    pending_ = &members[at].value;
    return true;
  }
  bool StartObject() { return open(JSON::Type::Object); }
  bool StartArray() { return open(JSON::Type::Array); }
  bool EndObject(rapidjson::SizeType n) {
    const bool all = n == frames_.back().node->members.size();
    frames_.pop_back();
    return all;
  }
  bool EndArray(rapidjson::SizeType n) {
    const bool all = n == frames_.back().node->items.size();
    frames_.pop_back();
    return all;
  }

 private:
  struct Frame {
    const JSON* node = nullptr;
    size_t next = 0;
    std::vector<bool> used;  // once out of order: the members already met
    std::unordered_map<std::string_view, size_t> index;
  };

  // Returns the value the next event stands for, when it has the type.
  const JSON* scalar(JSON::Type type) {
    const JSON* v = expected();
    return v != nullptr && v->type == type ? v : nullptr;
  }

  const JSON* expected() {
    if (frames_.empty()) return started_ ? nullptr : (started_ = true, &root_);
    Frame& f = frames_.back();
    if (f.node->type == JSON::Type::Object) return std::exchange(pending_, nullptr);
    return f.next < f.node->items.size() ? &f.node->items[f.next++] : nullptr;
  }

  bool open(JSON::Type type) {
    const JSON* v = scalar(type);
    if (v == nullptr) return false;
    // Past the tree reader's depth, only a reading that builds the tree tells.
    if (frames_.size() >= kMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    frames_.emplace_back().node = v;
    return true;
  }

  const JSON& root_;
  const JSON* pending_ = nullptr;
  bool started_ = false;
  bool tooDeep_ = false;
  std::vector<Frame> frames_;
};

}  // namespace

namespace jsonimpl {

std::optional<bool> readsAs(std::string_view bytes, const JSON& doc) {
  if (isUTF16(bytes) || !base::validUTF8(bytes)) return false;
  const std::optional<std::string_view> text = directText(bytes);
  if (!text) return std::nullopt;
  std::string buf(*text);
  rapidjson::InsituStringStream in(buf.data());
  Matcher matcher(doc);
  rapidjson::Reader reader;
  if (reader.Parse<kDirectFlags>(in, matcher).IsError()) {
    // The reader stopped at a difference, or could not read the text the way
    // the strip pass would.
    return reader.GetParseErrorCode() == rapidjson::kParseErrorTermination && !matcher.tooDeep()
               ? std::optional<bool>(false)
               : std::nullopt;
  }
  return doc.isObject() && stripJSONC(text->substr(in.Tell())).has_value();
}

base::Result<Decoded> readDocument(const Bytes& bytes, Shadow* sh, std::string& buf,
                                   ReadPath path) {
  Decoded d;
  if (!bytes) return d;
  // The record of the document places its texts by 32-bit offsets.
  if (sh && bytes->size() >= std::numeric_limits<uint32_t>::max()) {
    return base::Fail(base::New("the file is larger than 4 GiB, so it was left unchanged"));
  }
  if (isUTF16(*bytes)) return base::Fail(base::FromSentinel(ErrUTF16));
  // A rewrite could only write a byte that is not UTF-8 as U+FFFD, changing
  // text the user wrote.
  if (!base::validUTF8(*bytes)) return base::Fail(base::FromSentinel(ErrNotUTF8));
  if (path == ReadPath::Direct && readDirect(*bytes, d, sh, buf)) return d;
  if (sh) {
    const bool keepTwice = sh->keepTwice;
    *sh = Shadow{};
    sh->keepTwice = keepTwice;
  }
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

}  // namespace jsonimpl

namespace {

// Walks a file the reader accepted, with the strip pass's notion of
// comments, and records where each value stands.
class SpanWalker {
 public:
  SpanWalker(std::string_view s, std::vector<Shadow::Span>& out) : s_(s), out_(out) {}

  bool root() {
    i_ = s_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    blank();
    return value(static_cast<uint32_t>(i_));
  }

 private:
  char at() const { return i_ < s_.size() ? s_[i_] : '\0'; }

  // Skips white space and comments.
  void blank() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (isSpace(c)) {
        ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        const size_t e = s_.find("*/", i_ + 2);
        i_ = e == std::string_view::npos ? s_.size() : e + 2;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
      } else {
        return;
      }
    }
  }

  void string() {
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
    ++i_;
  }

  bool value(uint32_t lead) {
    const size_t self = out_.size();
    out_.push_back({.start = static_cast<uint32_t>(i_), .lead = lead});
    const char c = at();
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i_;
      blank();
      // An empty container may hold a trailing comma alone ("[,]").
      if (at() == ',') {
        ++i_;
        blank();
      }
      while (at() != close) {
        const auto childLead = static_cast<uint32_t>(i_);
        if (c == '{') {
          if (at() != '"') return false;
          string();
          blank();
          if (at() != ':') return false;
          ++i_;
          blank();
        }
        const size_t child = out_.size();
        if (!value(childLead)) return false;
        blank();
        if (at() == ',') {
          out_[child].comma = static_cast<uint32_t>(i_);
          ++i_;
          blank();
        } else if (at() != close) {
          return false;
        }
      }
      ++i_;
    } else if (c == '"') {
      string();
    } else {
      const size_t from = i_;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' ||
                                s_[i_] == '+' || s_[i_] == '.'))
        ++i_;
      if (i_ == from) return false;
    }
    if (i_ > s_.size()) return false;
    out_[self].end = static_cast<uint32_t>(i_);
    return true;
  }

  std::string_view s_;
  std::vector<Shadow::Span>& out_;
  size_t i_ = 0;
};

JSON::Type typeAt(char c) {
  switch (c) {
    case '{':
      return JSON::Type::Object;
    case '[':
      return JSON::Type::Array;
    case '"':
      return JSON::Type::String;
    case 't':
    case 'f':
      return JSON::Type::Bool;
    case 'n':
      return JSON::Type::Null;
    default:
      return JSON::Type::Number;
  }
}

}  // namespace

bool jsonimpl::placeSpans(std::string_view bytes, Shadow& sh) {
  sh.spans.clear();
  sh.spans.reserve(sh.nodes.size());
  if (!SpanWalker(bytes, sh.spans).root() || sh.spans.size() != sh.nodes.size()) return false;
  for (size_t k = 0; k < sh.nodes.size(); ++k) {
    if (typeAt(bytes[sh.spans[k].start]) != sh.nodes[k].type) return false;
  }
  return true;
}

base::Result<Decoded> decodeJSON(const Bytes& bytes) {
  std::string keep;
  return jsonimpl::readDocument(bytes, nullptr, keep);
}

base::Result<Decoded> decodeJSONByStripping(const Bytes& bytes) {
  std::string keep;
  return jsonimpl::readDocument(bytes, nullptr, keep, jsonimpl::ReadPath::Stripping);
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

}  // namespace formats
