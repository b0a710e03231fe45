#include "startup/warm_up.h"

#include "gui/app.h"
#include "platform/font_configuration.h"
#include "platform/tool_lookup.h"
#include "platform/warm_memory.h"

namespace startup {

void warm_up() {
  // The first frame waits for the fonts, and only the first child process for the folders.
  platform::preload_font_configuration();
  platform::extra_search_folders();
}

void release_warm_heap_later(gui::App& app) {
  app.spawn([](gui::App& app) -> gui::Task<> {
       co_await app.timer(gui::milliseconds(3000), gui::Leeway{gui::milliseconds(2000)});
       platform::release_heap_reserve();
     })
      .detach();
}

}  // namespace startup
