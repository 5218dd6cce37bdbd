// The catalog client against the stand-in gateway on 127.0.0.1: keys, status
// answers, limits, cancellation, and the reading of catalog documents.
#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/gateway.h"
#include "support/proxy.h"
#include "support/temp_home.h"

namespace catalog {
namespace {

using testsupport::Gateway;
using testsupport::GatewayOptions;

// The one key the gateways below accept when they list keys; the listing test shows it is sent
// unchanged after "Bearer ".
constexpr char kKey[] = "sk-hrwd-0123456789abcdefghij";

// Serves one document and fetches it with the accepted key.
base::Result<std::vector<models::Model>> fetchDoc(const std::string& doc) {
  // Each call starts its own gateway that accepts only kKey, so the document goes through the
  // whole fetch path and any error left is the reader's.
  Gateway gw(GatewayOptions{.catalog = doc, .keys = {kKey}});
  return FetchModels(base::Background(), gw.base(), kKey);
}

// Wraps extra members into a one-entry list with id "m"; the members must start with a comma, so
// oneModel(R"(,"x":1)") gives {"data":[{"id":"m","x":1}]}.
std::string oneModel(const std::string& members) {
  return R"({"data":[{"id":"m")" + members + "}]}";
}

TEST(CatalogTest, RequestsListingWithBearerKeyAndUserAgent) {
  static const struct {
    const char* name;
    const char* suffix;  // appended to the gateway's base
    const char* path;    // what the gateway must see
  } cases[] = {
      {"plain", "", "/v1/models"},
      {"one trailing slash", "/", "/v1/models"},
      {"several trailing slashes", "///", "/v1/models"},
      {"path kept", "/status/200/", "/status/200/v1/models"},
  };
  // Every trailing slash is trimmed from the base before "/v1/models" is added, while a path the
  // base carries stays: "/status/200/" yields "/status/200/v1/models".
  for (const auto& c : cases) {
    // With no keys listed the check passes here, so only the shape of the single request is under
    // test.
    Gateway gw(GatewayOptions{.catalog = R"({"data":[]})", .keys = {}});
    ASSERT_TRUE(CheckKey(base::Background(), gw.base() + c.suffix, kKey)) << c.name;
    const auto seen = gw.requests();
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].path, c.path) << c.name;
    EXPECT_EQ(seen[0].authorization, std::string("Bearer ") + kKey) << c.name;
    EXPECT_EQ(seen[0].userAgent, "harrowind-setup/0.1.0") << c.name;
  }
}

TEST(CatalogTest, EmptyKeyIsStillSentAsBearer) {
  Gateway gw(GatewayOptions{.catalog = "{}", .keys = {kKey}});
  // Even an empty key produces a header starting with "Bearer"; the gateway refuses it, and the
  // refusal reads as ErrInvalidKey rather than as a transport error.
  auto got = CheckKey(base::Background(), gw.base(), "");
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), ErrInvalidKey));
  ASSERT_EQ(gw.requests().size(), 1u);
  EXPECT_EQ(gw.requests()[0].authorization.rfind("Bearer", 0), 0u);
}

