// Text conversions shared by the Windows files of the platform layer: our
// strings are UTF-8, the system's are UTF-16. No system header is needed here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Returns text converted from UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring Widen(std::string_view text);

// Returns path in UTF-16 for the system's file calls. An absolute path is
// made whole (".", ".." and "/" resolved) and given the "\\?\" prefix
// ("\\?\UNC\" for a share), so that paths past 260 characters work
// without the long-path policy; other paths are only converted.
std::wstring LongPath(std::string_view path);

// Returns text converted from UTF-16 to UTF-8; lone surrogates become U+FFFD.
std::string Narrow(std::wstring_view text);

// Returns text converted from the code page to UTF-8; text is returned as it
// is when the code page cannot read it.
std::string FromCodePage(std::string_view text, unsigned codePage);

// Returns text converted to UTF-8 from the OEM code page, the one the
// system's console tools (schtasks.exe) write into a pipe.
std::string FromOEM(std::string_view text);

// Returns the command line that hands program and args to a new process as
// they are: each quoted so that CommandLineToArgvW and the C runtime read it
// back unchanged.
std::wstring CommandLine(const std::string& program, const std::vector<std::string>& args);

// Returns the system's description of an error code, in lower case as our
// other texts, without the trailing full stop and line break.
std::string SystemMessage(unsigned long code);

}  // namespace platform
