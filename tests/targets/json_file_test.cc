// The program's own JSON files, written whole through the JSON editor.
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "targets/json.h"
#include "targets/shared.h"

namespace targets {
namespace {

TEST(JsonTest, WriteJSON) {
  testsupport::TempHome h;
  const std::string path = h.path("state/setup.json");
  const JSON v = JSON::object({{"version", JSON::integer(1)},
                               {"api_base", JSON::str("a<b")},
                               {"tools", JSON::object({{"codex", JSON::flag(true)}})}});
  ASSERT_TRUE(WriteJSON(path, v));
  EXPECT_EQ(h.read("state/setup.json"),
            "{\n  \"version\": 1,\n  \"api_base\": \"a\\u003cb\",\n  \"tools\": {\n"
            "    \"codex\": true\n  }\n}\n");
  if (testsupport::kPermissionBits) {
    EXPECT_EQ(h.mode("state/setup.json"), 0600);
  }

  // An existing file's order wins; new keys follow sorted.
  h.write("state/setup.json", "// mine\n{\"tools\": {}, \"api_base\": \"x\",}");
  ASSERT_TRUE(WriteJSON(path, v));
  EXPECT_EQ(h.read("state/setup.json"),
            "{\n  \"tools\": {\n    \"codex\": true\n  },\n  \"api_base\": \"a\\u003cb\",\n"
            "  \"version\": 1\n}\n");

  // A file that is not JSON is overwritten.
  h.write("state/setup.json", "{{{");
  ASSERT_TRUE(WriteJSON(path, JSON::object({{"b", JSON::integer(1)}, {"a", JSON::integer(2)}})));
  EXPECT_EQ(h.read("state/setup.json"), "{\n  \"b\": 1,\n  \"a\": 2\n}\n");
}

// A user's value that the install replaces comes back as the file wrote it
// (comments, layout, escapes) from a record of today; a record of an older
// version, which holds the value as the program writes it, brings it back in
// the file's layout.
TEST(JsonTest, ReplacedValuesComeBackAsWritten) {
  const ConfigFile f = jsonFile(
      "/f",
      [](JSON& doc, const Config&, FileReport& report) -> base::Status {
        noteUser(doc, {"p"}, report);
        doc.set("p", JSON::str("ours"));
        return {};
      },
      [](JSON& doc, const Config& cfg) -> base::Status {
        restoreOrDel(doc, {"p"}, cfg);
        return {};
      });
  const std::string in =
      "{\n  \"p\": {\"a\": \"caf\\u00e9\", /* mine */ \"b\": [1,2]},\n  \"q\": 2\n}\n";
  FileReport report;
  auto installed = f.apply(Bytes(in), Config{}, report);
  ASSERT_TRUE(installed && *installed);
  ASSERT_EQ(report.replaced.size(), 1u);
  const Replacement& r = report.replaced[0];
  EXPECT_EQ(r.recorded, Recorded::AsWritten);
  Config cfg;
  cfg.priors.push_back({"/f", r.place, r.value, r.position, r.recorded});
  EXPECT_EQ(f.drop(**installed, cfg).value(), Bytes(in));

  cfg.priors[0] = {"/f", "p", "{\"a\":\"caf\u00e9\",\"b\":[1,2]}"};
  EXPECT_EQ(f.drop(**installed, cfg).value(),
            Bytes("{\n  \"p\": {\n    \"a\": \"caf\u00e9\",\n    \"b\": [\n      1,\n      2\n"
                  "    ]\n  },\n  \"q\": 2\n}\n"));
}

}  // namespace
}  // namespace targets
