// The console test on Windows: both standard handles are a console, which
// only a console (not a pipe, file or a terminal emulator's pipe) answers; and
// whether input is an MSYS terminal's pipe, named after it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/console.h"
#include "platform/wide_windows.h"

namespace platform {

bool StdioIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool StdioIsMsysPty() {
  const HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_PIPE) return false;
  // FILE_NAME_INFO with room for a pipe name of up to MAX_PATH characters.
  struct {
    FILE_NAME_INFO info;
    wchar_t more[MAX_PATH];
  } name{};
  if (!GetFileInformationByHandleEx(h, FileNameInfo, &name, sizeof name)) return false;
  return IsMsysPtyPipeName(
      Narrow(std::wstring_view(name.info.FileName, name.info.FileNameLength / sizeof(wchar_t))));
}

}  // namespace platform
