// The program's entry: hands the command line to the front end and exits with its status.
#include "cli/entry.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  platform::IgnoreWriteSignals();
  platform::ReturnLargeBlocks();
  return cli::Run(argc, argv);
}