TEST(CatalogTest, StatusAnswers) {
  static const struct {
    const char* name;
    const char* behaviour;
    const char* key;
    bool invalidKey;
    const char* message;  // for the other errors
  } cases[] = {
      {"accepted", "", kKey, false, nullptr},
      {"key not accepted", "", "sk-hrwd-someoneelse0000000", true, nullptr},
      {"401", "/status/401", kKey, true, nullptr},
      {"403", "/status/403", kKey, true, nullptr},
      {"404", "/status/404", kKey, false, "models endpoint returned HTTP 404"},
      {"500", "/status/500", kKey, false, "models endpoint returned HTTP 500"},
      {"redirect not followed", "/redirect", kKey, false, "models endpoint returned HTTP 302"},
  };
  // Each case makes both calls against a fresh gateway: a refused key, 401 and 403 all map to
  // ErrInvalidKey, while the other statuses, including a 302 that is not followed, carry their
  // code in the message.
  for (const auto& c : cases) {
    Gateway gw(GatewayOptions{.catalog = R"({"data":[]})", .keys = {kKey}});
    const auto check = CheckKey(base::Background(), gw.base(c.behaviour), c.key);
    const auto fetch = FetchModels(base::Background(), gw.base(c.behaviour), c.key);
    if (!c.invalidKey && c.message == nullptr) {
      EXPECT_TRUE(check) << c.name;
      EXPECT_TRUE(fetch) << c.name;
      continue;
    }
    ASSERT_FALSE(check) << c.name;
    ASSERT_FALSE(fetch) << c.name;
    EXPECT_EQ(base::Is(check.error(), ErrInvalidKey), c.invalidKey) << c.name;
    EXPECT_EQ(base::Is(fetch.error(), ErrInvalidKey), c.invalidKey) << c.name;
    if (c.message) {
      EXPECT_EQ(check.error().Message(), c.message) << c.name;
      EXPECT_EQ(fetch.error().Message(), c.message) << c.name;
    }
    // The redirect's target was never asked for.
    EXPECT_EQ(gw.requests().size(), 2u) << c.name;
  }
}

