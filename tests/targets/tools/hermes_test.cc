// Tests of the Hermes Agent adapter through the real generic tool, on real
// files in a temporary home, with every written YAML file read back by
// Python's own YAML loader.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/yaml.h"
#include "support/adapter_fixture.h"
#include "support/python_yaml.h"
#include "support/skip.h"
#include "support/temp_home.h"
#include "targets/json.h"
#include "targets/target.h"

namespace targets {
namespace {

using nlohmann::json;

using testsupport::model;

// Every option on, with two models of which the second is the default.
Config fullConfig() {
  // The expected files show the provider's api as this base plus /v1 and both server URLs under
  // /v1/mcp, so this base fixes every URL the tests compare.
  Config c = testsupport::gatewayConfig("https://api.harrowind.com");
  // provider() turns this flag into discover_models: true, so cases that clear it expect no such
  // key.
  c.autoUpdate = true;
  Model sol = model("gpt-6.2-sol");
  // Only this model has a positive context; the expected file writes the other model as an empty
  // mapping and this one with context_length 400000.
  sol.context = 400000;
  // Order matters: the expected default_model and model.default are the second entry, not the
  // first.
  c.models = {model("other"), sol};
  return c;
}

// A failed parse records a nonfatal failure with the loader's message and the text, then returns
// null JSON, so the caller's comparison fails instead of reading an empty optional.
json load(const std::string& text) {
  auto got = testsupport::loadYAMLWithPython(text);
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Message()) << "\n" << text;
  return got ? *got : json();
}

// The mapping our entries should load as, for the given catalog and choices.
json provider(const Config& c, const std::string& def) {
  // api is the gateway base plus /v1, and api_key is the config's models key, so tweaks to either
  // change the expected mapping with them.
  json p = {{"name", "Harrowind"},
            {"api", "https://api.harrowind.com/v1"},
            {"api_key", c.modelsKey},
            {"transport", "chat_completions"}};
  // discover_models is present only when autoUpdate is set; the refresh case turns it off and so
  // expects the old true to be gone.
  if (c.autoUpdate) p["discover_models"] = true;
  // An empty def leaves default_model out of the expected mapping entirely.
  if (!def.empty()) p["default_model"] = def;
  // With an empty catalog the models key is absent rather than an empty mapping, matching the
  // empty-catalog case.
  if (!c.models.empty()) {
    p["models"] = json::object();
    for (const Model& m : c.models) {
      // A model with context 0 maps to {} and one with 400000 maps to {"context_length": 400000},
      // the two forms the written file uses.
      p["models"][m.id] = m.context > 0 ? json{{"context_length", m.context}} : json::object();
    }
  }
  return p;
}

// The bearer token is literal, so this fits only configs whose web key is left as gatewayConfig
// set it; the hostile-values test writes its headers by hand for that reason.
json server(const std::string& url) {
  return {{"url", url}, {"headers", {{"Authorization", "Bearer sk-hrwd-web"}}}};
}

class HermesTest : public ::testing::Test {
 protected:
  // Members are initialised before this body runs, so target exists before the variable is set;
  // the expected paths under hh therefore rely on the tool reading HERMES_HOME when each operation
  // runs.
  HermesTest() { home.setenv("HERMES_HOME", home.path("hh")); }

