// A proxy on 127.0.0.1 that lets nobody through: every request, a tunnel's
// CONNECT included, is answered 407 with a request for a Basic login, as an
// office proxy does for a program that does not log in.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// One request as the proxy saw it.
struct ProxiedRequest {
  std::string method;
  std::string target;
  std::string proxyAuthorization;  // the Proxy-Authorization header as sent
};

class RefusingProxy {
 public:
  // Starts serving on a thread of its own; aborts the process when no port
  // can be bound.
  RefusingProxy();
  ~RefusingProxy();
  RefusingProxy(const RefusingProxy&) = delete;
  RefusingProxy& operator=(const RefusingProxy&) = delete;

  // Returns "http://127.0.0.1:<port>".
  std::string url() const;

  // Returns every request seen so far, in order of arrival.
  std::vector<ProxiedRequest> requests() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace testsupport
