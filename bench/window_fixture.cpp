/*
 * Builds the application's root view for benchmarks, either in a test window or in one the
 * application opens itself. Both ways go through make_root, which hands the caller the entity and
 * the window a view of that same entity.
 */
#include "window_fixture.h"

#include "workspace/orvane.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// A new root view of `window`, kept in `root`.
gui::AnyView make_root(Root& root, const std::optional<fs::path>& path, gui::Window& window,
                       gui::App& app) {
  root = app.create<workspace::Orvane>(
      [&](gui::Context<workspace::Orvane>& cx) { return workspace::Orvane(path, window, cx); });
  return gui::AnyView(root);
}

}  // namespace

gui::test::TestWindow open_root(gui::test::TestApp& t, Root& root, std::optional<fs::path> path,
                                gui::Size size) {
  // The builder holds `root` and `path` by reference, so it may only run while this call lasts.
  return t.open_window(
      [&](gui::Window& win, gui::App& app) { return make_root(root, path, win, app); }, size);
}

gui::Window* open_root_window(gui::App& app, Root& root, std::optional<fs::path> path,
                              gui::Size size) {
  gui::WindowOptions options;
  options.bounds = gui::Bounds{{0, 0}, size};
  return *app.open_window(options,
                          [&](gui::Window& w, gui::App& a) { return make_root(root, path, w, a); });
}

void open_assistant(workspace::Orvane& o, std::optional<gui::Instant> opening_since) {
  o.assistant_open = true;
  // Without a time the transition's entry stays as it was and only the open flag changes.
  if (opening_since) o.panel_transitions.assistant = *opening_since;
}

gui::Duration tree_refresh_interval() {
  return workspace::Orvane::kTreeRefreshInterval;
}

}  // namespace bench