  // Declared before target, so the temporary home is built first and torn down last.
  testsupport::TempHome home;
  ToolSpec target = testsupport::registeredTool("hermes");
};

TEST_F(HermesTest, NewFileWithEveryOption) {
  // The home starts empty, so this is the create path with no existing file to merge into.
  Outcome out = apply(target, fullConfig());
  ASSERT_FALSE(out.error) << out.error->Message();
  ASSERT_EQ(out.result.changes.size(), 1u);
  EXPECT_EQ(out.result.changes[0].path, home.path("hh/config.yaml"));
  EXPECT_EQ(out.result.changes[0].action, "create");
  // Nothing existed before, so there is nothing to back up.
  EXPECT_TRUE(out.result.backups.empty());
  EXPECT_EQ(out.result.note, "Start a new Hermes session to use Harrowind models.");
  // Applying writes only config.yaml; the credential file is touched only by removal.
  EXPECT_FALSE(home.exists("hh/auth.json"));

  // Exact bytes: providers, model and mcp_servers in that order with a blank line between
  // sections, every value double-quoted, and model IDs written as quoted keys.
  EXPECT_EQ(home.read("hh/config.yaml").value_or(""),
            "providers:\n"
            "  harrowind:\n"
            "    name: \"Harrowind\"\n"
            "    api: \"https://api.harrowind.com/v1\"\n"
            "    api_key: \"sk-hrwd-models\"\n"
            "    transport: \"chat_completions\"\n"
            "    discover_models: true\n"
            "    default_model: \"gpt-6.2-sol\"\n"
            "    models:\n"
            "      \"other\": {}\n"
            "      \"gpt-6.2-sol\":\n"
            "        context_length: 400000\n"
            "\n"
            "model:\n"
            "  provider: \"custom:harrowind\"\n"
            "  default: \"gpt-6.2-sol\"\n"
            "\n"
            "mcp_servers:\n"
            "  harrowind:\n"
            "    url: \"https://api.harrowind.com/v1/mcp\"\n"
            "    headers:\n"
            "      Authorization: \"Bearer sk-hrwd-web\"\n"
            "  harrowind-services:\n"
            "    url: \"https://api.harrowind.com/v1/mcp/harrowind\"\n"
            "    headers:\n"
            "      Authorization: \"Bearer sk-hrwd-web\"\n");

  // Applying the same config to its own output must find nothing to change.
  Outcome again = apply(target, fullConfig());
  ASSERT_FALSE(again.error);
  EXPECT_TRUE(again.result.changes.empty());
  EXPECT_EQ(again.result.note, "Already up to date.");

  // The saved key is read back from the file just written, giving the config's models key.
  auto key = modelKey(target);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, "sk-hrwd-models");

  // Removing our only content leaves the file empty rather than deleting it, which is why the read
  // below gets "" and not the fallback.
  Outcome removed = remove(target, {});
  ASSERT_FALSE(removed.error);
  ASSERT_EQ(removed.result.changes.size(), 1u);
  EXPECT_EQ(removed.result.changes[0].action, "remove");
  EXPECT_EQ(home.read("hh/config.yaml").value_or("missing"), "");
  auto gone = modelKey(target);
  ASSERT_FALSE(gone.has_value());
  // Once the provider block is gone the key lookup fails with this exact message.
  EXPECT_EQ(gone.error().Message(), "no saved key");
}

