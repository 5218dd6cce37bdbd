// Tests of the shared entries: the default-model rule, the MCP servers and
// the price object.
#include "targets/shared.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace targets {
namespace {

Model model(std::string id, bool tools = false) {
  Model m;
  m.id = std::move(id);
  m.tools = tools;
  return m;
}

std::string enc(const JSON& v) { return encodeJSON(v).value_or("<error>"); }

JSON doc(const std::string& text) { return decodeJSON(Bytes(text)).value().doc; }

TEST(SharedTest, ModelListFindsIDsAndOrdersThemOnce) {
  // A repeated ID keeps its catalog order among its copies; byte order puts
  // upper case before lower case and a prefix before its extensions.
  ModelList list({model("b"), model("a/x"), model("B"), model("a"), model("b"), model("")});
  EXPECT_EQ(list.idOrder(), (std::vector<uint32_t>{5, 2, 3, 1, 0, 4}));
  for (const char* id : {"a", "a/x", "B", "b", ""}) EXPECT_TRUE(list.contains(id)) << id;
  for (const char* id : {"A", "a/", "c", "bb"}) EXPECT_FALSE(list.contains(id)) << id;

  // A copy shares the list; a new list leaves the copy as it was.
  ModelList copy = list;
  list = ModelList({model("z")});
  EXPECT_TRUE(copy.contains("a/x"));
  EXPECT_FALSE(copy.contains("z"));
  EXPECT_TRUE(ModelList().idOrder().empty());
  EXPECT_FALSE(ModelList().contains(""));
}

TEST(SharedTest, DefaultModel) {
  const std::vector<Model> mixed = {model("other"), model("gpt-6.2-sol"),
                                    model("claude-sonnet-5.5")};
  const std::vector<Model> strangers = {model("a"), model("b", true), model("c", true)};
  static const struct {
    const char* name;
    std::vector<Model> models;
    std::string current;
    bool ours, refresh;
    std::vector<std::string> preferred;
    ModelChoice want;
  } cases[] = {
      {"empty catalog", {}, "x", true, false, {"a"}, {"", false}},
      {"empty catalog on refresh", {}, "", false, true, {}, {"", false}},
      {"first fall-back present",
       {model("other"), model("gpt-6.2-sol")},
       "",
       false,
       false,
       {"kimi-k3"},
       {"gpt-6.2-sol", true}},
      {"preferred before fall-backs",
       mixed,
       "",
       false,
       false,
       {"gpt-6.2-sol"},
       {"gpt-6.2-sol", true}},
      {"fall-back order", mixed, "", false, false, {}, {"claude-sonnet-5.5", true}},
      {"first model with tools", strangers, "", false, false, {}, {"b", true}},
      {"first model", {model("a"), model("b")}, "", false, false, {}, {"a", true}},
      {"ours keeps a listed current",
       mixed,
       "other",
       true,
       false,
       {"gpt-6.2-sol"},
       {"other", true}},
      {"ours on refresh keeps current", mixed, "other", true, true, {}, {"other", true}},
      {"ours with current gone", mixed, "gone", true, true, {}, {"claude-sonnet-5.5", true}},
      {"not ours, current ignored", mixed, "other", false, false, {}, {"claude-sonnet-5.5", true}},
      {"refresh of a setting not ours", mixed, "other", false, true, {}, {"", false}},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.models = c.models;
    cfg.refresh = c.refresh;
    auto got = defaultModel(c.current, c.ours, c.preferred, cfg);
    EXPECT_EQ(got.id, c.want.id) << c.name;
    EXPECT_EQ(got.set, c.want.set) << c.name;
  }
}

TEST(SharedTest, McpServers) {
  Config cfg;
  cfg.mcpURL = "https://api.example/v1/mcp//";
  EXPECT_TRUE(mcpServers(cfg).empty());
  cfg.addWeb = true;
  ASSERT_EQ(mcpServers(cfg).size(), 1u);
  cfg.addServices = true;
  auto got = mcpServers(cfg);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].key, "harrowind");
  EXPECT_EQ(got[0].url, "https://api.example/v1/mcp//");
  EXPECT_EQ(got[1].key, "harrowind-services");
  EXPECT_EQ(got[1].url, "https://api.example/v1/mcp/harrowind");
}

