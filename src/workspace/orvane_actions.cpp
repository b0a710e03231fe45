/*
 * Connects the window's commands to the operations that carry them out. One call fills a dispatch
 * node with a listener for each action type; the listeners capture nothing and get the root, the
 * window and the context as arguments when the action runs. Most only forward to a feature's free
 * function, so the state changes happen there. A few first look at the state, because the right
 * answer depends on the focus, on what is already shown or on whether a drag is under way. The git
 * and palette features attach their own actions to the same node through the same weak handle.
 */
#include "workspace/orvane_actions.h"

#include "actions/git_commands.h"
#include "actions/launcher_commands.h"
#include "actions/orvane_commands.h"
#include "actions/saved_commands.h"
#include "gui/entity_actions.h"
#include "gui/window.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/root.h"
#include "workspace/assistant/state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/dialogs.h"
#include "workspace/dock/root.h"
#include "workspace/explorer/state.h"
#include "workspace/git_panel/git_actions.h"
#include "workspace/launcher/root.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/palette/view.h"
#include "workspace/project_search/state.h"
#include "workspace/saved_panel/root.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"
#include "workspace/tabs/root.h"
#include "workspace/terminal_panel/root.h"

namespace workspace {

namespace {

using Cx = gui::Context<Orvane>;
using gui::on;

}  // namespace

void on_workspace_actions(gui::DispatchTree& t, const gui::WeakEntity<Orvane>& ws) {
  using namespace orvane;
  git_panel::on_git_actions(t, ws);
  on<ToggleWorkspace>(t, ws, [](Orvane& o, gui::Window&, Cx& cx) { toggle_workspace(o, cx); });
  on<ToggleAssistant>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    // The key gives the focus to a panel shown while the keyboard is elsewhere, as its
    // empty chat's hint "Ctrl+L focus" says, and hides only a panel in use; run from the
    // palette, which gave the focus back to the tab first, the command toggles.
    const auto& panel = assistant::state(o).panel;
    // With the panel closed, or its view not yet made, a keystroke falls through to the toggle
    // like a palette run. The test of `panel` also guards the read below.
    if (w.dispatching_keystroke() && o.assistant_open && panel &&
        !assistant::assistant_has_focus(o, w, cx.app())) {
      // Returning here keeps the toggle below from hiding the panel that was just given the focus.
      panel.read(cx.app()).focus_input(w, cx.app());
      cx.notify();
      return;
    }
    assistant::toggle_assistant(o, cx);
  });
  // The three zoom commands share one function: a step of 10 or -10 with the flag false, or a step
  // of 0 with the flag true for the reset.
  on<ZoomIn>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { change_zoom(o, 10, false, w, cx); });
  on<ZoomOut>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { change_zoom(o, -10, false, w, cx); });
  on<ResetZoom>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { change_zoom(o, 0, true, w, cx); });
  on<ToggleProblems>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    bottom_panel::toggle_bottom_panel(o, w, cx);
  });
  on<::git::ShowHistory>(
      t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { bottom_panel::show_history(o, w, cx); });
  on<FocusSearch>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    // The call is a toggle, so it is made only while the panel is closed; made unconditionally, it
    // would hide an open one.
    if (!o.workspace_open) toggle_workspace(o, cx);
    if (o.side_view != SideView::Search) {
      // The Explorer's selection is dropped only when the view really changes; with Search already
      // shown, the command leaves both as they are.
      explorer::state(o).selection.reset();
      set_side_view(o, SideView::Search, cx);
    }
    // Runs in every case, so a repeated command brings the keyboard back to the search input.
    project_search::state(o).input.read(cx.app()).focus_handle().focus(w);
  });
  on<ToggleFullScreen>(t, ws, [](Orvane&, gui::Window& w, Cx&) { w.toggle_fullscreen(); });
  on<::saved::SaveToGroup>(
      t, ws, [](Orvane& o, gui::Window&, Cx& cx) { saved_panel::save_selection_to_group(o, cx); });
  // Without a panel drag the key goes on to the next listener.
  on<CancelSidebarDrag>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    // The cancel reports whether there was a drag to end, and that result decides who gets the
    // key.
    if (!dock::cancel_panel_drag(o, cx)) {
      w.propagate();
      return;
    }
    // The drag has used up the key, so neither its default action nor a further listener may act
    // on it too.
    w.prevent_default();
    w.stop_propagation();
  });
  on<ToggleSettings>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { toggle_settings(o, w, cx); });
  on<OpenFolder>(t, ws, [](Orvane&, gui::Window& w, Cx& cx) { pick_folder(w, cx); });
  on<SplitRight>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    tabs::split_active(o, SplitDirection::Right, w, cx);
  });
  on<SplitDown>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) {
    tabs::split_active(o, SplitDirection::Down, w, cx);
  });
  on<JoinPanes>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { tabs::join_panes(o, w, cx); });
  // The sign gives the direction: 1 for the next tab, -1 for the previous one.
  on<NextTab>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { tabs::cycle_tab(o, 1, w, cx); });
  on<PreviousTab>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { tabs::cycle_tab(o, -1, w, cx); });
  on<NewFile>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { new_file(o, w, cx); });
  on<CloseTab>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { tabs::close_active_item(o, w, cx); });
  on<ToggleTerminal>(
      t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { terminal_panel::toggle_terminal(o, w, cx); });
  on<NewTerminal>(
      t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { terminal_panel::new_terminal(o, w, cx); });
  on<ResetLayout>(t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { dock::reset_layout(o, w, cx); });
  palette::on_palette_actions(t, ws);
  on<::launcher::ToggleLauncher>(
      t, ws, [](Orvane& o, gui::Window& w, Cx& cx) { launcher::toggle_launcher(o, w, cx); });
}

}  // namespace workspace
