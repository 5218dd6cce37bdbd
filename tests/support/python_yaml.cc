// Runs Python's YAML loader on texts and parses the JSON it prints.
#include "support/python_yaml.h"

#include <chrono>

#include "platform/process.h"

namespace testsupport {

base::Result<std::vector<nlohmann::json>> loadYAMLsWithPython(
    const std::vector<std::string>& texts) {
  // The texts travel as a JSON array of strings; bytes that are not UTF-8
  // would not survive that, and we write none.
  static const char* script =
      "import sys, json, yaml\n"
      "out = []\n"
      "for i, t in enumerate(json.load(sys.stdin)):\n"
      "    try:\n"
      "        out.append(yaml.safe_load(t))\n"
      "    except Exception as e:\n"
      "        print('text %d: %s' % (i, e)); sys.exit(1)\n"
      "print(json.dumps(out, default=str))\n";
  nlohmann::json in = texts;
  auto run = platform::RunProgram("/usr/bin/python3", {"-c", script}, in.dump(),
                                  std::chrono::milliseconds(30000));
  if (!run) return base::Fail(run.error());
  if (run->exitCode != 0) return base::Fail("python yaml: " + run->output);
  nlohmann::json j = nlohmann::json::parse(run->output, nullptr, false);
  if (!j.is_array() || j.size() != texts.size()) {
    return base::Fail("python yaml printed no list: " + run->output);
  }
  return j.get<std::vector<nlohmann::json>>();
}

base::Result<nlohmann::json> loadYAMLWithPython(const std::string& text) {
  auto all = loadYAMLsWithPython({text});
  if (!all) return base::Fail(all.error());
  return all->front();
}

}  // namespace testsupport
