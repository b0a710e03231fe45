#include "startup/warm_up.h"

#include "platform/font_configuration.h"
#include "platform/tool_lookup.h"

namespace startup {

void warm_up() {
  // The first frame waits for the fonts, and only the first child process for the folders.
  platform::preload_font_configuration();
  platform::extra_search_folders();
}

}  // namespace startup