TEST(SharedTest, McpSet) {
  const std::string existing =
      "{\"s\":{\"mine\":{\"url\":\"u\"},\"harrowind\":{\"url\":\"old\",\"extra\":1},"
      "\"harrowind-services\":{\"url\":\"old2\"}}}";
  static const struct {
    const char* name;
    bool web, services;
    JSON extra;
    std::string urlKey;
    std::string want;
  } cases[] = {
      {"web off leaves both", false, true, JSON::object(), "",
       "{\"s\":{\"harrowind\":{\"extra\":1,\"url\":\"old\"},\"harrowind-services\":{\"url\":"
       "\"old2\"},"
       "\"mine\":{\"url\":\"u\"}}}"},
      {"services off removes the second", true, false, JSON::object(), "",
       "{\"s\":{\"harrowind\":{\"headers\":{\"Authorization\":\"Bearer "
       "wk\"},\"url\":\"https://g/v1/mcp\"},"
       "\"mine\":{\"url\":\"u\"}}}"},
      {"both with extra member", true, true, JSON::object({{"type", JSON::str("http")}}), "url",
       "{\"s\":{\"harrowind\":{\"headers\":{\"Authorization\":\"Bearer wk\"},\"type\":\"http\","
       "\"url\":\"https://g/v1/mcp\"},\"harrowind-services\":{\"headers\":{\"Authorization\":"
       "\"Bearer "
       "wk\"},\"type\":\"http\",\"url\":\"https://g/v1/mcp/"
       "harrowind\"},\"mine\":{\"url\":\"u\"}}}"},
      {"extra url and own url name", true, false, JSON::object({{"url", JSON::str("X")}}),
       "serverUrl",
       "{\"s\":{\"harrowind\":{\"headers\":{\"Authorization\":\"Bearer wk\"},\"serverUrl\":\"X\"},"
       "\"mine\":{\"url\":\"u\"}}}"},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.addWeb = c.web;
    cfg.addServices = c.services;
    cfg.webKey = "wk";
    cfg.mcpURL = "https://g/v1/mcp";
    JSON d = doc(existing);
    FileReport report;
    ASSERT_TRUE(mcpSet(d, {"s"}, c.extra, c.urlKey, cfg, report)) << c.name;
    EXPECT_EQ(enc(d), c.want) << c.name;
  }

  Config cfg;
  cfg.addWeb = true;
  JSON d = doc("{\"a\":{\"b\":[]}}");
  FileReport report;
  auto err = mcpSet(d, {"a", "b"}, JSON::object(), "", cfg, report);
  ASSERT_FALSE(err);
  EXPECT_TRUE(base::Is(err.error(), ErrNotAnObject));
  EXPECT_EQ(err.error().Message(), "a.b is not an object, so the file was left unchanged");
}

TEST(SharedTest, McpDrop) {
  // recorded: what the install found at x.s ("" for no record, "-" for nothing).
  static const struct {
    const char* name;
    std::string in, recorded, want;
  } cases[] = {
      {"user servers stay",
       "{\"x\":{\"s\":{\"mine\":1,\"harrowind\":{},\"harrowind-services\":{}}}}", "",
       "{\"x\":{\"s\":{\"mine\":1}}}"},
      {"only ours: containers go", "{\"k\":1,\"x\":{\"s\":{\"harrowind\":{}}}}", "", "{\"k\":1}"},
      {"containers the install made go", "{\"k\":1,\"x\":{\"s\":{\"harrowind\":{}}}}", "-",
       "{\"k\":1}"},
      {"the user's empty container stays", "{\"x\":{\"s\":{\"harrowind\":{}}}}", "{}",
       "{\"x\":{\"s\":{}}}"},
      {"an empty container without ours stays", "{\"x\":{\"s\":{}}}", "", "{\"x\":{\"s\":{}}}"},
      {"non-object container untouched", "{\"x\":{\"s\":[1]}}", "", "{\"x\":{\"s\":[1]}}"},
  };
  for (const auto& c : cases) {
    JSON d = doc(c.in);
    Config cfg;
    if (!c.recorded.empty()) {
      std::optional<std::string> found;
      if (c.recorded != "-") found = c.recorded;
      cfg.priors.push_back(Prior{"/f", "x.s", found});
    }
    mcpDrop(d, {"x", "s"}, cfg);
    EXPECT_EQ(enc(d), c.want) << c.name;
  }
}

