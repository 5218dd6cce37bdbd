// Running other programs on Windows: the command line quoted by the rules
// that the C runtime parses, both output streams into one pipe, and a job
// object so that the time limit ends the whole tree the program started.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

// After windows.h, which it builds on. It names a function of its own
// FindExecutable.
#include <shellapi.h>
#undef FindExecutable

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/env.h"
#include "platform/process.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

// Appends arg quoted so that CommandLineToArgvW and the C runtime read it
// back unchanged: backslashes are doubled only before a double quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') {
      line.append(slashes * 2 + 1, L'\\');
    } else {
      line.append(slashes, L'\\');
    }
    slashes = 0;
    line += c;
  }
  line.append(slashes * 2, L'\\');
  line += L'"';
}

struct Owned {
  HANDLE h = nullptr;
  Owned() = default;
  explicit Owned(HANDLE x) : h(x) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }
  void reset() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

base::Error startError(DWORD err) { return base::New("could not start: " + SystemMessage(err)); }

bool isFile(const std::string& path) {
  const DWORD a = GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Returns the file at base itself when its name already carries one of the
// extensions, else base with the first extension that names a file.
std::optional<std::string> withExtension(const std::string& base,
                                         const std::vector<std::string>& exts) {
  const std::string name = lower(BaseName(base));
  for (const std::string& e : exts) {
    if (!e.empty() && name.size() > e.size() && name.ends_with(lower(e)) && isFile(base)) {
      return base;
    }
  }
  for (const std::string& e : exts) {
    if (!e.empty() && isFile(base + e)) return base + e;
  }
  return std::nullopt;
}

}  // namespace

std::wstring CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line;
  appendQuoted(line, Widen(program));
  for (const std::string& a : args) {
    line += L' ';
    appendQuoted(line, Widen(a));
  }
  return line;
}

base::Result<ProcessResult> RunProgram(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& stdinData,
                                       std::chrono::milliseconds limit) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Owned inRead, inWrite, outRead, outWrite;
  if (!CreatePipe(&inRead.h, &inWrite.h, &inherit, 0) ||
      !CreatePipe(&outRead.h, &outWrite.h, &inherit, 0)) {
    return base::Fail(startError(GetLastError()));
  }
  // Our ends stay ours.
  SetHandleInformation(inWrite.h, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead.h, HANDLE_FLAG_INHERIT, 0);

  std::wstring line = CommandLine(program, args);

  Owned job(CreateJobObjectW(nullptr, nullptr));
  if (job.h != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &info, sizeof info);
  }

  // Only the three pipe ends are inherited, not every inheritable handle we hold.
  HANDLE inherited[] = {inRead.h, outWrite.h};
  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrBuf(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  const bool haveAttrs = InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize) &&
                         UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                   inherited, sizeof inherited, nullptr, nullptr);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = inRead.h;
  si.StartupInfo.hStdOutput = outWrite.h;
  si.StartupInfo.hStdError = outWrite.h;
  si.lpAttributeList = haveAttrs ? attrs : nullptr;
  PROCESS_INFORMATION pi{};
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED |
                      (haveAttrs ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const BOOL started = CreateProcessW(Widen(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                      flags, nullptr, nullptr, &si.StartupInfo, &pi);
  const DWORD startErr = GetLastError();
  if (haveAttrs) DeleteProcThreadAttributeList(attrs);
  inRead.reset();
  outWrite.reset();
  if (!started) return base::Fail(startError(startErr));
  Owned process(pi.hProcess);
  Owned thread(pi.hThread);
  if (job.h != nullptr) AssignProcessToJobObject(job.h, process.h);
  ResumeThread(thread.h);

  // A thread each for the input and the output, so neither pipe can fill up
  // and stall the other while we watch the clock.
  std::thread feeder([&] {
    size_t done = 0;
    while (done < stdinData.size()) {
      DWORD n = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(stdinData.size() - done, 65536));
      if (!WriteFile(inWrite.h, stdinData.data() + done, chunk, &n, nullptr)) break;
      done += n;
    }
    inWrite.reset();
  });
  ProcessResult result;
  Owned readerDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread reader([&] {
    char buf[8192];
    DWORD n = 0;
    while (ReadFile(outRead.h, buf, sizeof buf, &n, nullptr) && n > 0) result.output.append(buf, n);
    SetEvent(readerDone.h);
  });

  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
    return static_cast<DWORD>(ms < 0 ? 0 : ms);
  };
  // The program must end within the limit, and so must the output: what it
  // started may still hold the pipe open after it ended.
  bool timedOut = WaitForSingleObject(process.h, left()) != WAIT_OBJECT_0;
  const bool outputDone = !timedOut && WaitForSingleObject(readerDone.h, left()) == WAIT_OBJECT_0;
  if (!outputDone) {
    if (job.h != nullptr) TerminateJobObject(job.h, 1);
    if (timedOut) TerminateProcess(process.h, 1);
    WaitForSingleObject(process.h, INFINITE);
    timedOut = true;
  }
  // The killed tree closed its ends of the pipes, so both threads finish.
  reader.join();
  feeder.join();
  if (timedOut) {
    return base::Fail("killed after the time limit of " + std::to_string(limit.count()) + " ms");
  }
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  result.exitCode = static_cast<int>(code);
  return result;
}

std::optional<std::string> FindExecutable(const std::string& name) {
  if (name.empty()) return std::nullopt;
  std::vector<std::string> exts = split(Getenv("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD"), ';');
  if (name.find_first_of("/\\:") != std::string::npos) return withExtension(name, exts);
  for (const std::string& dir : split(Getenv("PATH").value_or(""), ';')) {
    if (dir.empty()) continue;
    std::string d = dir;
    if (d.size() >= 2 && d.front() == '"' && d.back() == '"') d = d.substr(1, d.size() - 2);
    if (auto found = withExtension(JoinPath({d, name}), exts)) return found;
  }
  return std::nullopt;
}

bool AdminForOtherUser(const std::string&) { return false; }

base::Result<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      return base::Fail("could not find the running program: " + SystemMessage(GetLastError()));
    }
    if (n < buf.size()) {
      buf.resize(n);
      return Narrow(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

void IgnoreWriteSignals() {
  // No signals here: a broken pipe is already an error of the write. The
  // system's error dialogs would stop an unattended run, so they stay off.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

// The Windows heap already gives large blocks back when they are freed.
void ReturnLargeBlocks() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wargv == nullptr) {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 1; i < n; ++i) args.push_back(Narrow(wargv[i]));
  LocalFree(wargv);
  return args;
}

namespace {
UINT savedOutputCp = 0;
void restoreOutputCp() {
  if (savedOutputCp != 0) SetConsoleOutputCP(savedOutputCp);
}
}  // namespace

void UseUtf8Console() {
  const UINT cp = GetConsoleOutputCP();
  if (cp == 0 || cp == CP_UTF8) return;  // no console, or already UTF-8
  savedOutputCp = cp;
  SetConsoleOutputCP(CP_UTF8);
  std::atexit(restoreOutputCp);
}

}  // namespace platform