// The requests of a run share their connections: one after another, each
// kind of answer (a catalog, a refusal, another status) leaves its connection
// to the next request, while an answer with much more body than is wanted is
// cut off, and its connection with it.
TEST(CatalogTest, LaterRequestsReuseTheConnection) {
  Gateway gw(GatewayOptions{.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  const base::Context ctx = base::Background();
  // These five calls mix a catalog, a passing check, a refused key and a 500, and all of them go
  // over one connection.
  EXPECT_TRUE(FetchModels(ctx, gw.base(), kKey));
  EXPECT_TRUE(CheckKey(ctx, gw.base(), kKey));
  EXPECT_FALSE(CheckKey(ctx, gw.base(), "sk-hrwd-someoneelse0000000"));
  EXPECT_FALSE(FetchModels(ctx, gw.base("/status/500"), kKey));
  EXPECT_TRUE(FetchModels(ctx, gw.base(), kKey));
  EXPECT_EQ(gw.requests().size(), 5u);
  EXPECT_EQ(gw.connections(), 1u);

  // CheckKey passes against /endless because the status decides it, but the unending body is cut
  // off and its connection dropped, so the next request opens a second one: 7 requests over 2
  // connections.
  EXPECT_TRUE(CheckKey(ctx, gw.base("/endless"), kKey));
  EXPECT_TRUE(CheckKey(ctx, gw.base(), kKey));
  EXPECT_EQ(gw.requests().size(), 7u);
  EXPECT_EQ(gw.connections(), 2u);
}

// This sentinel's message is the text shown when a key is refused.
TEST(CatalogTest, InvalidKeyMessage) {
  EXPECT_EQ(base::FromSentinel(ErrInvalidKey).Message(),
            "This key was not accepted, check that it is active on the Keys page.");
}

TEST(CatalogTest, NoAnswer) {
  Gateway gw(GatewayOptions{.catalog = R"({"data":[]})", .keys = {}});
  // SetRequestLimitForTest returns the previous limit, which is put back at the end; a limit of
  // 500 ms is printed as "0.5 s".
  const auto limit = SetRequestLimitForTest(std::chrono::milliseconds(500));
  static const struct {
    const char* name;
    std::string base;
    const char* message;
    // Set only where libcurl's own cause follows the message, so that only the message's start is
    // compared.
    bool causeFollows = false;
  } cases[] = {
      {"server silent past the limit", gw.base("/slow-headers"),
       "models endpoint timed out after 0.5 s"},
      {"nothing listening", "http://127.0.0.1:1",
       "could not reach the models endpoint: Failed to connect to 127.0.0.1 port 1", true},
      {"not a URL", "http://[::1", "invalid models endpoint"},
      {"key that would break the header", gw.base(), "could not reach the models endpoint"},
  };
  for (const auto& c : cases) {
    // A key holding CR LF would add a header line of its own; it fails with the bare reach error,
    // and only the silent-server case reaches the gateway at all.
    const std::string key =
        std::string(c.name) == "key that would break the header" ? "sk-x\r\nX-Injected: 1" : kKey;
    const auto got = CheckKey(base::Background(), c.base, key);
    ASSERT_FALSE(got) << c.name;
    if (c.causeFollows) {
      // libcurl's own words follow, with a time that varies.
      EXPECT_EQ(got.error().Message().rfind(c.message, 0), 0u)
          << c.name << ": " << got.error().Message();
    } else {
      EXPECT_EQ(got.error().Message(), c.message) << c.name;
    }
  }
  EXPECT_TRUE(gw.requests().size() <= 1u);  // the bad key never went out
  SetRequestLimitForTest(limit);
}

// An office proxy that wants a login: the error says so, whether it refuses
// the tunnel to an https gateway or a plain http request, and a login given
// in the proxy's address is sent and never shown.
TEST(CatalogTest, ProxyThatRefusesNamesItsAnswer) {
  // This gateway is only the plain http target; the refusing proxy answers 407 to every request
  // and tunnel it sees.
  Gateway gw(GatewayOptions{.catalog = R"({"data":[]})", .keys = {}});
  testsupport::RefusingProxy proxy;
  const std::string withLogin = "http://alice:s3cret@" + proxy.url().substr(7);
  static const struct {
    const char* name;
    const char* variable;
    bool login;
    bool tunnel;
  } cases[] = {
      {"tunnel to an https gateway", "https_proxy", false, true},
      {"upper-case variable, login in the address", "HTTPS_PROXY", true, true},
      {"plain http gateway", "http_proxy", false, false},
      {"every scheme", "ALL_PROXY", true, false},
  };
  for (const auto& c : cases) {
    testsupport::TempHome home;
    // Every proxy variable is cleared in each case, so only the one under test decides the route.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      home.setenv(name, std::nullopt);
    }
    home.setenv(c.variable, c.login ? withLogin : proxy.url());
    const size_t before = proxy.requests().size();
    // The https case names a host that never resolves, so only the proxy's CONNECT can go
    // anywhere; both routes give the same message, and it holds no login.
    const std::string base = c.tunnel ? "https://gateway.invalid" : gw.base();
    const auto got = CheckKey(base::Background(), base, kKey);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Message(),
              "could not reach the models endpoint: proxy answered 407: authentication required")
        << c.name;
    const auto seen = proxy.requests();
    ASSERT_GT(seen.size(), before) << c.name;
    EXPECT_EQ(seen.back().method, c.tunnel ? "CONNECT" : "GET") << c.name;
    if (c.login) {
      // The login from the address arrives as a Basic Proxy-Authorization header.
      EXPECT_EQ(seen.back().proxyAuthorization, "Basic YWxpY2U6czNjcmV0") << c.name;
    }
  }
  // Every request stopped at the proxy, so the gateway saw none.
  EXPECT_TRUE(gw.requests().empty());
}

TEST(CatalogTest, TimeLimitCoversTheBody) {
  Gateway gw(GatewayOptions{.catalog = "", .keys = {}});
  // With a 700 ms limit, a body that trickles in still fails with a timeout; the 5 s bound shows
  // that the limit spans the whole transfer, not just the headers.
  const auto limit = SetRequestLimitForTest(std::chrono::milliseconds(700));
  const auto start = std::chrono::steady_clock::now();
  const auto got = FetchModels(base::Background(), gw.base("/slow-body"), kKey);
  const auto took = std::chrono::steady_clock::now() - start;
  SetRequestLimitForTest(limit);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "models endpoint timed out after 0.7 s");
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(CatalogTest, TimeoutNamesTheLimitInWholeSeconds) {
  Gateway gw(GatewayOptions{.catalog = "", .keys = {}});
  // A limit of whole seconds is printed without a fraction: "1 s", not "1.0 s".
  const auto limit = SetRequestLimitForTest(std::chrono::seconds(1));
  const auto got = FetchModels(base::Background(), gw.base("/slow-headers"), kKey);
  SetRequestLimitForTest(limit);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "models endpoint timed out after 1 s");
}

