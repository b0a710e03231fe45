// Loading a file's text into a buffer: an untouched buffer gives back exactly that text.
#include "fuzz_input.h"
#include "text/buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::text(data, size);
  text::Buffer b = text::Buffer::from_text(text);
  fuzz::check(b.text() == text, "an untouched buffer changed its text");
  fuzz::check(b.line_count() >= 1, "a buffer without lines");
  return 0;
}
