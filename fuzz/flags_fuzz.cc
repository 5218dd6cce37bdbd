// Fuzzes the flag parser with argument lists split at zero bytes: it either
// accepts them, leaving a tail of the arguments as Options::args, or fails
// after writing its message and the usage text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "cli/flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string cur;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0) args.push_back(cur);

  std::ostringstream err;
  auto opts = cli::parseFlags(args, err);
  if (!opts) {
    FUZZ_CHECK(err.str().find("Usage: harrowind-setup") != std::string::npos,
               "a refusal prints the usage text");
    return 0;
  }
  FUZZ_CHECK(err.str().empty(), "an accepted command line prints nothing");
  FUZZ_CHECK(opts->args.size() <= args.size(), "leftovers come from the arguments");
  for (size_t i = 0; i < opts->args.size(); ++i) {
    FUZZ_CHECK(opts->args[i] == args[args.size() - opts->args.size() + i],
               "leftovers are the tail of the arguments");
  }
  std::ostringstream err2;
  auto again = cli::parseFlags(args, err2);
  FUZZ_CHECK(again.has_value() && again->key == opts->key && again->tools == opts->tools &&
                 again->base == opts->base && again->yes == opts->yes,
             "parsing is repeatable");
  return 0;
}
