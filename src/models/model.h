// One model of the gateway's catalog, as the catalog reads it and the tools'
// adapters write it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace models {

// Prices per one million tokens; 0 means the catalog gives none.
struct Cost {
  double input = 0;
  double output = 0;
  double cacheRead = 0;
  double cacheWrite = 0;
};

struct Model {
  std::string id;
  std::string name;
  int64_t context = 0;  // tokens; <= 0 means unknown
  int64_t output = 0;   // tokens; <= 0 means unknown
  bool reasoning = false;
  bool vision = false;
  bool tools = false;
  std::vector<std::string> efforts;
  std::string defaultEffort;
  models::Cost cost;
};

}  // namespace models
