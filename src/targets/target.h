// The vocabulary shared by every tool: what to write (Config, Model, Cost),
// what was done (Change, Written), the row that describes one tool (ToolSpec)
// and the one cycle every tool runs through: plan, then write.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  std::string path;    // as the tool's file list gives it (a link, not its target)
  std::string action;  // "create", "update" or "remove"
};

// One file of a tool as a plan sees it, for showing a change before it is
// made: what the file holds and what a write would leave there.
struct Draft {
  std::string path;                   // as the tool's file list gives it
  std::string action;                 // "create", "update" or "remove"; empty when unchanged
  std::optional<std::string> before;  // nullopt when the file does not exist
  std::string after;                  // the bytes a write would leave; before's when unchanged
};

// The user's own value at one place of a tool's file that an install set to
// the gateway's, such as a default model or an active provider, kept so that
// a removal can give it back. value is the text the file held there as the
// adapter reads it back (JSON text, or a TOML or YAML line), nullopt when the
// user had nothing there.
//
// Where a JSON member stood among its siblings in the user's file, so that
// one the install deleted goes back to its place: first in its object, or
// right after the member named key. Unknown for records of older versions
// and for places that are not JSON members.
struct Position {
  enum class At { Unknown, First, After };
  At at = At::Unknown;
  std::string key;  // At::After: the member before it
  // The comments on its line after it (formats::lineComment), written again
  // with it when a removal puts back a member the install took out.
  std::string comment = {};
};

// How a recorded value's text was taken: as the program writes the value,
// or as the file wrote it (comments, layout and escapes inside it).
enum class Recorded { Encoded, AsWritten };

struct Prior {
  std::string path;   // the file
  std::string place;  // the adapter's name of the place, a dotted key path
  std::optional<std::string> value;
  Position position = {};
  Recorded recorded = Recorded::Encoded;
};

// What an install or a removal did to a tool's files, and what it tells the
// user about them.
struct Written {
  std::vector<Change> changes;
  std::vector<std::string> backups;
  std::string note;
  std::vector<Prior> replaced = {};  // Apply only: the user's values it replaced
  // What the user should know about files that were written all the same.
  std::vector<std::string> warnings = {};
};

// The catalog's records, known here by their old names.
using models::Cost;
using models::Model;

// The gateway's model list as a run shares it: one immutable list that every
// tool's Config points at, so that handing a Config to each tool copies no
// model. Reads like a vector; assigning a new list never changes one that a
// Config already holds. The list knows its models' order by ID, worked out
// once when it is made, so that every tool looks an ID up or writes the
// models sorted without scanning or sorting the whole catalog again.
class ModelList {
 public:
  ModelList() = default;
  ModelList(std::vector<Model> models);  // NOLINT: a list is its models
  ModelList(std::initializer_list<Model> models) : ModelList(std::vector<Model>(models)) {}

  // Returns the models in catalog order (an empty list when none was given).
  const std::vector<Model>& all() const {
    static const std::vector<Model> kNone;
    return shared_ ? shared_->models : kNone;
  }
  std::vector<Model>::const_iterator begin() const { return all().begin(); }
  std::vector<Model>::const_iterator end() const { return all().end(); }
  bool empty() const { return all().empty(); }
  size_t size() const { return all().size(); }
  const Model& front() const { return all().front(); }
  const Model& operator[](size_t i) const { return all()[i]; }

  // Returns whether the catalog lists a model with this ID.
  bool contains(std::string_view id) const;
  // Returns the positions of the models in the byte order of their IDs; the
  // positions of a repeated ID follow catalog order.
  const std::vector<uint32_t>& idOrder() const {
    static const std::vector<uint32_t> kNone;
    return shared_ ? shared_->byID : kNone;
  }

 private:
  struct Shared {
    std::vector<Model> models;
    std::vector<uint32_t> byID;
  };
  std::shared_ptr<const Shared> shared_;
};

