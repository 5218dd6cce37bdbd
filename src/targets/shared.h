// The decisions every adapter makes the same way, whatever its file format:
// which model becomes the default, which web MCP servers are registered where,
// and how a model's prices are written.
#pragma once

#include <re2/re2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "formats/toml.h"
#include "formats/yaml.h"
#include "targets/json.h"
#include "targets/target.h"

namespace targets {

// Model IDs tried, in this order, after an adapter's own preferred IDs.
const std::vector<std::string>& fallbackModels();

// The outcome of defaultModel: when set is true the adapter writes id as the
// tool's default model; when false it leaves the tool's model choice alone.
struct ModelChoice {
  std::string id;
  bool set = false;
};

// Returns the tool's default model. current is the tool's current default (may
// be empty); ours says whether the tool's model setting already belongs to the
// gateway; preferred are the adapter's preferred IDs. Rule: an empty catalog
// sets nothing; during a refresh a setting that is not ours is left alone; a
// setting that is ours keeps a current ID the catalog still lists; otherwise
// the first of preferred + fallbackModels() in the catalog, else the first
// model with Tools, else the first model. Cannot fail.
ModelChoice defaultModel(const std::string& current, bool ours,
                         const std::vector<std::string>& preferred, const Config& cfg);

// One web MCP server to register.
struct MCPServer {
  std::string key;  // member name in the server container
  std::string url;
};

// Returns the servers to register, in order: none unless addWeb; "harrowind"
// with mcpURL unchanged; with addServices also "harrowind-services" with mcpURL
// without trailing "/" followed by "/harrowind".
std::vector<MCPServer> mcpServers(const Config& cfg);

// Adds or replaces our servers in the object at the container path of keys.
// Does nothing unless addWeb. Without addServices it deletes
// "harrowind-services". Each entry is built afresh: "url", "headers" with
// "Authorization": "Bearer " + webKey, then the members of extra (a JSON
// object) copied over it; a urlKey other than "" and "url" takes the value of
// "url" under that name. A container it creates or fills while empty is
// reported in report as noteContainer does. Fails only with obj()'s
// ErrNotAnObject.
base::Status mcpSet(JSON& doc, const std::vector<std::string>& container, const JSON& extra,
                    const std::string& urlKey, const Config& cfg, FileReport& report);

// Deletes "harrowind" then "harrowind-services" from the container with
// delKeeping(), which prunes the container and its parents when they are left
// empty, unless the user had them before the install.
void mcpDrop(JSON& doc, const std::vector<std::string>& container, const Config& cfg = {});

// Returns a jsonFile at path whose apply is mcpSet(container, extra, urlKey)
// and whose drop is mcpDrop(container): for files whose only JSON content of
// ours is the MCP servers. extra is a JSON object (JSON::object() for none).
ConfigFile mcpJSON(std::string path, std::vector<std::string> container, JSON extra,
                   std::string urlKey);

// Returns entry with a "cost" object added when the model's input or output
// price is above zero: input and output under their names (both, even if one
// is zero), cache read and cache write only when above zero; prices are
// written by JSON::real. Otherwise entry is returned as it was (an existing
// "cost" untouched). Cannot fail.
JSON withCost(JSON entry, const std::string& inputName, const std::string& outputName,
              const std::string& cacheReadName, const std::string& cacheWriteName,
              const Model& model);

// Returns v with the storage of its members and items, and of its direct
// children's, cut to their count. A model list of thousands of entries built
// member by member would otherwise keep a third of each entry's storage
// unused, in the largest tree an install builds.
JSON fitted(JSON v);

// Returns the API base without trailing "/" followed by "/v1": the
// OpenAI-style root that most tools want.
std::string openAIBase(const Config& cfg);

// Returns the value at the path of keys in doc (doc itself for none), or
// nullptr when a key is missing or a value on the way is not an object.
const JSON* valueAt(const JSON& doc, const std::vector<std::string>& keys);

// Returns the record of the place among cfg.priors, or nullptr when none.
const Prior* priorAt(const Config& cfg, std::string_view place);

// Returns the place name of a path of keys: the keys joined with ".".
std::string placeName(const std::vector<std::string>& keys);

// Before an install puts the gateway's value at the path of keys where the
// user's own setting stands: reports the user's value there (its JSON text in
// the file's member order, or none when missing) in report. (jsonFile then
// puts in the text as the file writes it, comments included.)
void noteUser(const JSON& doc, const std::vector<std::string>& keys, FileReport& report);

// Returns the JSON value recorded in p (a value's text, as the file wrote it
// or as encodeJSONInOrder writes it); nullopt when none is or it does not
// read as one value.
std::optional<JSON> recordedJSON(const Prior& p);

// Where a removal takes the gateway's value out of the path of keys: puts the
// user's value recorded in cfg.priors back in its place and returns true, or
// deletes the member with delKeeping() when no value was recorded.
bool restoreOrDel(JSON& doc, const std::vector<std::string>& keys, const Config& cfg);

// Before an install writes into the object at the path of keys: reports it as
// noteUser does when it is missing or empty, the only cases in which a
// removal could leave it empty. An object holding anything else is not
// reported.
void noteContainer(const JSON& doc, const std::vector<std::string>& keys, FileReport& report);

// Deletes the member at the path of keys, then each object on the path left
// empty, as del() does, except an object the user had before the install
// (recorded with a value in cfg.priors), which stays, empty, where it was.
void delKeeping(JSON& doc, const std::vector<std::string>& keys, const Config& cfg);

// Where an install added a member that was missing (recorded without a value)
// and it still holds ours: deletes it with delKeeping(). A member the user
// had, or changed since, stays.
void dropAdded(JSON& doc, const std::vector<std::string>& keys, const JSON& ours,
               const Config& cfg);

// The same pair as noteUser and restoreOrDel for a top-level TOML key, whose
// user value is its whole key line (comment included) with the lines of a
// multi-line string it opens, so it comes back byte for byte; without a
// recorded value the key is deleted with delTop().
void noteTopLine(const TOMLDoc& doc, const std::string& key, FileReport& report);
void restoreOrDelTop(TOMLDoc& doc, const std::string& key, const Config& cfg);

// The same pair for a YAML key: the user value is the key line as written
// with the lines of its block (a multi-line scalar whole); a recorded value
// replaces the key's whole block, else the key is deleted with its block and
// empty parents pruned.
void noteYAMLLine(const YAMLDoc& doc, const YAMLPath& path, FileReport& report);
void restoreOrDelYAML(YAMLDoc& doc, const YAMLPath& path, const Config& cfg);

// Returns the recorded block of a YAML place as lines, when it is a block
// that sets the path's last key and holds nothing else: a damaged setup.json
// never puts anything else into the user's file.
std::optional<std::vector<std::string>> recordedYAMLBlock(const Config& cfg, const YAMLPath& path);

// Before an install writes into the YAML mapping at path: reports it as
// noteYAMLLine does when it is missing or holds no key, the only cases in
// which a removal could leave it empty.
void noteYAMLContainer(const YAMLDoc& doc, const YAMLPath& path, FileReport& report);

// Deletes the key at path with its block; a parent left holding no key gets
// its recorded block back, or is deleted when the user had none.
void dropYAMLKeeping(YAMLDoc& doc, const YAMLPath& path, const Config& cfg);

// Returns the models key saved at the path of keys in the JSON file at path,
// without one leading "Bearer ". Fails with the read error (a missing file
// included) or decodeJSON's error unchanged, or "no saved key" when the value
// is missing, not text or empty.
base::Result<std::string> savedJSONKey(const std::string& path,
                                       const std::vector<std::string>& keys);

// Returns the models key saved at the path of keys in the JSON file at path,
// as savedJSONKey does, but only while ours(document) says the shared slot
// that holds it is still the gateway's; fails with ErrNotOurs otherwise, so
// that another provider's key is never sent to the gateway.
base::Result<std::string> savedSlotKey(const std::string& path,
                                       const std::vector<std::string>& keys,
                                       bool (*ours)(const JSON& doc));

// The first bearer token in a text; group 1 is the token.
const RE2& bearerPattern();

}  // namespace targets
