// The markdown reader on any text.
#include "fuzz_input.h"
#include "ui/markdown/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ui::markdown::parse(fuzz::text(data, size));
  return 0;
}
