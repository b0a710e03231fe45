// The root view's launcher: five tiles that show or hide the assistant, the terminal,
// the browser page, the extensions page and the inbox; opening, the highlight's moves,
// running a tile, the 130 ms close, and the card the root render draws.
#include <array>
#include <charconv>

#include "actions/commands.h"
#include "actions/launcher_commands.h"
#include "actions/orvane_commands.h"
#include "gui/app.h"
#include "gui/entity_actions.h"
#include "gui/transition.h"
#include "gui/window.h"
#include "ui/icon.h"
#include "ui/popup.h"
#include "ui/theme.h"
#include "workspace/launcher/state.h"
#include "workspace/launcher/view.h"
#include "workspace/orvane.h"
#include "workspace/palette/palette.h"
#include "workspace/palette/view.h"
#include "workspace/terminal_panel/root.h"

using workspace::palette::hint_footer;
using workspace::palette::overlay_fade;
using workspace::palette::slide_progress;

namespace workspace {

namespace {

using Cx = gui::Context<Orvane>;
using gui::px;
using gui::rems;
using palette::hint_footer;
using palette::overlay_fade;
using palette::slide_progress;
using ui::icon::IconName;

constexpr size_t kTiles = 5;

struct TileLook {
  IconName icon;
  const char* title;
};
constexpr std::array<TileLook, kTiles> kLooks{{{IconName::bot, "AI Agent"},
                                               {IconName::terminal, "Terminal"},
                                               {IconName::globe, "Browser"},
                                               {IconName::puzzle, "Extensions"},
                                               {IconName::inbox, "Inbox"}}};

bool launcher_open(const Orvane& o) {
  return o.launcher->opened && !o.launcher->closed;
}

gui::Task<> launcher_close_task(gui::WeakEntity<Orvane> self, gui::App& app) {
  auto pause = app.timer(palette::kCloseTime);
  co_await pause;
  self.update(app, [](Orvane& o, Cx& cx) {
    if (o.launcher->opened && o.launcher->closed) {
      o.launcher->opened.reset();
      cx.notify();
    }
  });
}

// The tile's shortcut line: the binding of its action for the window's contexts.
std::string tile_shortcut(LauncherTile tile, gui::Window& window, const gui::App& app) {
  std::shared_ptr<const gui::Action> action;
  if (tile == LauncherTile::AiAgent) action = actions::command_of<orvane::ToggleAssistant>().action;
  if (tile == LauncherTile::Terminal) action = actions::command_of<orvane::ToggleTerminal>().action;
  if (!action) return {};
  return palette::action_shortcut(app.keymap(), *action, window.context_stack()).value_or("");
}

gui::AnyElement tile_element(const Orvane& o, size_t index, gui::Window& window, Cx& cx) {
  const auto tile = static_cast<LauncherTile>(index);
  const bool selected = index == o.launcher->selected;
  auto el = gui::div()
                .id(gui::ElementId("launcher-tile", static_cast<int64_t>(index)))
                .relative()
                .size(rems(5.25f))
                .flex_none()
                .flex()
                .flex_col()
                .items_center()
                .justify_center()
                .gap(rems(0.4375f))
                .rounded(rems(0.5f))
                .cursor_pointer()
                .on_click([weak = cx.weak_self(), tile](const gui::ClickEvent&, gui::Window& w,
                                                        gui::App& app) {
                  weak.update(app, [&](Orvane& self, Cx& cx) { self.launch_tile(tile, w, cx); });
                })
                .child(gui::div()
                           .absolute()
                           .top(rems(0.375f))
                           .right(rems(0.5f))
                           .text_size(rems(0.625f))
                           .text_color(gui::rgb(ui::theme::faint))
                           .child(std::to_string(index + 1)));
  if (!selected) el.hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash_faint); });
  if (o.launcher_tile_active(tile))
    el.child(gui::div()
                 .absolute()
                 .top(rems(0.625f))
                 .left(rems(0.5625f))
                 .size(rems(0.25f))
                 .rounded(px(9999))
                 .bg(gui::rgb(ui::theme::text_dim)));
  return std::move(el)
      .child(ui::icon::icon(kLooks[index].icon, 1.125f,
                            ui::uikit::opaque(selected ? ui::theme::text : ui::theme::text_dim)))
      .child(gui::div()
                 .flex()
                 .flex_col()
                 .items_center()
                 .gap(rems(0.0625f))
                 .child(gui::div()
                            .text_size(rems(0.75f))
                            .font_weight(ui::theme::weight_medium)
                            .text_color(
                                gui::rgb(selected ? ui::theme::text : ui::theme::text_secondary))
                            .child(kLooks[index].title))
                 .child(gui::div()
                            .h(rems(0.875f))
                            .text_size(rems(0.65625f))
                            .text_color(gui::rgb(ui::theme::faint))
                            .child(tile_shortcut(tile, window, cx.app()))));
}