// Each case applies a Config to an existing config.yaml and compares what
// Python loads from the result with the mapping we meant.
TEST_F(HermesTest, ApplyToExistingFiles) {
  // Every expectation here goes through Python's loader, so the test is skipped where Python is
  // absent.
  SKIP_WITHOUT_PYTHON();
  // Each case starts from fullConfig, applies tweak, writes before as the existing file and
  // compares the loaded result with want of the tweaked config.
  static const struct {
    const char* name;
    std::function<void(Config&)> tweak;
    const char* before;
    std::function<json(const Config&)> want;
  } cases[] = {
      {"scalar model becomes a block", [](Config&) {}, "model: gpt-4o  # mine\nother: 1\n",
       [](const Config& c) {
         // The scalar model and its trailing comment give way to a block naming our provider and
         // the second model; the unrelated key other stays.
         return json{{"model", {{"provider", "custom:harrowind"}, {"default", "gpt-6.2-sol"}}},
                     {"other", 1},
                     {"providers", {{"harrowind", provider(c, "gpt-6.2-sol")}}},
                     {"mcp_servers",
                      {{"harrowind", server(c.mcpURL)},
                       {"harrowind-services", server(c.mcpURL + "/harrowind")}}}};
       }},
      {"another provider's connection settings go, the rest stays",
       [](Config& c) { c.addWeb = false; },
       "model:\n  provider: openrouter\n  default: x\n  api_key: sk-or\n  base_url: http://or\n"
       "  context_length: 8000\n",
       [](const Config& c) {
         // The other provider's api_key and base_url go with it, but context_length is kept;
         // addWeb is off, so no mcp_servers section appears.
         return json{{"model",
                      {{"provider", "custom:harrowind"},
                       {"default", "gpt-6.2-sol"},
                       {"context_length", 8000}}},
                     {"providers", {{"harrowind", provider(c, "gpt-6.2-sol")}}}};
       }},
      {"our provider keeps a chosen model the catalog lists", [](Config& c) { c.addWeb = false; },
       "model:\n  provider: harrowind\n  default: other\n  api_key: kept\n",
       [](const Config& c) {
         // A bare provider name of ours is rewritten to the custom: form, and since the catalog
         // lists other, both that default and the user's api_key are kept.
         return json{
             {"model",
              {{"provider", "custom:harrowind"}, {"default", "other"}, {"api_key", "kept"}}},
             {"providers", {{"harrowind", provider(c, "other")}}}};
       }},
      {"refresh with another provider leaves the model alone",
       [](Config& c) {
         // Under refresh a model block naming another provider is left alone, while our provider
         // block is rebuilt: the old list form of models becomes a mapping, discover_models goes
         // because autoUpdate is off, and default_model gone, no longer listed, falls back.
         c.refresh = true;
         c.addWeb = false;
         c.autoUpdate = false;
         // The expected default is new-b, skipping new-a, the entry built with false.
         c.models = {model("new-a", false), model("new-b")};
       },
       "model:\n  provider: openrouter\n  default: x\nproviders:\n  harrowind:\n"
       "    discover_models: true\n    default_model: gone\n    models:\n    - old\n",
       [](const Config& c) {
         return json{{"model", {{"provider", "openrouter"}, {"default", "x"}}},
                     {"providers", {{"harrowind", provider(c, "new-b")}}}};
       }},
      {"unlisted provider default follows the fall-back order",
       [](Config& c) {
         // The stale default is unlisted and the expected choice is the third entry, not the
         // first, so a preference order outranks catalog order; the scalar model is left as is
         // under refresh.
         c.refresh = true;
         c.addWeb = false;
         c.models = {model("new-b"), model("kimi-k3"), model("gpt-6.2-sol")};
       },
       "model: elsewhere\nproviders:\n  harrowind:\n    default_model: gone\n",
       [](const Config& c) {
         return json{{"model", "elsewhere"},
                     {"providers", {{"harrowind", provider(c, "gpt-6.2-sol")}}}};
       }},
      {"empty catalog keeps the provider's default",
       [](Config& c) {
         // With no models to choose from, the provider's existing default_model mine survives and
         // no models key is written.
         c.models = {};
         c.addWeb = false;
       },
       "providers:\n  harrowind:\n    default_model: mine\n",
       [](const Config& c) { return json{{"providers", {{"harrowind", provider(c, "mine")}}}}; }},
      {"without services the second server goes",
       [](Config& c) {
         // Without models or services only the first server is added; the services server left
         // from an earlier run is removed and the user's own server stays.
         c.addModels = false;
         c.addServices = false;
       },
       "mcp_servers:\n  own: {url: x}\n  harrowind-services:\n    url: old\n",
       [](const Config& c) {
         return json{{"mcp_servers", {{"own", {{"url", "x"}}}, {"harrowind", server(c.mcpURL)}}}};
       }},
  };
  // Outputs are gathered and loaded in one Python call after the loop, so result i must line up
  // with case i.
  std::vector<std::string> written;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config cfg = fullConfig();
    c.tweak(cfg);
    home.write("hh/config.yaml", c.before);
    Outcome out = apply(target, cfg);
    ASSERT_FALSE(out.error) << out.error->Message();
    ASSERT_EQ(out.result.changes.size(), 1u);
    // Every case starts from an existing file, so each single change is an update, never a create.
    EXPECT_EQ(out.result.changes[0].action, "update");
    written.push_back(home.read("hh/config.yaml").value_or(""));
  }
  // Loading all texts at once runs Python a single time for the whole table.
  auto loaded = testsupport::loadYAMLsWithPython(written);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The loop's config went out of scope, so each case's config is rebuilt the same way to
    // compute its expected mapping.
    Config cfg = fullConfig();
    cases[i].tweak(cfg);
    EXPECT_EQ((*loaded)[i], cases[i].want(cfg)) << cases[i].name << "\n" << written[i];
  }
}

// With models and services off, only the first server is inserted, at the end of the user's
// mcp_servers block and before its blank line and tail comment; CRLF endings, comments, spacing
// and the flow mapping stay byte for byte.
TEST_F(HermesTest, KeepsTheUsersLinesAndLineEndings) {
  Config cfg = fullConfig();
  cfg.addModels = false;
  cfg.addServices = false;
  home.write("hh/config.yaml",
             "# my settings\r\nmodel: {default: x}   # flow\r\n\r\nmcp_servers:\r\n"
             "  own:\r\n    command: run  # keep\r\n\r\n# tail\r\n");
  ASSERT_FALSE(apply(target, cfg).error);
  EXPECT_EQ(home.read("hh/config.yaml").value_or(""),
            "# my settings\r\nmodel: {default: x}   # flow\r\n\r\nmcp_servers:\r\n"
            "  own:\r\n    command: run  # keep\r\n"
            "  harrowind:\r\n    url: \"https://api.harrowind.com/v1/mcp\"\r\n"
            "    headers:\r\n      Authorization: \"Bearer sk-hrwd-web\"\r\n\r\n# tail\r\n");
}

