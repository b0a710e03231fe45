// settings.json: any text is read or refused, and what is read writes back to itself.
#include "settings/settings_file.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<settings::Settings> read = settings::parse_settings(fuzz::text(data, size));
  if (!read) return 0;
  std::optional<settings::Settings> again =
      settings::parse_settings(settings::render_settings(*read));
  fuzz::check(again && *again == *read, "written settings read back differently");
  return 0;
}
