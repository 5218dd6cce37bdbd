// The lock off Windows: flock on the open lock file. Locks taken by separate
// opens exclude each other, also within one process.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "base/text.h"
#include "platform/lock.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds kPoll{50};

// Builds "what path: reason", the reason in lower case as the rest of our texts.
base::Error systemError(const std::string& what, const std::string& path, int err) {
  return base::New(what + " " + path + ": " + base::lowerFirst(std::strerror(err)));
}

// Returns the process ID that the holder wrote, or an empty text.
std::string holder(int fd) {
  char buf[32] = {};
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  std::string out;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) out.push_back(buf[i]);
  return out;
}

}  // namespace

base::Result<FileLock> LockFile(const std::string& path, std::chrono::milliseconds wait,
                                const std::function<void(const std::string& holder)>& waiting) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return base::Fail(systemError("open", path, errno));
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return base::Fail("open " + path + ": not a regular file");
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool told = false;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      close(fd);
      return base::Fail(systemError("lock", path, err));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string pid = holder(fd);
      close(fd);
      std::string message = "another process";
      if (!pid.empty()) message += " (process " + pid + ")";
      return base::Fail(base::WithIdentity(ErrLocked, message + " holds " + path));
    }
    if (waiting && !told) {
      told = true;
      waiting(holder(fd));
    }
    std::this_thread::sleep_for(kPoll);
  }
  // Best effort: the ID only makes the waiting run's message clearer.
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid.data(), pid.size(), 0);
  return FileLock{fd};
}

void UnlockFile(FileLock& lock) {
  if (lock.handle < 0) return;
  const int fd = static_cast<int>(lock.handle);
  (void)flock(fd, LOCK_UN);
  close(fd);
  lock.handle = -1;
}

}  // namespace platform