// Keys and IDs full of YAML syntax must load back as the same strings, not as extra keys, comments
// or list items.
TEST_F(HermesTest, HostileValuesStayScalars) {
  SKIP_WITHOUT_PYTHON();
  Config cfg = fullConfig();
  // This key holds a colon, quotes, a comment mark, a newline and a list dash all at once.
  cfg.modelsKey = "sk: \"x\" # y\n- z";
  cfg.webKey = "w'#:\r\n";
  // Neither ID is preferred, and the expected default is the first entry, a:b #c.
  cfg.models = {model("a:b #c"), model("q\"uote\nnew: line")};
  // Turned off so the expected provider() mapping, which drops discover_models, matches the file.
  cfg.autoUpdate = false;
  ASSERT_FALSE(apply(target, cfg).error);
  std::string text = home.read("hh/config.yaml").value_or("");
  json want = {
      {"providers", {{"harrowind", provider(cfg, "a:b #c")}}},
      {"model", {{"provider", "custom:harrowind"}, {"default", "a:b #c"}}},
      {"mcp_servers",
       {{"harrowind", {{"url", cfg.mcpURL}, {"headers", {{"Authorization", "Bearer w'#:\r\n"}}}}},
        {"harrowind-services",
         {{"url", cfg.mcpURL + "/harrowind"},
          {"headers", {{"Authorization", "Bearer w'#:\r\n"}}}}}}}};
  EXPECT_EQ(load(text), want) << text;
  auto key = modelKey(target);
  ASSERT_TRUE(key.has_value());
  // The key survives the write and read back unchanged, newline and all.
  EXPECT_EQ(*key, cfg.modelsKey);
}

// The user's model block names another provider, so only our provider and both our servers are
// ours to remove.
TEST_F(HermesTest, RemoveTakesOutOnlyOurs) {
  home.write("hh/config.yaml",
             "model:\n  provider: openrouter\n  default: x\nproviders:\n  harrowind:\n    api: a\n"
             "mcp_servers:\n  harrowind:\n    url: u\n  harrowind-services:\n    url: v\n"
             "# end\n");
  // Only the credential_pool entry under custom:harrowind is ours; the other pool entry and the
  // top-level v must stay.
  home.write("hh/auth.json",
             "{\"credential_pool\": {\"custom:harrowind\": [1], \"openrouter\": [2]}, \"v\": 1}\n");
  Outcome out = remove(target, {});
  ASSERT_FALSE(out.error) << out.error->Message();
  // Two files change, config first and auth second, and each existed before, so each gets a
  // backup.
  ASSERT_EQ(out.result.changes.size(), 2u);
  EXPECT_EQ(out.result.changes[1].path, home.path("hh/auth.json"));
  EXPECT_EQ(out.result.backups.size(), 2u);
  EXPECT_EQ(out.result.note, "");
  // providers and mcp_servers held only our entries, so both sections vanish, while the trailing
  // comment stays.
  EXPECT_EQ(home.read("hh/config.yaml").value_or(""),
            "model:\n  provider: openrouter\n  default: x\n# end\n");
  EXPECT_EQ(home.read("hh/auth.json").value_or(""),
            "{\"credential_pool\": {\"openrouter\": [2]}, \"v\": 1}\n");

  // A second removal finds nothing and reports it instead of rewriting either file.
  Outcome none = remove(target, {});
  ASSERT_FALSE(none.error);
  EXPECT_TRUE(none.result.changes.empty());
  EXPECT_EQ(none.result.note, "No Harrowind entries found.");
}

// A file holding nothing of ours is never rewritten, not even to drop its
// byte order mark or its trailing blank lines.
TEST_F(HermesTest, RemoveLeavesForeignFilesByteForByte) {
  // A byte order mark and two trailing blank lines, both of which a rewrite could drop.
  const std::string text = "\xEF\xBB\xBFmodel: x\n\n\n";
  home.write("hh/config.yaml", text);
  Outcome out = remove(target, {});
  ASSERT_FALSE(out.error);
  EXPECT_EQ(out.result.note, "No Harrowind entries found.");
  EXPECT_EQ(home.read("hh/config.yaml").value_or(""), text);
}

