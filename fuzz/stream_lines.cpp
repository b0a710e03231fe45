// The model stream's lines, as the stream thread hands them to the reply reader.
#include "ai/client/reply.h"
#include "fuzz_input.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = fuzz::text(data, size);
  ai::client::ReplyReader reader;
  while (!rest.empty()) {
    size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!text::is_valid_utf8(line)) break;
    ai::client::ReplyReader::Step step = reader.line(line);
    if (step.failure || step.finished) break;
  }
  reader.finish();
  return 0;
}
