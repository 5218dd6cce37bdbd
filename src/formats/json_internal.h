// What the JSON reader, writer and edit cycle share inside this library: the
// record of a document as it was read, and the entry points that use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "formats/json.h"

namespace formats::jsonimpl {

// Deeper documents are refused rather than risking the stack in the
// recursive writers; no configuration file comes near this.
inline constexpr size_t kMaxDepth = 1000;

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

  // Where a value stands in the file's bytes: the value itself, where its
  // member starts (the key's opening quote; an array item starts with its
  // value) and the comma after it, if any.
  struct Span {
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t start = 0, end = 0;
    uint32_t lead = 0;
    uint32_t comma = kNone;
  };

  // Asked for: a key written twice keeps every member of the file, as the
  // file writes them (the tree keeps its last value at the place of its
  // first, and so does the shadow without this).
  bool keepTwice = false;
  // Found: an object of the file writes a key twice.
  bool twice = false;
  const char* base = nullptr;
  std::vector<Node> nodes;  // the root is the first one
  // The span of each node, once placeSpans has placed them.
  std::vector<Span> spans;

  const Span& span(const Node& n) const { return spans[static_cast<size_t>(&n - nodes.data())]; }

  const Node& root() const { return nodes.front(); }
  std::string_view key(const Node& n) const { return {base + n.key, n.keyLen}; }
  std::string_view text(const Node& n) const { return {base + n.text, n.textLen}; }
  // The first child of a container, and the sibling after a value.
  const Node* first(const Node& n) const { return &n + 1; }
  const Node* after(const Node& n) const { return &n + n.size; }
};

// Reads bytes as decodeJSON does; with sh, also records the shadow, whose
// views point into buf. With ReadPath::Stripping the bytes are always
// stripped first and read strictly.
enum class ReadPath { Direct, Stripping };
base::Result<Decoded> readDocument(const Bytes& bytes, Shadow* sh, std::string& buf,
                                   ReadPath path = ReadPath::Direct);

// Returns whether bytes read as doc, as readDocument reads them, without
// building a tree; nullopt when only readDocument can tell.
std::optional<bool> readsAs(std::string_view bytes, const JSON& doc);

// Places every value of sh (read from bytes) in bytes, filling sh.spans.
// Returns false when the file's values do not match the record one for one
// (a key written twice in an object, unless sh keeps them).
bool placeSpans(std::string_view bytes, Shadow& sh);

// How the writer lays out and orders what it writes.
enum class Layout { Compact, Indented };
enum class KeyOrder { Sorted, AsHeld };
struct WriteOptions {
  Layout layout = Layout::Compact;
  KeyOrder order = KeyOrder::Sorted;
  HTMLChars html = HTMLChars::AsIs;
};

// Writes v. With old (a value of the shadow sh), objects the old document had
// at the same place keep its key order, keys new there following in ascending
// byte order; with KeyOrder::Sorted, those v holds before a key of old
// follow the key of old before them in v instead (or come first). reserve is a hint of the size to
// come. Fails only for a number made by JSON::real of a NaN or infinity.
base::Result<std::string> write(const JSON& v, const WriteOptions& options,
                                const Shadow* sh = nullptr, const Shadow::Node* old = nullptr,
                                size_t reserve = 0);

// Returns s with every invalid byte replaced by U+FFFD.
std::string sanitizeUTF8(std::string_view s);

// Strings are equal when they are, or when they are written the same way:
// each invalid UTF-8 byte becomes U+FFFD.
bool sameText(std::string_view a, std::string_view b);

// Returns the members of the object v in ascending byte order of their keys.
std::vector<const JSONMember*> sortedMembers(const JSON& v);

// JSON's own white space, which leaves form feeds and vertical tabs alone.
// Merges repeated keys of one object: the last value stays, at the place of
// the first occurrence. Linear in the number of members.
void mergeDuplicates(std::vector<JSONMember>& members);

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace formats::jsonimpl
