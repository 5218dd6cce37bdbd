// The user's environment on Windows: variables read and set through the
// system's own (UTF-16) block, which the programs we start inherit;
// USERPROFILE, AppData and LOCALAPPDATA; paths with drive letters, "\\server"
// shares and "\" joins ("/" is read as a separator too).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "platform/env.h"
#include "platform/wide_windows.h"

namespace platform {

std::optional<std::string> SystemGetenv(std::string_view name) {
  const std::wstring wname = Widen(name);
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return Narrow(value);
}

base::Status Setenv(std::string_view name, std::string_view value) {
  if (auto s = CheckEnvName(name); !s) return s;
  if (!SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str())) {
    return base::Fail("could not set " + std::string(name));
  }
  return {};
}

base::Status Unsetenv(std::string_view name) {
  if (auto s = CheckEnvName(name); !s) return s;
  if (!SetEnvironmentVariableW(Widen(name).c_str(), nullptr) &&
      GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    return base::Fail("could not unset " + std::string(name));
  }
  return {};
}

std::vector<std::string> EnvironNames() {
  std::vector<std::string> names;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return names;
  for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) {
    std::wstring_view entry(e);
    // Entries such as "=C:=C:\\" (the current folder of each drive) are hidden.
    if (entry.front() == L'=') continue;
    names.push_back(Narrow(entry.substr(0, entry.find(L'='))));
  }
  FreeEnvironmentStringsW(block);
  return names;
}

std::string HomeDir() { return Getenv(HomeVariable()).value_or(""); }

const char* HomeVariable() { return "USERPROFILE"; }

std::string ConfigDir() {
  if (auto v = GetenvNonEmpty("APPDATA")) return *v;
  return JoinPath({HomeDir(), "AppData", "Roaming"});
}

std::string LocalAppData() {
  if (auto v = GetenvNonEmpty("LOCALAPPDATA")) return *v;
  return JoinPath({HomeDir(), "AppData", "Local"});
}

bool IsWindows() { return true; }

char PathSeparator() { return '\\'; }

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

// Returns the length of the volume part: "C:" or "\\server\share".
size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return 2;
  }
  if (path.size() >= 3 && isSep(path[0]) && isSep(path[1]) && !isSep(path[2])) {
    size_t i = 2;
    while (i < path.size() && !isSep(path[i])) ++i;  // server
    if (i >= path.size()) return path.size();
    ++i;
    while (i < path.size() && !isSep(path[i])) ++i;  // share
    return i;
  }
  return 0;
}

}  // namespace

std::string JoinPath(const std::vector<std::string>& elements) {
  return JoinPathWith(elements, '\\', isSep);
}

std::string DirName(const std::string& path) {
  const size_t vol = volumeLength(path);
  size_t sep = path.size();
  while (sep > vol && !isSep(path[sep - 1])) --sep;
  if (sep == vol) {
    // No separator after the volume: "C:name" or "name".
    return vol == 0 ? "." : path.substr(0, vol);
  }
  size_t cut = sep - 1;
  while (cut > vol && isSep(path[cut - 1])) --cut;
  if (cut == vol) return path.substr(0, vol + 1);  // the root of the volume
  return path.substr(0, cut);
}

std::string BaseName(const std::string& path) {
  if (path.empty()) return ".";
  const size_t vol = volumeLength(path);
  size_t end = path.size();
  while (end > vol + 1 && isSep(path[end - 1])) --end;
  std::string trimmed = path.substr(0, end);
  size_t start = trimmed.size();
  while (start > vol && !isSep(trimmed[start - 1])) --start;
  std::string base = trimmed.substr(start);
  if (base.empty()) return std::string(1, '\\');
  return base;
}

bool IsAbsPath(std::string_view path) {
  const size_t vol = volumeLength(path);
  if (vol == 2) return path.size() > 2 && isSep(path[2]);
  return vol > 2;  // a "\\server\share" path
}

std::string PathKey(const std::string& path) {
  std::wstring wide = Widen(path);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n > 0) {
    std::wstring full(n, L'\0');
    DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got > 0 && got < n) {
      full.resize(got);
      wide = std::move(full);
    }
  }
  // The system reads "name." and "name " as "name" in every part; the full
  // path has no "." or ".." parts left.
  std::wstring key;
  auto endPart = [&key] {
    size_t start = key.find_last_of(L'\\');
    start = start == std::wstring::npos ? 0 : start + 1;
    while (key.size() > start + 1 && (key.back() == L'.' || key.back() == L' ')) key.pop_back();
  };
  for (wchar_t c : wide) {
    if (c == L'/') c = L'\\';
    if (c == L'\\') endPart();
    key.push_back(c);
  }
  endPart();
  if (!key.empty()) CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
  return Narrow(key);
}

}  // namespace platform
