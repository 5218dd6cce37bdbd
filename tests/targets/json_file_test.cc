// The program's own JSON files, written whole through the JSON editor.
#include <gtest/gtest.h>

#include "support/temp_home.h"
#include "targets/json.h"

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

}  // namespace
}  // namespace targets
