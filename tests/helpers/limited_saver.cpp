// A saver for the tests of saves by a user who may write a file but not add entries to
// its folder.
//   limited_saver UID LIMIT FILE SIZE
// Becomes the user UID (0: stays), limits the files it writes to LIMIT bytes (0: no
// limit; a write past it kills the saver, SIGXFSZ's default) and saves SIZE bytes of 'n'
// over FILE as the editor does. Exits 0 once saved; 1, saying why on stderr, when the
// save is refused; 3 when it cannot become that user or reach FILE.
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fs.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const auto uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
  const rlim_t limit = std::strtoull(argv[2], nullptr, 10);
  const std::filesystem::path file = argv[3];
  const size_t size = std::strtoul(argv[4], nullptr, 10);
  if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
    std::perror("can't become the user");
    return 3;
  }
  if (::access(file.c_str(), W_OK) != 0) {
    std::perror("can't write the file as this user");
    return 3;
  }
  if (limit != 0) {
    const struct rlimit small { limit, limit };
    const struct rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::setrlimit(RLIMIT_CORE, &none);  // the kill leaves no core behind
  }
  Result<void> saved = platform::write_file_atomic(file, std::string(size, 'n'));
  if (!saved.ok()) {
    std::fprintf(stderr, "%s\n", saved.message().c_str());
    return 1;
  }
  return 0;
}
