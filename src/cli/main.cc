// The program's entry: hands the command line to the front end and exits with its status.
#include <string>
#include <vector>

#include "cli/entry.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  platform::IgnoreWriteSignals();
  platform::ReturnLargeBlocks();
  platform::UseUtf8Console();
  // Arguments in UTF-8 on every system (Windows hands argv over in its
  // legacy code page).
  std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  std::vector<char*> utf8{argv[0]};
  for (std::string& a : args) utf8.push_back(a.data());
  utf8.push_back(nullptr);
  return cli::Main(static_cast<int>(utf8.size() - 1), utf8.data());
}
