// One model of the gateway's catalog, as the catalog reads it and the tools'
// adapters write it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace models {

// Prices per one million tokens; 0 means the catalog gives none.
struct Cost {
  double Input = 0;
  double Output = 0;
  double CacheRead = 0;
  double CacheWrite = 0;
};

struct Model {
  std::string ID;
  std::string Name;
  int64_t Context = 0;  // tokens; <= 0 means unknown
  int64_t Output = 0;   // tokens; <= 0 means unknown
  bool Reasoning = false;
  bool Vision = false;
  bool Tools = false;
  std::vector<std::string> Efforts;
  std::string DefaultEffort;
  models::Cost Cost;
};

}  // namespace models
