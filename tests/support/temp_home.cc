// The temporary HOME used by every test; see temp_home.h.
#include "support/temp_home.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/env.h"
#include "setup/config.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Variables through which a tool, or this program, could find a real user's
// files, beyond the location variables that the program and the registry
// declare; all of them are cleared for the test.
const char* const kAlsoCleared[] = {
    "XDG_DATA_HOME",   "XDG_STATE_HOME",      "XDG_CACHE_HOME",    "APPDATA",         "USERPROFILE",
    "OPENCODE_CONFIG", "OPENCODE_CONFIG_DIR", "CRUSH_GLOBAL_DATA", "GEMINI_CLI_HOME",
};

bool clearedByPrefix(const std::string& name) {
  return name.rfind("KIMI_", 0) == 0 || name.rfind("CLINE_", 0) == 0 ||
         name.rfind("HARROWIND_", 0) == 0;
}

std::string randomPart() {
  std::random_device rd;
  std::ostringstream out;
  out << std::hex << rd() << rd();
  return out.str();
}

}  // namespace

TempHome::TempHome() : TempHome(Options{}) {}

TempHome::TempHome(Options options) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  for (int i = 0; i < 100 && root_.empty(); ++i) {
    fs::path candidate = base / ("hw-test-" + randomPart());
    if (fs::create_directory(candidate, ec)) root_ = fs::canonical(candidate).string();
  }
  if (root_.empty()) throw std::runtime_error("could not create a temporary directory");
  home_ = (fs::path(root_) / "home").string();
  bin_ = (fs::path(root_) / "bin").string();
  fs::create_directories(home_);
  fs::create_directories(bin_);

  setenv("HOME", home_);
  for (const std::string& name : setup::locationVariables()) setenv(name, std::nullopt);
  for (const char* name : kAlsoCleared) setenv(name, std::nullopt);
  for (const std::string& name : platform::EnvironNames()) {
    if (clearedByPrefix(name)) setenv(name, std::nullopt);
  }
  // Where the home folder is read from another variable (Windows), that one
  // and the per-user application folders point into the test's home too.
  if (std::string(platform::HomeVariable()) != "HOME") {
    setenv(platform::HomeVariable(), home_);
    setenv("APPDATA", platform::JoinPath({home_, "AppData", "Roaming"}));
    setenv("LOCALAPPDATA", platform::JoinPath({home_, "AppData", "Local"}));
    // The stand-in schtasks.exe of the Windows test runs keeps its tasks here.
    setenv("HW_SCHTASKS_DIR", platform::JoinPath({root_, "schtasks"}));
  }
  if (!options.keepPath) setenv("PATH", bin_);
}

TempHome::~TempHome() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      (void)platform::Setenv(it->first, *it->second);
    } else {
      (void)platform::Unsetenv(it->first);
    }
  }
  std::error_code ec;
  // Files a test made read-only or unlistable must not stop the clean-up.
  for (auto i = fs::recursive_directory_iterator(root_, ec);
       !ec && i != fs::recursive_directory_iterator(); i.increment(ec)) {
    if (i->is_directory(ec) && !i->is_symlink(ec)) {
      fs::permissions(i->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(root_, ec);
}

void TempHome::remember(const std::string& name) {
  for (const auto& s : saved_) {
    if (s.first == name) return;
  }
  saved_.emplace_back(name, platform::Getenv(name));
}

void TempHome::setenv(const std::string& name, const std::optional<std::string>& value) {
  remember(name);
  if (value) {
    (void)platform::Setenv(name, *value);
  } else {
    (void)platform::Unsetenv(name);
  }
}

void TempHome::setenvPath(const std::string& name, const char* rel) {
  if (rel == nullptr) return setenv(name, std::nullopt);
  setenv(name, *rel == '\0' ? std::string() : path(rel));
}

std::string TempHome::path(const std::string& rel) const {
  if (rel.empty()) return home_;
  // Tests name files with "/"; the program names them with the system's separator.
  std::string native = rel;
  for (char& c : native) {
    if (c == '/') c = platform::PathSeparator();
  }
  return platform::JoinPath({home_, native});
}

void TempHome::write(const std::string& rel, const std::string& bytes, uint32_t mode) const {
  fs::path p = path(rel);
  fs::create_directories(p.parent_path());
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("could not write " + p.string());
  }
  fs::permissions(p, static_cast<fs::perms>(mode), fs::perm_options::replace);
}

std::string TempHome::addCrontab() const {
#ifdef _WIN32
  return "";
#else
  return addProgram(
      "crontab",
      "#!/bin/sh\n"
      "t=\"$HOME/../crontab\"\n"
      "case \"$1\" in\n"
      "  -l) [ -f \"$t\" ] && /bin/cat \"$t\" && exit 0; echo \"no crontab for u\" >&2; "
      "exit 1;;\n"
      "  -) /bin/cat >\"$t\";;\n"
      "esac\n");
#endif
}

namespace {

// Where the stand-in scheduler keeps our task: the crontab stand-in's table,
// or the stand-in schtasks.exe's file for the task.
std::string dailyTaskFile(const std::string& root) {
#ifdef _WIN32
  (void)root;
  const auto dir = platform::Getenv("HW_SCHTASKS_DIR").value_or("");
  return (fs::path(dir) / "task-Harrowind Model Refresh.txt").string();
#else
  return (fs::path(root) / "crontab").string();
#endif
}

}  // namespace

void TempHome::addDailyTask() const {
  const fs::path file = dailyTaskFile(root_);
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::app)
      << "0 12 * * * x # Harrowind Model Refresh\n";
}

