// The catalog decoder as it was before the event-driven one: a tree of values
// built by nlohmann's reader, then read field by field. Kept only as the
// reference that the differential fuzz target compares the new decoder with.
#pragma once

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "catalog/catalog.h"

namespace reference {

using catalog::kMaxCatalogBytes;
constexpr char kInvalidCatalog[] = "models endpoint returned an invalid catalog";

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

// A decoded JSON value, kept only as deep as the catalog is read; containers
// deeper than that are remembered by their kind alone.
struct Value {
  enum Kind { Null, Bool, Int, Uint, Float, String, Array, Object } kind = Null;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string s;
  std::vector<std::string> keys;  // an object's member names, in document order
  std::vector<Value> items;       // an array's elements, or an object's member values
};

// Nesting beyond this fails the document, as a guard against endless brackets.
constexpr size_t kMaxDepth = 10000;
// Containers nested deeper than this are not kept: the catalog needs none.
constexpr size_t kKeptDepth = 6;

// Builds a Value from the parser's events.
class Builder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  Value root;

  bool null() { return add(Value{}); }
  bool boolean(bool v) {
    Value x;
    x.kind = Value::Bool;
    x.b = v;
    return add(std::move(x));
  }
  bool number_integer(number_integer_t v) {
    Value x;
    x.kind = Value::Int;
    x.i = v;
    return add(std::move(x));
  }
  bool number_unsigned(number_unsigned_t v) {
    Value x;
    x.kind = Value::Uint;
    x.u = v;
    return add(std::move(x));
  }
  bool number_float(number_float_t v, const string_t&) {
    Value x;
    x.kind = Value::Float;
    x.d = v;
    return add(std::move(x));
  }
  bool string(string_t& v) {
    Value x;
    x.kind = Value::String;
    x.s = std::move(v);
    return add(std::move(x));
  }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Value::Object); }
  bool start_array(std::size_t) { return open(Value::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    if (skipped_ == 0) open_.back().keys.push_back(std::move(k));
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  std::vector<Value> open_;  // the containers being filled, outermost first
  size_t skipped_ = 0;       // how many containers deep we are below the kept ones

  bool add(Value v) {
    if (skipped_ > 0) return true;
    if (open_.empty()) {
      root = std::move(v);
    } else {
      open_.back().items.push_back(std::move(v));
    }
    return true;
  }
  bool open(Value::Kind kind) {
    if (open_.size() + skipped_ >= kMaxDepth) return false;
    if (skipped_ > 0 || open_.size() >= kKeptDepth) {
      if (skipped_ == 0) {
        Value placeholder;
        placeholder.kind = kind;
        add(std::move(placeholder));
      }
      ++skipped_;
      return true;
    }
    Value v;
    v.kind = kind;
    open_.push_back(std::move(v));
    return true;
  }
  bool close() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    Value v = std::move(open_.back());
    open_.pop_back();
    return add(std::move(v));
  }
};

// Folds one code point the way member names are compared without case.
inline int32_t foldRune(int32_t r) { return utf8proc_tolower(utf8proc_toupper(r)); }

// Returns true iff a and b are equal when case is ignored (Unicode simple folding).
inline bool equalFold(std::string_view a, std::string_view b) {
  auto* pa = reinterpret_cast<const utf8proc_uint8_t*>(a.data());
  auto* pb = reinterpret_cast<const utf8proc_uint8_t*>(b.data());
  utf8proc_ssize_t na = static_cast<utf8proc_ssize_t>(a.size());
  utf8proc_ssize_t nb = static_cast<utf8proc_ssize_t>(b.size());
  while (na > 0 && nb > 0) {
    utf8proc_int32_t ra = 0, rb = 0;
    const utf8proc_ssize_t la = utf8proc_iterate(pa, na, &ra);
    const utf8proc_ssize_t lb = utf8proc_iterate(pb, nb, &rb);
    if (la <= 0 || lb <= 0) {
      if (la != lb || *pa != *pb) return false;  // invalid bytes compare as bytes
      pa += 1, pb += 1, na -= 1, nb -= 1;
      continue;
    }
    if (ra != rb && foldRune(ra) != foldRune(rb)) return false;
    pa += la, pb += lb, na -= la, nb -= lb;
  }
  return na == 0 && nb == 0;
}

// Returns the index in names of the field that member key fills: an exact
// match first, otherwise one without regard to case; -1 when none.
inline int fieldIndex(const std::string& key, std::initializer_list<const char*> names) {
  int i = 0;
  for (const char* n : names) {
    if (key == n) return i;
    ++i;
  }
  i = 0;
  for (const char* n : names) {
    if (equalFold(key, n)) return i;
    ++i;
  }
  return -1;
}

