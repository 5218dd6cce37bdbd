// The floor under a batch install's time: the same bytes written the same
// safe way with nothing else around it. For every file under SNAPSHOT it
// writes DEST/<same path> through a temporary file (write, chmod, fsync,
// close, rename); backup files are written in place with an exclusive create
// and an fsync, as the install makes them.
//   write_floor SNAPSHOT DEST
// bench/run builds it with the compiler alone; it is not part of the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

bool atomicReplace(const entry& e) {
  const fs::path target(e.path);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return false;
  std::string tmp = (target.parent_path() / ".floor-XXXXXX").string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = writeAll(fd, e.data) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(tmp.c_str(), e.path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_floor SNAPSHOT DEST\n");
    return 2;
  }
  const fs::path from(argv[1]);
  const fs::path to(argv[2]);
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
