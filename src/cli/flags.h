// The command line: the program's flags, their parser and the usage text.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"

namespace cli {

// Every flag of the program; all default to false or empty.
struct Options {
  std::string base;
  bool dev = false;
  std::string key;
  bool list = false;
  bool preselectDetected = false;
  bool remove = false;
  bool scheduledUpdate = false;
  std::string tools;
  bool update = false;
  bool version = false;
  std::string webKey;
  bool yes = false;
  bool dryRun = false;
  std::vector<std::string> args;  // what is left after the flags
};

// -h, -help, --h or --help was given (and is not a defined flag).
inline constexpr base::Sentinel ErrHelp{"flag: help requested"};

// Returns the usage text: "Usage: harrowind-setup [options]" and one entry of
// two lines per flag, in ascending order of name with -dry-run last.
std::string usageText();

// Parses args (without the program name). A flag takes one or two hyphens; a
// string flag takes "=value" or the next argument; a boolean flag takes nothing
// or "=value". Parsing stops before the first non-flag argument (also a lone
// "-") or after "--"; the rest goes to Options::args. On a request for help
// writes the usage text to err and fails with ErrHelp. On a parse error writes
// the message on a line and then the usage text to err and fails with that
// message: "flag provided but not defined: -NAME", "bad flag syntax: ARG",
// "flag needs an argument: -NAME" or "invalid boolean value \"V\" for -NAME:
// parse error".
base::Result<Options> parseFlags(const std::vector<std::string>& args, std::ostream& err);

}  // namespace cli
