// The program's entry: hands the command line to the front end and exits with its status.
#include "cli/entry.h"

int main(int argc, char** argv) { return cli::Run(argc, argv); }
