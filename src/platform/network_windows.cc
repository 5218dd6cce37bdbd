// The user's proxy settings on Windows, as WinHTTP reads them from the
// current user's Internet settings: a proxy auto-config file's answer for
// the address, else the fixed proxy unless its bypass list names the host.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winhttp.h>

#include <string_view>
#include <vector>

#include "platform/network.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Splits a list on semicolons and white space, dropping empty entries.
std::vector<std::string> entries(std::string_view list) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : list) {
    if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The scheme and host of url, lower case.
std::pair<std::string, std::string> schemeAndHost(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return {"", ""};
  std::string scheme = lower(url.substr(0, colon));
  std::string rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest[0] == '[') {
    rest = rest.substr(0, rest.find(']') + 1);
  } else {
    rest = rest.substr(0, rest.find(':'));
  }
  return {scheme, lower(rest)};
}

// Matches text against a pattern where "*" stands for any run of characters.
bool globMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Whether the bypass list names host: "<local>" stands for names without a dot.
bool bypassed(const std::string& host, std::string_view list) {
  for (const std::string& e : entries(list)) {
    const std::string pattern = lower(e);
    if (pattern == "<local>") {
      if (host.find('.') == std::string::npos) return true;
      continue;
    }
    if (globMatch(pattern, host)) return true;
  }
  return false;
}

// Picks the proxy for scheme from a list such as "proxy:8080" or
// "http=a:80;https=b:443": the entry for the scheme, else one for every scheme.
std::optional<std::string> pick(std::string_view list, const std::string& scheme) {
  std::optional<std::string> any;
  for (const std::string& e : entries(list)) {
    const size_t eq = e.find('=');
    if (eq == std::string::npos) {
      if (!any) any = e;
    } else if (lower(e.substr(0, eq)) == scheme && eq + 1 < e.size()) {
      return e.substr(eq + 1);
    }
  }
  return any;
}

struct IeConfig {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG c{};
  ~IeConfig() {
    if (c.lpszAutoConfigUrl) GlobalFree(c.lpszAutoConfigUrl);
    if (c.lpszProxy) GlobalFree(c.lpszProxy);
    if (c.lpszProxyBypass) GlobalFree(c.lpszProxyBypass);
  }
};

// Asks the auto-config file at pacUrl for url's proxy. Returns nullopt when
// the file cannot be had (the fixed settings then apply), or a list that is
// empty for a direct connection.
std::optional<std::string> fromAutoConfig(const wchar_t* pacUrl, const std::string& url) {
  HINTERNET session = WinHttpOpen(L"harrowind-setup", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = pacUrl;
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  std::optional<std::string> out;
  if (WinHttpGetProxyForUrl(session, Widen(url).c_str(), &options, &info)) {
    out = std::string();
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy != nullptr) {
      out = Narrow(info.lpszProxy);
    }
    if (info.lpszProxy) GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
  }
  WinHttpCloseHandle(session);
  return out;
}

}  // namespace

std::optional<std::string> SystemProxyFor(const std::string& url) {
  IeConfig ie;
  if (!WinHttpGetIEProxyConfigForCurrentUser(&ie.c)) return std::nullopt;
  const auto [scheme, host] = schemeAndHost(url);
  if (ie.c.lpszAutoConfigUrl != nullptr) {
    if (auto list = fromAutoConfig(ie.c.lpszAutoConfigUrl, url)) return pick(*list, scheme);
  }
  if (ie.c.lpszProxy == nullptr) return std::nullopt;
  if (ie.c.lpszProxyBypass != nullptr && bypassed(host, Narrow(ie.c.lpszProxyBypass))) {
    return std::nullopt;
  }
  return pick(Narrow(ie.c.lpszProxy), scheme);
}

bool RevocationBestEffort() { return true; }

}  // namespace platform
