// The refusing proxy over cpp-httplib: a handler ahead of all routing answers
// every request, whatever its method, with 407.
#include "support/proxy.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport {

struct RefusingProxy::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<bool> finished{false};
  mutable std::mutex mu;
  std::vector<ProxiedRequest> seen;
};

RefusingProxy::RefusingProxy() : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.server.set_keep_alive_timeout(1);
  s.server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(s.mu);
      s.seen.push_back({req.method, req.target, req.get_header_value("Proxy-Authorization")});
    }
    res.status = 407;
    res.set_header("Proxy-Authenticate", "Basic realm=\"office\"");
    res.set_content("login required\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  s.port = s.server.bind_to_any_port("127.0.0.1");
  if (s.port <= 0) {
    std::fprintf(stderr, "refusing proxy: could not bind 127.0.0.1\n");
    std::abort();
  }
  s.thread = std::thread([&s] {
    s.server.listen_after_bind();
    s.finished = true;
  });
  // Stopping a server that has not started listening yet would leave it
  // listening for ever, so return only once it listens.
  while (!s.finished && !s.server.is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

RefusingProxy::~RefusingProxy() {
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::string RefusingProxy::url() const {
  return "http://127.0.0.1:" + std::to_string(state_->port);
}

std::vector<ProxiedRequest> RefusingProxy::requests() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->seen;
}

}  // namespace testsupport
