// ai.json: any text is read or refused, and what is read writes back to itself.
#include "ai/config.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<ai::AiConfig> read = ai::parse_config(fuzz::text(data, size));
  if (!read.ok()) return 0;
  Result<ai::AiConfig> again = ai::parse_config(ai::config_file_text(*read));
  fuzz::check(again.ok() && *again == *read, "written ai.json read back differently");
  return 0;
}
