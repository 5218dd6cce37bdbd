// Our own flag parser, small enough to keep the exact messages and rules the
// program promises for its command line.
#include "cli/flags.h"

#include <optional>
#include <string_view>

#include "base/text.h"
#include "setup/mask.h"

namespace cli {

namespace {

struct flagDef {
  const char* name;
  std::string Options::* text;  // set for string flags
  bool Options::* flag;         // set for boolean flags
  const char* usage;
};

// In the order the usage text lists them: ascending by name, then --dry-run,
// which came later and follows so that the earlier lines stay as they were.
const flagDef kFlags[] = {
    {"base", &Options::base, nullptr, "override the API base URL"},
    {"dev", nullptr, &Options::dev, "use the development API"},
    {"key", &Options::key, nullptr, "models key (prefer HARROWIND_KEY)"},
    {"list", nullptr, &Options::list, "list supported tools and their detection status"},
    {"preselect-detected", nullptr, &Options::preselectDetected,
     "preselect detected tools in the wizard"},
    {"remove", nullptr, &Options::remove, "remove Harrowind from the selected tools"},
    {"scheduled-update", nullptr, &Options::scheduledUpdate,
     "used by the daily refresh task; refresh only tools with automatic updates on"},
    {"tools", &Options::tools, nullptr, "comma-separated tool IDs or detected"},
    {"update", nullptr, &Options::update,
     "refresh model lists for configured tools without prompts"},
    {"version", nullptr, &Options::version, "print the installer version"},
    {"web-key", &Options::webKey, nullptr, "separate web key (prefer HARROWIND_WEB_KEY)"},
    {"yes", nullptr, &Options::yes, "run without prompts; requires --tools and a key for install"},
    {"dry-run", nullptr, &Options::dryRun,
     "with --yes or --update, show the changes as diffs and write nothing"},
};

const flagDef* findFlag(std::string_view name) {
  for (const flagDef& f : kFlags) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

// Returns the boolean a value spells, or nullopt when it spells none.
std::optional<bool> parseBool(std::string_view v) {
  static const char* const kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
  static const char* const kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
  for (const char* t : kTrue) {
    if (v == t) return true;
  }
  for (const char* f : kFalse) {
    if (v == f) return false;
  }
  return std::nullopt;
}

// A mistyped flag may carry a key, so no part of the command line is echoed
// with a key in clear.
base::Error fail(std::ostream& err, std::string message) {
  message = setup::maskSecrets(message);
  err << message << '\n' << usageText();
  return base::New(std::move(message));
}

// Other users see a command line in their process listings; the environment
// is the owner's alone.
constexpr char kKeyNote[] =
    "Keys given with --key or --web-key are visible to other users in process listings;\n"
    "set HARROWIND_KEY and HARROWIND_WEB_KEY instead.\n";

}  // namespace

std::string usageText() {
  std::string out = "Usage: harrowind-setup [options]\n";
  for (const flagDef& f : kFlags) {
    out += "  -";
    out += f.name;
    if (f.text != nullptr) out += " string";
    out += "\n    \t";
    out += f.usage;
    out += '\n';
  }
  out += kKeyNote;
  return out;
}

base::Result<Options> parseFlags(const std::vector<std::string>& args, std::ostream& err) {
  Options opts;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t hyphens = 1;
    if (arg[1] == '-') {
      hyphens = 2;
      if (arg.size() == 2) {  // "--" ends the flags
        ++i;
        break;
      }
    }
    std::string name = arg.substr(hyphens);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return base::Fail(fail(err, "bad flag syntax: " + arg));
    }
    ++i;
    bool hasValue = false;
    std::string value;
    if (size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    const flagDef* f = findFlag(name);
    if (f == nullptr) {
      if (name == "help" || name == "h") {
        err << usageText();
        return base::Fail(base::FromSentinel(ErrHelp));
      }
      return base::Fail(fail(err, "flag provided but not defined: -" + name));
    }
    if (f->flag != nullptr) {
      if (!hasValue) {
        opts.*(f->flag) = true;
        continue;
      }
      std::optional<bool> b = parseBool(value);
      if (!b) {
        return base::Fail(fail(err, "invalid boolean value " + base::quote(value) + " for -" +
                                        name + ": parse error"));
      }
      opts.*(f->flag) = *b;
      continue;
    }
    if (!hasValue) {
      if (i == args.size()) return base::Fail(fail(err, "flag needs an argument: -" + name));
      value = args[i++];
    }
    opts.*(f->text) = value;
  }
  opts.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return opts;
}

}  // namespace cli