// Digits 1 to 5 without modifiers run their tile.
void tile_key_down(const gui::KeyDownEvent& e, gui::Window& w, gui::App& app,
                   const gui::WeakEntity<Orvane>& weak) {
  if (e.keystroke.modifiers.any()) return;
  const std::string& key = e.keystroke.key;
  unsigned n = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), n);
  if (key.empty() || error != std::errc() || end != key.data() + key.size()) return;
  if (n < 1 || n > kTiles) return;
  w.stop_propagation();
  weak.update(app,
              [&](Orvane& o, Cx& cx) { o.launch_tile(static_cast<LauncherTile>(n - 1), w, cx); });
}

}  // namespace

bool Orvane::launcher_tile_active(LauncherTile tile) const {
  switch (tile) {
    case LauncherTile::AiAgent:
      return assistant_open;
    case LauncherTile::Terminal:
      return terminal_open;
    case LauncherTile::Browser:
      return browser_page.shown;
    case LauncherTile::Extensions:
      return extensions_page.shown;
    case LauncherTile::Inbox:
      return inbox_open;
  }
  return false;
}

void Orvane::toggle_launcher(gui::Window& window, Cx& cx) {
  if (launcher_open(*this)) return close_launcher(window, cx);
  launcher->closed.reset();
  launcher->selected = 0;
  launcher->slide.reset();
  launcher->opened = cx.now();
  overlay_focus.focus(window);
  cx.notify();
}

void Orvane::close_launcher(gui::Window& window, Cx& cx) {
  if (!launcher_open(*this)) return;
  launcher->closed = cx.now();
  focus_active_item(window, cx.app());
  auto task = launcher_close_task(cx.weak_self(), cx.app());
  task.start();
  std::move(task).detach();
  cx.notify();
}

void Orvane::move_launcher_selection(int direction, Cx& cx) {
  if (!launcher_open(*this)) return;
  const auto n = static_cast<int>(kTiles);
  const auto old = static_cast<int>(launcher->selected);
  const int next = ((old + direction) % n + n) % n;
  if (std::abs(next - old) <= 2) {
    launcher->slide = std::pair{static_cast<float>(old), cx.now()};
  } else {
    launcher->slide.reset();
  }
  launcher->selected = static_cast<size_t>(next);
  cx.notify();
}

void Orvane::confirm_launcher_selection(gui::Window& window, Cx& cx) {
  if (!launcher_open(*this)) return;
  launch_tile(static_cast<LauncherTile>(launcher->selected), window, cx);
}

void Orvane::launch_tile(LauncherTile tile, gui::Window& window, Cx& cx) {
  const bool active = launcher_tile_active(tile);
  close_launcher(window, cx);
  switch (tile) {
    case LauncherTile::AiAgent:
      toggle_assistant(cx);
      break;
    case LauncherTile::Terminal:
      terminal_panel::toggle_terminal(*this, window, cx);
      break;
    case LauncherTile::Browser:
      if (active) {
        close_browser_page(cx);
        focus_active_item(window, cx.app());
      } else {
        open_browser_page(window, cx);
      }
      break;
    case LauncherTile::Extensions:
      if (active) {
        extensions_page.open = false;
        extensions_page.shown = false;
        focus_active_item(window, cx.app());
      } else {
        open_extensions_page(window, cx);
      }
      break;
    case LauncherTile::Inbox:
      inbox_open = !active;
      break;
  }
  cx.notify();
}