// Everything an adapter needs to configure one tool: the request. What the
// adapter finds out while it works goes into a FileReport, never back in here.
struct Config {
  std::string modelsKey;
  std::string webKey;
  std::string apiBase;  // without a trailing slash
  std::string mcpURL;   // apiBase + "/v1/mcp"
  bool addModels = false;
  bool addWeb = false;
  bool autoUpdate = false;
  bool addServices = false;
  bool refresh = false;
  ModelList models;
  // At a removal: the user's values that earlier installs replaced. While a
  // file is dropped the generic tool leaves only that file's records here.
  std::vector<Prior> priors;
};

// The user's own value at one place of a file that an install is about to
// set to the gateway's: the place (the adapter's dotted key path) and the
// text the file held there, nullopt when it held nothing.
struct Replacement {
  std::string place;
  std::optional<std::string> value;
  Position position = {};              // a JSON member's, as Prior keeps it
  std::vector<std::string> keys = {};  // a JSON member's path, which place names
  Recorded recorded = Recorded::Encoded;
};

// What an adapter reports while it computes one file's new bytes.
struct FileReport {
  std::vector<Replacement> replaced;
};

// Whether an operation configures a tool or takes this program's entries out.
enum class Mode {
  Install,
  Remove,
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
  Written result;
  std::optional<base::Error> error;
};

// New bytes for a file, or nullopt to leave it unchanged.
using formats::Bytes;

// One configuration file of a tool, as an adapter describes it.
struct ConfigFile {
  std::string path;
  // current is nullopt when the file does not exist. The user's values the
  // new bytes replace go into report.
  std::function<base::Result<Bytes>(const Bytes& current, const Config& cfg, FileReport& report)>
      apply;
  // Absent (empty function) means a removal never touches the file. cfg holds
  // the file's priors.
  std::function<base::Result<Bytes>(const std::string& current, const Config& cfg)> drop;
};

// One computed change: the Change, the complete new bytes, and what the file
// held when they were computed (absent: take the file as it is at the write).
struct FileEdit {
  Change change;
  std::string data;
  std::optional<Snapshot> seen;
};

// Whether a tool picks up the gateway's model list by itself once configured
// (then it never needs the daily refresh), or keeps the list written for it.
enum class Discovery {
  ListWritten,
  FindsItself,
};

// Everything known about one tool: one row of the registry, filled in by the
// tool's adapter and never changed after.
struct ToolSpec {
  std::string id;    // on the command line and in the setup state, e.g. "codex"
  std::string name;  // shown to the user, e.g. "Codex"
  targets::Kind kind = KindModels;
  std::function<Detection()> detect;               // cheap presence test; never fails
  std::function<std::vector<ConfigFile>()> files;  // its files, as the environment says now
  std::function<base::Result<std::string>()> key;  // the saved models key; may be absent
  std::string note;                                // shown after an install that changed files
  Discovery discovery = Discovery::ListWritten;
  // The environment variables that move where the tool keeps its files.
  std::vector<std::string> locationVariables;
  // Returns the folder the tool keeps its own files in, as the environment
  // says now.
  std::function<std::string()> home;
};

// What planning one tool found. Every file that exists or would be created
// has its draft, in the tool's order; edits are the files a write changes;
// replaced (an install only) the user's values those edits replace.
struct Planned {
  std::vector<FileEdit> edits;
  std::vector<Draft> drafts;
  std::vector<Prior> replaced;
};

// Returns the changes of a plan's edits, in order.
std::vector<Change> changesOf(const Planned& planned);

// Computes every file of the tool for cfg and mode, before anything is
// written, and writes nothing. An install runs each file's apply with cfg; a
// removal each existing file's drop with that file's priors of cfg. Fails
// with the read error, or "<path>: <callback error>".
base::Result<Planned> plan(const ToolSpec& t, const Config& cfg, Mode mode);

// Writes what plan found: the tool's note after an install that changes
// something, "Already up to date." after one that does not; after a removal
// "No Harrowind entries found." when nothing changes. An install's result
// carries the user's values it replaced.
Outcome carryOut(const ToolSpec& t, Planned planned, Mode mode);

// Called by an install with the user's values it is about to replace, once
// every file is computed and before the first is written, so that the caller
// keeps them on disk first. Its error stops the install before any write.
using KeepReplaced = std::function<base::Status(const std::vector<Prior>& replaced)>;

