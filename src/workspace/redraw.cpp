// The redraws of the root view's child views alone, for what only they show.
#include "workspace/redraw.h"

#include "workspace/bottom_panel/panel_view.h"
#include "workspace/orvane.h"
#include "workspace/overlays.h"
#include "workspace/status_bar.h"

namespace workspace {

void redraw_window_content(const Orvane& ws, gui::Context<Orvane>& cx) {
  if (overlay_state(ws).content)
    overlay_state(ws).content.update(cx.app(), [](auto&, auto& ccx) { ccx.notify(); });
  else
    cx.notify();
}

void redraw_problem_views(const Orvane& ws, gui::Context<Orvane>& cx) {
  // Before its first render the status bar is drawn with the content; the bottom panel
  // has no view until it is first shown, and then reads the problems as they are.
  if (!ws.status_view) return redraw_window_content(ws, cx);
  ws.status_view.update(cx.app(), [](auto&, auto& vcx) { vcx.notify(); });
  if (ws.bottom_view) ws.bottom_view.update(cx.app(), [](auto&, auto& vcx) { vcx.notify(); });
}

}  // namespace workspace
