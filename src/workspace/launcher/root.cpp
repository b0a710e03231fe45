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
#include "workspace/assistant/root.h"
#include "workspace/browser_page/root.h"
#include "workspace/browser_page/state.h"
#include "workspace/extensions_page/root.h"
#include "workspace/extensions_page/state.h"
#include "workspace/launcher/root.h"
#include "workspace/launcher/state.h"
#include "workspace/launcher/view.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/palette/palette.h"
#include "workspace/palette/view.h"
#include "workspace/terminal_panel/root.h"

using workspace::palette::hint_footer;
using workspace::palette::overlay_fade;
using workspace::palette::slide_progress;

namespace workspace::launcher {

namespace {

using Cx = gui::Context<Orvane>;
using gui::px;
using gui::rems;
using palette::hint_footer;
using palette::overlay_fade;
using palette::slide_progress;
using ui::icon::IconName;

// The digit keys and the wrapping of the highlight follow this count, but the "1–5" in the card's
// footer is plain text and has to be changed with it.
constexpr size_t kTiles = 5;

struct TileLook {
  IconName icon;
  const char* title;
};
// The order must match the values of LauncherTile: tile_element uses one index both to pick the
// look here and to cast to the tile it runs.
constexpr std::array<TileLook, kTiles> kLooks{{{IconName::bot, "AI Agent"},
                                               {IconName::terminal, "Terminal"},
                                               {IconName::globe, "Browser"},
                                               {IconName::puzzle, "Extensions"},
                                               {IconName::inbox, "Inbox"}}};

// Two time stamps hold three states: closed when opened is empty, open when only opened is set,
// and closing when both are set. In the closing state the card is still drawn but counts as not
// open.
bool launcher_open(const Orvane& o) {
  const LauncherState& s = state(o);
  return s.opened && !s.closed;
}

// Ends the closing state once the fade has had its time. It holds the root view weakly, so a
// waiting close does not keep the view alive.
gui::Task<> launcher_close_task(gui::WeakEntity<Orvane> self, gui::App& app) {
  auto pause = app.timer(palette::kCloseTime);
  co_await pause;
  self.update(app, [](Orvane& o, Cx& cx) {
    LauncherState& s = state(o);
    // Opening the launcher again during the pause resets closed, so this test then fails and the
    // reopened card stays. closed itself is left set here; toggle_launcher clears it at the next
    // opening.
    if (s.opened && s.closed) {
      s.opened.reset();
      cx.notify();
    }
  });
}

// The tile's shortcut line: the binding of its action for the window's contexts.
std::string tile_shortcut(LauncherTile tile, gui::Window& window, const gui::App& app) {
  // Just the assistant and the terminal look up an action here. The other tiles return an empty
  // line, as does an action without a binding in the current contexts.
  std::shared_ptr<const gui::Action> action;
  if (tile == LauncherTile::AiAgent) action = actions::command_of<orvane::ToggleAssistant>().action;
  if (tile == LauncherTile::Terminal) action = actions::command_of<orvane::ToggleTerminal>().action;
  if (!action) return {};
  return palette::action_shortcut(app.keymap(), *action, window.context_stack()).value_or("");
}

// Declared ahead because tile_element, which uses both, comes before their definitions.
void launch_tile(Orvane& ws, LauncherTile tile, gui::Window& window, Cx& cx);
bool launcher_tile_active(const Orvane& ws, LauncherTile tile);

// Builds one tile with its number, its dot when active, its icon, title and shortcut. The selected
// ground is not drawn here: launcher_overlay lays a single highlight behind the row so that it can
// slide between tiles.
gui::AnyElement tile_element(const Orvane& o, size_t index, gui::Window& window, Cx& cx) {
  const auto tile = static_cast<LauncherTile>(index);
  const bool selected = index == state(o).selected;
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
                  // The click handler outlives this render, so it carries the tile by value and
                  // reaches the root view through the weak handle.
                  weak.update(app, [&](Orvane& self, Cx& cx) { launch_tile(self, tile, w, cx); });
                })
                .child(gui::div()
                           .absolute()
                           .top(rems(0.375f))
                           .right(rems(0.5f))
                           .text_size(rems(0.625f))
                           .text_color(gui::rgb(ui::theme::faint))
                           .child(std::to_string(index + 1)));
  // The selected tile gets no hover ground, which would otherwise be painted over the highlight.
  if (!selected) el.hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash_faint); });
  if (launcher_tile_active(o, tile))
    el.child(gui::div()
                 .absolute()
                 .top(rems(0.625f))
                 .left(rems(0.5625f))
                 .size(rems(0.25f))
                 .rounded(px(9999))
                 .bg(gui::rgb(ui::theme::text_dim)));
  // The shortcut line has a fixed height even when its text is empty, so icons and titles stay
  // level across the row.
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
  // Combinations with a modifier are left alone, so they can still reach other key handling.
  if (e.keystroke.modifiers.any()) return;
  const std::string& key = e.keystroke.key;
  unsigned n = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), n);
  // The whole key name must be a number: "left" fails to parse, and a name such as "5x" stops
  // before its end. "0" and "6" parse but are refused by the range test below.
  if (key.empty() || error != std::errc() || end != key.data() + key.size()) return;
  if (n < 1 || n > kTiles) return;
  // Stopped only once the key is known to be a tile's digit; other keys travel on. Digit 3 then
  // becomes index 2, the browser.
  w.stop_propagation();
  weak.update(app,
              [&](Orvane& o, Cx& cx) { launch_tile(o, static_cast<LauncherTile>(n - 1), w, cx); });
}

