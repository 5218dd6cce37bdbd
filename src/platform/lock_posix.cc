// The lock off Windows: flock on the open lock file. Locks taken by separate
// opens exclude each other, also within one process.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/text.h"
#include "platform/lock_system.h"

namespace platform::syslock {

namespace {

// Builds "what path: reason", the reason in lower case as the rest of our texts.
base::Error systemError(const std::string& what, const std::string& path, int err) {
  return base::New(what + " " + path + ": " + base::lowerFirst(std::strerror(err)));
}

}  // namespace

base::Result<intptr_t> open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return base::Fail(systemError("open", path, errno));
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Fail("open " + path + ": not a regular file");
  }
  return intptr_t{fd};
}

base::Result<Attempt> tryLock(intptr_t handle, const std::string& path) {
  for (;;) {
    if (flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return Attempt::Taken;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EWOULDBLOCK) return Attempt::Busy;
    return base::Fail(systemError("lock", path, err));
  }
}

std::string holder(intptr_t handle) {
  char buf[32] = {};
  const ssize_t n = pread(static_cast<int>(handle), buf, sizeof buf - 1, 0);
  std::string out;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) out.push_back(buf[i]);
  return out;
}

void writeOwnId(intptr_t handle) {
  const int fd = static_cast<int>(handle);
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid.data(), pid.size(), 0);
}

void close(intptr_t handle, bool held) {
  const int fd = static_cast<int>(handle);
  if (held) (void)flock(fd, LOCK_UN);
  ::close(fd);
}

}  // namespace platform::syslock
