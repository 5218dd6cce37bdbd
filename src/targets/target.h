// The vocabulary shared by every tool: what to write (Config, Model, Cost),
// what was done (Change, Result), and the Target contract each tool fulfils.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "formats/json.h"
#include "models/model.h"
#include "targets/files.h"

namespace targets {

// Adapters state their changes in the file formats' own terms.
using namespace formats;

enum Kind : int {
  KindModels = 0,   // model provider, model list, default model and the web servers
  KindWebOnly = 1,  // only the web MCP servers
};

// One file that a plan or an apply touches.
struct Change {
  std::string Path;    // as the tool's file list gives it (a link, not its target)
  std::string Action;  // "create", "update" or "remove"
};

// One file of a tool as a plan sees it, for showing a change before it is
// made: what the file holds and what a write would leave there.
struct Draft {
  std::string Path;                // as the tool's file list gives it
  std::string Action;              // "create", "update" or "remove"; empty when unchanged
  std::optional<std::string> Old;  // nullopt when the file does not exist
  std::string New;                 // the bytes a write would leave; Old's when unchanged
};

// The user's own value at one place of a tool's file that an install set to
// the gateway's, such as a default model or an active provider, kept so that
// a removal can give it back. value is the text the file held there as the
// adapter reads it back (JSON text, or a TOML or YAML line), nullopt when the
// user had nothing there.
struct Prior {
  std::string path;   // the file
  std::string place;  // the adapter's name of the place, a dotted key path
  std::optional<std::string> value;
};

// The outcome of Apply or Remove.
struct Result {
  std::vector<Change> Changes;
  std::vector<std::string> Backups;
  std::string Note;
  std::vector<Prior> Replaced = {};  // Apply only: the user's values it replaced
  // What the user should know about files that were written all the same.
  std::vector<std::string> Warnings = {};
};

// The catalog's records, known here by their old names.
using models::Cost;
using models::Model;

// Everything an adapter needs to configure one tool.
struct Config {
  std::string ModelsKey;
  std::string WebKey;
  std::string APIBase;  // without a trailing slash
  std::string MCPURL;   // APIBase + "/v1/mcp"
  bool AddModels = false;
  bool AddWeb = false;
  bool AutoUpdate = false;
  bool AddServices = false;
  bool Refresh = false;
  std::vector<Model> Models;
  // At a removal: the user's values that earlier installs replaced. While a
  // file is dropped the generic tool leaves only that file's records here.
  std::vector<Prior> Priors;
  // Set by the generic tool while a file is applied: an adapter about to put
  // the gateway's value where the user has a value of their own (or none)
  // reports the place and that value through it. Empty elsewhere.
  std::function<void(const std::string& place, const std::optional<std::string>& value)> replacing;
  // Set by the front end for an install: called with the user's values the
  // install is about to replace once every file is computed, before the first
  // is written, so that they are kept on disk first. Its error stops the
  // install before anything is written.
  std::function<base::Status(const std::vector<Prior>& replaced)> recordReplaced;
};

// A provider slot shared with other providers that the user has since
// pointed elsewhere: a model refresh neither reads its key nor touches it.
inline constexpr base::Sentinel ErrNotOurs{
    "no longer set up for Harrowind; run setup again to take it back"};

// What Detect returns: found, and a short detail ("on PATH", "config found", ...).
struct Detection {
  bool found = false;
  std::string detail;
};

// What Apply and Remove return: the files written so far and, when a step
// failed, that step's error. Nothing is rolled back.
struct Outcome {
  Result result;
  std::optional<base::Error> error;
};

// The contract every supported tool fulfils, as a record of callbacks.
struct Target {
  std::string ID;
  std::string Name;
  targets::Kind Kind = KindModels;
  std::function<Detection()> Detect;
  std::function<base::Result<std::vector<Change>>(const Config&)> Plan;
  std::function<Outcome(const Config&)> Apply;
  // Takes this system's entries out; cfg carries only the Priors to give back.
  std::function<Outcome(const Config&)> Remove;
  // Computes what Apply (or with remove, Remove) would write, without
  // writing: every file of the tool that exists or would be created, in the
  // tool's order. cfg is as Apply or Remove take it. Fails as they would
  // before their first write.
  std::function<base::Result<std::vector<Draft>>(const Config& cfg, bool remove)> Preview;
  // The models key saved in the tool's configuration, or an error
  // ("no saved key" when there is none).
  std::function<base::Result<std::string>(const Config&)> ModelKey;
};

// New bytes for a file, or nullopt to leave it unchanged.
using formats::Bytes;

// One configuration file of a tool, as an adapter describes it.
struct file {
  std::string path;
  // current is nullopt when the file does not exist.
  std::function<base::Result<Bytes>(const Bytes& current, const Config& cfg)> apply;
  // Absent (empty function) means a removal never touches the file. cfg holds
  // the file's Priors.
  std::function<base::Result<Bytes>(const std::string& current, const Config& cfg)> drop;
};

// One computed change: the Change, the complete new bytes, and what the file
// held when they were computed (absent: take the file as it is at the write).
struct edit {
  Change change;
  std::string data;
  std::optional<Snapshot> seen;
};

// The generic tool: an adapter fills in these fields; it never changes after
// construction.
struct tool {
  std::string id;
  std::string name;
  targets::Kind kind = KindModels;
  std::function<Detection()> detect;
  std::function<std::vector<file>()> files;
  std::function<base::Result<std::string>()> key;  // may be absent
  std::string note;
};

// Returns the Target backed by the generic tool t.
Target NewTarget(tool t);

// Returns every file's edit for cfg, computed before anything is written,
// appends to replaced (when given) the user's values the adapter reported
// replacing, and to drafts (when given) every file's Draft. Fails with the
// read error, or "<path>: <callback error>".
base::Result<std::vector<edit>> compute(const tool& t, const Config& cfg,
                                        std::vector<Prior>* replaced = nullptr,
                                        std::vector<Draft>* drafts = nullptr);

// Backs up and writes the edits. Every file is first checked to be still what
// the edit was computed from, then backed up (those very bytes) and staged;
// all are checked once more, and only then put in place, in order. A file
// that changed meanwhile fails the whole tool with ErrChanged before anything
// is replaced. Stops at the first failure and returns what was done so far
// with that error.
Outcome write(const std::vector<edit>& edits, const std::string& note);

// The bytes of a file and whether it exists. A missing file is not an error.
struct OptionalFile {
  std::string data;
  bool exists = false;
};
base::Result<OptionalFile> readOptional(const std::string& path);

}  // namespace targets