// The decoding of one document; ok turns false at the first value of the wrong type.
struct Decoder {
  bool ok = true;

  void readString(const Value& v, std::string& out) {
    if (v.kind == Value::String) {
      out = v.s;
    } else if (v.kind != Value::Null) {
      ok = false;
    }
  }
  void readInt(const Value& v, int64_t& out) {
    if (v.kind == Value::Int) {
      out = v.i;
    } else if (v.kind == Value::Uint && v.u <= uint64_t(std::numeric_limits<int64_t>::max())) {
      out = static_cast<int64_t>(v.u);
    } else if (v.kind != Value::Null) {
      ok = false;
    }
  }
  void readStrings(const Value& v, std::vector<std::string>& out) {
    if (v.kind == Value::Null) return;
    if (v.kind != Value::Array) {
      ok = false;
      return;
    }
    out.clear();
    for (const Value& item : v.items) {
      out.emplace_back();
      readString(item, out.back());
    }
  }
};

// What one model object of the catalog says, before the skip rules.
struct Entry {
  std::string id, name;
  int64_t context = 0, output = 0;
  std::optional<Value> capabilities;  // kept unparsed
  std::vector<std::string> inputModalities, outputModalities;
  std::vector<std::pair<std::string, Value>> pricing;
  std::string category;
  std::vector<std::string> reasoning;
  std::string reasoningDefault;
};

inline void readExtension(Decoder& d, const Value& v, Entry& e) {
  if (v.kind == Value::Null) return;
  if (v.kind != Value::Object) {
    d.ok = false;
    return;
  }
  for (size_t i = 0; i < v.keys.size() && d.ok; ++i) {
    switch (fieldIndex(v.keys[i], {"category", "reasoning", "reasoning_default"})) {
      case 0:
        d.readString(v.items[i], e.category);
        break;
      case 1:
        d.readStrings(v.items[i], e.reasoning);
        break;
      case 2:
        d.readString(v.items[i], e.reasoningDefault);
        break;
      default:
        break;
    }
  }
}

inline void readEntry(Decoder& d, const Value& v, Entry& e) {
  if (v.kind == Value::Null) return;
  if (v.kind != Value::Object) {
    d.ok = false;
    return;
  }
  for (size_t i = 0; i < v.keys.size() && d.ok; ++i) {
    const Value& m = v.items[i];
    switch (
        fieldIndex(v.keys[i], {"id", "name", "context_length", "max_output_tokens", "capabilities",
                               "input_modalities", "output_modalities", "pricing", "harrowind"})) {
      case 0:
        d.readString(m, e.id);
        break;
      case 1:
        d.readString(m, e.name);
        break;
      case 2:
        d.readInt(m, e.context);
        break;
      case 3:
        d.readInt(m, e.output);
        break;
      case 4:
        if (m.kind == Value::Null) {
          e.capabilities.reset();
        } else {
          e.capabilities = m;
        }
        break;
      case 5:
        d.readStrings(m, e.inputModalities);
        break;
      case 6:
        d.readStrings(m, e.outputModalities);
        break;
      case 7:
        if (m.kind == Value::Object) {
          for (size_t j = 0; j < m.keys.size(); ++j) e.pricing.emplace_back(m.keys[j], m.items[j]);
        } else if (m.kind != Value::Null) {
          d.ok = false;
        }
        break;
      case 8:
        readExtension(d, m, e);
        break;
      default:
        break;
    }
  }
}