// Plans and carries out an install with cfg (apply) or a removal with the
// priors of cfg (remove), after deleting what killed runs of ours left beside
// the tool's files. An install that changes a file hands what it replaces to
// keep, when given, before its first write.
Outcome apply(const ToolSpec& t, const Config& cfg, const KeepReplaced& keep = {});
Outcome remove(const ToolSpec& t, const Config& cfg);

// Returns what the tool's detect callback says, or not found when it has none.
Detection detect(const ToolSpec& t);

// Returns the models key saved in the tool's configuration, or an error
// ("no saved key" when there is none or the tool cannot say).
base::Result<std::string> modelKey(const ToolSpec& t);

// Backs up and writes the edits. Every file is first checked to be still what
// the edit was computed from, then backed up (those very bytes) and staged;
// all are checked once more, and only then put in place, in order. A file
// that changed meanwhile fails the whole tool with ErrChanged before anything
// is replaced. Stops at the first failure and returns what was done so far
// with that error. The same as stageWrite, then commitWrite.
Outcome write(const std::vector<FileEdit>& edits, const std::string& note);

// A tool's edits made ready: each changed file backed up and its new content
// flushed beside it, waiting to be put in place.
struct StagedWrite {
  std::vector<FileEdit> edits;       // their data already dropped: it waits on disk
  std::vector<Snapshot> seen;        // what each file held when its edit was computed
  std::vector<std::string> backups;  // per edit; empty when the file did not exist
  std::vector<Staged> staged;        // per edit
};

// Checks every file to be still what its edit was computed from, backs up
// those bytes and stages the new content, file after file. Replaces nothing.
// Safe to run side by side with the staging of other tools' edits, as long as
// no file is in both. Fails with the first step's error (ErrChanged for a file
// that changed); no temporary and no backup of these edits is left then.
base::Result<StagedWrite> stageWrite(std::vector<FileEdit> edits);

// Checks every staged file once more, then puts them in place in order and
// returns the outcome with note, as write does. A file that changed since
// staging fails the tool with ErrChanged before anything is replaced.
Outcome commitWrite(StagedWrite staged, const std::string& note);

// Removes the temporaries and backups of a staged write that will never be
// put in place.
void discardWrite(const StagedWrite& staged);

// One tool's install or removal between its plan and its write: the edits,
// the note its outcome carries, and once staged, the files waiting for their
// turn.
struct ToolWrite {
  Mode mode = Mode::Install;
  std::vector<FileEdit> edits;  // moved into staged by stageTool
  std::string note;             // what carryOut would tell
  std::vector<Prior> replaced;  // an install's: the user's values its edits replace
  std::optional<StagedWrite> staged;
};

// Deletes what killed runs of ours left beside the tool's files and plans
// the install or removal, as apply and remove do first. Writes nothing.
// Fails like plan.
base::Result<ToolWrite> prepare(const ToolSpec& t, const Config& cfg, Mode mode);

// Returns the write of a plan, with the note carryOut gives it.
ToolWrite writeOf(const ToolSpec& t, Planned planned, Mode mode);

// Stages the tool's edits (stageWrite). Fails like stageWrite.
base::Status stageTool(ToolWrite& w);

// Puts the tool's staged edits in place (commitWrite), staging them first
// when that has not been done, and returns the outcome; an install's result
// carries the user's values it replaced.
Outcome finishTool(ToolWrite w);

// Returns the outcome of a tool whose staging failed with err: nothing
// written, the note kept, as write reports such a failure.
Outcome stagingFailed(ToolWrite w, base::Error err);

// Returns names that tell whether two tools share a file: for each of the
// tool's files its own path, its final target when it is a link, and the
// device and inode when it exists, each in a form comparable across tools.
std::vector<std::string> fileIdentities(const ToolSpec& t);

// The bytes of a file and whether it exists. A missing file is not an error.
struct OptionalFile {
  std::string data;
  bool exists = false;
};
base::Result<OptionalFile> readOptional(const std::string& path);

}  // namespace targets
