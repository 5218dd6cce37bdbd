// A stand-in for the Task Scheduler's command-line tool, put in a test's Wine
// prefix in place of the system's: it logs each call's arguments (one per
// line, then an empty line) and keeps its tasks in files under the folder that
// HW_SCHTASKS_DIR names, answering with exit statuses as the real tool does.
// A task created from an XML definition (/XML <file>) keeps the definition's
// bytes, which must be UTF-16 with a byte-order mark as the real tool reads;
// one created with /TR keeps its command line.
// A file "fail-<operation>" there (create, delete, query) makes that operation
// print the file's content and fail.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "platform/process.h"
#include "targets/files.h"

namespace {

std::string argAfter(const std::vector<std::string>& args, const std::string& flag) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag) return args[i + 1];
  }
  return "";
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Task names become file names; ours has only letters and spaces.
std::string taskFile(const std::string& dir, const std::string& name) {
  return platform::JoinPath({dir, "task-" + name + ".txt"});
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  const std::string dir = platform::Getenv("HW_SCHTASKS_DIR").value_or(".");
  platform::Env& f = platform::CurrentEnv();
  (void)f.mkdirAll(dir, 0700);

  std::string log = f.readFile(platform::JoinPath({dir, "schtasks.log"})).value_or("");
  for (const std::string& a : args) log += a + "\n";
  log += "\n";
  (void)targets::WriteFile(platform::JoinPath({dir, "schtasks.log"}), log, 0600);

  const std::string op = args.empty() ? "" : lower(args[0]).substr(1);
  if (auto fail = f.readFile(platform::JoinPath({dir, "fail-" + op}))) {
    std::fputs(fail->c_str(), stdout);
    return 1;
  }
  const std::string name = argAfter(args, "/TN");
  const std::string file = taskFile(dir, name);
  const bool exists = static_cast<bool>(f.stat(file));
  if (op == "create") {
    std::string definition = argAfter(args, "/TR") + "\n";
    if (const std::string xml = argAfter(args, "/XML"); !xml.empty()) {
      auto bytes = f.readFile(xml);
      if (!bytes) {
        std::printf("ERROR: The system cannot find the file specified.\n");
        return 1;
      }
      if (!bytes->starts_with("\xFF\xFE")) {
        std::printf("ERROR: The task XML is malformed.\n");
        return 1;
      }
      definition = *bytes;
    }
    if (auto s = targets::WriteFile(file, definition, 0600); !s) {
      std::printf("ERROR: %s\n", s.error().message.c_str());
      return 1;
    }
    std::printf("SUCCESS: The scheduled task \"%s\" has successfully been created.\n",
                name.c_str());
    return 0;
  }
  if (!exists) {
    std::printf("ERROR: The system cannot find the file specified.\n");
    return 1;
  }
  if (op == "delete") {
    (void)f.remove(file);
    std::printf("SUCCESS: The scheduled task \"%s\" was successfully deleted.\n", name.c_str());
    return 0;
  }
  if (op == "query") {
    std::printf(
        "\nFolder: \\\nTaskName                                 Next Run Time          Status\n"
        "======================================== ====================== ===============\n"
        "%-40s N/A                    Ready\n",
        name.c_str());
    return 0;
  }
  std::printf("ERROR: Invalid argument/option - '%s'.\n", args.empty() ? "" : args[0].c_str());
  return 1;
}
