// A copier for the kill test of explorer copies.
//   explorer_copier SOURCE FOLDER
// Prints "ready", then pastes a copy of SOURCE (a file or a folder) into FOLDER as the
// explorer does, prints "done" and exits; the test kills it somewhere in between.
#include <cstdio>

#include "workspace/explorer/ops.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::puts("ready");
  std::fflush(stdout);
  auto copied = workspace::explorer::copy_entry(argv[1], argv[2]);
  if (!copied.ok()) {
    std::fprintf(stderr, "%s\n", copied.message().c_str());
    return 1;
  }
  std::puts("done");
  return 0;
}
