// UTF-8 and UTF-16 conversions and system error texts for the Windows layer.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include "platform/wide_windows.h"

#include <windows.h>

#include "base/text.h"

namespace platform {

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string FromCodePage(std::string_view text, unsigned codePage) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::string(text);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return Narrow(wide);
}

std::string FromOEM(std::string_view text) { return FromCodePage(text, CP_OEMCP); }

std::wstring LongPath(std::string_view path) {
  std::wstring w = Widen(path);
  const bool drive = w.size() >= 3 && w[1] == L':' && (w[2] == L'\\' || w[2] == L'/');
  const bool share =
      w.size() >= 2 && (w[0] == L'\\' || w[0] == L'/') && (w[1] == L'\\' || w[1] == L'/');
  if (!drive && !share) return w;
  // Already in the system's own forms: "\\?\..." and devices ("\\.\...").
  if (share && w.size() >= 4 && (w[2] == L'?' || w[2] == L'.') && w[3] == L'\\') return w;
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return w;
  full.resize(n);
  if (full.starts_with(L"\\\\")) {
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

namespace {

// Returns the system's text for code in one language, empty when the system
// has none in that language.
std::string formatMessage(unsigned long code, DWORD language) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, language, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf != nullptr) text = Narrow(std::wstring_view(buf, n));
  if (buf != nullptr) LocalFree(buf);
  return text;
}

}  // namespace

std::string SystemMessage(unsigned long code) {
  // English matches our other texts; a Windows without English resources
  // (most non-English installations) still names the cause in the user's own
  // language, found by the system's usual search (language 0).
  std::string text = formatMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
  if (text.empty()) text = formatMessage(code, 0);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) return "system error " + std::to_string(code);
  return base::lowerFirst(std::move(text));
}

}  // namespace platform
