// Running other programs off Windows: spawned with pipes for standard input
// and the combined output, watched with poll, killed at the time limit.
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/text.h"
#include "platform/env.h"
#include "platform/process.h"

extern char** environ;

namespace platform {

namespace {

int64_t monotonicMillis() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A pipe whose ends are not inherited by other children (pipe2 is Linux-only).
int makePipe(int fds[2]) {
  if (::pipe(fds) != 0) return -1;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return 0;
}

bool isExecutableFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

base::Result<ProcessResult> RunProgram(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& stdinData,
                                       std::chrono::milliseconds limit) {
  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  if (makePipe(inPipe) != 0) {
    return base::Fail("could not start: " + base::lowerFirst(std::strerror(errno)));
  }
  if (makePipe(outPipe) != 0) {
    int err = errno;
    closeFd(inPipe[0]);
    closeFd(inPipe[1]);
    return base::Fail("could not start: " + base::lowerFirst(std::strerror(err)));
  }

  // Writing to a child that stopped reading must give EPIPE, not end us.
  sigset_t pipeSet, oldMask;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &oldMask);
  // Its own process group, so the time limit ends whatever it started too.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argStore;
  argStore.push_back(program);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  closeFd(inPipe[0]);
  closeFd(outPipe[1]);
  if (rc != 0) {
    closeFd(inPipe[1]);
    closeFd(outPipe[0]);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    return base::Fail("could not start: " + base::lowerFirst(std::strerror(rc)));
  }

  ::fcntl(inPipe[1], F_SETFL, ::fcntl(inPipe[1], F_GETFL) | O_NONBLOCK);
  ::fcntl(outPipe[0], F_SETFL, ::fcntl(outPipe[0], F_GETFL) | O_NONBLOCK);
  if (stdinData.empty()) closeFd(inPipe[1]);

  ProcessResult result;
  size_t written = 0;
  bool timedOut = false;
  const int64_t deadline = monotonicMillis() + limit.count();
  while (outPipe[0] >= 0) {
    int64_t left = deadline - monotonicMillis();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    struct pollfd fds[2];
    nfds_t n = 0;
    fds[n++] = {outPipe[0], POLLIN, 0};
    if (inPipe[1] >= 0) fds[n++] = {inPipe[1], POLLOUT, 0};
    int ready = ::poll(fds, n, static_cast<int>(left > INT_MAX ? INT_MAX : left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = ::write(inPipe[1], stdinData.data() + written, stdinData.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == stdinData.size()) {
        closeFd(inPipe[1]);
      }
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      char buf[8192];
      ssize_t r = ::read(outPipe[0], buf, sizeof buf);
      if (r > 0) {
        result.output.append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        closeFd(outPipe[0]);
      }
    }
  }
  closeFd(inPipe[1]);
  closeFd(outPipe[0]);

  // A write to a closed pipe leaves a pending SIGPIPE; take it before unblocking.
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&oldMask, SIGPIPE) != 1) {
    struct timespec zero{};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);

  if (timedOut) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    return base::Fail("killed after the time limit of " + std::to_string(limit.count()) + " ms");
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

std::optional<std::string> FindExecutable(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return name;
    return std::nullopt;
  }
  std::string path = Getenv("PATH").value_or("");
  size_t start = 0;
  for (;;) {
    size_t colon = path.find(':', start);
    const std::string_view entry = std::string_view(path).substr(
        start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty entry means the current directory.
    std::string candidate = JoinPath({entry.empty() ? std::string(".") : std::string(entry), name});
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::nullopt;
}

bool AdminForOtherUser(const std::string& home) {
  struct stat st{};
  if (geteuid() != 0 || ::stat(home.c_str(), &st) != 0) return false;
  return st.st_uid != 0;
}

base::Result<std::string> ExecutablePath() {
#if defined(__APPLE__)
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) {
    return base::Fail("could not find the running program");
  }
  buf.resize(std::strlen(buf.c_str()));
  char* real = ::realpath(buf.c_str(), nullptr);
  if (real == nullptr) return buf;
  std::string out(real);
  ::free(real);
  return out;
#else
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) {
    return base::Fail("could not find the running program: " +
                      base::lowerFirst(std::strerror(errno)));
  }
  buf.resize(static_cast<size_t>(n));
  return buf;
#endif
}

void IgnoreWriteSignals() {
  // Without these, a closed output pipe or a file size limit ends the program
  // on the spot, between two files, with no message and no saved state; ignored,
  // the write fails with EPIPE or EFBIG and comes back as an error value.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void ReturnLargeBlocks() {
#if defined(__GLIBC__)
  // The C library raises its threshold to the size of each large block freed,
  // after which blocks up to that size come from the heap and their pages stay
  // with the process; a fixed threshold keeps them apart.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void UseUtf8Console() {}

}  // namespace platform