namespace launcher {

std::optional<gui::AnyElement> launcher_overlay(Orvane& o, gui::Window& window, Cx& cx) {
  if (!o.launcher->opened) return std::nullopt;
  const gui::Instant now = cx.now();
  bool animating = false;
  const bool closing = o.launcher->closed.has_value();
  float at = static_cast<float>(o.launcher->selected);
  if (o.launcher->slide) {
    if (auto p = slide_progress(o.launcher->slide->second, now, animating))
      at = o.launcher->slide->first + (at - o.launcher->slide->first) * *p;
  }
  if (animating) window.request_animation_frame();
  const auto weak = cx.weak_self();

  auto row = gui::div()
                 .relative()
                 .p(rems(0.375f))
                 .flex()
                 .flex_row()
                 .gap(rems(0.25f))
                 .child(gui::div()
                            .absolute()
                            .top(rems(0.375f))
                            .left(rems((at * 88 + 6) / 16))
                            .size(rems(5.25f))
                            .rounded(rems(0.5f))
                            .bg(gui::rgb(ui::theme::selected)));
  for (size_t i = 0; i < kTiles; ++i) row.child(tile_element(o, i, window, cx));
  auto footer = hint_footer({"\u2190\u2192 choose", "\u21B5 open", "1\u20135 jump", "esc"}, true);
  auto card =
      ui::popup::surface(12)
          .id("launcher")
          .key_context("Launcher")
          .track_focus(o.overlay_focus)
          .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                    gui::App&) { w.stop_propagation(); })
          .child(std::move(row))
          .child(std::move(footer));
  if (!closing) {
    using gui::on;
    on<::launcher::LauncherLeft>(
        card, weak, [](Orvane& s, gui::Window&, Cx& cx) { s.move_launcher_selection(-1, cx); });
    on<::launcher::LauncherRight>(
        card, weak, [](Orvane& s, gui::Window&, Cx& cx) { s.move_launcher_selection(1, cx); });
    on<::launcher::LauncherConfirm>(
        card, weak, [](Orvane& s, gui::Window& w, Cx& cx) { s.confirm_launcher_selection(w, cx); });
    on<::launcher::CloseLauncher>(
        card, weak, [](Orvane& s, gui::Window& w, Cx& cx) { s.close_launcher(w, cx); });
    card.on_key_down([weak](const gui::KeyDownEvent& e, gui::Window& w, gui::App& app) {
      tile_key_down(e, w, app, weak);
    });
  }
  auto backdrop =
      gui::div()
          .id("launcher-backdrop")
          .absolute()
          .inset(px(0))
          .flex()
          .flex_col()
          .items_center()
          .justify_center()
          .occlude()
          .child(gui::div()
                     .relative()
                     .top(px(-24))
                     .fade(overlay_fade(*o.launcher->opened, o.launcher->closed, {0, -6}))
                     .child(std::move(card)));
  if (!closing) {
    backdrop.on_mouse_down(
        gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
          weak.update(app, [&](Orvane& self, Cx& cx) { self.close_launcher(w, cx); });
        });
  }
  return gui::AnyElement(std::move(backdrop));
}

std::vector<Result<gui::KeyBinding>> launcher_key_bindings() {
  using gui::KeyBinding;
  using namespace ::launcher;
  std::vector<Result<KeyBinding>> own = {
      KeyBinding::make<LauncherLeft>("left", "Launcher"),
      KeyBinding::make<LauncherLeft>("shift-tab", "Launcher"),
      KeyBinding::make<LauncherRight>("right", "Launcher"),
      KeyBinding::make<LauncherRight>("tab", "Launcher"),
      KeyBinding::make<LauncherConfirm>("enter", "Launcher"),
      KeyBinding::make<CloseLauncher>("escape", "Launcher"),
  };
  return actions::default_bindings(actions::Feature::Launcher, std::move(own));
}

}  // namespace launcher

}  // namespace workspace
