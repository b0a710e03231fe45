#include "workspace/orvane_actions.h"

#include "actions/git_commands.h"
#include "actions/orvane_commands.h"
#include "actions/saved_commands.h"
#include "gui/entity_actions.h"
#include "gui/window.h"
#include "workspace/assistant/panel.h"
#include "workspace/dialogs.h"
#include "workspace/explorer/state.h"
#include "workspace/git_panel/git_actions.h"
#include "workspace/orvane.h"
#include "workspace/palette/view.h"
#include "workspace/project_search/state.h"
#include "workspace/saved_panel/root.h"
#include "workspace/side_view.h"

namespace workspace {

namespace {

using Cx = gui::Context<Orvane>;
using gui::on;

}  // namespace

void on_workspace_actions(gui::DispatchTree& t, const gui::WeakEntity<Orvane>& ws) {
  using namespace orvane;
  git_panel::on_git_actions(t, ws);
  on<ToggleWorkspace>(t, ws, [](Orvane& o, gui::Window&, Cx& cx) { o.toggle_workspace(cx); });
  on<ToggleAssistant>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    // The key gives the focus to a panel shown while the keyboard is elsewhere, as its
    // empty chat's hint "Ctrl+L focus" says, and hides only a panel in use; run from the
    // palette, which gave the focus back to the tab first, the command toggles.
    if (w.dispatching_keystroke() && o.assistant_open && o.assistant &&
        !o.assistant_has_focus(w, cx.app())) {
      o.assistant.read(cx.app()).focus_input(w, cx.app());
      cx.notify();
      return;
    }
    o.toggle_assistant(cx);
  });
  on<ZoomIn>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.change_zoom(10, false, w, cx); });
  on<ZoomOut>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.change_zoom(-10, false, w, cx); });
  on<ResetZoom>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.change_zoom(0, true, w, cx); });
  on<ToggleProblems>(t, ws,
                     [](Orvane& o, gui::Window& w, Cx& cx) { o.toggle_bottom_panel(w, cx); });
  on<::git::ShowHistory>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.show_history(w, cx); });
  on<FocusSearch>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    if (!o.workspace_open) o.toggle_workspace(cx);
    if (o.side_view != SideView::Search) {
      explorer::state(o).selection.reset();
      o.set_side_view(SideView::Search, cx);
    }
    project_search::state(o).input.read(cx.app()).focus_handle().focus(w);
  });
  on<ToggleFullScreen>(t, ws, [](Orvane&, gui::Window& w, Cx&) { w.toggle_fullscreen(); });
  on<::saved::SaveToGroup>(
      t, ws, [](Orvane& o, gui::Window&, Cx& cx) { saved_panel::save_selection_to_group(o, cx); });
  // Without a panel drag the key goes on to the next listener.
  on<CancelSidebarDrag>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    if (!o.cancel_panel_drag(cx)) {
      w.propagate();
      return;
    }
    w.prevent_default();
    w.stop_propagation();
  });
  on<ToggleSettings>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.toggle_settings(w, cx); });
  on<OpenFolder>(t, ws, [](Orvane&, gui::Window& w, Cx& cx) { pick_folder(w, cx); });
  on<SplitRight>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    o.split_active(SplitDirection::Right, w, cx);
  });
  on<SplitDown>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    o.split_active(SplitDirection::Down, w, cx);
  });
  on<JoinPanes>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.join_panes(w, cx); });
  on<NextTab>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.cycle_tab(1, w, cx); });
  on<PreviousTab>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.cycle_tab(-1, w, cx); });
  on<NewFile>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.new_file(w, cx); });
  on<CloseTab>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.close_active_item(w, cx); });
  on<ToggleTerminal>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.toggle_terminal(w, cx); });
  on<NewTerminal>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.new_terminal(w, cx); });
  on<ResetLayout>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { o.reset_layout(w, cx); });
  palette::on_palette_actions(t, ws);
}

}  // namespace workspace
