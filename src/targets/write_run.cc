// A run over several tools: plan a group of tools that share no file, stage
// them side by side on a few threads, then put them in place in order.
#include "targets/write_run.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <utility>

namespace targets {

WriteRun::WriteRun(std::vector<RunTool> tools, BeforeStaging before)
    : tools_(std::move(tools)), before_(std::move(before)) {}

WriteRun::~WriteRun() {
  // Tools staged but never handed out keep nothing on disk.
  for (size_t i = groupAt_; i < group_.size(); ++i) {
    Turn& t = group_[i];
    if (t.write && t.write->staged) discardWrite(*t.write->staged);
  }
}

void WriteRun::stageGroup() {
  group_.clear();
  staging_.clear();
  groupAt_ = 0;
  // The group runs as far as the first tool that shares a file with one
  // before it in the group: that one must see what they wrote.
  std::set<std::string> taken;
  for (size_t i = next_; i < tools_.size(); ++i) {
    std::vector<std::string> ids = tools_[i].files ? tools_[i].files() : std::vector<std::string>{};
    const bool shared =
        std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return taken.count(id); });
    if (shared && !group_.empty()) break;
    taken.insert(ids.begin(), ids.end());
    group_.push_back(Turn{i, tools_[i].prepare()});
  }
  if (before_) before_(group_);
  staging_.resize(group_.size());

  // Only writes with something to flush are worth a thread.
  std::vector<size_t> work;
  for (size_t k = 0; k < group_.size(); ++k) {
    if (group_[k].write && !group_[k].write->edits.empty()) work.push_back(k);
  }
  auto stageOne = [&](size_t k) {
    ToolWrite& w = *group_[k].write;
    if (auto s = stageTool(w); !s) staging_[k] = s.error();
  };
  if (work.size() <= 1) {
    for (size_t k : work) stageOne(k);
    return;
  }
  std::atomic<size_t> taken_next{0};
  {
    std::vector<std::jthread> threads;
    const size_t count = std::min(work.size(), kStagingThreads);
    for (size_t n = 0; n < count; ++n) {
      threads.emplace_back([&] {
        for (size_t j = taken_next++; j < work.size(); j = taken_next++) stageOne(work[j]);
      });
    }
  }
}

Outcome WriteRun::next() {
  if (groupAt_ >= group_.size()) stageGroup();
  Turn& t = group_[groupAt_];
  std::optional<base::Error> staged = std::move(staging_[groupAt_]);
  ++groupAt_;
  ++next_;
  if (!t.write) return Outcome{{}, t.write.error()};
  if (staged) return stagingFailed(std::move(*t.write), std::move(*staged));
  return finishTool(std::move(*t.write));
}

}  // namespace targets
