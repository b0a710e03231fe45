#include "startup/warm_up.h"

#include "platform/font_configuration.h"
#include "platform/warm_memory.h"
#include "terminal/tool_lookup.h"

namespace startup {

void warm_up() {
  // The first frame waits for the fonts, then for the heap's pages; only the first child
  // process waits for the folders.
  platform::preload_font_configuration();
  platform::warm_reserved_heap();
  terminal::extra_search_folders();
}

}  // namespace startup
