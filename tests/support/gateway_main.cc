// The stand-in gateway as a program, for the demo and the terminal tests:
//   standin-gateway [--port N] [--catalog FILE] [--key KEY]... [--delay MS]
// prints its base URL on the first line of standard output and serves until killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "support/gateway.h"

namespace {

int usage() {
  std::cerr << "usage: standin-gateway [--port N] [--catalog FILE] [--key KEY]... [--delay MS]\n"
               "  --port     port on 127.0.0.1 (default: a free one)\n"
               "  --catalog  catalog served at /v1/models (default: the sample catalog)\n"
               "  --key      accepted key, may be repeated (default: every key)\n"
               "  --delay    milliseconds added before each answer and each new connection\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::GatewayOptions options;
  std::string catalogPath = testsupport::SampleCatalogPath();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    }
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--port") {
      options.port = std::atoi(value.c_str());
    } else if (arg == "--catalog") {
      catalogPath = value;
    } else if (arg == "--key") {
      options.keys.push_back(value);
    } else if (arg == "--delay") {
      options.answerDelay = std::chrono::milliseconds(std::atoi(value.c_str()));
      options.connectionDelay = options.answerDelay;
    } else {
      return usage();
    }
  }
  std::ifstream in(catalogPath, std::ios::binary);
  if (!in) {
    std::cerr << "standin-gateway: cannot read " << catalogPath << "\n";
    return 1;
  }
  std::ostringstream body;
  body << in.rdbuf();
  options.catalog = body.str();

  testsupport::Gateway gateway(options);
  std::cout << gateway.base() << std::endl;
  gateway.wait();
  return 0;
}
