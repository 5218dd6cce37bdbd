// A stand-in for the Harrowind gateway on 127.0.0.1: it serves a model catalog
// at "/v1/models" behind a bearer key and, on request, misbehaves the ways a
// real server can (refusals, errors, a redirect, slow or endless answers).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The paths the gateway answers. Every behaviour is chosen by a prefix of
// the API base, so the program under test is simply given another base:
//   base + "/v1/models"                 the catalog, or 401 for a key not accepted
//   base + "/status/<n>/v1/models"      an answer with status n (no key check)
//   base + "/redirect/v1/models"        302 to the plain catalog
//   base + "/slow-headers/v1/models"    no answer until the gateway stops
//   base + "/slow-body/v1/models"       200, the start of a catalog, then a blank every 100 ms
//   base + "/endless/v1/models"         200, a catalog that never ends
//   base + "/huge/v1/models"            200, a well-formed catalog of more than 8 MiB
struct GatewayOptions {
  int port = 0;                   // 0 picks a free port
  std::string catalog;            // the body served for the catalog
  std::vector<std::string> keys;  // accepted keys; empty accepts every key
  // A far-away gateway: the wait before each answer, and the extra wait before
  // the first answer on each new connection (its handshake).
  std::chrono::milliseconds answerDelay{0};
  std::chrono::milliseconds connectionDelay{0};
};

// One request as the gateway saw it.
struct SeenRequest {
  std::string path;
  std::string authorization;  // the Authorization header as sent
  std::string userAgent;
};

class Gateway {
 public:
  // Starts serving on a thread of its own. Aborts the test process when the
  // port cannot be bound, since no test can go on without it.
  explicit Gateway(GatewayOptions options);
  ~Gateway();  // stops serving, also in the middle of a slow answer
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // Returns "http://127.0.0.1:<port>".
  std::string base() const;

  // Returns base() followed by a behaviour prefix such as "/status/404".
  std::string base(const std::string& behaviour) const;

  // Replaces the catalog body served from now on.
  void setCatalog(const std::string& body);

  // Replaces the accepted keys (empty accepts every key).
  void setKeys(const std::vector<std::string>& keys);

  // Returns every request seen so far, in order of arrival.
  std::vector<SeenRequest> requests() const;

  // Returns how many connections carried requests so far.
  size_t connections() const;

  // Returns the most requests that were being answered at one moment so far.
  size_t mostAtOnce() const;

  // Blocks until the gateway is stopped from another thread (for the program).
  void wait();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Returns the sample catalog shipped next to the gateway, or an empty text
// when the file cannot be read.
std::string SampleCatalog();

// Returns the path of the sample catalog in the source tree.
std::string SampleCatalogPath();

}  // namespace testsupport
