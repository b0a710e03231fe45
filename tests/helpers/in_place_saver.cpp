// A writer for the kill test of saves in place.
//   in_place_saver FILE SIZE
// Prints "ready", then saves FILE again and again until it is killed, switching between
// SIZE bytes of 'b' and SIZE + 4096 bytes of 'a' (what the test put there first). FILE
// has several hard links, so every save is written in place.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fs.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path file = argv[1];
  const size_t size = std::strtoul(argv[2], nullptr, 10);
  const std::string contents[] = {std::string(size, 'b'), std::string(size + 4096, 'a')};
  std::puts("ready");
  std::fflush(stdout);
  for (unsigned n = 0;; ++n) {
    Result<void> saved = platform::write_file_atomic(file, contents[n % 2]);
    if (!saved.ok()) {
      std::fprintf(stderr, "%s\n", saved.message().c_str());
      return 1;
    }
  }
}
