// The decoding of a catalog document into the records the tools write: the
// document is parsed and checked whole by simdjson, then its tree is read
// straight into the models, passing over what the catalog does not look at.
#include "catalog/decode.h"

#include <simdjson.h>
#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/simdjson_load.h"

namespace catalog {
namespace {

// Returns the number at the start of s in decimal notation (leading white
// space, sign, digits, point, exponent), ignoring what follows; nullopt when
// s does not begin with one.
std::optional<double> leadingNumber(std::string_view s) {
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

// Returns a price per token as the price per million tokens, rounded to six
// decimals; 0 unless x is in (0, 1].
double perMillion(double x) {
  if (!(x > 0 && x <= 1)) return 0;
  double scaled = x * 1000000;
  scaled = scaled * 1000000;
  return std::round(scaled) / 1000000;
}

// Folds one code point the way member names are compared without case.
int32_t foldRune(int32_t r) { return utf8proc_tolower(utf8proc_toupper(r)); }

// Returns true iff a and b are equal when case is ignored (Unicode simple
// folding; invalid bytes compare as bytes).
bool equalFoldUnicode(std::string_view a, std::string_view b) {
  auto* pa = reinterpret_cast<const utf8proc_uint8_t*>(a.data());
  auto* pb = reinterpret_cast<const utf8proc_uint8_t*>(b.data());
  utf8proc_ssize_t na = static_cast<utf8proc_ssize_t>(a.size());
  utf8proc_ssize_t nb = static_cast<utf8proc_ssize_t>(b.size());
  while (na > 0 && nb > 0) {
    utf8proc_int32_t ra = 0, rb = 0;
    const utf8proc_ssize_t la = utf8proc_iterate(pa, na, &ra);
    const utf8proc_ssize_t lb = utf8proc_iterate(pb, nb, &rb);
    if (la <= 0 || lb <= 0) {
      if (la != lb || *pa != *pb) return false;
      pa += 1, pb += 1, na -= 1, nb -= 1;
      continue;
    }
    if (ra != rb && foldRune(ra) != foldRune(rb)) return false;
    pa += la, pb += lb, na -= la, nb -= lb;
  }
  return na == 0 && nb == 0;
}

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns the index in names of the field that member key fills: an exact
// match first, otherwise one without regard to case; -1 when none. Names are
// lower-case ASCII; a key of ASCII alone folds by ASCII rules, and only other
// keys need Unicode folding (the Kelvin sign folds to "k", for instance).
template <size_t N>
int fieldIndex(std::string_view key, const std::string_view (&names)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (key == names[i]) return static_cast<int>(i);
  }
  const bool ascii = std::all_of(key.begin(), key.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  for (size_t i = 0; i < N; ++i) {
    const std::string_view n = names[i];
    if (ascii) {
      if (key.size() != n.size()) continue;
      size_t k = 0;
      while (k < n.size() && lowerASCII(key[k]) == n[k]) ++k;
      if (k == n.size()) return static_cast<int>(i);
    } else if (equalFoldUnicode(key, n)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

constexpr std::string_view kTopFields[] = {"data"};
constexpr std::string_view kModelFields[] = {"id",
                                             "name",
                                             "context_length",
                                             "max_output_tokens",
                                             "capabilities",
                                             "input_modalities",
                                             "output_modalities",
                                             "pricing",
                                             "harrowind"};
enum ModelField { FId, FName, FContext, FOutput, FCaps, FInput, FOutputMods, FPricing, FExt };
constexpr std::string_view kExtFields[] = {"category", "reasoning", "reasoning_default"};
enum ExtField { XCategory, XReasoning, XDefault };
constexpr std::string_view kPrices[] = {"prompt", "completion", "input_cache_read",
                                        "input_cache_write"};

// Nesting beyond this fails the document, as a guard against endless brackets.
constexpr size_t kMaxDepth = 10000;

// What one model object says, before the skip rules. Reused from entry to
// entry, so that its buffers are allocated once.
struct Entry {
  std::string id, name;
  int64_t context = 0, output = 0;
  // The capability set as given: absent, an object, an array (of strings and
  // nulls only when allStrings), or something else.
  enum Caps { CapsNone, CapsObject, CapsArray, CapsOther } caps = CapsNone;
  bool capsAllStrings = true;
  bool capReasoning = false, capVision = false, capTools = false, capToolCalling = false;
  std::vector<std::string> inputModalities, outputModalities;
  double prices[4] = {0, 0, 0, 0};  // the last value of each price name, as a number
  std::string category;
  std::vector<std::string> reasoning;
  std::string reasoningDefault;

  void reset() {
    id.clear();
    name.clear();
    context = output = 0;
    resetCaps(CapsNone);
    inputModalities.clear();
    outputModalities.clear();
    for (double& p : prices) p = 0;
    category.clear();
    reasoning.clear();
    reasoningDefault.clear();
  }
  void resetCaps(Caps kind) {
    caps = kind;
    capsAllStrings = true;
    capReasoning = capVision = capTools = capToolCalling = false;
  }
  // Records capability name as present or absent.
  void setCap(std::string_view capability, bool present) {
    if (capability == "reasoning") {
      capReasoning = present;
    } else if (capability == "vision") {
      capVision = present;
    } else if (capability == "tools") {
      capTools = present;
    } else if (capability == "tool_calling") {
      capToolCalling = present;
    }
  }
};

// Applies the skip rules and the capability rules to one entry, whose
// strings and lists move into the model.
bool toModel(Entry& e, models::Model& m) {
  if (e.id.empty()) return false;
  if (!e.category.empty() && e.category != "text" && e.category != "multimodal") return false;
  for (const std::string& o : e.outputModalities) {
    if (o != "text") return false;
  }
  const bool haveSet =
      e.caps == Entry::CapsObject || (e.caps == Entry::CapsArray && e.capsAllStrings);
  bool reasoning = false, vision = false, tools = false;
  if (haveSet) {
    reasoning = e.capReasoning;
    vision = e.capVision;
    tools = e.capTools || e.capToolCalling;
  } else if (!e.category.empty()) {
    tools = true;
    reasoning = !e.reasoning.empty();
    const auto& in = e.inputModalities;
    vision = std::find(in.begin(), in.end(), "image") != in.end();
  }
  m.id = std::move(e.id);
  m.name = std::move(e.name);
  m.context = e.context;
  m.output = e.output;
  m.reasoning = reasoning;
  m.vision = vision;
  m.tools = tools;
  m.efforts = std::move(e.reasoning);
  m.defaultEffort = std::move(e.reasoningDefault);
  m.cost.input = perMillion(e.prices[0]);
  m.cost.output = perMillion(e.prices[1]);
  m.cost.cacheRead = perMillion(e.prices[2]);
  m.cost.cacheWrite = perMillion(e.prices[3]);
  return true;
}

// A JSON number as the catalog's types need it: an integer when it was
// written without fraction or exponent and fits 64 bits, otherwise a
// floating-point number.
struct NumberValue {
  enum Kind { Int, Float } kind = Int;
  int64_t i = 0;
  double d = 0;
  bool fitsInt64 = true;  // a positive integer may be wider than int64
};

// The tree's values, in document order, turned straight into models: a stack
// of what each open container is for, the current entry, and the list.
// Containers the catalog does not look into are passed over whole.
class CatalogHandler {
 public:
  std::vector<models::Model> models;
  bool dataSeen = false;
  // A value of the wrong type inside the "data" array in force; only the
  // last "data" member counts, so this is decided at the end.
  bool badData = false;
  bool badDocument = false;  // refused outright: the walk is stopped

  bool Null() { return scalar(Value::Null); }
  bool Bool(bool b) { return scalar(b ? Value::True : Value::False); }
  bool Numeric(const NumberValue& n) {
    number_ = n;
    return scalar(Value::Number);
  }
  bool String(std::string_view text) {
    text_ = text;
    return scalar(Value::String);
  }
  bool Key(std::string_view key) {
    if (skip_ > 0) return true;
    Frame& f = stack_.back();
    switch (f.ctx) {
      case Top:
        f.field = fieldIndex(key, kTopFields);
        break;
      case Model:
        f.field = fieldIndex(key, kModelFields);
        break;
      case Ext:
        f.field = fieldIndex(key, kExtFields);
        break;
      case Pricing:
        f.field = -1;
        for (size_t i = 0; i < 4; ++i) {
          if (key == kPrices[i]) f.field = static_cast<int>(i);
        }
        break;
      case CapsObject:
        key_.assign(key);
        break;
      default:
        break;
    }
    return true;
  }
  bool StartObject() { return open(Value::Object); }
  bool StartArray() { return open(Value::Array); }
  bool EndObject() { return close(); }
  bool EndArray() { return close(); }
  // Returns true iff the container just opened is one the catalog ignores.
  bool ignoring() const { return skip_ > 0; }

 private:
  enum class Value { Null, True, False, Number, String, Object, Array };
  // What an open container is for.
  enum Ctx { Top, Data, Model, CapsObject, CapsArray, Pricing, Ext, Strings };
  struct Frame {
    Ctx ctx;
    int field = -1;                            // the member being read, in objects
    std::vector<std::string>* list = nullptr;  // for Strings
  };

  std::vector<Frame> stack_;
  size_t skip_ = 0;  // depth inside a container the catalog ignores
  Entry entry_;
  NumberValue number_;
  std::string_view text_;
  std::string key_;

  bool fail() {
    badDocument = true;
    return false;
  }

  // A wrong type inside the data array spoils that array only: a later
  // "data" member may replace it. The rest of the array is passed over.
  bool wrong() {
    badData = true;
    return true;
  }

  bool depthExceeded() const { return stack_.size() + skip_ >= kMaxDepth; }

  bool open(Value kind) {
    if (depthExceeded()) return fail();
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (stack_.empty()) {
      if (kind != Value::Object) return fail();
      stack_.push_back({Top});
      return true;
    }
    std::optional<Frame> into = container(kind);
    if (!into) return false;
    if (into->ctx == Top) {  // Top stands for "ignored" here
      ++skip_;
    } else {
      stack_.push_back(*into);
    }
    return true;
  }

  bool close() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    const Frame f = stack_.back();
    stack_.pop_back();
    if (f.ctx == Model && !badData) {
      models::Model m;
      if (toModel(entry_, m)) models.push_back(std::move(m));
    }
    return true;
  }

  // Decides what a container value opened at the current place is for; Top
  // means it is ignored. Returns nullopt when the document is refused.
  std::optional<Frame> container(Value kind) {
    Frame& f = stack_.back();
    const bool object = kind == Value::Object;
    switch (f.ctx) {
      case Top:
        if (f.field != 0) return Frame{Top};
        if (object) {
          fail();
          return std::nullopt;
        }
        dataSeen = true;
        badData = false;
        models.clear();
        return Frame{Data};
      case Data:
        if (badData) return Frame{Top};
        if (!object) {
          wrong();
          return Frame{Top};
        }
        entry_.reset();
        return Frame{Model};
      case Model:
        return modelContainer(f.field, object);
      case Ext:
        if (f.field == XReasoning) {
          if (object) {
            wrong();
            return Frame{Top};
          }
          entry_.reasoning.clear();
          return Frame{Strings, -1, &entry_.reasoning};
        }
        if (f.field == XCategory || f.field == XDefault) wrong();
        return Frame{Top};
      case CapsObject:
        entry_.setCap(key_, false);
        return Frame{Top};
      case CapsArray:
        entry_.capsAllStrings = false;
        return Frame{Top};
      case Pricing:
        if (f.field >= 0) entry_.prices[f.field] = 0;
        return Frame{Top};
      case Strings:
        wrong();
        return Frame{Top};
    }
    return Frame{Top};
  }

  std::optional<Frame> modelContainer(int field, bool object) {
    switch (field) {
      case FCaps:
        if (object) {
          entry_.resetCaps(Entry::CapsObject);
          return Frame{CapsObject};
        }
        entry_.resetCaps(Entry::CapsArray);
        return Frame{CapsArray};
      case FInput:
      case FOutputMods: {
        if (object) break;
        auto* list = field == FInput ? &entry_.inputModalities : &entry_.outputModalities;
        list->clear();
        return Frame{Strings, -1, list};
      }
      case FPricing:
        if (!object) break;
        return Frame{Pricing};
      case FExt:
        if (!object) break;
        return Frame{Ext};
      case -1:
        return Frame{Top};
      default:
        break;
    }
    wrong();
    return Frame{Top};
  }

  // A scalar at the current place.
  bool scalar(Value kind) {
    if (skip_ > 0) return true;
    if (stack_.empty()) return fail();  // the document is not an object
    Frame& f = stack_.back();
    switch (f.ctx) {
      case Top:
        if (f.field == 0 && kind != Value::Null) return fail();
        return true;
      case Data:
        if (badData) return true;
        if (kind == Value::Null) {
          entry_.reset();  // an empty entry, skipped for its missing id
          return true;
        }
        return wrong();
      case Model:
        return modelScalar(f.field, kind);
      case Ext:
        switch (f.field) {
          case XCategory:
            return readString(kind, entry_.category);
          case XDefault:
            return readString(kind, entry_.reasoningDefault);
          case XReasoning:
            return kind == Value::Null ? true : wrong();
          default:
            return true;
        }
      case CapsObject:
        entry_.setCap(key_, kind == Value::True);
        return true;
      case CapsArray:
        if (kind == Value::String) {
          entry_.setCap(text_, true);
        } else if (kind == Value::Null) {
          // names the empty capability, which means nothing
        } else {
          entry_.capsAllStrings = false;
        }
        return true;
      case Pricing:
        if (f.field >= 0) entry_.prices[f.field] = priceOf(kind);
        return true;
      case Strings:
        if (kind == Value::String) {
          f.list->emplace_back(text_);
        } else if (kind == Value::Null) {
          f.list->emplace_back();
        } else {
          return wrong();
        }
        return true;
    }
    return true;
  }

  bool modelScalar(int field, Value kind) {
    switch (field) {
      case FId:
        return readString(kind, entry_.id);
      case FName:
        return readString(kind, entry_.name);
      case FContext:
        return readInt(kind, entry_.context);
      case FOutput:
        return readInt(kind, entry_.output);
      case FCaps:
        entry_.resetCaps(kind == Value::Null ? Entry::CapsNone : Entry::CapsOther);
        return true;
      case FInput:
      case FOutputMods:
      case FPricing:
      case FExt:
        return kind == Value::Null ? true : wrong();
      default:
        return true;
    }
  }

  bool readString(Value kind, std::string& out) {
    if (kind == Value::String) {
      out.assign(text_);
    } else if (kind != Value::Null) {
      return wrong();
    }
    return true;
  }

  bool readInt(Value kind, int64_t& out) {
    if (kind == Value::Number && number_.kind == NumberValue::Int && number_.fitsInt64) {
      out = number_.i;
    } else if (kind != Value::Null) {
      return wrong();
    }
    return true;
  }

  double priceOf(Value kind) const {
    if (kind == Value::Number) return number_.d;
    if (kind == Value::String) return leadingNumber(text_).value_or(0);
    return 0;
  }
};

// Sends the value e and everything in it that the handler looks at to the
// handler, in document order; containers it ignores are passed over whole.
// Returns false when the handler refuses the document. The recursion follows
// the catalog's own few levels only.
bool walk(simdjson::dom::element e, CatalogHandler& h) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::OBJECT:
      if (!h.StartObject()) return false;
      if (!h.ignoring()) {
        const simdjson::dom::object object = e.get_object().value_unsafe();
        for (const simdjson::dom::key_value_pair member : object) {
          if (!h.Key(member.key) || !walk(member.value, h)) return false;
        }
      }
      return h.EndObject();
    case element_type::ARRAY:
      if (!h.StartArray()) return false;
      if (!h.ignoring()) {
        const simdjson::dom::array array = e.get_array().value_unsafe();
        for (const simdjson::dom::element item : array) {
          if (!walk(item, h)) return false;
        }
      }
      return h.EndArray();
    case element_type::STRING:
      return h.String(e.get_string().value_unsafe());
    case element_type::INT64: {
      NumberValue n;
      n.i = e.get_int64().value_unsafe();
      n.d = static_cast<double>(n.i);
      return h.Numeric(n);
    }
    case element_type::UINT64: {
      NumberValue n;
      const uint64_t u = e.get_uint64().value_unsafe();
      n.fitsInt64 = u <= uint64_t(std::numeric_limits<int64_t>::max());
      n.i = static_cast<int64_t>(u);
      n.d = static_cast<double>(u);
      return h.Numeric(n);
    }
    case element_type::DOUBLE: {
      NumberValue n;
      n.kind = NumberValue::Float;
      n.d = e.get_double().value_unsafe();
      return h.Numeric(n);
    }
    case element_type::BOOL:
      return h.Bool(e.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return h.Null();
  }
  return false;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns the length of the first JSON value of text when that value is an
// object whose brackets close, else npos. Strings are passed over with their
// escapes; whether the value is well-formed is for the parser to say.
size_t firstObjectEnd(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i == text.size() || text[i] != '{') return std::string_view::npos;
  size_t depth = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (i >= text.size()) return std::string_view::npos;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

// Returns text with every integer too wide for 64 bits written with a
// fraction (digits ".0"): simdjson refuses such integers, while the catalog
// reads them as the floating-point numbers they are. Strings are copied as
// they are.
std::string widenIntegers(std::string_view text) {
  std::string out;
  out.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      size_t j = i + 1;
      for (; j < text.size() && text[j] != '"'; ++j) {
        if (text[j] == '\\') ++j;
      }
      j = std::min(j + 1, text.size());
      out.append(text.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      size_t j = i;
      while (j < text.size() &&
             (text[j] == '-' || text[j] == '+' || text[j] == '.' || text[j] == 'e' ||
              text[j] == 'E' || (text[j] >= '0' && text[j] <= '9'))) {
        ++j;
      }
      const std::string_view token = text.substr(i, j - i);
      out.append(token);
      const std::string_view digits = token.substr(token.front() == '-' ? 1 : 0);
      const bool integer = !digits.empty() && digits.front() != '0' &&
                           digits.find_first_not_of("0123456789") == std::string_view::npos;
      if (integer) {
        const char* first = token.data();
        const char* last = first + token.size();
        int64_t s = 0;
        uint64_t u = 0;
        const bool fits = token.front() == '-' ? std::from_chars(first, last, s).ec == std::errc()
                                               : std::from_chars(first, last, u).ec == std::errc();
        if (!fits) out.append(".0");
      }
      i = j;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  out.reserve(out.size() + simdjson::SIMDJSON_PADDING);
  return out;
}

// Parses text[0, size), which has simdjson's padding readable after it, and
// reads the catalog from it.
base::Result<std::vector<models::Model>> decodeParsed(const char* text, size_t size, bool& parsed) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  parsed = parser.allocate(size, kMaxDepth) == simdjson::SUCCESS &&
           parser.parse(text, size, false).get(root) == simdjson::SUCCESS;
  if (!parsed) return base::Fail(kInvalidCatalog);
  CatalogHandler handler;
  if (!walk(root, handler) || handler.badDocument || handler.badData || !handler.dataSeen) {
    return base::Fail(kInvalidCatalog);
  }
  return std::move(handler.models);
}

}  // namespace

static_assert(kDecodePadding >= simdjson::SIMDJSON_PADDING);

base::Result<std::vector<models::Model>> decodeValue(std::string& text) {
  if (auto loaded = LoadSimdjson(); !loaded) return base::Fail(loaded.error());
  // A byte order mark is not JSON.
  if (text.starts_with("\xEF\xBB\xBF")) return base::Fail(kInvalidCatalog);
  // Most catalogs are one object and nothing else, parsed as they are. Any
  // other text is cut after its first value, and integers too wide for 64
  // bits are given a fraction, before it is parsed again.
  const size_t size = text.size();
  text.reserve(size + simdjson::SIMDJSON_PADDING);
  bool parsed = false;
  auto models = decodeParsed(text.data(), size, parsed);
  if (parsed) return models;
  const size_t end = firstObjectEnd(text);
  if (end == std::string_view::npos) return base::Fail(kInvalidCatalog);
  // A NUL byte ends the text, so a first value that holds one is cut off.
  const std::string_view first(text.data(), end);
  if (first.find('\0') != std::string_view::npos) return base::Fail(kInvalidCatalog);
  const std::string again = widenIntegers(first);
  return decodeParsed(again.data(), again.size(), parsed);
}
}  // namespace catalog
