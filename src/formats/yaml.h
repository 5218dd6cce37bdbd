// The YAML line editor: a YAML file handled as lines, so that comments, blank
// lines, ordering, flow style and everything we do not touch stay as written.
// Keys are found by indentation and pattern; whole key blocks are replaced.
#pragma once

#include <re2/re2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "formats/json.h"

namespace formats {

// A file we refuse to edit line by line: a zero byte or a tab-indented line.
inline constexpr base::Sentinel ErrNotPlainYAML{
    "the file is not plain YAML, so it was left unchanged"};
// A key on the way to a block holds a scalar; the message names the dotted path.
inline constexpr base::Sentinel ErrNotBlock{"is not a block, so the file was left unchanged"};

// A list of keys from the top level downwards, e.g. {"providers", "harrowind"}.
using YAMLPath = std::vector<std::string>;

// Where a key line sits: its index, the index just after its block, and its
// indentation. found is false when find() did not locate the path.
struct YAMLSpot {
  int line = -1;
  int end = -1;
  int indent = 0;
  bool found = false;
};

// A YAML file as lines without their line breaks; crlf means every line is
// written back with a carriage return and a line feed.
struct YAMLDoc {
  std::vector<std::string> lines;
  bool crlf = false;
  bool bom = false;  // written back with a UTF-8 byte order mark
  // What follows the last line: the blank lines after it (each after a "\n")
  // and the final line break, "\n" standing for the document's line break;
  // empty when the file did not end with a line break.
  std::string ending = "\n";

  // Returns the content to write: an empty text for an empty document, else
  // the byte order mark if the file had one, the lines up to the last one
  // that is not blank (or is a block scalar's text) with a line break between
  // them, and the file's ending.
  std::string bytes() const;

  // Returns the index just after the block of the line at start, whose
  // indentation is indent; blank lines and comments after the block are not
  // part of it.
  int blockEnd(int start, int indent) const;

  // Returns, for each line, whether it is text of a block scalar ("key: |" or
  // "key: >" and the more indented lines after it): never a key line, and
  // never a comment even when it starts with "#".
  std::vector<bool> scalarLines() const;

  // Returns the key line of path (direct children only at each level), its
  // block end and indentation; found is false when any key is missing.
  YAMLSpot find(const YAMLPath& path) const;

  // Returns the inline value of the key line at index i without its comment,
  // trimmed; empty when the line is no key line or ends at the colon.
  std::string inlineValue(int i) const;

  // Returns the scalar stored at path, or an empty text when the path is
  // missing, opens a block or a block scalar, or holds "~" or "null".
  std::string get(const YAMLPath& path) const;

  // Makes sure path exists as a key line that can hold nested keys, creating
  // missing keys and turning "{}", "~" or "null" into an open block. Returns
  // its spot. Fails with ErrNotBlock ("a.b is not a block, so the file was
  // left unchanged") when a key on the way holds another value or a sequence,
  // or with a
  // plain error for an empty path.
  base::Result<YAMLSpot> ensure(const YAMLPath& path);

  // Returns the indentation that the children of the key line at line (block
  // end end, indentation indent) use, or indent + 2 when it has none.
  int childIndent(int line, int end, int indent) const;

  // Returns where a new last child (at indentation indent) of the key at s
  // goes: after its block and the comment lines indented deeper than the
  // child that follow it, which the child's block would otherwise take in
  // (as a block scalar's text).
  int insertAt(const YAMLSpot& s, int indent) const;

  // Returns true iff the block of the key at s holds a sequence ("- item"),
  // into which no key can go.
  bool holdsSequence(const YAMLSpot& s) const;

  // Writes the last key of path with value (may be empty) and extra lines (each
  // indented two spaces below the key) as its whole block, replacing the old
  // block or inserting it at the end of the parent's block. Fails as ensure()
  // does for the parent path, or for an empty path.
  base::Status set(const YAMLPath& path, const std::string& value,
                   const std::vector<std::string>& extra = {});

  // Deletes the key of path with its block; with prune, parents left empty
  // are deleted too, level by level. A missing path changes nothing.
  void del(const YAMLPath& path, bool prune);

 private:
  // Ends the document with exactly one blank line before a new top-level
  // block, none when it ends in a block scalar's text (whose blank lines stay).
  void separateNewTopBlock();
  bool content(int i, const std::vector<bool>& text) const;
  // Returns true iff a line below the key line of s, within its block, holds
  // content (not blank, not a comment).
  bool holdsContent(const YAMLSpot& s) const;
  int blockEnd(int start, int indent, const std::vector<bool>& text) const;
};

// Returns the document of data. Fails with ErrNotPlainYAML when data holds a
// zero byte or a tab-indented line. A leading byte order mark is dropped.
base::Result<YAMLDoc> parseYAML(std::string_view data);

// An edit of a YAML document in place; an error stops the edit and is
// returned unchanged.
using YAMLEdit = std::function<base::Status(YAMLDoc& doc)>;

// The apply or drop of a YAML file. Parses bytes (nullopt: a missing file,
// read as empty; parseYAML's refusals are returned), runs edit, and returns
// the file's own bytes when its content came out as it was (so a byte order
// mark or stray line endings alone never cause a rewrite, and a missing file
// stays missing), else bytes() of the edited document.
base::Result<Bytes> editYAML(const Bytes& bytes, const YAMLEdit& edit);

// Returns true iff some non-blank line is indented with a tab.
bool hasTabIndent(std::string_view data);

// Returns true iff line is neither blank, a comment, nor a "---" or "..." marker.
bool yamlContent(std::string_view line);

// Returns the key text trimmed and without one pair of matching quotes.
std::string yamlKey(std::string_view key);

// Returns the value text without a trailing comment; a quoted value ends at
// its closing quote.
std::string stripYAMLComment(std::string_view value);

// Returns the string a scalar value text stands for: double-quoted values
// decoded as JSON strings, single-quoted ones unquoted, "~" and "null" as
// empty, anything else as written.
std::string yamlScalar(std::string_view value);

// Returns s as a double-quoted scalar that reads back as s: its JSON form,
// with the characters YAML would not accept raw (DEL and the C1 controls)
// written as escapes. Never spans more than one line.
std::string yamlString(const std::string& s);

// A YAML mapping line; group 1 indentation, group 2 key, group 3 value (may be absent).
const RE2& yamlKeyPattern();

}  // namespace formats
