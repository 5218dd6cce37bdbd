// JSON files that people also edit by hand (comments, trailing commas): the
// ordered value tree, a reader that keeps numbers as written and members in
// file order, one writer whose bytes are fixed, and the edit cycle that leaves
// unchanged files alone.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace formats {

// A file's content; nullopt stands for a missing file.
using Bytes = std::optional<std::string>;

// Refusals. Each message is exactly what the user sees after the file's path.
inline constexpr base::Sentinel ErrUnterminatedComment{"unterminated JSONC block comment"};
inline constexpr base::Sentinel ErrInvalidJSON{
    "the file is not valid JSON, so it was left unchanged"};
inline constexpr base::Sentinel ErrNestedTooDeeply{
    "the file is nested too deeply, so it was left unchanged"};
inline constexpr base::Sentinel ErrNotUTF8{
    "the file is not valid UTF-8 text, so it was left unchanged"};
// What a console's ">" writes on some systems; the editors read UTF-8 only.
inline constexpr base::Sentinel ErrUTF16{
    "the file is UTF-16 text, so it was left unchanged; save it as UTF-8"};
inline constexpr base::Sentinel ErrNotJSONObject{
    "the file does not hold a JSON object, so it was left unchanged"};
// Carried by obj()'s error, whose message is
// "<dotted.path> is not an object, so the file was left unchanged".
inline constexpr base::Sentinel ErrNotAnObject{"is not an object, so the file was left unchanged"};

// Returns true iff bytes are UTF-16 text: they begin with its byte order
// mark (FF FE or FE FF), or read as ASCII with a zero byte beside each
// character.
bool isUTF16(std::string_view bytes);

struct JSONMember;

// "<", ">" and "&" in written strings: as they are, or as \u003c, \u003e
// and \u0026.
enum class HTMLChars { AsIs, Escaped };

// One JSON value. Objects hold their members in a vector: in file order for a
// decoded file, with unique keys (a key written twice in a file keeps its last
// value at the place of its first occurrence). Numbers are held as their
// literal text, so 1.50, 1e3 and 20-digit integers survive a rewrite unchanged.
// The fields are public; keep keys unique when editing `members` directly.
struct JSON {
  enum class Type { Null, Bool, Number, String, Array, Object };

  Type type = Type::Null;
  bool boolean = false;  // Bool
  // String: UTF-8 text; Number: the literal. Object: empty, or the text of an
  // empty object as its file writes it with blanks or comments between the
  // braces ("{ }", "{\n}"), which the editor writes again should the object
  // be emptied after it was filled.
  std::string text;
  std::vector<JSON> items;          // Array
  std::vector<JSONMember> members;  // Object

  // Constructors of each kind of value.
  static JSON null();
  static JSON flag(bool b);
  static JSON str(std::string s);
  // A number from its literal text, which must be a valid JSON number.
  static JSON num(std::string literal);
  static JSON integer(int64_t n);
  // The shortest decimal text that reads back to d, without exponent unless
  // |d| < 1e-6 or |d| >= 1e21 (then "1e-7", "1e+21"). A NaN or infinity gives
  // a number that encoding refuses.
  static JSON real(double d);
  // (No default argument: a vector of this still incomplete type cannot be
  // built inside the class with every compiler.)
  static JSON array();
  static JSON array(std::vector<JSON> items);
  static JSON object(std::initializer_list<JSONMember> members = {});
  // An object of the members in their order, in time linear in their number;
  // a key given twice keeps its last value at the place of its first.
  static JSON object(std::vector<JSONMember> members);

  bool isNull() const { return type == Type::Null; }
  bool isString() const { return type == Type::String; }
  bool isArray() const { return type == Type::Array; }
  bool isObject() const { return type == Type::Object; }

  // Returns the member's value, or nullptr when this is not an object or has
  // no such member.
  JSON* find(std::string_view key);
  const JSON* find(std::string_view key) const;
  // Sets the member: replaces the value in place when the key exists, else
  // appends it. A value that is not an object becomes an empty object first.
  // Returns the stored value.
  JSON& set(std::string key, JSON value);
  // Removes the member; returns true iff it was there.
  bool erase(std::string_view key);

  // Deep equality; object members compare without regard to order.
  bool operator==(const JSON& other) const;
};

struct JSONMember {
  std::string key;
  JSON value;
};

// Returns true iff text is an empty object with only JSON white space,
// comments and at most one comma, and some of them, between its braces: the
// texts JSON::text keeps for an object.
bool isLooseEmptyObject(std::string_view text);

// Returns the string at the path of keys, or "" when a key is missing, a value
// on the way is not an object, or the value found is not a string.
std::string textAt(const JSON& v, const std::vector<std::string>& keys);

// Returns bytes with comments and trailing commas neutralised: a leading UTF-8
// BOM is dropped, each comment becomes one blank (a line comment keeps its line
// break), a comma followed only by blanks/comments before "}" or "]" becomes a
// blank; strings are copied untouched. Fails with ErrUnterminatedComment.
base::Result<std::string> stripJSONC(std::string_view bytes);

// A decoded file: the top-level object, and whether the file held one (false
// when it was missing, empty, or only white space and comments).
struct Decoded {
  JSON doc = JSON::object();
  bool found = false;
};

// Returns the document of a file's bytes (nullopt: missing file, an empty
// document). Only the first JSON value is read; text after it is ignored.
// Fails with ErrUnterminatedComment, ErrInvalidJSON (also for nesting deeper
// than 1000 levels) or ErrNotJSONObject.
base::Result<Decoded> decodeJSON(const Bytes& bytes);

