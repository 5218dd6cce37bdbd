// The user's environment off Windows: variables, HOME and the XDG
// configuration root, and plain path arithmetic with "/" as the separator.
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "platform/env.h"

// The process's environment as "NAME=value" texts, ending in a null pointer; EnvironNames walks
// it.
extern char** environ;

namespace platform {

std::optional<std::string> SystemGetenv(std::string_view name) {
  // The pointer from getenv points into the environment itself, so it is copied at once: a later
  // setenv or unsetenv may change that storage.
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

base::Status Setenv(std::string_view name, std::string_view value) {
  if (auto s = CheckEnvName(name); !s) return s;
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    return base::Fail("could not set " + std::string(name));
  }
  return {};
}

base::Status Unsetenv(std::string_view name) {
  if (auto s = CheckEnvName(name); !s) return s;
  if (::unsetenv(std::string(name).c_str()) != 0) {
    return base::Fail("could not unset " + std::string(name));
  }
  return {};
}

std::vector<std::string> EnvironNames() {
  std::vector<std::string> names;
  // An entry without '=' gives its whole text as the name, since find returns npos and substr then
  // takes everything.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    names.emplace_back(entry.substr(0, entry.find('=')));
  }
  return names;
}

// Reads through Getenv, not SystemGetenv, so the Env in force (a test's, for one) decides the home
// directory.
std::string HomeDir() { return Getenv(HomeVariable()).value_or(""); }

const char* HomeVariable() { return "HOME"; }

namespace {

// XDG_CONFIG_HOME counts only when it is set and absolute, as the tools
// themselves treat a relative value as unset.
std::string xdgOrHomeConfig() {
  auto x = GetenvNonEmpty("XDG_CONFIG_HOME");
  if (x && IsAbsPath(*x)) return *x;
  return JoinPath({HomeDir(), ".config"});
}

}  // namespace

std::string ConfigDir() { return xdgOrHomeConfig(); }

// With LOCALAPPDATA unset and HOME=/home/u this gives "/home/u/AppData/Local"; with HOME empty it
// gives "AppData/Local", as JoinPath skips empty elements.
std::string LocalAppData() {
  if (auto v = GetenvNonEmpty("LOCALAPPDATA")) return *v;
  return JoinPath({HomeDir(), "AppData", "Local"});
}

bool IsWindows() { return false; }

char PathSeparator() { return '/'; }

std::string JoinPath(const std::vector<std::string>& elements) {
  return JoinPathWith(elements, '/', [](char c) { return c == '/'; });
}

// The separators before the last element are all cut: "/a//b" finds the last '/' at index 3, steps
// back over the one at 2 and returns "/a"; "/x" steps back to 0 and returns "/"; "x" returns ".".
std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  size_t cut = slash;
  while (cut > 0 && path[cut - 1] == '/') --cut;
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

// Trailing separators are dropped first, keeping one character: "a/b//" trims to "a/b" and returns
// "b"; "///" trims to "/" and returns "/".
std::string BaseName(const std::string& path) {
  if (path.empty()) return ".";
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  std::string trimmed = path.substr(0, end);
  if (trimmed == "/") return "/";
  size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool IsAbsPath(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Off Windows the path is its own key: no resolving of links, "." or ".." parts.
std::string PathKey(const std::string& path) { return path; }

}  // namespace platform