TEST(CatalogTest, CancelAbortsRequestInFlight) {
  Gateway gw(GatewayOptions{.catalog = "", .keys = {}});
  static const struct {
    const char* name;
    const char* behaviour;
    // A cancel that comes before the answer reads as unreachable; a cancel in the middle of the
    // body reads as an invalid catalog, because the body read so far is cut short.
    const char* message;
  } cases[] = {
      {"waiting for the answer", "/slow-headers", "could not reach the models endpoint"},
      {"in the middle of the body", "/slow-body", "models endpoint returned an invalid catalog"},
  };
  for (const auto& c : cases) {
    base::Context ctx = base::WithCancel();
    // The copied context is cancelled from another thread 300 ms into the request, and FetchModels
    // on this thread sees it and returns well within 5 s.
    std::thread canceller([ctx] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      base::Cancel(ctx);
    });
    const auto start = std::chrono::steady_clock::now();
    const auto got = FetchModels(ctx, gw.base(c.behaviour), kKey);
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Message(), c.message) << c.name;
    EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
  }
  // A context cancelled before the call fails with the same reach error.
  base::Context done = base::WithCancel();
  base::Cancel(done);
  const auto got = CheckKey(done, gw.base(), kKey);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "could not reach the models endpoint");
}

TEST(CatalogTest, OversizedBodyIsRefused) {
  Gateway gw(GatewayOptions{.catalog = "", .keys = {}});
  // Both a large body of fixed size and one with no end are refused with the same 8 MiB message.
  for (const char* behaviour : {"/huge", "/endless"}) {
    const auto got = FetchModels(base::Background(), gw.base(behaviour), kKey);
    ASSERT_FALSE(got) << behaviour;
    EXPECT_EQ(got.error().Message(), "models endpoint returned a catalog larger than 8 MiB")
        << behaviour;
  }
}

TEST(CatalogTest, InvalidDocuments) {
  static const struct {
    const char* name;
    std::string doc;
  } cases[] = {
      {"not JSON", "<html>bad gateway</html>"},
      {"empty body", ""},
      {"data null", R"({"data":null})"},
      {"data absent", R"({"object":"list"})"},
      {"top-level array", R"([{"id":"m"}])"},
      {"cut off", R"({"data":[{"id":"m")"},
      {"quoted integer", oneModel(R"(,"context_length":"8192")")},
      {"fractional integer", oneModel(R"(,"context_length":8192.5)")},
      {"string for an array", oneModel(R"(,"input_modalities":"text")")},
      {"number for a string", R"({"data":[{"id":7}]})"},
      {"pricing not an object", oneModel(R"(,"pricing":[1])")},
      {"reasoning not strings", oneModel(R"(,"harrowind":{"reasoning":[1]})")},
      {"entry not an object", R"({"data":[1]})"},
  };
  // Every fault of shape or type, whether in the wrapper or in a single model's member, gives the
  // same one message and no models.
  for (const auto& c : cases) {
    const auto got = fetchDoc(c.doc);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Message(), "models endpoint returned an invalid catalog") << c.name;
  }
}

TEST(CatalogTest, EmptyDataAndTrailingContent) {
  // An empty data array is a success with no models, not an error.
  auto empty = fetchDoc(R"({"data":[]})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // Only the first value is read: what follows it does not matter.
  auto trailing = fetchDoc(R"({"data":[{"id":"m"}]} trailing {not json)");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->size(), 1u);
}