// Reads bytes the plain way, stripJSONC and then a strict reader, with the
// same results as decodeJSON, whose reader takes comments and trailing commas
// itself wherever that reads the same. Kept to test that it does.
base::Result<Decoded> decodeJSONByStripping(const Bytes& bytes);

// Returns the compact text of v: no white space, object keys in ascending byte
// order at every level, "<", ">" and "&" written as they are, no line feed.
// Strings escape '"', '\\', \n \r \t \b \f, other control characters as
// \u00XX, U+2028/U+2029 as \u2028/\u2029, a lone low surrogate (read from
// an escape) as its escape, other invalid UTF-8 as U+FFFD.
// Fails only for a number made by JSON::real of a NaN or infinity.
base::Result<std::string> encodeJSON(const JSON& v);

// Like encodeJSON, but object members are written in the order they are held
// (build records in their declared field order), and "<", ">" and "&" as
// html asks.
base::Result<std::string> encodeJSONInOrder(const JSON& v, HTMLChars html);

// Returns the JSON string literal of s as encodeJSON writes it: a valid TOML
// basic string and a valid YAML double-quoted scalar.
std::string quoteJSON(std::string_view s);

// Returns the string that text holds when text is exactly one JSON string
// literal (white space around it allowed) in valid UTF-8; nullopt otherwise.
// Reads YAML double-quoted scalars, whose escapes ours share.
std::optional<std::string> readJSONString(std::string_view text);

// An edit of a document in place; an error stops the edit and is returned
// unchanged.
using JSONEdit = std::function<base::Status(JSON& doc)>;

// A member as its file writes it: its value's text, comments and layout
// inside it included; and the blanks and comments that follow it on its line
// after its comma when the member has the line to itself and they end in a
// comment ("  // the default"), else "".
struct MemberText {
  std::string value;
  std::string comment;
};

// How editJSON writes what it writes. The tools' files take the defaults;
// the program's own state file lists the members of a new entry in the order
// they were built and escapes "<", ">" and "&" everywhere.
enum class NewMembers { Sorted, AsBuilt };
// A changed file: only its changed members rewritten, every other byte kept;
// or written whole in the layout below.
enum class ChangedFile { Changes, Whole };
struct JSONStyle {
  // Members of a value the file did not hold: in ascending byte order, or in
  // the order the edit put them. (Members added to an object the file holds
  // follow its own, in ascending byte order, unless the document holds them
  // before one of its own.)
  NewMembers newMembers = NewMembers::Sorted;
  // "<", ">" and "&" in written values; keys the writer re-encodes in an
  // object the file holds are always written escaped.
  HTMLChars html = HTMLChars::AsIs;
  ChangedFile changed = ChangedFile::Changes;
  // Members as a file wrote them (memberTexts), by their paths of keys
  // joined by "." (none after an empty first key): a value the edit puts at
  // such a place is written as its text when that reads as the value, and a
  // member added there on a line of its own takes its comment after it.
  std::map<std::string, MemberText> written = {};
  // The places (joined the same way) of members whose comment on their line
  // after them goes with them when the edit takes them out: the caller keeps
  // it (memberTexts) to write it again. Any other comment in what the edit
  // takes out stays. Read once the edit has run, which may fill it.
  std::set<std::string> commentGoes = {};
};

// Returns the text of the member at each path of keys in bytes, nullopt for
// a member that is missing (or for all when the bytes do not read).
std::vector<std::optional<MemberText>> memberTexts(
    const Bytes& bytes, const std::vector<std::vector<std::string>>& paths);

// The apply or drop of every JSON file. Decodes bytes (nullopt: missing file),
// runs edit on the document (in which each empty object that the file writes
// with blanks between its braces holds that text in JSON::text), and returns:
//  - bytes exactly as given (nullopt for a missing file) when the document's
//    content did not change, so comments, BOM and layout are kept;
//  - for a file that held an object, its bytes with only the text of the
//    members the edit added, replaced or deleted changed: comments, layout,
//    escapes, number literals, BOM and line breaks elsewhere stay. New members
//    follow the existing ones in ascending byte order, in the file's
//    indentation and line break, on one line in a one-line object; one that
//    the document holds before a member that stays (a member put back where
//    it was) goes right after the member before it there, or before the
//    first one; an object the edit empties is written "{}", or as the text
//    its JSON::text holds ("{ }"). A key the file writes twice holds the
//    value of its last member, which the edit changes, the earlier ones
//    staying as written (all go when the edit deletes the key);
//  - otherwise (a new or empty file, a change that does not read back as
//    the document, or style.changed set to Whole) the document written with two-space indentation,
//    LF line breaks and a final line feed, each object's keys in the file's order and new keys
//    after them in ascending byte order ("<", ">", "&" kept as they are in values; style may change
//    both).
// Fails with decodeJSON's errors, the edit's error, encodeJSON's error, or
// for a file of 4 GiB or more.
base::Result<Bytes> editJSON(const Bytes& bytes, const JSONEdit& edit, const JSONStyle& style = {});

// Returns the object at the path of keys, creating missing members and
// replacing null ones with empty objects; an empty path gives doc itself.
// Fails with ErrNotAnObject, message "<keys up to the bad one joined by '.'>
// is not an object, so the file was left unchanged".
base::Result<JSON*> obj(JSON& doc, const std::vector<std::string>& keys);

// Deletes the member at the path of keys (nothing when missing or when a value
// on the way is not an object), then removes each object on the path that is
// left empty, up to but not including doc itself.
void del(JSON& doc, const std::vector<std::string>& keys);

}  // namespace formats
