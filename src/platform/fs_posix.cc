// File-system primitives off Windows, on top of the POSIX calls. Every error
// names the operation and the path, and ENOENT carries base::ErrNotExist.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace platform {

namespace {

// Builds "op path: reason", the reason in lower case as the rest of our texts.
base::Error sysError(const std::string& op, const std::string& path, int err) {
  // For op "open", path "/x" and ENOENT the message is "open /x: " followed by the system's reason
  // with its first letter lowered. Only ENOENT carries ErrNotExist, so base::Is can tell a missing
  // file from every other failure.
  std::string msg = op + " " + path + ": " + base::lowerFirst(std::strerror(err));
  if (err == ENOENT) return base::WithIdentity(base::ErrNotExist, std::move(msg));
  return base::New(std::move(msg));
}

// Only the nine permission bits are kept (0777), so set-id and sticky bits never appear in mode. A
// Symlink type can come only from lstat, since stat follows the link.
FileInfo infoOf(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.type = FileType::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    info.type = FileType::Directory;
  } else if (S_ISLNK(st.st_mode)) {
    info.type = FileType::Symlink;
  } else {
    info.type = FileType::Other;
  }
  info.mode = static_cast<uint32_t>(st.st_mode & 0777);
  info.size = static_cast<int64_t>(st.st_size);
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
#ifdef __APPLE__
  // The same modification time under another field name; nanoseconds are seconds times 1000000000
  // plus the fraction, so 2 s and 5 ns give 2000000005.
  info.mtimeNanos =
      static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
  info.mtimeNanos = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
  info.links = static_cast<uint64_t>(st.st_nlink);
  return info;
}

base::Error notRegular(const std::string& path) {
  return base::WithIdentity(ErrNotRegular, "not a regular file: " + path);
}

// Copies through a fixed buffer, for file systems where the kernel's copy
// between two files is not offered.
base::Status copyBuffered(int in, const std::string& from, int out, const std::string& to) {
  // A 64 KiB buffer on the stack, the same size readFileInfo reads with.
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(sysError("read", from, errno));
    }
    if (n == 0) return {};
    size_t done = 0;
    // A write may take fewer bytes than asked, so each chunk is written on until all n bytes are
    // out before the next read.
    while (done < static_cast<size_t>(n)) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n) - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return base::Fail(sysError("write", to, errno));
      }
      done += static_cast<size_t>(w);
    }
  }
}

class PosixFile final : public File {
 public:
  // Owns fd; the destructor closes it only when close() was not called, and drops any error of
  // that close.
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  const std::string& path() const override { return path_; }

