/*
 * Checks that maskFileSecrets hides secrets in JSON, TOML and YAML config text while leaving
 * everything else, including the number of lines, as it was. The table test covers secrets that
 * are escaped, glued to a word, spread over several lines, held under other services' names or in
 * comments. For each, a marker from the secret must vanish and a piece of context must remain. A
 * second test fixes that a whole key on one line is shown exactly as maskKey shows it, and that
 * text with nothing secret comes back byte for byte. The last test covers syntaxOf and
 * isSecretName.
 */
#include "setup/mask_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "setup/mask.h"

namespace setup {
namespace {

// Keys of this run; a quote inside the models key is escaped in the files.
constexpr char kModelsKey[] = "sk-hrwd-qu\"ote0123456789MODELSECRET";
constexpr char kWebKey[] = "sk-hrwd-web0123456789WEBSECRET";

// Both run keys go into every call of the table test, so each must be hidden even where the file
// escapes a quote inside it or glues it to a word.
Secrets keys() { return Secrets{kModelsKey, kWebKey}; }

// Each row names a marker that must vanish and a context string that must stay; rows with MISSING
// have no such marker and use their whole input as the context, so they check that nothing was
// masked at all.
TEST(MaskFileTest, HidesEverySecretAndKeepsTheRest) {
  static const struct {
    const char* name;
    FileSyntax syntax;
    std::string text;
    std::string secret;  // must not show
    std::string kept;    // must still show
  } cases[] = {
      {"our key escaped in JSON", FileSyntax::JSON,
       "{\n  \"apiKey\": \"sk-hrwd-qu\\\"ote0123456789MODELSECRET\"\n}\n", "MODELSECRET",
       "\"apiKey\": \"sk-hrwd-"},
      {"our key escaped in TOML", FileSyntax::TOML,
       "[x]\nheaders = { \"Authorization\" = \"Bearer sk-hrwd-qu\\\"ote0123456789MODELSECRET\" }\n",
       "MODELSECRET", "\"Authorization\" = \"Bearer sk-hrwd-"},
      {"our key glued to a word", FileSyntax::JSON,
       "{\"args\": [\"--token=xsk-hrwd-web0123456789WEBSECRET\"]}", "WEBSECRET", "--token=x"},
      {"an old key with a comma, hash and brackets in JSON", FileSyntax::JSON,
       "{\"env\": {\"HARROWIND_API_KEY\": \"sk-hrwd-old,#;)}]>OLDSECRET9876\", \"A\": \"1\"}}",
       "OLDSECRET", "\"A\": \"1\""},
      {"an old key with a hash and brackets in TOML", FileSyntax::TOML,
       "api = \"sk-hrwd-x#;)}]>OLDSECRET9876\" # old\nmodel = \"o3\"\n", "OLDSECRET",
       "model = \"o3\""},
      {"an old key with a comma and brackets in YAML", FileSyntax::YAML,
       "model:\n  api: sk-hrwd-x,;)}]>OLDSECRET9876\n  default: llama\n", "OLDSECRET",
       "default: llama"},
      {"a key in a YAML folded scalar", FileSyntax::YAML,
       "model:\n  api: >\n    sk-hrwd-FOLDFIRST0123\n    FOLDSECRET456\n  default: llama\n",
       "FOLDSECRET", "default: llama"},
      {"a key in a YAML literal block under a secret name", FileSyntax::YAML,
       "token: |-\n  BLOCKSECRET0123\n  BLOCKSECRET4567\nother: 1\n", "BLOCKSECRET", "other: 1"},
      {"a key continued with a backslash in YAML", FileSyntax::YAML,
       "api: \"sk-hrwd-CONTFIRST\\\n  CONTSECRET0123\"\nother: 1\n", "CONTSECRET", "other: 1"},
      {"a key continued with a backslash in TOML", FileSyntax::TOML,
       "api = \"\"\"sk-hrwd-CONTFIRST\\\n  CONTSECRET0123\"\"\"\nother = 1\n", "CONTSECRET",
       "other = 1"},
      {"a plain YAML scalar over two lines", FileSyntax::YAML,
       "api_key: PLAINFIRST\n  PLAINSECRET\nother: 1\n", "PLAINSECRET", "other: 1"},
      {"another service's token in JSON", FileSyntax::JSON,
       "{\"env\": {\"GITHUB_TOKEN\": \"ghp_GHSECRET0123456789\", \"GEMINI_API_KEY\": "
       "\"AIzaGEMSECRET0123\"}}",
       "SECRET", "\"GITHUB_TOKEN\": \""},
      {"a Bearer value under any name", FileSyntax::JSON,
       "{\"headers\": {\"X-Custom\": \"Bearer BEARSECRET0123\"}}", "BEARSECRET",
       "\"X-Custom\": \"Bearer "},
      {"a Bearer value in a TOML array", FileSyntax::TOML,
       "args = [\n  \"--header\",\n  \"Authorization: bearer BEARSECRET0123\",\n]\n", "BEARSECRET",
       "\"--header\","},
      {"a password in YAML", FileSyntax::YAML, "db:\n  Password: 'it''s PWSECRET'\n", "PWSECRET",
       "Password: '"},
      {"a list of tokens in YAML", FileSyntax::YAML,
       "tokens:\n  - LISTSECRET1\n  - LISTSECRET2\nname: x\n", "LISTSECRET", "name: x"},
      {"a list of keys in JSON", FileSyntax::JSON,
       "{\"apiKeys\": [\"LISTSECRET1\", \"LISTSECRET2\"]}", "LISTSECRET", "\"apiKeys\": [\""},
      {"an inline table in YAML", FileSyntax::YAML,
       "headers: {Authorization: FLOWSECRET0123, Accept: json}\n", "FLOWSECRET", "Accept: json"},
      {"a secret in a comment", FileSyntax::JSON,
       "{\n  // old: sk-proj-COMMENTSECRET0123\n  /* Bearer COMMENTSECRET4 */\n  \"a\": 1\n}",
       "COMMENTSECRET", "// old: sk-"},
      {"a secret in a YAML comment", FileSyntax::YAML, "a: 1 # sk-COMMENTSECRET0123\n",
       "COMMENTSECRET", "a: 1 # sk-"},
      {"a client secret in TOML", FileSyntax::TOML, "[oauth]\nclient_secret = 'TOMLSECRET0123'\n",
       "TOMLSECRET", "[oauth]"},
      {"counts of tokens stay", FileSyntax::YAML, "max_tokens: 4096\nkey_count: 3\n", "MISSING",
       "max_tokens: 4096\nkey_count: 3\n"},
      {"numbers under JSON token names stay", FileSyntax::JSON, "{\"maxTokens\": 32000}", "MISSING",
       "{\"maxTokens\": 32000}"},
      {"words that only contain sk-", FileSyntax::TOML, "task-runner = \"disk-cache\"\n", "MISSING",
       "task-runner = \"disk-cache\"\n"},
  };
  for (const auto& c : cases) {
    const std::string out = maskFileSecrets(c.text, c.syntax, keys());
    // Searching for a fragment from the later part of each secret catches masking that hides the
    // start but leaks the rest, as with folded or continued YAML and TOML values.
    EXPECT_EQ(out.find(c.secret), std::string::npos) << c.name << ":\n" << out;
    EXPECT_NE(out.find(c.kept), std::string::npos) << c.name << ":\n" << out;
    // The newline count must match the input, so a masked multi-line value keeps its line breaks
    // and later lines stay where they were.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'),
              std::count(c.text.begin(), c.text.end(), '\n'))
        << c.name << ":\n"
        << out;
  }
}

// With empty Secrets nothing can match the run's keys, so these values are masked by what they
// look like or where they sit, and the result must equal maskKey's form exactly.
TEST(MaskFileTest, AWholeKeyOnOneLineShowsAsMaskKeyShowsIt) {
  const std::string key = "sk-hrwd-old0123456789abcdefgh";
  EXPECT_EQ(maskFileSecrets("{\"apiKey\": \"" + key + "\"}", FileSyntax::JSON, {}),
            "{\"apiKey\": \"" + maskKey(key) + "\"}");
  // Only the value is replaced: the two spaces and the trailing comment after it stay.
  EXPECT_EQ(maskFileSecrets("a:\n  api_key: " + key + "  # mine\n", FileSyntax::YAML, {}),
            "a:\n  api_key: " + maskKey(key) + "  # mine\n");
  // A CRLF line ending comes back unchanged.
  EXPECT_EQ(
      maskFileSecrets("h = { Authorization = \"Bearer " + key + "\" }\r\n", FileSyntax::TOML, {}),
      "h = { Authorization = \"Bearer " + maskKey(key) + "\" }\r\n");
  // Nothing secret: the text comes back byte for byte.
  const std::string plain = "# mine\nmodel = \"o3\"\n[profiles.fast]\nmodel = 'gpt-5'\n";
  EXPECT_EQ(maskFileSecrets(plain, FileSyntax::TOML, keys()), plain);
}

TEST(MaskFileTest, SyntaxAndSecretNames) {
  // syntaxOf goes by the extension, ignoring case, with .jsonc read as JSON and .yml as YAML.
  EXPECT_EQ(syntaxOf("/h/.codex/config.toml"), FileSyntax::TOML);
  EXPECT_EQ(syntaxOf("/h/.hermes/config.YAML"), FileSyntax::YAML);
  EXPECT_EQ(syntaxOf("/h/x.yml"), FileSyntax::YAML);
  EXPECT_EQ(syntaxOf("/h/opencode.jsonc"), FileSyntax::JSON);
  for (const char* name : {"apiKey", "GITHUB_TOKEN", "client_secret", "Password", "Authorization"})
    EXPECT_TRUE(isSecretName(name)) << name;
  // Container names such as headers and env are not secret themselves; the earlier cases show that
  // secrets under them are still found.
  for (const char* name : {"model", "baseURL", "headers", "env"}) EXPECT_FALSE(isSecretName(name));
}

}  // namespace
}  // namespace setup
