// A copier for the kill tests of explorer copies and moves.
//   explorer_copier SOURCE FOLDER [move|move-across]
// Prints "ready", then pastes a copy of SOURCE (a file or a folder) into FOLDER as the
// explorer does, or moves it there ("move-across": as if FOLDER were on another file
// system), prints "done" and exits; the test kills it somewhere in between.
#include <cstdio>
#include <string>

#include "platform/rename.h"
#include "workspace/explorer/ops.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const std::string how = argc == 4 ? argv[3] : "copy";
  if (how == "move-across") platform::set_renames_cross_devices(true);
  std::puts("ready");
  std::fflush(stdout);
  auto done = how == "copy" ? workspace::explorer::copy_entry(argv[1], argv[2])
                            : workspace::explorer::move_entry(argv[1], argv[2]);
  if (!done.ok()) {
    std::fprintf(stderr, "%s\n", done.message().c_str());
    return 1;
  }
  std::puts("done");
  return 0;
}
