// The listing request over libcurl: one GET of "/v1/models" per call,
// bounded in time, its body handed on piece by piece.
#include "catalog/request.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "catalog/catalog.h"
#include "catalog/curl_api.h"
#include "platform/env.h"
#include "platform/network.h"

namespace catalog {
namespace {

std::atomic<int64_t> requestLimitMs{15000};

// Returns "models endpoint timed out after <limit>", the limit in seconds as
// the user reads it ("15 s", "0.5 s").
std::string timedOut(int64_t limitMs) {
  std::string secs = std::to_string(limitMs / 1000);
  if (int64_t rest = limitMs % 1000; rest != 0) {
    std::string frac = std::to_string(1000 + rest).substr(1);
    while (frac.back() == '0') frac.pop_back();
    secs += "." + frac;
  }
  return "models endpoint timed out after " + secs + " s";
}

// One request handed to the client's thread, until it has ended.
struct Job {
  CURL* easy = nullptr;
  CURLcode rc = CURLE_OK;
  bool done = false;
};

// The process's one client: libcurl set up once, with one multi handle that
// a thread of its own drives. Every request goes through it, so the requests
// of a run share its connections, name lookups and TLS sessions: a later
// request reuses the connection of an earlier one, and requests side by side
// share one connection where the gateway speaks HTTP/2.
struct Client {
  const CurlApi* api = nullptr;
  CURLSH* share = nullptr;
  CURLM* multi = nullptr;    // null: each request runs on its caller's thread
  bool multiplexes = false;  // this libcurl speaks HTTP/2
  std::mutex locks[CURL_LOCK_DATA_LAST];
  std::mutex mu;  // guards incoming and every Job's rc and done
  std::condition_variable ended;
  std::vector<Job*> incoming;
};

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<Client*>(user)->locks[data].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* user) {
  static_cast<Client*>(user)->locks[data].unlock();
}

void finish(Client& c, Job* job, CURLcode rc) {
  std::lock_guard<std::mutex> lock(c.mu);
  job->rc = rc;
  job->done = true;
  c.ended.notify_all();
}

// The client's thread: takes on new requests, moves every transfer along and
// hands each ended one back to its caller. It polls at least ten times a
// second while requests run, so that a cancelled context ends its request soon.
[[noreturn]] void drive(Client& c) {
  const CurlApi& api = *c.api;
  int running = 0;
  for (;;) {
    std::vector<Job*> fresh;
    {
      std::lock_guard<std::mutex> lock(c.mu);
      fresh.swap(c.incoming);
    }
    for (Job* job : fresh) {
      api.easy_setopt(job->easy, CURLOPT_PRIVATE, job);
      if (api.multi_add_handle(c.multi, job->easy) != CURLM_OK) finish(c, job, CURLE_FAILED_INIT);
    }
    api.multi_perform(c.multi, &running);
    int left = 0;
    while (CURLMsg* msg = api.multi_info_read(c.multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      const CURLcode rc = msg->data.result;
      char* job = nullptr;
      api.easy_getinfo(easy, CURLINFO_PRIVATE, &job);
      api.multi_remove_handle(c.multi, easy);
      finish(c, reinterpret_cast<Job*>(job), rc);
    }
    api.multi_poll(c.multi, nullptr, 0, running > 0 ? 100 : 60000, nullptr);
  }
}

Client& client(const CurlApi& api) {
  // Never torn down: requests may still run on background threads at exit.
  static Client* c = [&api] {
    auto* made = new Client;
    made->api = &api;
    made->share = api.share_init();
    if (made->share) {
      api.share_setopt(made->share, CURLSHOPT_LOCKFUNC, lockShare);
      api.share_setopt(made->share, CURLSHOPT_UNLOCKFUNC, unlockShare);
      api.share_setopt(made->share, CURLSHOPT_USERDATA, made);
      api.share_setopt(made->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      api.share_setopt(made->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    const curl_version_info_data* v = api.version_info(CURLVERSION_NOW);
    made->multiplexes = v != nullptr && (v->features & CURL_VERSION_HTTP2) != 0;
    made->multi = api.multi_init();
    if (made->multi) {
      api.multi_setopt(made->multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
      std::thread(drive, std::ref(*made)).detach();
    }
    return made;
  }();
  return *c;
}

// Runs the request of easy to its end through the client's thread, or on
// this one when there is none.
CURLcode perform(Client& c, CURL* easy) {
  if (c.multi == nullptr) return c.api->easy_perform(easy);
  Job job;
  job.easy = easy;
  {
    std::lock_guard<std::mutex> lock(c.mu);
    c.incoming.push_back(&job);
  }
  c.api->multi_wakeup(c.multi);
  std::unique_lock<std::mutex> lock(c.mu);
  c.ended.wait(lock, [&job] { return job.done; });
  return job.rc;
}

// What is read of a body after we have what we need from it, so that its
// connection can carry the next request: a little more, for a little while.
constexpr size_t kDrainBytes = 64 * 1024;
constexpr auto kDrainTime = std::chrono::seconds(1);

// One request in flight, as the libcurl callbacks see it.
struct Exchange {
  const CurlApi* api = nullptr;
  const base::Context* ctx = nullptr;
  CURL* easy = nullptr;
  const BodySink* body = nullptr;  // null: the body is not wanted
  long status = 0;
  bool answered = false;  // the final status line and headers have arrived
  // We have what we need: the rest of the body is drained and dropped, and
  // the transfer ended on purpose when there is more than a little of it.
  bool done = false;
  std::chrono::steady_clock::time_point doneAt{};
  size_t drained = 0;
};

void markDone(Exchange& x) {
  x.done = true;
  x.doneAt = std::chrono::steady_clock::now();
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t len = size * count;
  const bool blank = len == 0 || data[0] == '\r' || data[0] == '\n';
  if (blank) {
    long code = 0;
    x->api->easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {  // not an interim 1xx answer
      x->status = code;
      x->answered = true;
      // A proxy's demand for a login is read to its end, so that libcurl can
      // ask again with one; its body is dropped.
      if (code == 407) return len;
      if (code != 200 || x->body == nullptr) markDone(*x);
    }
  }
  return len;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t len = size * count;
  if (x->status == 407) return len;
  if (!x->done) {
    if ((*x->body)(std::string_view(data, len))) return len;
    markDone(*x);
    return len;  // the rest of this piece is drained
  }
  x->drained += len;
  return x->drained > kDrainBytes ? 0 : len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* x = static_cast<Exchange*>(user);
  if (base::Canceled(*x->ctx)) return 1;
  return x->done && std::chrono::steady_clock::now() - x->doneAt > kDrainTime ? 1 : 0;
}

// A header value must not hold control characters (a tab aside): they would
// end the header line and let the key inject others.
bool validHeaderValue(std::string_view v) {
  for (unsigned char c : v) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

// Owners of the libcurl handles of one request, each freed by its owner.
struct FreeURL {
  const CurlApi* api;
  void operator()(CURLU* u) const { api->url_cleanup(u); }
};
struct FreeEasy {
  const CurlApi* api;
  void operator()(CURL* e) const { api->easy_cleanup(e); }
};
struct FreeList {
  const CurlApi* api;
  void operator()(curl_slist* l) const { api->slist_free_all(l); }
};
using URLHandle = std::unique_ptr<CURLU, FreeURL>;
using EasyHandle = std::unique_ptr<CURL, FreeEasy>;
using HeaderList = std::unique_ptr<curl_slist, FreeList>;

// Returns "proxy answered <status>", with what a 407 means.
std::string proxyAnswered(long status) {
  std::string text = "proxy answered " + std::to_string(status);
  if (status == 407) text += ": authentication required";
  return text;
}

// The variables libcurl reads for a proxy, by the scheme of the address.
std::optional<std::string> proxyVariable(std::string_view url) {
  const bool https = url.starts_with("https:") || url.starts_with("HTTPS:");
  // Only the lower-case http_proxy counts: HTTP_PROXY may come from a web
  // server's request header in a CGI environment.
  const char* names[] = {https ? "https_proxy" : "http_proxy", https ? "HTTPS_PROXY" : nullptr,
                         "all_proxy", "ALL_PROXY"};
  for (const char* name : names) {
    if (name == nullptr) continue;
    if (auto v = platform::GetenvNonEmpty(name)) return v;
  }
  return std::nullopt;
}

// Returns whether a proxy address holds a user (and password) before its host.
bool carriesLogin(std::string_view proxy) {
  if (size_t scheme = proxy.find("://"); scheme != std::string_view::npos) {
    proxy.remove_prefix(scheme + 3);
  }
  proxy = proxy.substr(0, proxy.find_first_of("/?#"));
  return proxy.find('@') != std::string_view::npos;
}

struct ProxyChoice {
  std::optional<std::string> systemProxy;  // set when the system settings name one
  bool carriesLogin = false;
};

// The proxy variables as libcurl reads them, and where none is set the
// system's own proxy settings.
ProxyChoice chooseProxy(const std::string& url) {
  ProxyChoice out;
  if (auto v = proxyVariable(url)) {
    out.carriesLogin = carriesLogin(*v);
    return out;
  }
  out.systemProxy = platform::SystemProxyFor(url);
  if (out.systemProxy) out.carriesLogin = carriesLogin(*out.systemProxy);
  return out;
}

}  // namespace

base::Result<Answer> getModels(const base::Context& ctx, std::string_view base,
                               std::string_view key, const BodySink* sink) {
  auto loaded = Curl();
  if (!loaded) return base::Fail(base::Wrap(kUnreachable, loaded.error()));
  const CurlApi& api = **loaded;
  std::string url(base);
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/v1/models";

  URLHandle parsed(api.url(), FreeURL{&api});
  if (!parsed) return base::Fail(kUnreachable);
  if (api.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return base::Fail(kInvalidEndpoint);
  }
  if (!validHeaderValue(key) || base::Canceled(ctx)) return base::Fail(kUnreachable);

  Client& c = client(api);
  // The easy handle goes before the header list and the URL it points to.
  std::string auth = "Authorization: Bearer ";
  auth.append(key);
  HeaderList headers(api.slist_append(nullptr, auth.c_str()), FreeList{&api});
  EasyHandle owner(api.easy_init(), FreeEasy{&api});
  if (!owner) return base::Fail(kUnreachable);
  CURL* easy = owner.get();

  Exchange x;
  x.api = &api;
  x.ctx = &ctx;
  x.easy = easy;
  x.body = sink;

  api.easy_setopt(easy, CURLOPT_CURLU, parsed.get());
  api.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  api.easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  // The user agent names this build's version.
  const std::string userAgent = std::string("harrowind-setup/") + base::kVersion;
  api.easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
  api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  api.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const int64_t limitMs = requestLimitMs.load();
  api.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limitMs));
  api.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // requests run on several threads
  api.easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  const ProxyChoice proxy = chooseProxy(url);
  if (proxy.systemProxy) api.easy_setopt(easy, CURLOPT_PROXY, proxy.systemProxy->c_str());
  // A proxy that asks for a login gets the user's own (Negotiate or NTLM
  // with the logon session) unless its address carries a user and password.
  api.easy_setopt(easy, CURLOPT_PROXYAUTH,
                  static_cast<unsigned long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM | CURLAUTH_BASIC));
  if (!proxy.carriesLogin) api.easy_setopt(easy, CURLOPT_PROXYUSERPWD, ":");
  if (platform::RevocationBestEffort()) {
    api.easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  }
  char reason[CURL_ERROR_SIZE] = {};
  api.easy_setopt(easy, CURLOPT_ERRORBUFFER, reason);
  if (c.share) api.easy_setopt(easy, CURLOPT_SHARE, c.share);
  // Over TLS a request waits for a connection being opened to say whether it
  // multiplexes, rather than opening one of its own. (Plain HTTP never does.)
  if (c.multiplexes && (url.starts_with("https:") || url.starts_with("HTTPS:"))) {
    api.easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
  }
  api.easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  api.easy_setopt(easy, CURLOPT_HEADERDATA, &x);
  api.easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  api.easy_setopt(easy, CURLOPT_WRITEDATA, &x);
  api.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  api.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
  api.easy_setopt(easy, CURLOPT_XFERINFODATA, &x);

  const CURLcode rc = perform(c, easy);
  long proxyStatus = 0;
  api.easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
  owner.reset();

  // A time limit that ran out says so, whether the answer or its body was late;
  // a cancelled request is no timeout.
  if (rc == CURLE_OPERATION_TIMEDOUT && !x.done && !base::Canceled(ctx)) {
    return base::Fail(timedOut(limitMs));
  }
  if (!x.answered) {
    if (base::Canceled(ctx)) return base::Fail(kUnreachable);
    if (proxyStatus != 0 && proxyStatus != 200) {
      return base::Fail(base::Wrap(kUnreachable, base::New(proxyAnswered(proxyStatus))));
    }
    if (reason[0] != '\0') return base::Fail(base::Wrap(kUnreachable, base::New(reason)));
    return base::Fail(kUnreachable);
  }
  // Through a proxy a plain http address gets the proxy's own refusal.
  if (x.status == 407) {
    return base::Fail(base::Wrap(kUnreachable, base::New(proxyAnswered(x.status))));
  }
  if (x.status == 401 || x.status == 403) return base::Fail(base::FromSentinel(ErrInvalidKey));
  if (x.status != 200) {
    return base::Fail("models endpoint returned HTTP " + std::to_string(x.status));
  }
  return Answer{rc != CURLE_OK && !x.done};
}

base::Result<bool> URLParses(std::string_view raw) {
  auto loaded = Curl();
  if (!loaded) return base::Fail(loaded.error());
  const CurlApi& api = **loaded;
  URLHandle u(api.url(), FreeURL{&api});
  if (!u) return false;
  const std::string text(raw);
  return api.url_set(u.get(), CURLUPART_URL, text.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) == CURLUE_OK;
}

std::chrono::milliseconds SetRequestLimitForTest(std::chrono::milliseconds limit) {
  return std::chrono::milliseconds(requestLimitMs.exchange(limit.count()));
}

}  // namespace catalog