// Whether the tile's part of the workspace is shown now.
bool launcher_tile_active(const Orvane& ws, LauncherTile tile) {
  // This answer draws the dot on a tile and also decides in launch_tile whether the browser,
  // extensions and inbox tiles show or hide their part.
  switch (tile) {
    case LauncherTile::AiAgent:
      return ws.assistant_open;
    case LauncherTile::Terminal:
      return ws.terminal_open;
    case LauncherTile::Browser:
      return browser_page::state(ws).shown;
    case LauncherTile::Extensions:
      return extensions_page::state(ws).shown;
    case LauncherTile::Inbox:
      return ws.inbox_open;
  }
  return false;
}

// toggle_launcher lies outside the unnamed namespace and needs this before its definition further
// down.
void close_launcher(Orvane& ws, gui::Window& window, Cx& cx);

}  // namespace

// A launcher that is still fading out counts as not open, so toggling it then opens it afresh
// instead of closing it twice.
void toggle_launcher(Orvane& ws, gui::Window& window, Cx& cx) {
  if (launcher_open(ws)) return close_launcher(ws, window, cx);
  LauncherState& s = state(ws);
  // Clearing closed turns a closing launcher back into an open one and keeps the pending close
  // task from erasing it. The slide is dropped too, so the highlight starts on the first tile
  // without moving there.
  s.closed.reset();
  s.selected = 0;
  s.slide.reset();
  s.opened = cx.now();
  // The card tracks this focus handle, and the "Launcher" key bindings apply through the card's
  // key context, so without the focus the arrows and digits would not reach it.
  ws.overlay_focus.focus(window);
  cx.notify();
}

namespace {

// Marks the launcher as closing and gives the focus back at once, while the card is still fading.
// opened stays set until the task ends, because launcher_overlay draws nothing without it. Calling
// this when the launcher is not open does nothing, so a second call starts no second timer.
void close_launcher(Orvane& ws, gui::Window& window, Cx& cx) {
  if (!launcher_open(ws)) return;
  state(ws).closed = cx.now();
  focus_active_item(ws, window, cx.app());
  auto task = launcher_close_task(cx.weak_self(), cx.app());
  task.start();
  // The task is not stored anywhere, so it is detached to finish after this function returns.
  std::move(task).detach();
  cx.notify();
}

// One tile left (-1) or right (+1), wrapping.
void move_launcher_selection(Orvane& ws, int direction, Cx& cx) {
  if (!launcher_open(ws)) return;
  LauncherState& s = state(ws);
  const auto n = static_cast<int>(kTiles);
  const auto old = static_cast<int>(s.selected);
  // The remainder of a negative number is negative in C++, hence the added n: from tile 0 to the
  // left, -1 % 5 is -1, plus 5 is 4, the last tile. From tile 4 to the right, 5 % 5 is 0.
  const int next = ((old + direction) % n + n) % n;
  // A step to a neighbour slides from the old tile; a wrap from 0 to 4 or back is a distance of 4,
  // so the highlight jumps instead of sweeping across the whole row.
  if (std::abs(next - old) <= 2) {
    s.slide = std::pair{static_cast<float>(old), cx.now()};
  } else {
    s.slide.reset();
  }
  s.selected = static_cast<size_t>(next);
  cx.notify();
}

void confirm_launcher_selection(Orvane& ws, gui::Window& window, Cx& cx) {
  if (!launcher_open(ws)) return;
  launch_tile(ws, static_cast<LauncherTile>(state(ws).selected), window, cx);
}

// Closes an open launcher and runs the tile.
void launch_tile(Orvane& ws, LauncherTile tile, gui::Window& window, Cx& cx) {
  // Read before the launcher closes or a part is changed, so the cases below act on the state from
  // before the launch.
  const bool active = launcher_tile_active(ws, tile);
  close_launcher(ws, window, cx);
  switch (tile) {
    case LauncherTile::AiAgent:
      // The assistant and the terminal go through their own toggles, so active is not consulted
      // for them.
      assistant::toggle_assistant(ws, cx);
      break;
    case LauncherTile::Terminal:
      terminal_panel::toggle_terminal(ws, window, cx);
      break;
    case LauncherTile::Browser:
      if (active) {
        browser_page::close_browser_page(ws, cx);
        // Focus is set again after the page is closed, since the call made by close_launcher came
        // while the page was still marked as shown. The extensions case does the same.
        focus_active_item(ws, window, cx.app());
      } else {
        browser_page::open_browser_page(ws, window, cx);
      }
      break;
    case LauncherTile::Extensions:
      if (active) {
        ExtensionsPageState& page = extensions_page::state(ws);
        // Both flags are cleared together; the tile's dot and the next launch look at shown.
        page.open = false;
        page.shown = false;
        focus_active_item(ws, window, cx.app());
      } else {
        extensions_page::open_extensions_page(ws, window, cx);
      }
      break;
    case LauncherTile::Inbox:
      ws.inbox_open = !active;
      break;
  }
  cx.notify();
}

}  // namespace

