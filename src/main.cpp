// Orvane's entry point.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "actions.h"
#include "gui/app.h"
#include "gui/platform.h"
#include "gui/qt/platform.h"
#include "platform/process.h"
#include "platform/thread_name.h"
#include "startup/start.h"

int main(int argc, char** argv) {
  platform::init_process_signals();
  platform::set_current_thread_name("main");
  // Every action is known before the application object exists.
  actions::register_all();
  std::optional<std::filesystem::path> path;
  if (argc > 1) path = std::filesystem::path(argv[1]);
  {
    gui::App app;
    app.set_platform(gui::qt::create_platform(app, argc, argv));
    app.platform().run([&] {
      auto started = startup::start(app, path);
      if (!started) {
        std::fprintf(stderr, "%s\n", started.message().c_str());
        std::abort();
      }
    });
  }
  platform::end_all_children();
  return 0;
}