// Each case must fail with a typed error whose message begins with the offending file's path,
// leaving both files as written and no backups behind.
TEST_F(HermesTest, RefusalsLeaveBothFiles) {
  static const struct {
    const char* name;
    const char* config;
    const char* auth;
    bool remove;
    const base::Sentinel* kind;
    // The full expected message is the file's absolute path, ": ", then this text.
    const char* message;  // after the file's path and ": "
    const char* file;
  } cases[] = {
      {"tab indentation", "model:\n\tdefault: x\n", nullptr, false, &ErrNotPlainYAML,
       "the file is not plain YAML, so it was left unchanged", "config.yaml"},
      {"providers is a word", "providers: none\n", nullptr, false, &ErrNotBlock,
       "providers is not a block, so the file was left unchanged", "config.yaml"},
      {"broken credential pool", "providers:\n  harrowind:\n    api: a\n", "{oops", true,
       &ErrInvalidJSON, "the file is not valid JSON, so it was left unchanged", "auth.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.write("hh/config.yaml", c.config);
    if (c.auth != nullptr) home.write("hh/auth.json", c.auth);
    // Only the credential case removes; the others apply the full config.
    Outcome out = c.remove ? remove(target, {}) : apply(target, fullConfig());
    ASSERT_TRUE(out.error);
    EXPECT_TRUE(base::Is(*out.error, *c.kind));
    EXPECT_EQ(out.error->Message(), home.path(std::string("hh/") + c.file) + ": " + c.message);
    EXPECT_TRUE(out.result.changes.empty());
    EXPECT_EQ(home.read("hh/config.yaml").value_or(""), c.config);
    // The directory holds only the files written here, so no backup survived a refused run.
    EXPECT_EQ(home.list("hh").size(), c.auth != nullptr ? 2u : 1u) << "no backups";
  }
}

// Each case sets or unsets the two variables in a fresh home and checks where detection looks and
// where apply writes.
TEST(HermesHomeTest, FollowsTheEnvironment) {
  static const struct {
    const char* name;
    const char* hermesHome;    // relative to home, or nullptr
    const char* localAppData;  // relative to home, or nullptr
    const char* dir;
  } cases[] = {
      {"HERMES_HOME", "custom", "lad", "custom"},
#ifdef _WIN32
      {"LOCALAPPDATA", nullptr, "lad", "lad/hermes"},
      {"empty HERMES_HOME counts as unset", "", nullptr, "AppData/Local/hermes"},
      {"neither", nullptr, nullptr, "AppData/Local/hermes"},
#else
      {"LOCALAPPDATA is for Windows only", nullptr, "lad", ".hermes"},
      {"empty HERMES_HOME counts as unset", "", nullptr, ".hermes"},
      {"neither", nullptr, nullptr, ".hermes"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempHome home;
    // An empty string is set as the variable, unlike nullptr, yet the expected directory matches
    // the unset case.
    home.setenvPath("HERMES_HOME", c.hermesHome);
    home.setenvPath("LOCALAPPDATA", c.localAppData);
    ToolSpec t = testsupport::registeredTool("hermes");
    // Before any file exists, the directory the environment points to holds nothing to detect.
    EXPECT_EQ(detect(t).detail, "(not found)");
    // A credential file alone is enough for detection to report a config.
    home.write(std::string(c.dir) + "/auth.json", "{}");
    EXPECT_EQ(detect(t).detail, "config found");
    // Apply then writes config.yaml into the same directory detection used.
    Outcome out = apply(t, fullConfig());
    ASSERT_FALSE(out.error);
    ASSERT_EQ(out.result.changes.size(), 1u);
    EXPECT_EQ(out.result.changes[0].path, home.path(std::string(c.dir) + "/config.yaml"));
    EXPECT_TRUE(home.exists(std::string(c.dir) + "/config.yaml"));
  }
  // A fresh home with no config anywhere, only a program of the tool's name on PATH.
  testsupport::TempHome home;
#ifdef _WIN32
  home.addProgram("hermes.exe", "");
#else
  home.addProgram("hermes", "#!/bin/sh\n");
#endif
  // With no config found, detection falls back to reporting the program on PATH.
  EXPECT_EQ(detect(testsupport::registeredTool("hermes")).detail, "on PATH");
}

}  // namespace
}  // namespace targets