// Draws the launcher in its open and closing states and returns nothing once opened is empty.
// While closing, the card is shown but takes no launcher actions or digits.
std::optional<gui::AnyElement> launcher_overlay(Orvane& o, gui::Window& window, Cx& cx) {
  const LauncherState& ls = state(o);
  if (!ls.opened) return std::nullopt;
  const gui::Instant now = cx.now();
  bool animating = false;
  const bool closing = ls.closed.has_value();
  // The highlight's place, counted in tiles. During a slide it lies between the old and the
  // selected tile: from 1 to 2 at progress 0.5 it is 1.5. Without a progress value it rests on the
  // selected tile.
  float at = static_cast<float>(ls.selected);
  if (ls.slide) {
    if (auto p = slide_progress(ls.slide->second, now, animating))
      at = ls.slide->first + (at - ls.slide->first) * *p;
  }
  // Another frame is asked for only while the slide runs, so a resting highlight causes no
  // redraws.
  if (animating) window.request_animation_frame();
  const auto weak = cx.weak_self();

  // The highlight is added before the tiles, so they are painted over it. Its left edge is in px
  // at zoom 100 divided by 16: 88 is a tile of 84 plus the gap of 4, and 6 is the row's padding.
  // Tile 2 gives (2 * 88 + 6) / 16 = 11.375 rem. A change to the tile size, gap or padding must be
  // made in these numbers too.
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
  // The press is stopped at the card because the backdrop around it closes the launcher on a left
  // press; without this, pressing a tile would close the card first.
  auto card =
      ui::popup::surface(12)
          .id("launcher")
          .key_context("Launcher")
          .track_focus(o.overlay_focus)
          .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                    gui::App&) { w.stop_propagation(); })
          .child(std::move(row))
          .child(std::move(footer));
  // The handlers are attached only while open, so a key pressed during the fade cannot move the
  // highlight or run a tile.
  if (!closing) {
    using gui::on;
    on<::launcher::LauncherLeft>(
        card, weak, [](Orvane& s, gui::Window&, Cx& cx) { move_launcher_selection(s, -1, cx); });
    on<::launcher::LauncherRight>(
        card, weak, [](Orvane& s, gui::Window&, Cx& cx) { move_launcher_selection(s, 1, cx); });
    on<::launcher::LauncherConfirm>(card, weak, [](Orvane& s, gui::Window& w, Cx& cx) {
      confirm_launcher_selection(s, w, cx);
    });
    on<::launcher::CloseLauncher>(
        card, weak, [](Orvane& s, gui::Window& w, Cx& cx) { close_launcher(s, w, cx); });
    // The digits are handled as raw key presses; launcher_key_bindings has no entries for them.
    card.on_key_down([weak](const gui::KeyDownEvent& e, gui::Window& w, gui::App& app) {
      tile_key_down(e, w, app, weak);
    });
  }
  // Covers the whole window and keeps the pointer from what lies below, also during the fade. The
  // card is centred and then lifted by 24 px; the fade works from both time stamps, so it serves
  // opening and closing alike.
  auto backdrop = gui::div()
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
                                 .fade(overlay_fade(*ls.opened, ls.closed, {0, -6}))
                                 .child(std::move(card)));
  if (!closing) {
    backdrop.on_mouse_down(
        gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
          weak.update(app, [&](Orvane& self, Cx& cx) { close_launcher(self, w, cx); });
        });
  }
  return gui::AnyElement(std::move(backdrop));
}

std::vector<Result<gui::KeyBinding>> launcher_key_bindings() {
  using gui::KeyBinding;
  using namespace ::launcher;
  // The context name must equal the card's key_context, or the keys do nothing. Tab and shift-tab
  // move the highlight like the right and left arrows, wrapping at the ends.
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

}  // namespace workspace::launcher
