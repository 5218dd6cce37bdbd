// Tests of the Codex adapter through the real generic tool, on real files in
// a temporary home, with every written config.toml read back by Python's own
// TOML reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/toml.h"
#include "support/adapter_fixture.h"
#include "support/python_toml.h"
#include "support/skip.h"
#include "support/temp_home.h"
#include "targets/target.h"

namespace targets {
namespace {

using nlohmann::json;

using testsupport::model;

// Every option on, with two models of which the second is the default.
Config fullConfig() {
  Config c = testsupport::gatewayConfig("https://api.harrowind.com");
  // The default is the second entry, and the expected files write that one as model, so a writer
  // that simply took the first entry would fail every test here.
  c.models = {model("other"), model("gpt-6.2-sol")};
  return c;
}

// Parses text with Python's TOML reader. If the text is not valid TOML, it fails the current test,
// printing the reader's message and the text, and returns an empty json so the caller's comparison
// still runs.
json load(const std::string& text) {
  auto got = testsupport::loadTOMLWithPython(text);
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Message()) << "\n" << text;
  return got ? *got : json();
}

// Exact lines of the model provider table written for fullConfig. base_url is the gateway base
// with /v1 added, and the header carries the models key.
const std::vector<std::string> providerLines = {
    "[model_providers.harrowind]",
    "name = \"Harrowind\"",
    "base_url = \"https://api.harrowind.com/v1\"",
    "wire_api = \"responses\"",
    "http_headers = { \"Authorization\" = \"Bearer sk-hrwd-models\" }",
    "requires_openai_auth = false",
};
// Lines of the main MCP server table; unlike the provider table, its header carries the web key.
const std::vector<std::string> mainLines = {
    "[mcp_servers.harrowind]",
    "url = \"https://api.harrowind.com/v1/mcp\"",
    "http_headers = { \"Authorization\" = \"Bearer sk-hrwd-web\" }",
};
// Lines of the second MCP server table, whose url extends the main table's path and which shares
// the same web key.
const std::vector<std::string> servicesLines = {
    "[mcp_servers.harrowind-services]",
    "url = \"https://api.harrowind.com/v1/mcp/harrowind\"",
    "http_headers = { \"Authorization\" = \"Bearer sk-hrwd-web\" }",
};

// Joins groups of lines, ending each line in \n, so a {""} group yields one blank line:
// text({{"a"}, {""}, {"b"}}) gives "a\n\nb\n".
std::string text(const std::vector<std::vector<std::string>>& parts) {
  std::string out;
  for (const auto& lines : parts) {
    for (const auto& l : lines) out += l + "\n";
  }
  return out;
}

// Each test gets its own fresh temporary home and the registered tool spec, so files never carry
// over between tests.
class CodexTest : public ::testing::Test {
 protected:
  // Absolute path of the config under the temporary home, compared against the paths in reported
  // changes.
  std::string file() const { return home.path(".codex/config.toml"); }
  // Yields "<missing>" rather than failing when the file is absent, so a byte comparison shows the
  // absence plainly.
  std::string read() const { return home.read(".codex/config.toml").value_or("<missing>"); }