std::optional<std::string> TempHome::dailyTask() const {
  return readAbsolute(dailyTaskFile(root_));
}

bool TempHome::hasDailyTask() const {
#ifdef _WIN32
  return dailyTask().has_value();
#else
  return dailyTask().value_or("").find("# Harrowind Model Refresh") != std::string::npos;
#endif
}

std::string TempHome::addSystemctl() const {
  return addProgram("systemctl", R"sh(#!/bin/sh
d="$HOME/../systemd"
/bin/mkdir -p "$d"
echo "$*" >>"$d/calls"
if [ -f "$d/down" ]; then echo "Failed to connect to bus: No medium found" >&2; exit 1; fi
[ "$1" = "--user" ] || { echo "only the user manager here" >&2; exit 1; }
shift
verb="$1"
if [ -f "$d/fail-$verb" ]; then /bin/cat "$d/fail-$verb"; exit 1; fi
units="${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user"
[ "$2" = "--now" ] || [ "$2" = "--quiet" ] && shift
case "$verb" in
  show|daemon-reload) ;;
  enable) if [ ! -f "$units/$2" ]; then echo "Failed to enable unit: Unit file $2 does not exist." >&2; exit 1; fi
    : >"$d/enabled-$2" ;;
  disable) if [ ! -f "$d/enabled-$2" ] && [ ! -f "$units/$2" ]; then echo "Failed to disable unit: Unit file $2 does not exist." >&2; exit 1; fi
    /bin/rm -f "$d/enabled-$2" ;;
  is-enabled) [ -f "$d/enabled-$2" ] || exit 1 ;;
  *) echo "Unknown command verb $verb." >&2; exit 1 ;;
esac
)sh");
}

std::string TempHome::addProgram(const std::string& name, const std::string& script) const {
  fs::path p = fs::path(bin_) / name;
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << script;
  }
  fs::permissions(p, static_cast<fs::perms>(0755), fs::perm_options::replace);
  return p.string();
}

void TempHome::symlink(const std::string& target, const std::string& rel) const {
  fs::path p = path(rel);
  fs::create_directories(p.parent_path());
  fs::create_symlink(target, p);
}

std::optional<std::string> TempHome::read(const std::string& rel) const {
  return readAbsolute(path(rel));
}

std::optional<std::string> TempHome::readAbsolute(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool TempHome::exists(const std::string& rel) const {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path(rel), ec));
}

std::vector<std::string> TempHome::list(const std::string& rel) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto i = fs::directory_iterator(path(rel), ec); !ec && i != fs::directory_iterator();
       i.increment(ec)) {
    names.push_back(i->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

int TempHome::mode(const std::string& rel) const {
  std::error_code ec;
  auto st = fs::status(path(rel), ec);
  if (ec) return -1;
  return static_cast<int>(st.permissions()) & 0777;
}

}  // namespace testsupport
