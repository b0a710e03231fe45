#include "startup/start.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "actions/app_commands.h"
#include "actions/commands.h"
#include "actions/editor_commands.h"
#include "actions/orvane_commands.h"
#include "ai/config.h"
#include "editor/file_path.h"
#include "editor/operations.h"
#include "extensions/installed.h"
#include "gui/platform.h"
#include "platform/dirs.h"
#include "platform/paths.h"
#include "platform/thread_name.h"
#include "settings/fonts.h"
#include "settings/settings.h"
#include "settings/update.h"
#include "ui/widgets.h"
#include "workspace/init.h"
#include "workspace/orvane.h"
#include "workspace/session.h"
#include "workspace/state_leftovers.h"

namespace startup {

namespace {

// What each cache of shaped lines may count.
constexpr size_t kShapedLineCacheBytes = size_t{8} << 20;

// A menu item worded as its command's record says.
template <class A>
gui::MenuItem item() {
  const actions::Command& c = actions::command_of<A>();
  return {std::string(c.menu_label()), c.action};
}

}  // namespace

std::vector<gui::Menu> application_menus() {
  using gui::MenuItem;
  using namespace orvane;
  return {
      {"orvane", {item<ToggleSettings>(), MenuItem::separator(), item<app::Quit>()}},
      {"File",
       {item<NewFile>(), item<OpenFolder>(), MenuItem::separator(), item<editor::Save>(),
        item<CloseTab>()}},
      {"View",
       {item<ToggleWorkspace>(), item<ToggleAssistant>(), item<ToggleTerminal>(),
        item<FocusSearch>(), item<ResetLayout>(), MenuItem::separator(), item<ZoomIn>(),
        item<ZoomOut>(), item<ResetZoom>(), MenuItem::separator(), item<ToggleFullScreen>()}},
  };
}

gui::WindowOptions main_window_options(std::optional<gui::Bounds> display,
                                       gui::WindowBackgroundAppearance background) {
  gui::Size size{1512, 870};
  gui::Size min_size{900, 560};
  gui::Point origin;
  if (display) {
    // Centred within the screen's available area, and never larger than it: on a small
    // screen the title bar and the rail would otherwise start off its edges.
    size = {std::min(size.width, display->size.width), std::min(size.height, display->size.height)};
    min_size = {std::min(min_size.width, size.width), std::min(min_size.height, size.height)};
    origin = {display->left() + (display->size.width - size.width) / 2,
              display->top() + (display->size.height - size.height) / 2};
  }
  gui::WindowOptions o;
  o.bounds = gui::Bounds{origin, size};
  o.title = "orvane";
  o.app_id = "orvane";
  o.min_size = min_size;
  o.background = background;
  o.focus = true;
  o.show = true;
  o.frameless = true;
  return o;
}

void on_quit(gui::DispatchPhase phase, gui::App& app) {
  if (phase != gui::DispatchPhase::Bubble) return;
  // Quitting goes through each window's close, which asks about unsaved editors and
  // saves the session; the last window to close quits the program.
  const std::vector<gui::Window*> windows = app.windows();
  if (windows.empty()) app.quit();
  for (gui::Window* window : windows) window->request_close();
}

std::vector<editor::PreloadRequest> first_files(const std::optional<std::filesystem::path>& path) {
  namespace fs = std::filesystem;
  std::vector<editor::PreloadRequest> out;
  if (path) {
    // Resolved as the window resolves it before opening it.
    std::error_code ec;
    fs::path file = platform::simplified(fs::canonical(*path, ec));
    if (!ec && fs::is_regular_file(file, ec)) out.push_back({file, 0});
    return out;
  }
  for (const workspace::ProjectSession& project : workspace::Session::load().projects) {
    if (!project.active_file) continue;
    editor::PreloadRequest request{*project.active_file, 0};
    for (const workspace::OpenFile& file : project.files)
      if (editor::same_file_path(file.path, request.path)) request.row = file.row;
    out.push_back(std::move(request));
  }
  return out;
}

void bind_default_keys(gui::App& app) {
  // The widgets bind first so the editor's bindings take precedence where both apply; this
  // also gives the app its embedded pictures.
  ui::init_widgets(app);
  editor::key_bindings(app);
  workspace::init(app);
  app.bind_keys(actions::default_bindings(actions::Feature::App));
}

Result<gui::Window*> start(gui::App& app, std::optional<std::filesystem::path> path) {
  // The shaped lines' caches hold about twice what they count of each line (its layout,
  // paint runs and raster besides): this keeps them near 16 MiB each, some thirty screens
  // of code, rather than the lines of every file shown since the start.
  app.text_system().set_cache_budget(kShapedLineCacheBytes);
  // The font database's first listing takes over a millisecond; it runs beside the
  // settings and bindings below, and nothing reads the fonts before the window opens.
  std::thread fonts;
  try {
    fonts = platform::spawn_named_thread("fonts", [] { settings::init_fonts(); });
  } catch (const std::system_error&) {
    settings::init_fonts();
  }
  // What writers killed in an earlier run left beside the state files goes, off this
  // thread: a listing of a few folders that nothing here waits for.
  if (std::optional<std::filesystem::path> config = platform::config_dir())
    app.background_pool().submit([config = *config] { workspace::remove_state_leftovers(config); });
  settings::load();
  extensions::reload();
  app.set_global(ai::AiConfig::load());
  bind_default_keys(app);
  app.on_action<app::Quit>(
         [](const app::Quit&, gui::DispatchPhase phase, gui::App& app) { on_quit(phase, app); })
      .detach();
  app.set_menus(application_menus());
  if (fonts.joinable()) fonts.join();

  auto options = main_window_options(app.platform().primary_display_bounds(),
                                     settings::window_background(settings::current()));
  auto window = app.open_window(options, [&](gui::Window& w, gui::App& app) {
    w.set_background_appearance(settings::window_background(settings::current()));
    w.set_title("Orvane");
    return gui::AnyView(app.create<workspace::Orvane>(
        [&](gui::Context<workspace::Orvane>& cx) { return workspace::Orvane(path, w, cx); }));
  });
  if (!window) return err("failed to open window: " + window.message());
  app.platform().activate();
  // The first frame is built and painted while the window system maps the window.
  (*window)->draw();
  return *window;
}

}  // namespace startup
