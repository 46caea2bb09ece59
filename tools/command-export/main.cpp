// Writes the interface's declarations of the backend's commands and events
// (ui/src/host/commands.ts) from the application's command table:
//   command-export FILE
// A test (tests/bridge/interface_declarations_test.cpp) fails while the file is stale.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/interface_declarations.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: command-export FILE\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << quarn::application_interface_declarations();
  out.close();
  if (!out) {
    std::fprintf(stderr, "command-export: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
