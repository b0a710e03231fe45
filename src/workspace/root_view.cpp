#include "workspace/root_view.h"
#include "workspace/explorer/view.h"

#include "ai/config.h"
#include "editor/facts.h"
#include "editor/file_path.h"
#include "gui/elements/overlay.h"
#include "gui/transition.h"
#include "gui/window.h"
#include "settings/fonts.h"
#include "settings/settings.h"
#include "ui/theme.h"
#include "workspace/assistant/state.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/panel_view.h"
#include "workspace/editor_area.h"
#include "workspace/explorer/state.h"
#include "workspace/launcher/view.h"
#include "workspace/orvane.h"
#include "workspace/orvane_actions.h"
#include "workspace/overlay_view.h"
#include "workspace/overlays.h"
#include "workspace/palette/view.h"
#include "workspace/project.h"
#include "workspace/saved_panel/root.h"
#include "workspace/status_bar.h"
#include "workspace/title_bar.h"

namespace workspace {

namespace {

// The open amount of one panel; a finished animation's start is forgotten.
float open_amount(std::optional<gui::Instant>& start, bool open, gui::Instant now,
                  bool& animating) {
  float p = 1;
  if (start) {
    p = gui::progress(*start, kPanelAnimation, now);
    if (p >= 1) {
      start.reset();
    } else {
      animating = true;
    }
  }
  const float eased = gui::ease_out_cubic(p);
  return open ? eased : 1 - eased;
}

// An effect that only keeps frames coming while it is younger than its duration.
template <class T>
void keep_frames(std::optional<T>& effect, gui::Instant start, gui::Duration duration,
                 gui::Instant now, bool& animating) {
  if (!effect) return;
  if (now - start < duration) {
    animating = true;
  } else {
    effect.reset();
  }
}

// The first render subscribes the child views' refresh to the root view's notifies and
// to changes of the AI settings.
void subscribe_child_refresh(Orvane& self, gui::Context<Orvane>& cx) {
  if (!self.render_subscriptions.empty()) return;
  self.render_subscriptions.push_back(cx.observe(
      cx.entity(), [](Orvane& o, auto, gui::Context<Orvane>& cx) { redraw_child_views(o, cx); }));
  self.render_subscriptions.push_back(cx.template observe_global<ai::AiConfig>(
      [](Orvane& o, gui::Context<Orvane>& cx) { redraw_child_views(o, cx); }));
}

gui::Hsla root_background(const settings::Settings& s) {
  gui::Hsla background = gui::rgb(ui::theme::window_bg);
  if (s.theme == settings::Theme::Transparent) background.a = static_cast<float>(s.opacity) / 100;
  return background;
}

}  // namespace

ClockTick advance_animations(Orvane& o, gui::Instant now) {
  ClockTick tick;
  bool& animating = tick.animating;
  PanelTransitions& t = o.panel_transitions;
  tick.amounts.workspace = open_amount(t.workspace, o.workspace_open, now, animating);
  tick.amounts.assistant = open_amount(t.assistant, o.assistant_open, now, animating);
  tick.amounts.image = open_amount(t.image, o.image_open, now, animating);
  if (o.side_view_change)
    keep_frames(o.side_view_change, o.side_view_change->second, kSideViewAnimation, now, animating);
  if (t.terminal) keep_frames(t.terminal, t.terminal->start, kBottomAnimation, now, animating);
  if (auto& a = bottom_panel::state(o).problems_anim)
    keep_frames(a, a->start, kBottomAnimation, now, animating);
  return tick;
}

namespace {

// Whether the tree as last drawn still holds after a switch of the tab shown: no row it
// drew, and no saved item (which marks the active file too), is the file it drew as
// active or the file now active.
bool tree_holds_after_tab_switch(const Orvane& o, const gui::App& app) {
  const Project* p = active(o);
  if (!p) return false;
  std::optional<std::filesystem::path> shown;
  if (auto tab = p->active()) shown = editor::path_of(tab->read(app));
  const std::optional<std::filesystem::path>& drawn = explorer::state(o).drawn_active_file;
  const auto marks = [&](const std::filesystem::path& row) {
    return (drawn && editor::same_file_path(*drawn, row)) ||
           (shown && editor::same_file_path(*shown, row));
  };
  for (const std::filesystem::path& row : explorer::state(o).drawn_rows)
    if (marks(row)) return false;
  for (const SavedGroup& group : p->groups)
    for (const SavedItem& item : group.items)
      if (marks(p->root / item.path)) return false;
  return true;
}

}  // namespace

void redraw_child_views(const Orvane& o, gui::App& app) {
  const auto redraw = [&app](const auto& view) {
    view.update(app, [](auto&, auto& cx) { cx.notify(); });
  };
  if (const auto& content = overlay_state(o).content) redraw(content);
  if (o.status_view) redraw(o.status_view);
  if (o.bottom_view) redraw(o.bottom_view);
  if (explorer::state(o).view && !(o.tab_switch_notify && tree_holds_after_tab_switch(o, app)))
    redraw(explorer::state(o).view);
  if (const auto& panel = assistant::state(o).panel) redraw(panel);
  const Project* p = active(o);
  if (!p) return;
  if (p->active_terminal < p->terminals.size()) redraw(p->terminals[p->active_terminal]);
  // A tab switch changes nothing the tabs' views show but which is shown: the others are
  // not notified (a few hundred notifies a switch), and each draws anew as it is shown.
  const auto shown = [p](const Tab& tab) {
    return p->layout ? p->is_tab_visible(tab) : p->active() == std::optional<Tab>(tab);
  };
  for (const Tab& tab : p->tabs)
    if (!o.tab_switch_notify || shown(tab)) redraw(tab);
}

gui::AnyElement RootContent::render(gui::Window& window, gui::Context<RootContent>& cx) {
  auto strong = root.upgrade();
  if (!strong) return gui::div();
  return strong->update(cx.app(), [&](Orvane& self, gui::Context<Orvane>& rcx) {
    // An animating panel keeps this view drawing anew every frame.
    const ClockTick tick = advance_animations(self, rcx.now());
    if (tick.animating) window.request_animation_frame();
    return gui::AnyElement(
        gui::div()
            .flex()
            .flex_col()
            .size_full()
            .child(title_bar(self, window, rcx))
            .child(editor_area(self, tick.amounts.workspace, tick.amounts.assistant,
                               tick.amounts.image, window, rcx)));
  });
}

gui::AnyElement render_root(Orvane& self, gui::Window& window, gui::Context<Orvane>& cx) {
  subscribe_child_refresh(self, cx);
  const ClockTick tick = advance_animations(self, cx.now());
  if (tick.animating) window.request_animation_frame();
  OverlayState& overlays = overlay_state(self);
  if (!overlays.content)
    overlays.content = cx.create<RootContent>(
        [weak = cx.weak_self()](gui::Context<RootContent>&) { return RootContent{weak}; });

  auto root = gui::div()
                  .id("workspace")
                  .key_context("Workspace")
                  .track_focus(self.focus)
                  .relative()
                  .flex()
                  .flex_col()
                  .size_full()
                  .bg(root_background(settings::current()))
                  .text_color(gui::rgb(ui::theme::text))
                  .text_size(gui::rems(0.875f))
                  .font_family(settings::ui_font())
                  .on_dispatch_node([weak = cx.weak_self()](gui::DispatchTree& tree) {
                    on_workspace_actions(tree, weak);
                  })
                  .child(gui::ViewElement(gui::AnyView(overlays.content).cached()))
                  .children(overlay_elements(self, window, cx));
  if (auto menu = explorer::render_explorer_menu(self, window, cx)) root.child(std::move(*menu));
  if (auto menu = saved_panel::render_saved_menu(self, window, cx)) root.child(std::move(*menu));
  // The palette and the launcher paint above everything, popups of the views included,
  // while their keys and actions still travel through the workspace's context.
  if (auto overlay = palette::palette_overlay(self, window, cx))
    root.child(gui::deferred(std::move(*overlay)).priority(2));
  if (auto overlay = launcher::launcher_overlay(self, window, cx))
    root.child(gui::deferred(std::move(*overlay)).priority(2));
  return root;
}

}  // namespace workspace
