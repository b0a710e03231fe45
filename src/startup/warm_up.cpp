#include "startup/warm_up.h"

#include "terminal/tool_lookup.h"

namespace startup {

void warm_up() {
  terminal::extra_search_folders();
}

}  // namespace startup
