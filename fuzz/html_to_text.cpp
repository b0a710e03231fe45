// HTML to text on any page: never fails, and stays linear (libFuzzer's -timeout catches
// a quadratic path).
#include "ai/web/html_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ai::web::html_to_text(fuzz::text(data, size), "https://example.com/docs/page.html");
  return 0;
}