  testsupport::TempHome home;
  ToolSpec target = testsupport::registeredTool("codex");
};

// Skips the test when no Python is available, since every load() call below needs Python's TOML
// reader.
TEST_F(CodexTest, NewFileWithEveryOption) {
  SKIP_WITHOUT_PYTHON();
  Config c = fullConfig();
  // A trailing slash on the base must not double up: the expected base_url below is still the base
  // plus /v1.
  c.apiBase += "/";
  Outcome out = apply(target, c);
  ASSERT_FALSE(out.error) << out.error->Message();
  // A fresh install touches one file, reported as create, and makes no backup because there was
  // nothing before it.
  ASSERT_EQ(out.result.changes.size(), 1u);
  EXPECT_EQ(out.result.changes[0].path, file());
  EXPECT_EQ(out.result.changes[0].action, "create");
  EXPECT_TRUE(out.result.backups.empty());
  EXPECT_EQ(out.result.note, "Restart Codex, then pick a model with /model.");
  // Exact bytes: the two top-level keys come first, then a blank line, then the three tables
  // separated by blank lines, with no trailing blank line.
  EXPECT_EQ(read(), text({{"model = \"gpt-6.2-sol\"", "model_provider = \"harrowind\"", ""},
                          providerLines,
                          {""},
                          mainLines,
                          {""},
                          servicesLines}));

  json bearer = {{"Authorization", "Bearer sk-hrwd-web"}};
  // Reading the bytes back with Python shows they mean the intended values, not just that they
  // match a string.
  EXPECT_EQ(
      load(read()),
      json(
          {{"model", "gpt-6.2-sol"},
           {"model_provider", "harrowind"},
           {"model_providers",
            {{"harrowind",
              {{"name", "Harrowind"},
               {"base_url", "https://api.harrowind.com/v1"},
               {"wire_api", "responses"},
               {"http_headers", {{"Authorization", "Bearer sk-hrwd-models"}}},
               {"requires_openai_auth", false}}}}},
           {"mcp_servers",
            {{"harrowind", {{"url", "https://api.harrowind.com/v1/mcp"}, {"http_headers", bearer}}},
             {"harrowind-services",
              {{"url", "https://api.harrowind.com/v1/mcp/harrowind"},
               {"http_headers", bearer}}}}}}));

  // Applying without the trailing slash reports no change, so both base forms produce the same
  // bytes.
  Outcome again = apply(target, fullConfig());
  ASSERT_FALSE(again.error);
  EXPECT_TRUE(again.result.changes.empty());
  EXPECT_EQ(again.result.note, "Already up to date.");
}

// Each case starts from a file, applies a Config and expects exact bytes
// (nullptr: the file is not written).
TEST_F(CodexTest, ApplyKeepsWhatIsNotOurs) {
  SKIP_WITHOUT_PYTHON();
  // A file whose active provider is someone else's, with that provider's table, used as the start
  // of most cases.
  const std::string other =
      "model = \"o5\"\n"
      "model_provider = \"acme\"\n"
      "\n"
      "[model_providers.acme]\n"
      "name = \"Acme\"\n";
  static const struct {
    const char* name;
    std::string before;
    std::function<void(Config&)> tweak;
    std::string after;  // empty: the file is left as it was
  } cases[] = {
      {"refresh leaves another provider alone but writes servers", other,
       [](Config& c) { c.refresh = true; }, other + text({{""}, mainLines, {""}, servicesLines})},
      {"refresh without web leaves the file alone", other,
       [](Config& c) {
         // Refresh writes no provider table when another provider is active, so with web also off
         // there is nothing left to write.
         c.refresh = true;
         c.addWeb = false;
       },
       ""},
      {"install switches to the gateway and keeps the user's provider", other,
       [](Config& c) { c.addWeb = false; },
       text({{"model = \"gpt-6.2-sol\"", "model_provider = \"harrowind\"", "",
              "[model_providers.acme]", "name = \"Acme\"", ""},
             providerLines})},
      {"a listed model of ours is kept",
       text({{"model = \"other\"", "model_provider = \"harrowind\"", ""}, providerLines}),
       [](Config& c) {
         // The active model "other" is still in the catalog, so a refresh keeps it rather than
         // switching to the default, and no byte changes.
         c.refresh = true;
         c.addWeb = false;
       },
       ""},
      {"an empty catalog writes the provider only", other,
       [](Config& c) {
         // With no models, the model and model_provider keys are left alone, yet the provider
         // table is still appended after the user's content.
         c.models = {};
         c.addWeb = false;
       },
       other + text({{""}, providerLines})},
      {"our tables are rewritten in place, sub-tables and stale services go",
       "[a]\n\n[mcp_servers.harrowind]\nurl = \"old\"\n\n[mcp_servers.harrowind.env]\nX = \"1\"\n\n"
       "[b]\n[model_providers.harrowind]\nname = \"old\"\n[c]\n[mcp_servers.harrowind-services]\n",
       [](Config& c) {
         // The start file holds our main server with a stale url and an env sub-table, an old
         // provider table and an empty services table. Main and provider are rewritten where they
         // stood, the env sub-table goes with main, and services is dropped since it is off.
         c.addServices = false;
         c.models = {};
       },
       text({{"[a]", ""}, mainLines, {"", "[b]"}, providerLines, {"", "[c]"}})},
      {"no option leaves the file alone", other,
       [](Config& c) {
         // With web off, services are not written even though addServices stays on, as the second
         // case also shows, so nothing changes.
         c.addModels = false;
         c.addWeb = false;
       },
       ""},
  };
  // All cases share one home; each writes its start file first, so one case's result never becomes
  // the next one's input.
  for (const auto& c : cases) {
    home.write(".codex/config.toml", c.before);
    Config cfg = fullConfig();
    c.tweak(cfg);
    Outcome out = apply(target, cfg);
    ASSERT_FALSE(out.error) << c.name << ": " << out.error->Message();
    // Beyond the bytes being untouched, no change may be reported either.
    if (c.after.empty()) {
      EXPECT_TRUE(out.result.changes.empty()) << c.name;
      EXPECT_EQ(read(), c.before) << c.name;
    } else {
      EXPECT_EQ(read(), c.after) << c.name;
      // The result is also parsed, and load fails the case if the written text is not valid TOML.
      load(read());
    }
  }
}

TEST_F(CodexTest, CRLFFileStaysCRLF) {
  // The file starts with a comment and a user table, and every line ends in CRLF.
  home.write(".codex/config.toml", "# mine\r\n[tui]\r\nx = 1\r\n");
  Config cfg = fullConfig();
  cfg.addWeb = false;
  ASSERT_FALSE(apply(target, cfg).error);
  std::string got = read();
  // The new top-level keys go after the leading comment but before [tui]. In TOML, keys placed
  // after a table header would belong to that table.
  EXPECT_TRUE(got.starts_with(
      "# mine\r\nmodel = \"gpt-6.2-sol\"\r\nmodel_provider = \"harrowind\"\r\n[tui]\r\n"))
      << got;
  // Every \n must follow a \r. The loop starts at the first \n, which is never at index 0 in this
  // text, so got[i - 1] stays in range.
  for (size_t i = got.find('\n'); i != std::string::npos; i = got.find('\n', i + 1)) {
    ASSERT_EQ(got[i - 1], '\r') << got;
  }
}

TEST_F(CodexTest, Remove) {
  SKIP_WITHOUT_PYTHON();
  const std::vector<std::string> userLines = {"[tui]", "x = 1"};
  const std::string user = text({userLines});
  // When found is false, nothing of ours is present: the note must say so and the file must keep
  // its bytes.
  static const struct {
    const char* name;
    std::string before;
    bool found;
    // Expected bytes after removal. When our provider was active, model and model_provider go with
    // it, together with every table of ours including the env sub-table. Another provider's model
    // keys stay, and a file holding only our content ends up empty.
    std::string after;
  } cases[] = {
      {"ours as the active provider",
       text({{"model = \"m\"", "model_provider = \"harrowind\"", "approval = \"never\"", ""},
             providerLines,
             {""},
             mainLines,
             {"[mcp_servers.harrowind.env]", "X = \"1\"", ""},
             servicesLines,
             {""},
             userLines}),
       true, "approval = \"never\"\n\n" + user},
      {"someone else's provider keeps model",
       text({{"model = \"m\"", "model_provider = \"acme\"", ""}, mainLines, userLines}), true,
       "model = \"m\"\nmodel_provider = \"acme\"\n\n" + user},
      {"only our content empties the file",
       text({{"model = \"m\"", "model_provider = \"harrowind\"", ""}, providerLines}), true, ""},
      {"nothing of ours", user, false, user},
  };
  // Removal is called with an empty Config, so everything it removes is found from the file alone.
  for (const auto& c : cases) {
    home.write(".codex/config.toml", c.before);
    Outcome out = remove(target, {});
    ASSERT_FALSE(out.error) << c.name << ": " << out.error->Message();
    if (!c.found) {
      EXPECT_EQ(out.result.note, "No Harrowind entries found.") << c.name;
      EXPECT_EQ(read(), c.before) << c.name;
      continue;
    }
    // A removal reports one change and keeps one backup of the earlier file, unlike the fresh
    // install above.
    ASSERT_EQ(out.result.changes.size(), 1u) << c.name;
    EXPECT_EQ(out.result.changes[0].action, "remove") << c.name;
    EXPECT_EQ(out.result.backups.size(), 1u) << c.name;
    EXPECT_EQ(read(), c.after) << c.name;
    load(read());
  }
}

TEST_F(CodexTest, ZeroByteFileIsRefused) {
  // The length 14 is passed so the embedded \0 and the final newline are kept; a plain C-string
  // constructor would stop at the \0.
  const std::string bad("model = \"x\"\n\0\n", 14);
  home.write(".codex/config.toml", bad);
  // Both apply and remove must refuse this file the same way, and leave it byte for byte as it
  // was.
  for (bool removing : {false, true}) {
    Outcome out = removing ? remove(target, {}) : apply(target, fullConfig());
    ASSERT_TRUE(out.error) << removing;
    // The error is checked by its kind through base::Is, not only by its message.
    EXPECT_TRUE(base::Is(*out.error, ErrNotText));
    EXPECT_EQ(out.error->Message(), file() + ": the file is not text, so it was left unchanged");
    EXPECT_EQ(read(), bad);
    EXPECT_EQ(home.list(".codex").size(), 1u);  // no backup either
  }
}

TEST_F(CodexTest, CodexHomeMovesFileAndDetection) {
  // CODEX_HOME points at a folder that does not exist yet, so detection reports nothing found.
  home.setenv("CODEX_HOME", home.path("elsewhere"));
  EXPECT_FALSE(detect(target).found);
  // Once the folder exists, even holding only an unrelated empty file, detection reports "config
  // found".
  home.write("elsewhere/keep", "");
  EXPECT_EQ(detect(target).detail, "config found");
  // Apply then writes config.toml directly in that folder and never creates the default .codex
  // folder.
  ASSERT_FALSE(apply(target, fullConfig()).error);
  EXPECT_TRUE(home.exists("elsewhere/config.toml"));
  EXPECT_FALSE(home.exists(".codex"));
}

TEST_F(CodexTest, HostileModelIDStaysOneValue) {
  SKIP_WITHOUT_PYTHON();
  // Ids with quotes and backslashes, a newline followed by a line that would open a new table,
  // TOML's two triple-quote delimiters and a control character.
  const std::string ids[] = {
      "q\"uote\\back.slash", "line\nbreak]\n[injected]\nx = 1", "'''", "\"\"\"", "del\x7f",
  };
  for (const std::string& id : ids) {
    // Each id starts from a file holding only an empty tui table, which is what must remain after
    // removal.
    home.write(".codex/config.toml", "[tui]\n");
    Config cfg = fullConfig();
    cfg.models = {model(id)};
    // The key also holds quotes and a newline, so the escaping of the header value is tested too.
    cfg.modelsKey = "sk-\"'\n";
    ASSERT_FALSE(apply(target, cfg).error);
    json got = load(read());
    EXPECT_EQ(got["model"], id);
    EXPECT_EQ(got["model_providers"]["harrowind"]["http_headers"]["Authorization"],
              "Bearer sk-\"'\n");
    EXPECT_EQ(got.size(), 5u) << got.dump();  // model, model_provider, two tables, tui

    // A refresh with the same id and key must find the file current, which requires the escaped
    // text to read back as the very same values.
    cfg.refresh = true;
    Outcome again = apply(target, cfg);
    EXPECT_TRUE(again.result.changes.empty()) << read();
    // Removal must still recognise the escaped values as ours and strip them, leaving only the
    // empty tui table.
    ASSERT_FALSE(remove(target, {}).error);
    EXPECT_EQ(load(read()), json({{"tui", json::object()}}));
  }
}

TEST_F(CodexTest, ModelKey) {
  static const struct {
    const char* name;
    std::string content;
    std::string key;  // empty: "no saved key"
  } cases[] = {
      {"token up to the quote", text({providerLines}), "sk-hrwd-models"},
      {"single quotes and comment",
       "[model_providers . \"harrowind\"]\nhttp_headers = { Authorization = 'Bearer abc' } # x\n",
       "abc"},
      {"no provider table",
       "[model_providers.acme]\nhttp_headers = { Authorization = \"Bearer x\" }\n", ""},
      {"no bearer", "[model_providers.harrowind]\nhttp_headers = {}\n", ""},
  };
  // Each case writes its file and reads the key back with modelKey. That reads the Bearer token
  // from our provider table, even with spaces around the dot in the header, a quoted table name, a
  // literal string or a trailing comment.
  for (const auto& c : cases) {
    home.write(".codex/config.toml", c.content);
    auto key = modelKey(target);
    if (c.key.empty()) {
      ASSERT_FALSE(key.has_value()) << c.name;
      EXPECT_EQ(key.error().Message(), "no saved key") << c.name;
    } else {
      ASSERT_TRUE(key.has_value()) << c.name << ": " << key.error().Message();
      EXPECT_EQ(*key, c.key) << c.name;
    }
  }
  // With CODEX_HOME at a folder that does not exist, there is no file. That is reported as
  // base::ErrNotExist, not as "no saved key".
  home.setenv("CODEX_HOME", home.path("none"));
  auto missing = modelKey(target);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), base::ErrNotExist));
}