// Returns the number at the start of s in decimal notation (leading white
// space, sign, digits, point, exponent), ignoring what follows; nullopt when
// s does not begin with one.
inline std::optional<double> leadingNumber(std::string_view s) {
  size_t p = 0;
  while (p < s.size() && (s[p] == ' ' || (s[p] >= '\t' && s[p] <= '\r'))) ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  const size_t start = p;
  auto digits = [&] {
    const size_t from = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    return p - from;
  };
  size_t mantissa = digits();
  if (p < s.size() && s[p] == '.') {
    ++p;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    const size_t mark = p++;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    if (digits() == 0) p = mark;  // "1e" is the number 1 and a letter
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data() + start, s.data() + p, v);
  if (ec == std::errc::result_out_of_range) {
    // Too large gives no price either way; too small rounds to nothing.
    v = 0;
  } else if (ec != std::errc() || end != s.data() + p) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// Returns a price per token (any JSON value) as the price per million tokens,
// rounded to six decimals; 0 unless the value is a number in (0, 1].
inline double perMillion(const Value* v) {
  if (v == nullptr) return 0;
  double x = 0;
  switch (v->kind) {
    case Value::Int:
      x = static_cast<double>(v->i);
      break;
    case Value::Uint:
      x = static_cast<double>(v->u);
      break;
    case Value::Float:
      x = v->d;
      break;
    case Value::String:
      x = leadingNumber(v->s).value_or(0);
      break;
    default:
      return 0;
  }
  if (!(x > 0 && x <= 1)) return 0;
  double scaled = x * 1000000;
  scaled = scaled * 1000000;
  return std::round(scaled) / 1000000;
}

// Returns the last value of the pricing member name, or null.
inline const Value* price(const Entry& e, std::string_view name) {
  const Value* found = nullptr;
  for (const auto& [k, v] : e.pricing) {
    if (k == name) found = &v;
  }
  return found;
}

// Applies the skip rules and the capability rules to one entry.
inline std::optional<targets::Model> toModel(const Entry& e) {
  if (e.id.empty()) return std::nullopt;
  if (!e.category.empty() && e.category != "text" && e.category != "multimodal") {
    return std::nullopt;
  }
  for (const std::string& m : e.outputModalities) {
    if (m != "text") return std::nullopt;
  }

  bool haveSet = false;
  std::set<std::string> present;
  if (e.capabilities && e.capabilities->kind == Value::Object) {
    haveSet = true;
    const Value& caps = *e.capabilities;
    for (size_t i = 0; i < caps.keys.size(); ++i) {
      const Value& v = caps.items[i];
      if (v.kind == Value::Bool && v.b) {
        present.insert(caps.keys[i]);
      } else {
        present.erase(caps.keys[i]);
      }
    }
  } else if (e.capabilities && e.capabilities->kind == Value::Array) {
    const auto& items = e.capabilities->items;
    haveSet = std::all_of(items.begin(), items.end(), [](const Value& v) {
      return v.kind == Value::String || v.kind == Value::Null;
    });
    if (haveSet) {
      for (const Value& v : items) present.insert(v.s);
    }
  }
  if (!haveSet && !e.category.empty()) {
    present.insert("tools");
    if (!e.reasoning.empty()) present.insert("reasoning");
    const auto& in = e.inputModalities;
    if (std::find(in.begin(), in.end(), "image") != in.end()) present.insert("vision");
  }

  targets::Model m;
  m.ID = e.id;
  m.Name = e.name;
  m.Context = e.context;
  m.Output = e.output;
  m.Reasoning = present.count("reasoning") > 0;
  m.Vision = present.count("vision") > 0;
  m.Tools = present.count("tools") > 0 || present.count("tool_calling") > 0;
  m.Efforts = e.reasoning;
  m.DefaultEffort = e.reasoningDefault;
  m.Cost.Input = perMillion(price(e, "prompt"));
  m.Cost.Output = perMillion(price(e, "completion"));
  m.Cost.CacheRead = perMillion(price(e, "input_cache_read"));
  m.Cost.CacheWrite = perMillion(price(e, "input_cache_write"));
  return m;
}

inline base::Result<std::vector<targets::Model>> decodeValue(std::string_view text) {
  Builder builder;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                       nlohmann::json::input_format_t::json, false);
  } catch (...) {
    parsed = false;
  }
  if (!parsed || builder.root.kind != Value::Object) return base::Fail(kInvalidCatalog);

  Decoder d;
  const Value& top = builder.root;
  const Value* data = nullptr;
  for (size_t i = 0; i < top.keys.size(); ++i) {
    if (fieldIndex(top.keys[i], {"data"}) != 0) continue;
    const Value& v = top.items[i];
    if (v.kind == Value::Array) {
      data = &v;
    } else if (v.kind != Value::Null) {
      return base::Fail(kInvalidCatalog);
    }
  }
  if (data == nullptr) return base::Fail(kInvalidCatalog);

  std::vector<Entry> entries(data->items.size());
  for (size_t i = 0; i < entries.size() && d.ok; ++i) readEntry(d, data->items[i], entries[i]);
  if (!d.ok) return base::Fail(kInvalidCatalog);

  std::vector<targets::Model> models;
  for (const Entry& e : entries) {
    if (auto m = toModel(e)) models.push_back(std::move(*m));
  }
  return models;
}

inline base::Result<std::vector<targets::Model>> decodeCatalog(std::string_view body) {
  BodyReader reader;
  reader.feed(body);
  if (reader.notObject || reader.overflow) return base::Fail(kInvalidCatalog);
  return decodeValue(reader.data);
}

}  // namespace reference