TEST(CatalogTest, SkipRulesAndOrder) {
  // Entries without a non-empty string id, null entries, ones whose category is image or "Text",
  // and ones whose output includes anything besides text are dropped; an empty output list, a
  // repeated id and unknown deeply nested members are kept, in document order.
  const auto got = fetchDoc(R"({"data":[
    {"id":"a"},
    {"id":""},
    {"name":"no id"},
    null,
    {"id":"img","harrowind":{"category":"image"}},
    {"id":"Text","harrowind":{"category":"Text"}},
    {"id":"b","output_modalities":["text","image"]},
    {"id":"c","output_modalities":[]},
    {"id":"a","name":"again"},
    {"id":"d","harrowind":{"category":"multimodal"},"output_modalities":["text"]},
    {"id":"e","unknown":{"deep":[[[[[[[1]]]]]]]}}
  ]})");
  ASSERT_TRUE(got);
  std::vector<std::string> ids;
  for (const auto& m : *got) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "a", "d", "e"}));
  // Both entries with id a stay, and the second keeps its own name.
  EXPECT_EQ((*got)[2].name, "again");
}

TEST(CatalogTest, Capabilities) {
  static const struct {
    const char* name;
    const char* members;
    bool reasoning, vision, tools;
  } cases[] = {
      {"none without category", "", false, false, false},
      {"array", R"(,"capabilities":["tools","vision"])", false, true, true},
      {"object tool_calling", R"(,"capabilities":{"tool_calling":true})", false, false, true},
      {"object non-true values", R"(,"capabilities":{"tools":"yes","vision":1,"reasoning":false})",
       false, false, false},
      {"derived from multimodal",
       R"(,"input_modalities":["text","image"],"harrowind":{"category":"multimodal","reasoning":["low"]})",
       true, true, true},
      {"derived from text, no reasoning",
       R"(,"input_modalities":["Image"],"harrowind":{"category":"text","reasoning":[]})", false,
       false, true},
      {"empty object is a set", R"(,"capabilities":{},"harrowind":{"category":"text"})", false,
       false, false},
      {"empty array is a set", R"(,"capabilities":[],"harrowind":{"category":"text"})", false,
       false, false},
      {"null is no set", R"(,"capabilities":null,"harrowind":{"category":"text"})", false, false,
       true},
      {"array with a number is no set",
       R"(,"capabilities":["vision",1],"harrowind":{"category":"text"})", false, false, true},
      {"string is no set", R"(,"capabilities":"tools")", false, false, false},
  };
  // An array or an object under capabilities, even an empty one, decides the flags on its own: an
  // object counts only the value true, and tool_calling sets tools. Null, an array holding a
  // non-string, or no member fall back to the category: text gives tools, multimodal (here with
  // image input) also vision, and a non-empty reasoning list sets reasoning. A bare string with no
  // category gives nothing.
  for (const auto& c : cases) {
    const auto got = fetchDoc(oneModel(c.members));
    ASSERT_TRUE(got) << c.name;
    ASSERT_EQ(got->size(), 1u) << c.name;
    const auto& m = got->front();
    EXPECT_EQ(m.reasoning, c.reasoning) << c.name;
    EXPECT_EQ(m.vision, c.vision) << c.name;
    EXPECT_EQ(m.tools, c.tools) << c.name;
  }
}

TEST(CatalogTest, FieldsAndMemberNames) {
  // Member names match regardless of case, and the later Context_Length replaces the earlier null;
  // a reasoning list with category text gives reasoning and tools, and a prompt price of 0.000003
  // per token becomes 3 per million.
  const auto got = fetchDoc(R"({"DATA":[{"ID":"x","Name":"X","context_length":null,
    "Context_Length":4096,"MAX_OUTPUT_TOKENS":512,"ignored":true,
    "HarroWind":{"Reasoning":["low","high"],"reasoning_default":"low","category":"text"},
    "Pricing":{"prompt":"0.000003","Completion":"0.000001"}}]})");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  const auto& m = got->front();
  EXPECT_EQ(m.id, "x");
  EXPECT_EQ(m.name, "X");
  EXPECT_EQ(m.context, 4096);
  EXPECT_EQ(m.output, 512);
  EXPECT_EQ(m.efforts, (std::vector<std::string>{"low", "high"}));
  EXPECT_EQ(m.defaultEffort, "low");
  EXPECT_TRUE(m.reasoning && m.tools && !m.vision);
  EXPECT_EQ(m.cost.input, 3);
  EXPECT_EQ(m.cost.output, 0);  // price names are matched exactly
}

