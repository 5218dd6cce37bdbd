// The file operations in force (the system's own, or a test's replacement),
// and the paths of open handles.
#include "platform/fs.h"

#include <map>
#include <mutex>

#include "platform/fs_handles.h"

namespace platform {

namespace {

std::mutex opsMu;
// Built on first use from RealFileOps; the same object is handed out by Files and assigned into by
// SetFilesForTest, under opsMu.
FileOps& current() {
  static FileOps ops = RealFileOps();
  return ops;
}

std::mutex handleMu;
std::map<Handle, std::string>& handlePaths() {
  static std::map<Handle, std::string> m;
  return m;
}

}  // namespace

void rememberHandle(Handle h, const std::string& path) {
  std::lock_guard<std::mutex> lock(handleMu);
  handlePaths()[h] = path;
}

// An unknown handle gives the label followed by h's decimal number, so an error still says which
// handle failed.
std::string handlePath(Handle h, const char* label) {
  std::lock_guard<std::mutex> lock(handleMu);
  auto it = handlePaths().find(h);
  return it == handlePaths().end() ? label + std::to_string(h) : it->second;
}

void forgetHandle(Handle h) {
  std::lock_guard<std::mutex> lock(handleMu);
  handlePaths().erase(h);
}

// The lock covers only taking the reference; the object it names is the one SetFilesForTest
// assigns into, so a holder of the reference sees any later replacement.
const FileOps& Files() {
  std::lock_guard<std::mutex> lock(opsMu);
  return current();
}

// Returns the operations that were in force, so a test can put them back with a second call.
FileOps SetFilesForTest(FileOps ops) {
  std::lock_guard<std::mutex> lock(opsMu);
  FileOps previous = std::move(current());
  current() = std::move(ops);
  return previous;
}

}  // namespace platform
