// An MCP server's output: JSON-RPC lines read by the reader thread's loop, which answers
// the server's own requests (here into /dev/null).
#include <fcntl.h>
#include <unistd.h>

#include "ai/mcp/transport.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = fuzz::input_fd(data, size);
  if (fd < 0) return 0;
  auto pending = std::make_shared<ai::mcp::PendingTable>();
  auto input = std::make_shared<ai::mcp::ServerInput>(::open("/dev/null", O_WRONLY));
  auto alive = std::make_shared<std::atomic<bool>>(true);
  ai::mcp::reader_loop("file:///project", pending, input, alive, fd);
  return 0;
}
