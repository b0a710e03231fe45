// A language server's output: Content-Length framing read from a descriptor, message by
// message, until the end or the first malformed frame.
#include <unistd.h>

#include "fuzz_input.h"
#include "lsp/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = fuzz::input_fd(data, size);
  if (fd < 0) return 0;
  lsp::transport::FrameReader reader(fd);
  while (reader.next()) {
  }
  ::close(fd);
  return 0;
}
