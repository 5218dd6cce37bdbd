// Checking the API base. The gateway client's URL parser decides what is a
// well-formed URL; the parts we test and keep are read from the text as the
// user wrote it, so that the host, port and path come back unchanged (the
// parser would rewrite "127.1" to "127.0.0.1", for instance).
#include "setup/base_url.h"

#include <array>
#include <cstdint>
#include <optional>

#include "base/settings.h"
#include "catalog/catalog.h"

namespace setup {

namespace {

const char kShapeMessage[] =
    "provide an HTTPS API base URL without credentials, a query, or a fragment";
const char kSchemeMessage[] = "the API base must use HTTPS; HTTP is allowed only on loopback";

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns the scheme of an absolute URL, or nullopt when the text has none.
std::optional<std::string_view> schemeOf(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (isAlpha(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::nullopt;
      continue;
    }
    if (c == ':' && i > 0) return raw.substr(0, i);
    return std::nullopt;
  }
  return std::nullopt;
}

// Dotted decimal with exactly four parts, no leading zeros.
std::optional<std::array<uint8_t, 4>> parseIPv4(std::string_view s) {
  std::array<uint8_t, 4> out{};
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (s.empty() || s[0] != '.') return std::nullopt;
      s.remove_prefix(1);
    }
    size_t n = 0;
    int value = 0;
    while (n < s.size() && isDigit(s[n])) {
      if (n > 0 && s[0] == '0') return std::nullopt;
      value = value * 10 + (s[n] - '0');
      if (value > 255) return std::nullopt;
      ++n;
    }
    if (n == 0) return std::nullopt;
    out[static_cast<size_t>(part)] = static_cast<uint8_t>(value);
    s.remove_prefix(n);
  }
  if (!s.empty()) return std::nullopt;
  return out;
}

// Groups of one to four hex digits, at most one "::", and an optional dotted
// IPv4 tail in the last 32 bits.
std::optional<std::array<uint8_t, 16>> parseIPv6(std::string_view s) {
  std::array<uint8_t, 16> ip{};
  int ellipsis = -1;
  size_t i = 0;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    s.remove_prefix(2);
    if (s.empty()) return ip;
  }
  while (i < 16) {
    size_t n = 0;
    uint32_t value = 0;
    while (n < s.size() && n < 5 && hexValue(s[n]) >= 0) {
      value = value * 16 + static_cast<uint32_t>(hexValue(s[n]));
      ++n;
    }
    if (n == 0 || n > 4) return std::nullopt;
    if (n < s.size() && s[n] == '.') {
      if (ellipsis < 0 && i != 12) return std::nullopt;
      if (i + 4 > 16) return std::nullopt;
      auto v4 = parseIPv4(s);
      if (!v4) return std::nullopt;
      for (size_t k = 0; k < 4; ++k) ip[i + k] = (*v4)[k];
      i += 4;
      s = {};
      break;
    }
    ip[i] = static_cast<uint8_t>(value >> 8);
    ip[i + 1] = static_cast<uint8_t>(value);
    i += 2;
    s.remove_prefix(n);
    if (s.empty()) break;
    if (s[0] != ':' || s.size() == 1) return std::nullopt;
    s.remove_prefix(1);
    if (s[0] == ':') {
      if (ellipsis >= 0) return std::nullopt;
      ellipsis = static_cast<int>(i);
      s.remove_prefix(1);
      if (s.empty()) break;
    }
  }
  if (!s.empty()) return std::nullopt;
  if (i < 16) {
    if (ellipsis < 0) return std::nullopt;
    size_t gap = 16 - i;
    for (size_t k = i; k-- > static_cast<size_t>(ellipsis);) ip[k + gap] = ip[k];
    for (size_t k = static_cast<size_t>(ellipsis); k < static_cast<size_t>(ellipsis) + gap; ++k) {
      ip[k] = 0;
    }
  } else if (ellipsis >= 0) {
    return std::nullopt;
  }
  return ip;
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  if (equalFoldASCII(host, "localhost")) return true;
  if (auto v4 = parseIPv4(host)) return (*v4)[0] == 127;
  auto v6 = parseIPv6(host);
  if (!v6) return false;
  const std::array<uint8_t, 16>& ip = *v6;
  bool mapped = ip[10] == 0xFF && ip[11] == 0xFF;
  bool loopback = ip[15] == 1;
  for (size_t k = 0; k < 10; ++k) {
    if (ip[k] != 0) mapped = loopback = false;
  }
  for (size_t k = 10; k < 15; ++k) {
    if (ip[k] != 0) loopback = false;
  }
  return loopback || (mapped && ip[12] == 127);
}

base::Result<std::string> cleanBase(std::string_view raw) {
  if (raw.find('#') != std::string_view::npos || raw.find('?') != std::string_view::npos) {
    return base::Fail(kShapeMessage);
  }
  std::optional<std::string_view> scheme = schemeOf(raw);
  if (!scheme) return base::Fail(kShapeMessage);
  std::string_view rest = raw.substr(scheme->size() + 1);
  // Without "//" there is no host to speak of ("https:host", "https:/host").
  if (rest.substr(0, 2) != "//") return base::Fail(kShapeMessage);
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find('/'));
  std::string_view path = rest.substr(authority.size());
  if (authority.find('@') != std::string_view::npos) return base::Fail(kShapeMessage);
  // The built-in bases need no parser, so a run that makes no request never loads it.
  if (raw != base::kProductionBase && raw != base::kDevelopmentBase) {
    auto parses = catalog::URLParses(raw);
    if (!parses) return base::Fail(parses.error());
    if (!*parses) return base::Fail(kShapeMessage);
  }

  std::string_view host = authority;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return base::Fail(kShapeMessage);
    host = host.substr(1, close - 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  if (host.empty()) return base::Fail(kShapeMessage);

  std::string lowered;
  for (char c : *scheme) lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lowered != "https" && !(lowered == "http" && isLoopbackHost(host))) {
    return base::Fail(kSchemeMessage);
  }
  std::string out = lowered + "://" + std::string(authority) + std::string(path);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace setup
