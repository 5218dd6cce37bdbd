// A line editor for TOML files: it recognises table headers and top-level key
// lines by pattern and replaces, removes or appends whole lines and tables,
// carrying every line it does not recognise along untouched.
#pragma once

#include <re2/re2.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "formats/json.h"

namespace formats {

// The file holds a zero byte; it is refused before any edit.
inline constexpr base::Sentinel ErrNotText{"the file is not text, so it was left unchanged"};

// A TOML file as lines.
struct TOMLDoc {
  std::vector<std::string> lines;  // without their line breaks
  bool crlf = false;               // written back with CR LF after every line
  bool bom = false;                // written back with a UTF-8 byte order mark
  // What follows the last non-blank line: its line break and the blank lines
  // after it, "\n" standing for the document's line break; empty when the
  // file did not end with a line break.
  std::string ending = "\n";
};

// Answers whether a table name (its dotted parts) belongs to the caller.
using TOMLPredicate = std::function<bool(const std::vector<std::string>& name)>;

// Returns the document of the bytes: a leading byte order mark noted and
// dropped, CR LF noted and folded, trailing line feeds removed and the file's
// ending noted. Never fails.
TOMLDoc parseTOML(std::string_view data);

// Returns the content to write: the byte order mark if the file had one, the
// lines up to the last non-blank one with the document's line break between
// them, then the file's ending; empty when every line is blank.
std::string bytes(const TOMLDoc& doc);

// Returns the indexes of the header lines, ascending; lines inside a
// multi-line string are never headers.
std::vector<size_t> headers(const TOMLDoc& doc);

// Returns the dotted parts of a header line's table name, or an empty list
// when the line is not a header.
std::vector<std::string> headerName(std::string_view line);

// Returns the parts of a dotted key; quoted stretches keep their dots.
// An empty text gives one empty part.
std::vector<std::string> splitDotted(std::string_view text);

// Where a line ends in terms of multi-line strings.
enum class TOMLStringState { None, Basic, Literal };

// Which lines are text of a multi-line string (basic or literal): such a line
// is never a header or a key line. The line that opens a string is not inside
// it. openAtEnd tells that the last string is never closed; such a file is
// no TOML, and each line's own count of delimiters then decides, an odd count
// opening or closing a string.
struct TOMLStrings {
  std::vector<bool> inside;  // one per line
  bool openAtEnd = false;
};

// Returns the multi-line string lines of the document. Never fails.
TOMLStrings stringLines(const TOMLDoc& doc);

// Returns the index of the first top-level key line with that key, or -1.
// A key line's value may go on over the lines of a multi-line string; setTop
// and delTop replace and remove those lines with it.
long topLine(const TOMLDoc& doc, std::string_view key);

// Returns the string value of a top-level key, or empty when the key is
// missing or its value is not a one-line string.
std::string topString(const TOMLDoc& doc, std::string_view key);

// Returns the raw value text (undecoded, comment included) of the key in the
// first table of that name that has it, or empty.
std::string tableString(const TOMLDoc& doc, const std::vector<std::string>& name,
                        std::string_view key);

// Removes every table whose name the predicate accepts; the top-level section
// is never removed.
void dropTables(TOMLDoc& doc, const TOMLPredicate& owned);

// Puts the block where the first accepted table was and removes all accepted
// tables; appends the block when none was there.
void replaceTables(TOMLDoc& doc, const TOMLPredicate& owned, const std::vector<std::string>& block);

// Sets a top-level key to the value text (already written as TOML), replacing
// its first line or inserting after the top-level section's last non-blank line
// (with an empty line after it when the document starts with a table).
void setTop(TOMLDoc& doc, std::string_view key, std::string_view value);

// Removes the first top-level line of the key, with the lines of a
// multi-line string its value opens, if any; when that leaves the document
// starting with an empty line and then a table, the empty line goes too.
void delTop(TOMLDoc& doc, std::string_view key);

// Appends the block after one empty line (trailing blank lines are dropped first).
void appendBlock(TOMLDoc& doc, const std::vector<std::string>& block);

// Returns the string a one-line value text holds (basic or literal string;
// a trailing comment is ignored), or empty for anything else. Basic strings
// are decoded by TOML 1.0's rules: an escape TOML does not have (\a, \x41,
// \101, \/, \e) or a lone surrogate makes the value unreadable, so empty.
std::string tomlValue(std::string_view value);

// Returns the decoded string of key in an inline table of strings such as
// { "Authorization" = "Bearer ..." }, or nullopt when the value text is not
// such a table or has no string under that key.
std::optional<std::string> tomlInlineString(std::string_view value, std::string_view key);

// Returns the text as a TOML basic string. Besides the JSON escapes, an
// apostrophe and DEL are escaped, so no written value can open a multi-line
// literal string or hold a character TOML forbids.
std::string tomlString(std::string_view text);

// Returns an inline table of the pairs in order, keys and values quoted:
// { "k" = "v", ... }.
std::string tomlInline(const std::vector<std::pair<std::string, std::string>>& pairs);

// Returns an array of strings: ["a", "b"], or [] for none.
std::string tomlArray(const std::vector<std::string>& items);

// An edit of a TOML document in place; an error stops the edit and is
// returned unchanged.
using TOMLEdit = std::function<base::Status(TOMLDoc& doc)>;

// The apply or drop of a TOML file. Refuses a file holding a zero byte
// (ErrNotText), parses bytes (nullopt: a missing file, read as empty), runs
// edit, and returns the file's own bytes when its content came out as it was
// (so a byte order mark, stray line endings or trailing blank lines alone
// never cause a rewrite, and a missing file stays missing), else bytes() of
// the edited document.
base::Result<Bytes> editTOML(const Bytes& bytes, const TOMLEdit& edit);

// A TOML table header; group 1 is the dotted name.
const RE2& tomlHeaderPattern();

// A TOML key line; group 1 the key, group 2 the rest of the line.
const RE2& tomlKeyPattern();

}  // namespace formats
