// A language server's output: Content-Length framing read from a descriptor, message by
// message, until the end or the first malformed frame.
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_input.h"
#include "lsp/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("lsp-output", 0);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != ssize_t(size)) {
    ::close(fd);
    return 0;
  }
  ::lseek(fd, 0, SEEK_SET);
  lsp::transport::FrameReader reader(fd);
  while (reader.next()) {
  }
  ::close(fd);
  return 0;
}