TEST(CatalogTest, PerMillion) {
  static const struct {
    const char* name;
    const char* price;
    double want;
  } cases[] = {
      {"number", "0.000003", 3},
      {"string", "\"0.000003\"", 3},
      {"exponent", "1.5e-7", 0.15},
      {"string with space and tail", "\" 2.5e-6 per token\"", 2.5},
      {"rounded to six decimals", "0.0000000000004", 0},
      {"six decimals kept", "0.000000000001234567", 0.000001},
      {"exactly one", "1", 1000000},
      {"zero", "0", 0},
      {"negative", "-0.000003", 0},
      {"above one", "1.5", 0},
      {"true", "true", 0},
      {"null", "null", 0},
      {"not numeric", "\"free\"", 0},
      {"object", "{\"usd\":0.1}", 0},
  };
  // Per-token prices become per-million, rounded to six decimals: 1.5e-7 gives 0.15, and 4e-13
  // gives 4e-7, which rounds to 0. A string is read from its leading number; anything negative,
  // above one or not numeric gives 0, while exactly 1 gives 1000000.
  for (const auto& c : cases) {
    const auto got =
        fetchDoc(oneModel(std::string(R"(,"pricing":{"completion":)") + c.price + "}"));
    ASSERT_TRUE(got) << c.name;
    ASSERT_EQ(got->size(), 1u) << c.name;
    EXPECT_EQ(got->front().cost.output, c.want) << c.name;
    EXPECT_EQ(got->front().cost.input, 0) << c.name;  // absent
  }
}

// Documents at the edges of what the reader accepts, decoded straight from
// the body: the answer is all or nothing, never a partial list.
TEST(CatalogTest, ReaderEdges) {
  // With the outer object, 10000 brackets make 10001 levels, and the document is refused.
  const std::string deep =
      std::string(R"({"data":[],"x":)") + std::string(10000, '[') + std::string(10000, ']') + "}";
  // 9990 brackets make 9991 levels and are read, so the nesting limit lies between the two.
  const std::string shallow =
      std::string(R"({"data":[],"x":)") + std::string(9990, '[') + std::string(9990, ']') + "}";
  static const struct {
    const char* name;
    std::string doc;
    int models;  // -1: refused
  } cases[] = {
      {"type error in a data member replaced later", R"({"data":[{"id":7}],"data":[{"id":"m"}]})",
       1},
      {"type error in the data member in force", R"({"data":[{"id":"m"}],"data":[{"id":7}]})", -1},
      {"null data after an array keeps the array", R"({"data":[{"id":"m"}],"data":null})", 1},
      {"a later data member replaces the models", R"({"data":[{"id":"a"},{"id":"b"}],"DATA":[]})",
       0},
      {"lone low surrogate escape", R"({"data":[{"id":"\udc00"}]})", -1},
      {"lone high surrogate escape", R"({"data":[{"id":"\ud800x"}]})", -1},
      {"surrogate pair escape", R"({"data":[{"id":"\ud83d\ude00"}]})", 1},
      {"invalid UTF-8 in an ignored member", "{\"data\":[],\"x\":\"\xC0\xAF\"}", -1},
      {"Kelvin sign folds to k in a member name",
       "{\"data\":[{\"id\":\"m\",\"harrowind\":{\"category\":\"text\"},\"\xE2\x84\xAA\":1}]}", 1},
      {"price too large for a number", oneModel(R"(,"pricing":{"prompt":1e400})"), -1},
      {"price just past the largest number", oneModel(R"(,"pricing":{"prompt":10e308})"), -1},
      {"price too small reads as zero", oneModel(R"(,"pricing":{"prompt":1e-400})"), 1},
      {"integer wider than 64 bits", oneModel(R"(,"context_length":18446744073709551616)"), -1},
      {"integer past int64", oneModel(R"(,"context_length":9223372036854775808)"), -1},
      {"negative zero", oneModel(R"(,"context_length":-0)"), 1},
      {"nesting at the limit", deep, -1},
      {"nesting below the limit", shallow, 0},
      {"byte order mark", "\xEF\xBB\xBF{\"data\":[]}", -1},
      {"leading white space", " \r\n\t{\"data\":[]}", 0},
      {"NUL byte in a string", std::string("{\"data\":[{\"id\":\"m\0\"}]}", 22), -1},
      {"NUL byte between values", std::string("{\"data\":[\0]}", 12), -1},
      {"NUL byte after the document", std::string("{\"data\":[]}\0{", 13), 0},
      {"invalid UTF-8 and an open string after the document",
       "{\"data\":[{\"id\":\"m\"}]} \xFF\xFE \"open", 1},
      {"integer wider than 64 bits in an ignored member",
       R"({"data":[{"id":"m","x":[123456789012345678901234567890]}]} x)", 1},
      {"negative integer past int64 as a price",
       oneModel(R"(,"pricing":{"prompt":-9223372036854775809})"), 1},
      {"number out of range as a limit", oneModel(R"(,"context_length":1e400)"), -1},
  };
  // decodeCatalog reads each body directly, with no gateway. For a repeated member the last one
  // wins and only its type errors count. A byte order mark is refused but leading white space is
  // not, and anything after the first complete value is ignored, even invalid UTF-8 or a NUL. The
  // explicit lengths 22, 12 and 13 keep the embedded NULs in their literals.
  for (const auto& c : cases) {
    // Range limits: a price past the largest double or a limit past int64 fails the whole
    // document, a price too small reads as 0, and a wide integer is accepted in an ignored member
    // or as a negative price.
    const auto got = decodeCatalog(c.doc);
    if (c.models < 0) {
      EXPECT_FALSE(got) << c.name;
    } else {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(got->size(), static_cast<size_t>(c.models)) << c.name;
    }
  }
}

