// An edit and its inverse give back the file byte for byte, in the shapes
// people write their files in: comments, tabs, CRLF, a byte order mark,
// escapes, one-line objects, no final line break, trailing commas, values over
// several lines. The edits are the ones an install and a removal make: a
// provider-like entry and a scalar added under top-level keys, a user value
// replaced and then put back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/json.h"
#include "formats/toml.h"
#include "formats/yaml.h"

namespace formats {
namespace {

// Builds the entry the install adds under mcpServers. It is a nested object that mixes strings, an
// object, an array, an integer and a real, and one header value holds "<", "&" and ">". A single
// edit therefore writes several kinds of JSON value into each file, and the removal has to take
// all of them out again.
JSON entry() {
  return JSON::object({
      {"type", JSON::str("http")},
      {"url", JSON::str("https://gw.example/v1/mcp")},
      {"headers", JSON::object({{"Authorization", JSON::str("Bearer k<&>")}})},
      {"models", JSON::array({JSON::str("a"), JSON::str("b")})},
      {"limit", JSON::object({{"context", JSON::integer(200000)}, {"ratio", JSON::real(0.25)}})},
  });
}

// Each case runs two editJSON passes. The first adds "hw" under mcpServers, adds a top-level
// hwModel and replaces the case's key. The second pass works on the first pass's output and undoes
// each step, and its result must equal the input bytes exactly.
TEST(RoundTripTest, JSONEditThenInverseGivesBackTheFile) {
  static const struct {
    const char* name;
    std::string in;
    const char* replace;  // the top-level key whose value is replaced and put back
  } cases[] = {
      {"commented settings with trailing commas",
       "// settings\n{\n  \"$schema\": \"https://example.com/config.json\",\n"
       "  \"model\": \"other/model\", // the default\n  /* providers */\n  \"provider\": {\n"
       "    \"other\": {\"npm\": \"pkg\", \"options\": {\"baseURL\": \"http://x\"},},\n  },\n}\n",
       "model"},
      {"tabs, escapes, number literal, no final line break",
       "{\n\t\"title\": \"caf\\u00e9 \\/ bar\",\n\t\"n\": 1.50,\n\t\"mcpServers\": "
       "{\n\t\t\"other\": "
       "{\n\t\t\t\"command\": \"x\"\n\t\t}\n\t}\n}",
       "n"},
      {"CRLF, byte order mark, four spaces, one-line array",
       "\xEF\xBB\xBF{\r\n    \"model\": \"m\",\r\n    \"list\": [1, 2, 3]\r\n}\r\n", "model"},
      {"compact file", "{\"model\":\"m\",\"env\":{\"A\":\"1\"}}", "model"},
      {"compact file with spaces and a null", "{ \"model\": null, \"mcpServers\": {\"x\": {}} }",
       "model"},
      {"empty server list of the user's", "{\n  \"mcpServers\": {},\n  \"model\": \"x\"\n}\n",
       "model"},
      {"another gateway's settings",
       "{\n  \"env\": {\n    \"ANTHROPIC_BASE_URL\": \"https://other.example\",\n"
       "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-1\"\n  },\n  \"model\": \"opus\"\n}\n",
       "model"},
      {"comment after the last member, trailing comma", "{\n  \"a\": true, // note\n}\n", "a"},
      {"comment lines only around the members", "{\n  // first\n  \"a\": 1\n  // last\n}\n", "a"},
      {"members sharing lines", "{\"a\": 1, \"b\": [\n  2\n],\n  \"c\": 3}", "c"},
  };
  for (const auto& c : cases) {
    // This is true only when the file had no mcpServers key, and then the removal erases the whole
    // key. When the user's own empty "mcpServers": {} is there it stays false, so only "hw" goes
    // and "{}" is left as written.
    bool created = false;
    // Holds the replaced key's value as it was read, so the removal can set it back. Each case
    // names a key its input has, because the result of find is dereferenced directly.
    std::optional<JSON> old;
    auto installed = editJSON(Bytes(c.in), [&](JSON& d) -> base::Status {
      // Read before obj is called, so it reflects the file as it came in rather than after the
      // install's own changes.
      created = d.find("mcpServers") == nullptr;
      auto servers = obj(d, {"mcpServers"});
      // A failure from obj ends the edit with its error, and the assertion below reports that
      // error under the case's name.
      if (!servers) return base::Fail(servers.error());
      (*servers)->set("hw", entry());
      d.set("hwModel", JSON::str("gw/model"));
      // Copied before the set on the next line overwrites the value.
      old = *d.find(c.replace);
      d.set(c.replace, JSON::str("replaced"));
      return {};
    });
    // installed must hold a result, and that result must hold file text; the double dereference
    // used below then gives the written string.
    ASSERT_TRUE(installed && *installed) << c.name;
    // Makes sure the install changed the bytes, so the final equality shows an undo and not a file
    // that was never touched.
    EXPECT_NE(**installed, c.in) << c.name;
    // The removal parses the installer's own output, not the original input, so it also checks
    // that the written file reads back.
    auto removed = editJSON(*installed, [&](JSON& d) -> base::Status {
      // Chooses between erasing the mcpServers key the install created and erasing only the "hw"
      // member from the user's existing object.
      if (created) {
        d.erase("mcpServers");
      } else {
        d.find("mcpServers")->erase("hw");
      }
      d.erase("hwModel");
      // The saved value must come back in its original spelling. The tab case, for example, passes
      // only if its n is written as 1.50 again.
      d.set(c.replace, *old);
      return {};
    });
    ASSERT_TRUE(removed && *removed) << c.name;
    // On a mismatch the message also carries the installed text, so the half of the round trip
    // that differs can be seen.
    EXPECT_EQ(**removed, c.in) << c.name << "\ninstalled:\n" << **installed;
  }
}

bool provider(const std::vector<std::string>& n) {
  return n.size() == 2 && n[0] == "model_providers" && n[1] == "hw";
}
// Matches exactly mcp_servers.hw, so the user's mcp_servers.other table stays through both edits.
bool server(const std::vector<std::string>& n) {
  return n.size() == 2 && n[0] == "mcp_servers" && n[1] == "hw";
}

// Returns the lines of a top-level key with the lines of a multi-line
// string its value opens; empty when the key is missing.
std::vector<std::string> keyLines(const TOMLDoc& d, std::string_view key) {
  // topLine gives -1 for a missing key, which yields an empty vector; restore reads that as a
  // signal to delete the key rather than put lines back.
  const long at = topLine(d, key);
  if (at < 0) return {};
  const TOMLStrings strings = stringLines(d);
  // end starts one past the key line and moves over each following line that stringLines marks as
  // inside a string. A one-line value therefore gives just its own line, while the first case's
  // model = """ also takes its text lines.
  size_t end = static_cast<size_t>(at) + 1;
  while (end < d.lines.size() && strings.inside[end]) ++end;
  return {d.lines.begin() + at, d.lines.begin() + static_cast<long>(end)};
}

// Puts a key's old lines back in place of its line.
void restore(TOMLDoc& d, std::string_view key, const std::vector<std::string>& old) {
  // An empty vector means the key did not exist before the install, so setTop added it and
  // deleting it is the whole undo.
  if (old.empty()) {
    delTop(d, key);
    return;
  }
  // After setTop the key fills a single line, even if its old value spanned several. Erasing that
  // one line and inserting the saved lines puts the original text back in the same place.
  const long at = topLine(d, key);
  d.lines.erase(d.lines.begin() + at);
  d.lines.insert(d.lines.begin() + at, old.begin(), old.end());
}

// The install replaces or adds the model_providers.hw and mcp_servers.hw tables and sets model and
// model_provider. The removal puts both keys back from their saved lines and drops both tables,
// and the bytes must match the input.
TEST(RoundTripTest, TOMLEditThenInverseGivesBackTheFile) {
  static const struct {
    const char* name;
    std::string in;
  } cases[] = {
      {"multi-line default, trailing blank line",
       "model = \"\"\"\no3\n\"\"\"\napproval_policy = \"never\"\n\n[projects.\"/x\"]\n"
       "trust_level = \"trusted\"\n\n"},
      {"byte order mark, CRLF, comment then a table",
       "\xEF\xBB\xBF# codex\r\n[projects.\"/x\"]\r\ntrust_level = \"trusted\"\r\n"},
      {"starts with a table, no final line break", "[projects.\"/x\"]\ntrust_level = \"trusted\""},
      {"literal default right above a table holding a multi-line literal",
       "model = 'o3'\n[tui]\nnotes = '''\n[fake]\n'''\n"},
      {"our tables already present among the user's",
       "model_provider = \"other\"\n\n[model_providers.other]\nname = \"o\"\n\n"
       "[mcp_servers.other]\nurl = \"u\"\n"},
  };
  for (const auto& c : cases) {
    // Saved before setTop overwrites the keys; an empty vector records that a key was absent.
    std::vector<std::string> oldModel, oldProvider;
    auto installed = editTOML(Bytes(c.in), [&](TOMLDoc& d) -> base::Status {
      oldModel = keyLines(d, "model");
      oldProvider = keyLines(d, "model_provider");
      // The provider block holds a multi-line basic string, so dropping the table later must treat
      // "two" and the closing line as part of its body.
      replaceTables(
          d, provider,
          {"[model_providers.hw]", "name = \"hw\"", "note = \"\"\"", "two", "lines\"\"\""});
      setTop(d, "model", tomlString("gw/model"));
      setTop(d, "model_provider", tomlString("hw"));
      replaceTables(d, server, {"[mcp_servers.hw]", "url = \"https://gw.example/v1/mcp\""});
      return {};
    });
    ASSERT_TRUE(installed && *installed) << c.name;
    auto removed = editTOML(*installed, [&](TOMLDoc& d) -> base::Status {
      // The keys are restored in the reverse order from the install, before the tables are
      // dropped.
      restore(d, "model_provider", oldProvider);
      restore(d, "model", oldModel);
      dropTables(d, provider);
      dropTables(d, server);
      return {};
    });
    ASSERT_TRUE(removed && *removed) << c.name;
    EXPECT_EQ(**removed, c.in) << c.name << "\ninstalled:\n" << **installed;
  }
}

// model.default is replaced and mcp_servers.hw is added as a block. The removal deletes the block
// and swaps model.default's saved lines back in, and the result must match the input byte for
// byte.
TEST(RoundTripTest, YAMLEditThenInverseGivesBackTheFile) {
  static const struct {
    const char* name;
    std::string in;
  } cases[] = {
      {"folded default and a literal block",
       "model:\n  default: >-\n    a long\n    name\n  provider: other\nnotes: |\n  one\n\n  "
       "two\n"},
      {"byte order mark, CRLF, comments, trailing blank lines",
       "\xEF\xBB\xBF# hermes\r\nmodel:\r\n  default: m # mine\r\n\r\nterminal:\r\n  cwd: "
       ".\r\n\r\n"},
      {"no final line break", "model:\n  default: m\nmcp_servers:\n  other:\n    url: u"},
      {"kept block scalar at the end", "model:\n  default: m\nnote: |+\n  text\n\n"},
  };
  const YAMLPath model = {"model", "default"}, server = {"mcp_servers", "hw"};
  for (const auto& c : cases) {
    std::vector<std::string> old;
    bool hadServers = false;
    auto installed = editYAML(Bytes(c.in), [&](YAMLDoc& d) -> base::Status {
      const YAMLSpot at = d.find(model);
      // The saved range runs from the key's line to its block end, so a folded ">-" default is
      // kept whole together with its two text lines.
      if (at.found) old.assign(d.lines.begin() + at.line, d.lines.begin() + at.end);
      // Decides how the removal runs. Without an existing mcp_servers, del is told to prune, so
      // the parent the install created goes once it is empty; with one, the user's mcp_servers
      // stays.
      hadServers = d.find({"mcp_servers"}).found;
      // The first failing set ends the edit with its status, so the server block is never added
      // after a model value that could not be written.
      if (auto st = d.set(model, "gw/model"); !st) return st;
      // An empty value with child lines makes hw a block key with those lines indented under it.
      // The folded note puts a block scalar inside the block this test adds.
      return d.set(server, "", {"url: https://gw.example/v1/mcp", "note: >-", "  two", "  lines"});
    });
    ASSERT_TRUE(installed && *installed) << c.name;
    auto removed = editYAML(*installed, [&](YAMLDoc& d) -> base::Status {
      // Our block is deleted before the old value goes back. The blank line written to set that
      // block apart then leaves with it and is not taken into a "|+" value at the end of the file,
      // as in the last case.
      d.del(server, !hadServers);
      // Found again because the install may have moved the key's line; its block now covers only
      // the one-line value the install wrote.
      const YAMLSpot at = d.find(model);
      d.lines.erase(d.lines.begin() + at.line, d.lines.begin() + at.end);
      d.lines.insert(d.lines.begin() + at.line, old.begin(), old.end());
      return {};
    });
    ASSERT_TRUE(removed && *removed) << c.name;
    EXPECT_EQ(**removed, c.in) << c.name << "\ninstalled:\n" << **installed;
  }
}

}  // namespace
}  // namespace formats