  // Short writes are continued from where they stopped; on an error the bytes already written stay
  // in the file.
  base::Status append(std::string_view data) override {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return base::Fail(sysError("write", path_, errno));
      }
      done += static_cast<size_t>(n);
    }
    return {};
  }

  base::Status appendFrom(const std::string& from) override {
    // O_CLOEXEC keeps the source descriptor out of programs started meanwhile.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return base::Fail(sysError("open", from, errno));
    base::Status result;
    bool copied = false;
    for (;;) {
      // With null offsets the kernel uses and advances both descriptors' own file offsets; each
      // call asks for up to 1 GiB (1 << 30), and the loop goes on until a call copies nothing.
      ssize_t n = ::copy_file_range(in, nullptr, fd_, nullptr, size_t{1} << 30, 0);
      if (n > 0) {
        copied = true;
        continue;
      }
      // A file that claims no length (such as those under /proc) copies
      // nothing this way: read it the plain way instead.
      if (n == 0) {
        // Zero after some bytes is the end of the file; zero before any byte falls back to
        // reading, which starts at in's offset, still at the beginning then.
        if (!copied) result = copyBuffered(in, from, fd_, path_);
        break;
      }
      if (errno == EINTR) continue;
      // Not offered between these two files (another file system, an old
      // kernel, a special file): before the first byte the plain loop takes over.
      if (!copied && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                      errno == EBADF || errno == EPERM)) {
        // The fallback is taken only before the first byte is copied; after that, any error is
        // reported as a failed copy naming both paths.
        result = copyBuffered(in, from, fd_, path_);
      } else {
        result = base::Fail(sysError("copy", from + " " + path_, errno));
      }
      break;
    }
    ::close(in);
    return result;
  }

  base::Status setMode(uint32_t mode) override {
    // The mask 07777 passes set-id and sticky bits through, unlike the 0777 that infoOf keeps when
    // reading.
    if (::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) {
      return base::Fail(sysError("chmod", path_, errno));
    }
    return {};
  }

  base::Status sync() override {
    if (::fsync(fd_) != 0) return base::Fail(sysError("sync", path_, errno));
    return {};
  }

  // fd_ is cleared before closing, so a second close() and the destructor do nothing even when
  // this close fails.
  base::Status close() override {
    if (fd_ < 0) return {};
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return base::Fail(sysError("close", path_, errno));
    return {};
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

namespace sysfs {

base::Result<std::pair<std::string, FileInfo>> readFileInfo(const std::string& path) {
  // Opening a named pipe for reading waits for a writer; without blocking it
  // opens at once, and the type check below refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // O_NOCTTY keeps a terminal device opened here from becoming the process's controlling terminal.
  if (fd < 0) return base::Fail(sysError("open", path, errno));
  struct stat st{};
  // The type and identity come from the open descriptor, so they describe the file actually read
  // even if the path is renamed over meanwhile.
  if (::fstat(fd, &st) != 0) {
    // errno is saved before close, which may overwrite it.
    int err = errno;
    ::close(fd);
    return base::Fail(sysError("stat", path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Fail(notRegular(path));
  }
  std::string data;
  // The size only sizes the reservation; reading goes on until read returns 0, so a file that
  // grows or shrinks meanwhile is still read to its end.
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return base::Fail(sysError("read", path, err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return std::make_pair(std::move(data), infoOf(st));
}

base::Result<FileInfo> stat(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return base::Fail(sysError("stat", path, errno));
  return infoOf(st);
}

base::Result<FileInfo> lstat(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return base::Fail(sysError("lstat", path, errno));
  return infoOf(st);
}

base::Result<std::string> resolveLinks(const std::string& path) {
  // realpath with a null buffer returns a malloc'd text, copied and then freed; a path that does
  // not exist fails with ENOENT and so ErrNotExist.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return base::Fail(sysError("resolve", path, errno));
  std::string out(real);
  ::free(real);
  return out;
}

base::Result<std::string> readLink(const std::string& path) {
  // readlink adds no terminator and cuts a long target without an error, so a result that fills
  // the buffer is retried with twice the room (256, 512, 1024, ...) until it fits with space to
  // spare.
  std::string buf(256, '\0');
  while (true) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return base::Fail(sysError("readlink", path, errno));
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

base::Status mkdirAll(const std::string& path, uint32_t mode) {
  struct stat st{};
  // stat follows links, so a link to a directory counts as an existing directory.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return base::Fail(sysError("mkdir", path, ENOTDIR));
  }
  // Parents are made first: "a/b/c" calls mkdirAll("a/b"), which calls mkdirAll("a"), whose parent
  // "." ends the recursion.
  std::string parent = DirName(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto s = mkdirAll(parent, mode); !s) return s;
  }
  // The mode given is narrowed by the process's umask, as mkdir does.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    int err = errno;
    // Someone else may have made it meanwhile; a directory is all we need.
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return base::Fail(sysError("mkdir", path, err));
  }
  return {};
}

base::Status rename(const std::string& from, const std::string& to) {
  // POSIX rename replaces an existing target in one step, unlike moveNoReplace.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return base::Fail(sysError("rename", from + " " + to, errno));
  }
  return {};
}

base::Status moveNoReplace(const std::string& from, const std::string& to) {
  // A hard link is made only when the name is free, and the old name then
  // goes; the file is never seen under the new name before it is whole.
  if (::link(from.c_str(), to.c_str()) != 0) {
    // link fails with EEXIST when to exists, which the error reports under the name "rename".
    return base::Fail(sysError("rename", from + " " + to, errno));
  }
  // If the old name cannot be removed, the file stays under both names and the error says so.
  if (::unlink(from.c_str()) != 0) return base::Fail(sysError("remove", from, errno));
  return {};
}

base::Status remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  int err = errno;
  // Linux refuses unlink on a directory with EISDIR and POSIX allows EPERM; if rmdir then answers
  // ENOTDIR the path was no directory and the unlink error is the one reported.
  if (err == EISDIR || err == EPERM) {  // an empty directory goes too
    if (::rmdir(path.c_str()) == 0) return {};
    if (errno != ENOTDIR) err = errno;
  }
  return base::Fail(sysError("remove", path, err));
}

base::Result<bool> sameContent(const std::string& a, const std::string& b) {
  // O_NONBLOCK lets a named pipe open at once; the type checks below then refuse it.
  int fa = ::open(a.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fa < 0) return base::Fail(sysError("open", a, errno));
  int fb = ::open(b.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fb < 0) {
    const int err = errno;
    ::close(fa);
    return base::Fail(sysError("open", b, err));
  }
  // Every return after both opens goes through done, which closes the two descriptors.
  auto done = [&](base::Result<bool> r) {
    ::close(fa);
    ::close(fb);
    return r;
  };
  struct stat sa{}, sb{};
  if (::fstat(fa, &sa) != 0) return done(base::Fail(sysError("stat", a, errno)));
  if (::fstat(fb, &sb) != 0) return done(base::Fail(sysError("stat", b, errno)));
  if (!S_ISREG(sa.st_mode)) return done(base::Fail(notRegular(a)));
  if (!S_ISREG(sb.st_mode)) return done(base::Fail(notRegular(b)));
  // Different sizes answer false without reading a byte.
  if (sa.st_size != sb.st_size) return done(false);
  // Reads exactly n bytes unless the file ends first; returns how many, or -1.
  auto readFull = [](int fd, char* buf, size_t n) -> ssize_t {
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(fd, buf + got, n - got);
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
  };
  std::vector<char> bufA(65536), bufB(65536);
  for (;;) {
    // readFull fills whole buffers, so the chunks of the two files line up even when read returns
    // short counts; unequal counts mean one file ended sooner.
    const ssize_t na = readFull(fa, bufA.data(), bufA.size());
    if (na < 0) return done(base::Fail(sysError("read", a, errno)));
    const ssize_t nb = readFull(fb, bufB.data(), bufB.size());
    if (nb < 0) return done(base::Fail(sysError("read", b, errno)));
    if (na != nb || std::memcmp(bufA.data(), bufB.data(), static_cast<size_t>(na)) != 0) {
      return done(false);
    }
    // Both files ended at the same point after only equal chunks.
    if (na == 0) return done(true);
  }
}

base::Result<std::vector<std::string>> listDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return base::Fail(sysError("open", dir, errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; the two are not told apart, and the
  // names read so far are returned.
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(std::move(name));
  }
  ::closedir(d);
  // Sorted because readdir gives no defined order.
  std::sort(names.begin(), names.end());
  return names;
}

base::Result<FilePtr> createExclusive(const std::string& path, uint32_t mode) {
  // With O_CREAT and O_EXCL the open fails with EEXIST when anything has the name, a symbolic link
  // included; the mode is narrowed by the umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return base::Fail(sysError("open", path, errno));
  return FilePtr(new PosixFile(fd, path));
}

base::Result<FilePtr> createTemp(const std::string& dir, const std::string& prefix) {
  // An empty dir means the current directory: dir "" and prefix "t." give the pattern
  // "./t.XXXXXX".
  std::string pattern = JoinPath({dir.empty() ? "." : dir, prefix + "XXXXXX"});
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkostemp rewrites the six X characters in place and creates the file exclusively, which is why
  // the pattern is copied into a writable, NUL-terminated buffer; the returned file takes its name
  // from that buffer.
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return base::Fail(sysError("open", pattern, errno));
  return FilePtr(new PosixFile(fd, std::string(buf.data())));
}

}  // namespace sysfs

}  // namespace platform
