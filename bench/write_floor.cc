// The floor under a batch install's time: the same bytes written the same
// safe way with nothing else around it. For every file under SNAPSHOT it
// writes DEST/<same path> through a temporary file (write, chmod, fsync,
// close, rename); backup files are written in place with an exclusive create
// and an fsync, as the install makes them.
//   write_floor [--side-by-side] SNAPSHOT DEST
// One file after another by default. With --side-by-side the temporaries and
// backups are written and flushed on a few threads at once, and the renames
// follow in order once all are flushed, as the install does across tools.
// bench/run builds it with the compiler alone; it is not part of the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct entry {
  std::string path;  // under DEST
  std::string data;
  bool backup = false;
};

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool backupCopy(const entry& e) {
  int fd = ::open(e.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, e.data) && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Writes and flushes e's new content beside it; returns the temporary's
// path, or an empty text on failure.
std::string writeTemp(const entry& e) {
  const fs::path target(e.path);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return "";
  std::string tmp = (target.parent_path() / ".floor-XXXXXX").string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return "";
  bool ok = writeAll(fd, e.data) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok ? tmp : "";
}

bool atomicReplace(const entry& e) {
  const std::string tmp = writeTemp(e);
  return !tmp.empty() && ::rename(tmp.c_str(), e.path.c_str()) == 0;
}

// Flushes every temporary and backup on a few threads, then renames the
// temporaries in order.
bool sideBySide(const std::vector<entry>& entries) {
  // Every folder first, so that a backup's folder is there when it is written.
  for (const entry& e : entries) {
    std::error_code ec;
    fs::create_directories(fs::path(e.path).parent_path(), ec);
    if (ec) return false;
  }
  std::vector<std::string> temps(entries.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  {
    std::vector<std::jthread> threads;
    const size_t count = std::min<size_t>(entries.size(), 8);
    for (size_t n = 0; n < count; ++n) {
      threads.emplace_back([&] {
        for (size_t i = next++; i < entries.size(); i = next++) {
          const entry& e = entries[i];
          if (e.backup) {
            if (!backupCopy(e)) ok = false;
          } else if ((temps[i] = writeTemp(e)).empty()) {
            ok = false;
          }
        }
      });
    }
  }
  if (!ok) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].backup && ::rename(temps[i].c_str(), entries[i].path.c_str()) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool together = argc == 4 && std::string(argv[1]) == "--side-by-side";
  if (argc != 3 && !together) {
    std::fprintf(stderr, "usage: write_floor [--side-by-side] SNAPSHOT DEST\n");
    return 2;
  }
  const fs::path from(argv[argc - 2]);
  const fs::path to(argv[argc - 1]);
  std::vector<entry> entries;
  for (const auto& f : fs::recursive_directory_iterator(from)) {
    if (!f.is_regular_file()) continue;
    std::ifstream in(f.path(), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    entry e;
    e.path = (to / fs::relative(f.path(), from)).string();
    e.data = all.str();
    e.backup = f.path().filename().string().find(".harrowind-backup-") != std::string::npos;
    entries.push_back(std::move(e));
  }
  if (together) {
    if (sideBySide(entries)) return 0;
    std::perror("write_floor");
    return 1;
  }
  // Files first, then their backups: a backup's directory exists by then.
  for (const entry& e : entries) {
    if (!e.backup && !atomicReplace(e)) {
      std::perror(e.path.c_str());
      return 1;
    }
  }
  for (const entry& e : entries) {
    if (e.backup && !backupCopy(e)) {
      std::perror(e.path.c_str());
      return 1;
    }
  }
  return 0;
}