// Members an install took out come back where the user had them, each
// after the member that stood before it, whatever order they are given back
// in; without a position (an older record), or when that member is gone
// too, at the end.
TEST(SharedTest, DeletedMembersComeBackInTheirPlace) {
  static const struct {
    const char* name;
    std::vector<std::string> taken, givenBack;
    std::string want;
    std::string userDropped = "";
    bool oldRecords = false;
  } cases[] = {
      {"a run, in order", {"b", "c", "d"}, {"b", "c", "d"}, "abcde"},
      {"a run, backwards", {"b", "c", "d"}, {"d", "c", "b"}, "abcde"},
      {"first and last", {"a", "e"}, {"e", "a"}, "abcde"},
      {"every member, shuffled", {"a", "b", "c", "d", "e"}, {"c", "a", "e", "b", "d"}, "abcde"},
      {"apart", {"b", "d"}, {"d", "b"}, "abcde"},
      {"records without positions", {"b", "c"}, {"b", "c"}, "adebc", "", true},
      {"the member before it is gone", {"c"}, {"c"}, "adec", "b"},
  };
  for (const auto& c : cases) {
    JSON d = doc(R"({"o":{"a":"A","b":"B","c":"C","d":"D","e":"E"}})");
    FileReport report;
    for (const auto& k : c.taken) noteUser(d, {"o", k}, report);
    Config cfg;
    for (Replacement& r : report.replaced) {
      cfg.priors.push_back({"/f", r.place, r.value, c.oldRecords ? Position{} : r.position});
    }
    for (const auto& k : c.taken) d.find("o")->erase(k);
    if (!c.userDropped.empty()) d.find("o")->erase(c.userDropped);
    for (const auto& k : c.givenBack) EXPECT_TRUE(restoreOrDel(d, {"o", k}, cfg));
    std::string order;
    for (const JSONMember& m : d.find("o")->members) {
      EXPECT_EQ(m.value.text, std::string(1, static_cast<char>(m.key[0] - 'a' + 'A')));
      order += m.key;
    }
    EXPECT_EQ(order, c.want) << c.name;
  }
}

TEST(SharedTest, McpJSONFile) {
  ConfigFile f = mcpJSON("/nowhere/mcp.json", {"mcpServers"}, JSON::object(), "");
  EXPECT_EQ(f.path, "/nowhere/mcp.json");
  Config cfg;
  cfg.addWeb = true;
  cfg.webKey = "wk";
  cfg.mcpURL = "https://g/v1/mcp";
  FileReport report;
  auto made = f.apply(Bytes(), cfg, report);
  ASSERT_TRUE(made);
  EXPECT_EQ(**made,
            "{\n  \"mcpServers\": {\n    \"harrowind\": {\n      \"headers\": {\n"
            "        \"Authorization\": \"Bearer wk\"\n      },\n"
            "      \"url\": \"https://g/v1/mcp\"\n    }\n  }\n}\n");
  cfg.addWeb = false;
  EXPECT_EQ(*f.apply(Bytes("{} // mine"), cfg, report), Bytes("{} // mine"));
  ASSERT_TRUE(f.drop);
  EXPECT_EQ(*f.drop(**made, Config{}), Bytes("{}\n"));
}

// An empty object that the user wrote with blanks between its braces, the
// whole file or the server list, comes back with them once the removal has
// taken out what the install put in it.
TEST(SharedTest, EmptyObjectsWrittenWithBlanksComeBackAsTheyWere) {
  static const std::string cases[] = {
      "{ }",
      "{\n}\n",
      "\xEF\xBB\xBF{\r\n}\r\n",
      "{\n  \"mcpServers\": { },\n  \"theme\": \"dark\"\n}\n",
      "{\n\t\"mcpServers\": {\n\t}\n}",
      "{\"mcpServers\":{\n}}",
      "{ /* mine */ }\n",
      "{\n  \"mcpServers\": { // none yet\n  }\n}\n",
      "{\"n\": 1, \"mcpServers\": {\t},\n\"n\": 2}\n",  // beside a key written twice
      "{}",
  };
  Config cfg;
  cfg.addWeb = true;
  cfg.webKey = "wk";
  cfg.mcpURL = "https://g/v1/mcp";
  ConfigFile f = mcpJSON("/f", {"mcpServers"}, JSON::object(), "");
  for (const std::string& in : cases) {
    FileReport report;
    auto installed = f.apply(Bytes(in), cfg, report);
    ASSERT_TRUE(installed && *installed) << in;
    ASSERT_NE(**installed, in);
    Config back;
    for (const Replacement& r : report.replaced) back.priors.push_back({"/f", r.place, r.value});
    auto removed = f.drop(**installed, back);
    ASSERT_TRUE(removed && *removed) << in;
    EXPECT_EQ(**removed, in) << "installed:\n" << **installed;
  }
}

TEST(SharedTest, WithCost) {
  Model m;
  m.cost = {3, 15, 0, 0};
  EXPECT_EQ(enc(withCost(JSON::object(), "input", "output", "cacheRead", "cacheWrite", m)),
            "{\"cost\":{\"input\":3,\"output\":15}}");
  m.cost = {0, 0.4, 0.025, 1.25};
  EXPECT_EQ(enc(withCost(JSON::object({{"id", JSON::str("x")}}), "i", "o", "cr", "cw", m)),
            "{\"cost\":{\"cr\":0.025,\"cw\":1.25,\"i\":0,\"o\":0.4},\"id\":\"x\"}");
  m.cost = {0, 0, 1, 2};
  EXPECT_EQ(enc(withCost(JSON::object({{"cost", JSON::str("theirs")}}), "i", "o", "cr", "cw", m)),
            "{\"cost\":\"theirs\"}");
}

}  // namespace
}  // namespace targets
