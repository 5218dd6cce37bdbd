// The run's shared model list and its order by ID.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "targets/target.h"

namespace targets {

// Keeps the models in the given order and builds byID, their indices sorted by id; stable_sort
// leaves models with equal ids in list order, so a lookup meets the earliest of them first.
ModelList::ModelList(std::vector<Model> models) {
  Shared s;
  s.models = std::move(models);
  s.byID.resize(s.models.size());
  for (size_t i = 0; i < s.byID.size(); ++i) s.byID[i] = static_cast<uint32_t>(i);
  const std::vector<Model>& list = s.models;
  std::stable_sort(s.byID.begin(), s.byID.end(),
                   [&](uint32_t a, uint32_t b) { return list[a].id < list[b].id; });
  shared_ = std::make_shared<const Shared>(std::move(s));
}

// Binary search over byID: lower_bound finds the first index whose model id is not below id, and
// equality confirms the match; a list without shared state contains nothing.
bool ModelList::contains(std::string_view id) const {
  if (!shared_) return false;
  const auto& order = shared_->byID;
  const auto& list = shared_->models;
  auto it = std::lower_bound(order.begin(), order.end(), id,
                             [&](uint32_t i, std::string_view key) { return list[i].id < key; });
  return it != order.end() && list[*it].id == id;
}

}  // namespace targets