// A document with bytes after it or an integer wider than 64 bits is read a
// second way; strings come through that unchanged, and the wide integer reads
// as the number it is.
TEST(CatalogTest, SecondReadKeepsStringsAndNumbers) {
  // The id's text looks like a quoted wide number followed by a negative number past int64; the
  // second read must keep it exactly as written, and 1e-6 per token still gives 1 per million.
  const auto got =
      decodeCatalog(R"({"data":[{"id":"m \"18446744073709551616\" -99999999999999999999","x":)"
                    R"(18446744073709551616,"pricing":{"prompt":1e-6}}]} trailing)");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ(got->front().id, R"(m "18446744073709551616" -99999999999999999999)");
  EXPECT_EQ(got->front().cost.input, 1);
}

TEST(CatalogTest, MemberNamesFoldBeyondASCII) {
  // "\xE2\x84\xAA" is the Kelvin sign, which folds to "k"; "\xC5\xBF" the long s.
  const auto got = decodeCatalog(
      "{\"data\":[{\"id\":\"m\",\"harrowind\":{\"category\":\"text\"},"
      "\"max_output_to\xE2\x84\xAA"
      "en\xC5\xBF\":77,\"NAME\":\"N\"}]}");
  // max_output_tokens spelled with the Kelvin sign and the long s still sets output to 77, and
  // NAME still matches name.
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ(got->front().output, 77);
  EXPECT_EQ(got->front().name, "N");
}

TEST(CatalogTest, SampleCatalog) {
  // The sample catalog gives all five models in document order; the first has a cache-write cost
  // of 3.125, and the third has every capability.
  const auto got = fetchDoc(testsupport::SampleCatalog());
  ASSERT_TRUE(got);
  std::vector<std::string> ids;
  for (const auto& m : *got) ids.push_back(m.id);
  EXPECT_EQ(
      ids, (std::vector<std::string>{"harrowind-coder-large", "harrowind-coder-mini",
                                     "harrowind-thinker", "harrowind-open-32b", "harrowind-fast"}));
  EXPECT_EQ((*got)[0].cost.cacheWrite, 3.125);
  EXPECT_TRUE((*got)[2].reasoning && (*got)[2].vision && (*got)[2].tools);
}

}  // namespace
}  // namespace catalog
