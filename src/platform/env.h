// The user's environment: variables, the home directory and the per-user
// configuration directories, mapped for each operating system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace platform {

// Returns the variable's value, or nullopt when it is not present, as the
// Env in force (platform/os.h) reads it.
std::optional<std::string> Getenv(std::string_view name);

// Returns the variable's value from this process's own environment; defined
// per system.
std::optional<std::string> SystemGetenv(std::string_view name);

// Returns the variable's value when it is present and non-empty, else nullopt.
std::optional<std::string> GetenvNonEmpty(std::string_view name);

// Fails for a variable name that is empty or holds "=".
base::Status CheckEnvName(std::string_view name);

// Sets the variable for this process and the programs it starts. Fails when the
// name is empty or holds "=".
base::Status Setenv(std::string_view name, std::string_view value);

// Removes the variable from this process's environment. Fails like Setenv.
base::Status Unsetenv(std::string_view name);

// Returns the names of all variables in this process's environment.
std::vector<std::string> EnvironNames();

// Returns the user's home directory (USERPROFILE on Windows, HOME elsewhere),
// or an empty text when it cannot be determined.
std::string HomeDir();

// Returns the name of the variable that HomeDir() reads ("USERPROFILE" on
// Windows, "HOME" elsewhere).
const char* HomeVariable();

// Returns the per-user application configuration directory: AppData on Windows;
// elsewhere XDG_CONFIG_HOME when set and absolute, else HomeDir() + ".config".
std::string ConfigDir();

// Returns LOCALAPPDATA when set, else HomeDir() + "AppData" + "Local".
std::string LocalAppData();

// Returns true iff this is Windows, for the rules of other programs that
// differ by system (where a tool looks for its files).
bool IsWindows();

// The platform's path separator.
char PathSeparator();

// Returns the elements joined with the platform's separator; empty elements are
// skipped and no separator is doubled.
std::string JoinPath(const std::vector<std::string>& elements);

// Joins the non-empty elements with sep, where isSep tells the separators the
// system accepts: one separator between two elements, none doubled.
std::string JoinPathWith(const std::vector<std::string>& elements, char sep, bool (*isSep)(char));

// Returns the directory part of a path ("." when it has none).
std::string DirName(const std::string& path);

// Returns the last element of a path.
std::string BaseName(const std::string& path);

// Returns true iff the path is absolute on this platform.
bool IsAbsPath(std::string_view path);

// Returns the form of path under which records about a file are kept, so that
// every spelling of one file finds the same records: on Windows the full path
// with "/" as "\", the trailing dots and blanks of each part stripped, in upper
// case; elsewhere the path itself, since names there differ by case.
std::string PathKey(const std::string& path);

}  // namespace platform
