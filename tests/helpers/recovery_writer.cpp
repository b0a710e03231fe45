// A writer of the recovery folder for the kill test of the signal's quit.
//   recovery_writer RECOVERY
// Prints "ready", then keeps three large unsaved texts under RECOVERY as the quit after
// SIGTERM does, prints "done" and exits; the test kills it somewhere in between.
#include <cstdio>
#include <string>
#include <vector>

#include "workspace/recovery.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<workspace::UnsavedText> texts;
  for (const char* name : {"/p/a.txt", "/p/b.txt"})
    texts.push_back({std::filesystem::path(name), std::string(size_t{24} << 20, 'x')});
  texts.push_back({std::nullopt, std::string(size_t{24} << 20, 'y')});
  std::puts("ready");
  std::fflush(stdout);
  auto kept = workspace::keep_unsaved(argv[1], texts);
  if (!kept.ok()) {
    std::fprintf(stderr, "%s\n", kept.message().c_str());
    return 1;
  }
  std::puts("done");
  return 0;
}
