// The stand-in gateway over cpp-httplib: one server thread, a route per
// behaviour, and slow answers that give up as soon as the gateway stops.
#include "support/gateway.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

namespace testsupport {

// Shared by the Gateway, the request handlers and the listener thread. mu guards catalog, keys,
// seen, peers, answering and mostAtOnce; doneMu guards finished; stopping is atomic and read
// without a lock.
struct Gateway::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mu;
  std::string catalog;
  std::vector<std::string> keys;
  std::vector<SeenRequest> seen;
  std::chrono::milliseconds answerDelay{0};
  std::chrono::milliseconds connectionDelay{0};
  std::set<std::pair<std::string, int>> peers;  // one per connection: the client's address
  // Handlers currently between entry and exit, and the peak of that count.
  size_t answering = 0;
  size_t mostAtOnce = 0;
  std::mutex doneMu;
  std::condition_variable done;
  bool finished = false;
};

namespace {

using State = Gateway::State;

// Sleeps in small steps; returns false as soon as the gateway is stopping.
bool pause(const State& s, std::chrono::milliseconds total) {
  // Polls every 10 ms, so a handler is freed within about 10 ms of the stop. A zero total returns
  // at once with !stopping.
  const auto until = std::chrono::steady_clock::now() + total;
  while (std::chrono::steady_clock::now() < until) {
    if (s.stopping) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !s.stopping;
}

const std::string& hugeCatalog() {
  static const std::string body = [] {
    std::string out = "{\"data\":[";
    const std::string model =
        "{\"id\":\"harrowind/filler\",\"name\":\"Filler\",\"context_length\":8192,"
        "\"harrowind\":{\"category\":\"text\"}}";
    // Appends models until the text passes 9 MiB, so the body is over 8 MiB. The last model goes
    // without a trailing comma to keep the array well-formed; the static builds it once.
    while (out.size() < 9 * 1024 * 1024) {
      out += model;
      out += ',';
    }
    out += model;
    out += "]}";
    return out;
  }();
  return body;
}

void serveCatalog(State& s, const httplib::Request& req, httplib::Response& res) {
  std::string body;
  bool accepted = false;
  {
    // Copies the catalog and checks the key under the lock, so setCatalog or setKeys from the test
    // thread cannot race; the body is sent after unlocking.
    std::lock_guard<std::mutex> lock(s.mu);
    body = s.catalog;
    const std::string auth = req.get_header_value("Authorization");
    accepted = s.keys.empty();
    // Only an exact "Bearer <key>" matches. With no keys, any request passes, including one
    // without the header.
    for (const std::string& k : s.keys) accepted = accepted || auth == "Bearer " + k;
  }
  if (!accepted) {
    res.status = 401;
    res.set_content("{\"error\":{\"message\":\"invalid api key\"}}", "application/json");
    return;
  }
  res.status = 200;
  res.set_content(body, "application/json");
}

void route(State& s, const std::string& behaviour, const httplib::Request& req,
           httplib::Response& res) {
  if (behaviour.empty()) return serveCatalog(s, req, res);
  if (behaviour.rfind("/status/", 0) == 0) {
    // The status starts after the eight characters of "/status/": "/status/404" gives 404.
    res.status = std::atoi(behaviour.c_str() + 8);
    res.set_content("{\"error\":{\"message\":\"requested status\"}}", "application/json");
    return;
  }
  if (behaviour == "/redirect") {
    // Points back at the plain catalog on this same port, so a client that follows it gets the
    // catalog with the key check.
    res.set_redirect("http://127.0.0.1:" + std::to_string(s.port) + "/v1/models", 302);
    return;
  }
  if (behaviour == "/slow-headers") {
    // Answers 503 only once pause ends: at the stop, or after two minutes.
    pause(s, std::chrono::minutes(2));
    res.status = 503;
    return;
  }
  if (behaviour == "/slow-body") {
    // The first call sends the opening of the array and each later call one blank. The array is
    // never closed, and returning false at the stop ends the stream.
    res.set_chunked_content_provider("application/json",
                                     [&s, sent = false](size_t, httplib::DataSink& sink) mutable {
                                       if (!sent) {
                                         sent = true;
                                         const std::string start = "{\"data\":[";
                                         return sink.write(start.data(), start.size());
                                       }
                                       if (!pause(s, std::chrono::milliseconds(100))) return false;
                                       return sink.write(" ", 1);
                                     });
    return;
  }
  if (behaviour == "/endless") {
    res.set_chunked_content_provider(
        "application/json", [&s, sent = false](size_t, httplib::DataSink& sink) mutable {
          if (s.stopping) return false;
          std::string chunk;
          if (!sent) {
            sent = true;
            chunk = "{\"data\":[";
          }
          // Each call sends at least 64 KiB of repeated models, and the array never closes.
          while (chunk.size() < 64 * 1024) {
            chunk += "{\"id\":\"harrowind/again\",\"name\":\"Again\"},";
          }
          return sink.write(chunk.data(), chunk.size());
        });
    return;
  }
  if (behaviour == "/huge") {
    res.status = 200;
    res.set_content(hugeCatalog(), "application/json");
    return;
  }
  // Any other prefix gets 404 with no body.
  res.status = 404;
}

}  // namespace

Gateway::Gateway(GatewayOptions options) : state_(std::make_shared<State>()) {
#ifdef SIGPIPE
  // A client that hangs up in the middle of an endless answer must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  State& s = *state_;
  s.catalog = std::move(options.catalog);
  s.keys = std::move(options.keys);
  s.answerDelay = options.answerDelay;
  s.connectionDelay = options.connectionDelay;
  // The one-second keep-alive bounds how long an idle connection holds a server thread. The high
  // count lets one connection carry many requests, which connections() then shows.
  s.server.set_keep_alive_timeout(1);
  s.server.set_keep_alive_max_count(1000);
  // Group 1 is whatever precedes "/v1/models" and chooses the behaviour; empty means the plain
  // catalog.
  s.server.Get(R"((.*)/v1/models)", [&s](const httplib::Request& req, httplib::Response& res) {
    bool newConnection = false;
    {
      std::lock_guard<std::mutex> lock(s.mu);
      s.seen.push_back(
          {req.path, req.get_header_value("Authorization"), req.get_header_value("User-Agent")});
      // A client's address and port stand for its connection while it is open.
      newConnection = s.peers.emplace(req.remote_addr, req.remote_port).second;
      s.mostAtOnce = std::max(s.mostAtOnce, ++s.answering);
    }
    // The connection delay applies only to a new peer. If that pause ends because of the stop, the
    // answer delay is skipped.
    if (!newConnection || pause(s, s.connectionDelay)) pause(s, s.answerDelay);
    route(s, req.matches[1].str(), req, res);
    std::lock_guard<std::mutex> lock(s.mu);
    // route only registers a chunked provider, so the count drops before a streamed body is sent.
    --s.answering;
  });
  if (options.port == 0) {
    // bind_to_any_port returns the port, or a negative number on failure; bind_to_port only
    // reports success.
    s.port = s.server.bind_to_any_port("127.0.0.1");
  } else if (s.server.bind_to_port("127.0.0.1", options.port)) {
    s.port = options.port;
  } else {
    s.port = -1;
  }
  if (s.port <= 0) {
    std::fprintf(stderr, "stand-in gateway: could not bind 127.0.0.1\n");
    std::abort();
  }
  // The thread holds the state until it ends, which may be after the Gateway.
  s.thread = std::thread([state = state_] {
    // listen_after_bind returns after stop() or when listening fails; either way finished is set
    // for wait() and the constructor's loop.
    state->server.listen_after_bind();
    std::lock_guard<std::mutex> lock(state->doneMu);
    state->finished = true;
    state->done.notify_all();
  });
  // Stopping a server that has not started listening yet would leave it
  // listening for ever, so return only once it listens.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(s.doneMu);
      // A listener that already ended means listening failed, so waiting longer would never end.
      if (s.finished) break;
    }
    if (s.server.is_running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Gateway::~Gateway() {
  // Set before stop() so every pause in a running handler returns at once.
  state_->stopping = true;
  state_->server.stop();
  // No new connection is taken from here on; a connection the client keeps
  // open holds its server thread for up to a second more, which is not waited for.
  if (state_->thread.joinable()) state_->thread.detach();
}

std::string Gateway::base() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

std::string Gateway::base(const std::string& behaviour) const { return base() + behaviour; }

void Gateway::setCatalog(const std::string& body) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->catalog = body;
}

void Gateway::setKeys(const std::vector<std::string>& keys) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->keys = keys;
}

// A copy taken under the lock, safe to read while requests still arrive.
std::vector<SeenRequest> Gateway::requests() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->seen;
}

size_t Gateway::connections() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->peers.size();
}

size_t Gateway::mostAtOnce() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->mostAtOnce;
}

void Gateway::wait() {
  std::unique_lock<std::mutex> lock(state_->doneMu);
  // Returns once the listener thread has ended and set finished.
  state_->done.wait(lock, [this] { return state_->finished; });
}

// HW_SUPPORT_DIR is fixed when the tests are built.
std::string SampleCatalogPath() { return std::string(HW_SUPPORT_DIR) + "/sample-catalog.json"; }

std::string SampleCatalog() {
  // When the file does not open, inserting its empty buffer writes nothing and the result is an
  // empty text.
  std::ifstream in(SampleCatalogPath(), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace testsupport
