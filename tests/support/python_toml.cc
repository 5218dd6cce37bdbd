// Runs Python's TOML reader on a text and parses the JSON it prints.
#include "support/python_toml.h"

#include <chrono>

#include "platform/process.h"

namespace testsupport {

base::Result<nlohmann::json> loadTOMLWithPython(const std::string& text) {
  static const char* script =
      "import sys, json, tomllib\n"
      "print(json.dumps(tomllib.loads(sys.stdin.buffer.read().decode('utf-8')), default=str))\n";
  auto run = platform::RunProgram("/usr/bin/python3", {"-c", script}, text,
                                  std::chrono::milliseconds(20000));
  if (!run) return base::Fail(run.error());
  if (run->exitCode != 0) return base::Fail("python tomllib: " + run->output);
  nlohmann::json j = nlohmann::json::parse(run->output, nullptr, false);
  if (j.is_discarded()) return base::Fail("python tomllib printed no JSON: " + run->output);
  return j;
}

}  // namespace testsupport
