// The windowless starter of the daily task on Windows. The Task Scheduler
// opens a console for a console program, in the user's face at noon; this
// program is built for the GUI subsystem, so none opens for it, and it runs
// the program copy next to it with its own arguments and no window, waits for
// it, and ends with its exit status. It is kept small and free of the rest of
// the program, since the program carries it inside (LauncherImage).
#include <windows.h>

namespace {

// The program copy's file name (ProgramFileName on Windows).
constexpr wchar_t kProgram[] = L"harrowind-setup.exe";
constexpr DWORD kMax = 32768;

// Returns what follows the program's own name on a command line, as the
// system's parser reads that name: up to the closing quote when it starts
// with one, else up to the first blank.
const wchar_t* argumentsOf(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  static wchar_t program[kMax];
  static wchar_t command[2 * kMax + 4];
  DWORD n = GetModuleFileNameW(nullptr, program, kMax);
  if (n == 0 || n >= kMax) return 1;
  while (n > 0 && program[n - 1] != L'\\' && program[n - 1] != L'/') --n;
  if (n + lstrlenW(kProgram) >= kMax) return 1;
  lstrcpyW(program + n, kProgram);

  const wchar_t* args = argumentsOf(GetCommandLineW());
  if (lstrlenW(program) + lstrlenW(args) + 4 >=
      static_cast<int>(sizeof command / sizeof *command)) {
    return 1;
  }
  lstrcpyW(command, L"\"");
  lstrcatW(command, program);
  lstrcatW(command, L"\"");
  if (*args) {
    lstrcatW(command, L" ");
    lstrcatW(command, args);
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &si, &pi)) {
    return 1;
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}