// A key read back from the file is the key that was written, escapes decoded,
// so a refresh that writes it again changes nothing, however often it runs.
TEST_F(CodexTest, SavedKeyWithEscapesRefreshesTwiceUnchanged) {
  static const struct {
    const char* name;
    std::string key;
  } cases[] = {
      {"backslash", "sk-hrwd-abc\\def0123456789"},
      {"double quote", "sk-hrwd-abc\"def0123456789"},
      {"apostrophe", "sk-hrwd-abc'def0123456789"},
      {"non-ASCII", "sk-hrwd-abc\u00e9def0123456789"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty file, so the install writes the whole config with this key.
    home.write(".codex/config.toml", "");
    Config install = fullConfig();
    install.modelsKey = c.key;
    ASSERT_FALSE(apply(target, install).error) << c.name;
    // The bytes after install are what every later refresh must reproduce exactly.
    const std::string written = read();
    for (int round = 1; round <= 2; ++round) {
      auto key = modelKey(target);
      ASSERT_TRUE(key.has_value()) << c.name << ": " << key.error().Message();
      EXPECT_EQ(*key, c.key) << c.name << ", round " << round;
      Config refresh = fullConfig();
      refresh.modelsKey = *key;
      refresh.refresh = true;
      // Web is off, so the refresh leaves the servers the install wrote untouched. The check is
      // that the provider lines, rebuilt from the key read back, match byte for byte.
      refresh.addWeb = false;
      Outcome out = apply(target, refresh);
      ASSERT_FALSE(out.error) << c.name;
      EXPECT_EQ(read(), written) << c.name << ", round " << round;
    }
  }
}

// A user's multi-line string holding lines that look like our keys is text:
// an install and a removal leave it as it was and edit the real keys.
TEST_F(CodexTest, MultiLineStringWithKeyLikeLinesIsLeftAlone) {
  SKIP_WITHOUT_PYTHON();
  // The inner lines of this multi-line basic string look like our keys and table header, but they
  // are string content.
  const std::string instructions =
      "developer_instructions = \"\"\"\n"
      "Answer briefly.\n"
      "model = \"x\"\n"
      "model_provider = \"harrowind\"\n"
      "[model_providers.harrowind]\n"
      "\"\"\"\n";
  // The user's real model line comes after the string, and it is the key the install must replace.
  const std::string user = instructions + "model = \"o5\"\n\n[history]\npersistence = \"none\"\n";
  home.write(".codex/config.toml", user);
  ASSERT_FALSE(apply(target, fullConfig()).error);
  const std::string installed = read();
  // rfind with position 0 tests for a prefix: the string block must stay first and unchanged.
  EXPECT_EQ(installed.rfind(instructions, 0), 0u) << installed;
  json doc = load(installed);
  EXPECT_EQ(doc["developer_instructions"],
            "Answer briefly.\nmodel = \"x\"\nmodel_provider = \"harrowind\"\n"
            "[model_providers.harrowind]\n");
  EXPECT_EQ(doc["model_provider"], "harrowind");
  EXPECT_EQ(doc["model"], "gpt-6.2-sol");

  // Removal must strip the real model_provider key and provider table while leaving the look-alike
  // lines inside the string alone.
  ASSERT_FALSE(remove(target, fullConfig()).error);
  const std::string removed = read();
  EXPECT_EQ(removed.rfind(instructions, 0), 0u) << removed;
  json back = load(removed);
  EXPECT_FALSE(back.contains("model_provider"));
  EXPECT_FALSE(back.contains("model_providers"));
  EXPECT_EQ(back["history"]["persistence"], "none");
}

}  // namespace
}  // namespace targets
