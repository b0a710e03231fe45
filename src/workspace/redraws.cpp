// The redraws of the root view's child views alone, for what only they show.
#include "workspace/bottom_panel/panel_view.h"
#include "workspace/orvane.h"
#include "workspace/overlays.h"
#include "workspace/status_bar.h"

namespace workspace {

void Orvane::redraw_window_content(gui::Context<Orvane>& cx) const {
  if (const auto& content = overlay_state(*this).content)
    content.update(cx.app(), [](auto&, auto& ccx) { ccx.notify(); });
  else
    cx.notify();
}

void Orvane::redraw_problem_views(gui::Context<Orvane>& cx) const {
  // Before its first render the status bar is drawn with the content; the bottom panel
  // has no view until it is first shown, and then reads the problems as they are.
  if (!status_view) return redraw_window_content(cx);
  status_view.update(cx.app(), [](auto&, auto& vcx) { vcx.notify(); });
  if (bottom_view) bottom_view.update(cx.app(), [](auto&, auto& vcx) { vcx.notify(); });
}

}  // namespace workspace
