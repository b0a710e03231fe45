#include "workspace/orvane.h"

#include "workspace/editor_servers.h"

namespace workspace {

Orvane::Orvane(std::optional<std::filesystem::path> path, gui::Window& window,
               gui::Context<Orvane>& cx)
    : initial_path_(std::move(path)),
      focus_(gui::FocusHandle::create()),
      language_servers_(redraw_on_server_change(cx.weak_self())) {
  focus_.focus(window);
}

gui::AnyElement Orvane::render(gui::Window&, gui::Context<Orvane>&) {
  return gui::div()
      .id("workspace")
      .key_context("Workspace")
      .track_focus(focus_)
      .size_full()
      .bg(gui::rgb(0x181918));
}

}  // namespace workspace
