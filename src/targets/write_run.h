// Writing several tools in one run: the files of tools that share none are
// backed up and staged side by side, so that their flushes to disk overlap,
// and then put in place tool after tool, in the run's order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "targets/target.h"

namespace targets {

// One tool of a run, as callbacks that the run calls on its own thread, in
// the run's order, right before the tool's group is staged.
struct RunTool {
  // Returns the tool's file identities (fileIdentities); a tool without files
  // (or that failed before planning) may return none.
  std::function<std::vector<std::string>()> files;
  // Plans the tool (prepare) and returns its write, or the error that ends
  // it; writes nothing.
  std::function<base::Result<ToolWrite>()> prepare;
};

// One planned tool of a group, by its index in the run.
struct Turn {
  size_t index = 0;
  base::Result<ToolWrite> write;
};

// Called once a group of tools is planned, before any of their files is
// staged; it may replace a write with the error that stops that tool.
using BeforeStaging = std::function<void(std::vector<Turn>& group)>;

// How many tools are staged at once, at most.
inline constexpr size_t kStagingThreads = 8;

// A run over tools, handing out one tool's outcome at a time, in order.
// A tool is planned only after every earlier tool that shares a file with it
// was put in place, so that it plans from what they wrote. Each outcome is
// the one apply or remove would give for that tool called in turn; a tool
// whose staging failed leaves none of its temporaries or backups. Not safe
// for use from two threads at once.
class WriteRun {
 public:
  explicit WriteRun(std::vector<RunTool> tools, BeforeStaging before = {});
  ~WriteRun();
  WriteRun(const WriteRun&) = delete;
  WriteRun& operator=(const WriteRun&) = delete;

  // Returns true iff every tool's outcome was handed out.
  bool done() const { return next_ == tools_.size(); }

  // Returns the next tool's outcome: its staged files put in place, after
  // planning and staging its group side by side when it is the first of one.
  // Must not be called once done.
  Outcome next();

 private:
  void stageGroup();

  std::vector<RunTool> tools_;
  BeforeStaging before_;
  size_t next_ = 0;
  // The current group: tools from next_ on, planned and staged (or failed).
  std::vector<Turn> group_;
  std::vector<std::optional<base::Error>> staging_;
  size_t groupAt_ = 0;  // the position in group_ of the tool next_ names
};

}  // namespace targets
