// A temporary HOME for one test: a fresh directory that HOME points at, with
// every variable that could lead a test to the real user's files cleared, and
// everything put back when the object goes away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Whether files carry the nine permission bits that TempHome::mode reads;
// Windows has a read-only attribute instead, which mode shows as 0444 or
// 0666 for a file.
#ifdef _WIN32
inline constexpr bool kPermissionBits = false;
#else
inline constexpr bool kPermissionBits = true;
#endif

// Whether TempHome::symlink can make links: the C++ library of the Windows
// build has no symbolic links.
#ifdef _WIN32
inline constexpr bool kSymlinks = false;
#else
inline constexpr bool kSymlinks = true;
#endif

// The home-relative folder of the per-user configuration, where this
// program keeps its state and several tools their files.
#ifdef _WIN32
inline constexpr char kConfigRel[] = "AppData/Roaming";
#else
inline constexpr char kConfigRel[] = ".config";
#endif

// The home-relative folder where this program keeps its state.
inline const std::string kStateDirRel = std::string(kConfigRel) + "/harrowind";

// The home-relative folder where Hermes Agent keeps its files when
// HERMES_HOME is not set: under the local application data on Windows.
#ifdef _WIN32
inline constexpr char kHermesRel[] = "AppData/Local/hermes";
#else
inline constexpr char kHermesRel[] = ".hermes";
#endif

class TempHome {
 public:
  struct Options {
    // Keep the caller's PATH instead of pointing it at the empty bin directory.
    bool keepPath = false;
  };

  TempHome();
  explicit TempHome(Options options);
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // Returns the home directory (absolute, links resolved).
  const std::string& home() const { return home_; }

  // Returns the home directory joined with a relative path ("" gives home()).
  std::string path(const std::string& rel) const;

  // Returns the directory PATH points at (empty at first) unless keepPath was asked.
  const std::string& binDir() const { return bin_; }

  // Writes bytes to home-relative rel, creating parent directories; mode applies.
  void write(const std::string& rel, const std::string& bytes, uint32_t mode = 0600) const;

  // Writes an executable script named name into binDir() and returns its path.
  std::string addProgram(const std::string& name, const std::string& script) const;

  // Puts a crontab stand-in on PATH that keeps the table in the file "crontab"
  // next to the home (home-relative "../crontab"), as the daily task expects a
  // crontab program. Returns its path. On Windows it does nothing and returns
  // "": the stand-in schtasks.exe of the test runs keeps the tasks there.
  std::string addCrontab() const;

  // Gives the stand-in scheduler a daily task of ours, as an earlier install
  // would have left it (the crontab stand-in of addCrontab reads it).
  void addDailyTask() const;

  // Returns the daily task as the stand-in scheduler keeps it: the crontab
  // stand-in's whole table, or on Windows the stand-in schtasks.exe's task
  // definition; nullopt when there is none.
  std::optional<std::string> dailyTask() const;

  // Returns true iff the daily task exists: a line of the crontab stand-in
  // tagged with the task's name, or on Windows the stand-in schtasks.exe's task.
  bool hasDailyTask() const;

  // Puts a systemctl stand-in on PATH that acts as a user manager: it logs
  // each call (one line of arguments) to "../systemd/calls", keeps the enabled
  // units as files "../systemd/enabled-<unit>" and refuses to enable a unit
  // with no file in the user's systemd folder. The file "../systemd/down"
  // makes every call fail as when no manager answers; "../systemd/fail-<verb>"
  // makes that verb print the file and fail. Returns its path.
  std::string addSystemctl() const;

  // Makes a symbolic link at home-relative rel pointing at target (taken as given).
  void symlink(const std::string& target, const std::string& rel) const;

  // Returns the file's bytes, or nullopt when it cannot be read.
  std::optional<std::string> read(const std::string& rel) const;

  // Returns true iff something (file, directory, link) exists at rel.
  bool exists(const std::string& rel) const;

  // Returns the bytes of any file by its absolute path, or nullopt.
  static std::optional<std::string> readAbsolute(const std::string& path);

  // Returns the sorted names in the home-relative directory ("" for home).
  std::vector<std::string> list(const std::string& rel = "") const;

  // Returns the nine permission bits of rel (links followed), or -1.
  int mode(const std::string& rel) const;

  // Sets (or with nullopt unsets) a variable until this object goes away.
  void setenv(const std::string& name, const std::optional<std::string>& value);

  // Sets a variable to the path of rel in the home (rel nullptr: unsets it;
  // rel "": sets it empty), until this object goes away.
  void setenvPath(const std::string& name, const char* rel);

 private:
  void remember(const std::string& name);

  std::string root_;
  std::string home_;
  std::string bin_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testsupport
