/*
 * Builds the project menu and the project editor for each frame from the root view's overlay
 * state. render_overlays passes each value through its closing hold, which may give back the last
 * one shown, then builds the surface and places it at the stored position. Clicks go back to the
 * view through weak handles and call its operations, which do most of the changing of state.
 * Choices, cells and the sliding highlight share one index, that of icon_choices.
 */
#include "workspace/project_menu/menu.h"

#include <cmath>

#include "gui/transition.h"
#include "ui/icon.h"
#include "ui/popup.h"
#include "ui/theme.h"
#include "workspace/facts.h"
#include "workspace/kit.h"
#include "workspace/orvane_overlays.h"
#include "workspace/overlays.h"
#include "workspace/project.h"
#include "workspace/project_button.h"

namespace workspace::project_menu {

namespace {

using workspace::Orvane;
using workspace::Project;
using Cx = gui::Context<Orvane>;
using gui::px;
using gui::rems;
using gui::rgb;

// Sets both where the grid wraps and where icon_cell_position puts the highlight, so the two
// agree.
constexpr size_t kColumns = 8;
// Must match the cell size and gap that icon_grid writes out, or the highlight drifts off the
// cells.
constexpr float kCellStep = 1.75f;  // rem: a 1.625 rem cell and its 0.125 rem gap
constexpr gui::Duration kSlide = gui::milliseconds(110);

// Matches the exact path. A project removed while its editor fades gives null, and render_overlays
// then draws no editor. The pointer leads into the view's list, so don't keep it past a change to
// that list.
const Project* project_with_root(const Orvane& o, const std::filesystem::path& root) {
  for (const Project& p : projects(o))
    if (p.root == root) return &p;
  return nullptr;
}

// Holds the view weakly, so that an element's handler doesn't keep it alive, and hands `fn` the
// view with its own context.
gui::Div::ClickFn on_root_click(gui::WeakEntity<Orvane> root,
                                std::function<void(Orvane&, gui::Window&, Cx&)> fn) {
  return [root = std::move(root), fn = std::move(fn)](const gui::ClickEvent&, gui::Window& w,
                                                      gui::App& app) {
    root.update(app, [&](Orvane& o, Cx& cx) { fn(o, w, cx); });
  };
}

// The choice's picture, or the monogram for none and for a text that draws nothing.
gui::AnyElement icon_or_monogram(const std::optional<std::string>& icon, const std::string& name,
                                 uint32_t color) {
  if (icon)
    if (auto picture = ui::icon::project_icon(*icon, color)) return std::move(*picture);
  return gui::AnyElement(gui::text(gui::SharedString(project_monogram(name))));
}

gui::AnyElement menu(const workspace::ProjectMenu& m, Cx& cx) {
  struct Row {
    const char* label;
    std::optional<uint32_t> color;
  };
  // The row's index is what project_menu_action receives, so the order here must agree with that
  // function, and the loop below counts on three rows.
  const Row rows[] = {{"Rename…", std::nullopt},
                      {"Change Icon…", std::nullopt},
                      {"Remove from Sidebar", ui::theme::error}};
  gui::Div surface = ui::popup::surface(10)
                         .id("project-menu")
                         .w(rems(11.25f))
                         .p(rems(0.25f))
                         .text_size(rems(0.78125f))
                         .text_color(rgb(ui::theme::text))
                         .flex()
                         .flex_col()
                         .occlude()
                         .on_mouse_down_out([root = cx.weak_self()](const gui::MouseDownEvent&,
                                                                    gui::Window&, gui::App& app) {
                           root.update(app, [](Orvane& o, Cx& cx) {
                             auto& menu = workspace::overlay_state(o).project_menu;
                             // A menu that is fading out is still drawn, so the event can arrive
                             // when its value is already gone; nothing needs redrawing then.
                             if (!menu) return;
                             menu.reset();
                             cx.notify();
                           });
                         });
  for (size_t i = 0; i < 3; ++i) {
    gui::Div row =
        style::hover_selected(gui::div()
                                  .id(gui::ElementId("project-menu-item", static_cast<int64_t>(i)))
                                  .h(rems(1.6875f))
                                  .px(rems(0.5f))
                                  .rounded(rems(0.25f))
                                  .flex()
                                  .flex_row()
                                  .items_center()
                                  .cursor_pointer());
    if (rows[i].color) row.text_color(rgb(*rows[i].color));
    row.child(gui::text(rows[i].label));
    // The root is copied into the handler because the click comes after the frame that `m` was
    // drawn for.
    row.on_click(
        on_root_click(cx.weak_self(), [i, root = m.root](Orvane& o, gui::Window& w, Cx& cx) {
          project_menu_action(o, i, root, w, cx);
        }));
    surface.child(std::move(row));
  }
  return gui::AnyElement(std::move(surface));
}

// The highlight's place: at the current cell, or on its way there from the last one.
gui::Point highlight_position(Orvane& o, size_t current, gui::Window& window, gui::Instant now) {
  const gui::Point target = icon_cell_position(current);
  const workspace::ProjectIconChange& change = workspace::overlay_state(o).project_icon_change;
  if (!change.changed_at) return target;
  // The recorded change isn't cleared here: once kSlide has passed, progress reaches 1 and the
  // target is returned without asking for another frame.
  const float t = gui::progress(*change.changed_at, kSlide, now);
  if (t >= 1) return target;
  window.request_animation_frame();
  // Fast at first, slow at the end: halfway through the time e is 1 - 0.5^5 = 0.96875, so a slide
  // from cell 0 to cell 7 (12.25 rem) has already reached about 11.87 rem.
  const float e = 1 - std::pow(1 - t, 5.0f);
  const gui::Point start = icon_cell_position(change.previous_index);
  return {start.x + (target.x - start.x) * e, start.y + (target.y - start.y) * e};
}

gui::AnyElement icon_grid(Orvane& o, const Project& p, gui::Window& window, Cx& cx) {
  // An icon that matches no choice highlights cell 0, the monogram, just as having no icon does.
  const size_t current = icon_choice_index(p.icon).value_or(0);
  const gui::Point at = highlight_position(o, current, window, cx.now());
  // Rounded up: 48 choices give (48 + 7) / 8 = 6 rows. In sixteenths of a rem a cell is 26 and a
  // gap 2, so the height is (6 * 26 + 5 * 2) / 16 = 10.375 rem.
  const size_t rows = (icon_choices().size() + kColumns - 1) / kColumns;
  const float height = (static_cast<float>(rows) * 26 + static_cast<float>(rows - 1) * 2) / 16;
  // Exactly 8 cells and 7 gaps wide: the surface's border must not push a cell over.
  gui::Div grid = gui::div()
                      .w(rems(kColumns * 1.625f + (kColumns - 1) * 0.125f))
                      .flex()
                      .flex_row()
                      .flex_wrap()
                      .gap(rems(0.125f));
  for (size_t n = 0; n < icon_choices().size(); ++n) {
    const bool selected = n == current;
    const uint32_t color = selected ? ui::theme::text : ui::theme::text_secondary;
    gui::Div cell = gui::div()
                        .id(gui::ElementId("project-icon", static_cast<int64_t>(n)))
                        .size(rems(1.625f))
                        .flex()
                        .items_center()
                        .justify_center()
                        .rounded(rems(0.375f))
                        .text_size(rems(0.75f))
                        .font_weight(ui::theme::weight_semibold)
                        .text_color(rgb(color))
                        .cursor_pointer();
    if (!selected) cell = style::hover_ground(std::move(cell));
    const std::optional<std::string>& choice = icon_choices()[n];
    // Cell 0 stands for no icon, so it shows the monogram even while the project has one. A choice
    // without a picture falls back to the monogram too.
    cell.child(n == 0 ? gui::AnyElement(gui::text(gui::SharedString(project_monogram(p.name))))
                      : icon_or_monogram(choice, p.name, color));
    cell.on_click(on_root_click(cx.weak_self(), [n, choice](Orvane& o, gui::Window&, Cx& cx) {
      set_project_icon(o, n, choice, cx);
    }));
    grid.child(std::move(cell));
  }
  // The highlight is added before the grid so that the cells are painted over it. Being absolute,
  // it takes no room in the layout and can slide without moving a cell.
  return gui::div()
      .relative()
      .h(rems(height))
      .child(gui::div()
                 .absolute()
                 .left(rems(at.x))
                 .top(rems(at.y))
                 .size(rems(1.625f))
                 .rounded(rems(0.375f))
                 .bg(rgb(ui::theme::selected)))
      .child(std::move(grid));
}

gui::AnyElement editor(Orvane& o, const workspace::ProjectEditorShown& e, const Project& p,
                       gui::Window& window, Cx& cx) {
  const bool focused = e.name_input.read(cx.app()).focus_handle().is_focused(window);
  // The tile keeps its 1.75 rem and the name field takes the rest. Its zero basis and zero minimum
  // width let it shrink below the width of its text, so a long name can't widen the header.
  gui::Div header =
      gui::div()
          .flex()
          .flex_row()
          .items_center()
          .gap(rems(0.4375f))
          .child(gui::div()
                     .flex_none()
                     .size(rems(1.75f))
                     .flex()
                     .items_center()
                     .justify_center()
                     .rounded(rems(0.4375f))
                     .bg(rgb(ui::theme::selected))
                     .text_size(rems(0.8125f))
                     .font_weight(ui::theme::weight_semibold)
                     .child(icon_or_monogram(p.icon, p.name, ui::theme::text)))
          .child(gui::div()
                     .id("project-name")
                     .flex_grow()
                     .flex_shrink()
                     .flex_basis(px(0))
                     .min_w(px(0))
                     .h(rems(1.75f))
                     .px(rems(0.5f))
                     .border(px(1))
                     .border_color(rgb(focused ? ui::theme::focus : ui::theme::input_border))
                     .rounded(rems(0.375f))
                     .text_size(rems(0.8125f))
                     .line_height(rems(1.625f))
                     .child(e.name_input));
  gui::Div section = gui::div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .justify_between()
                         .text_size(rems(0.71875f))
                         .font_weight(ui::theme::weight_medium)
                         .text_color(rgb(ui::theme::label))
                         .child(gui::text("Icon"));
  // Reset is offered only when there is a custom name or icon to clear.
  if (p.custom_name || p.icon)
    section.child(
        gui::div()
            .id("project-reset")
            .cursor_pointer()
            .text_color(rgb(ui::theme::muted))
            .hover([](gui::StyleRefinement& s) { s.text_color(rgb(ui::theme::text_secondary)); })
            .child(gui::text("Reset"))
            .on_click(on_root_click(cx.weak_self(), [](Orvane& o, gui::Window& w, Cx& cx) {
              reset_project_name_and_icon(o, w, cx);
            })));
  // The width follows from the grid: 15 rem less twice the 0.5625 rem padding leaves 13.875 rem,
  // which is 8 * 1.625 + 7 * 0.125.
  gui::Div surface =
      ui::popup::surface(10)
          .id("project-editor")
          .w(rems(15))
          .flex()
          .flex_col()
          .p(rems(0.5625f))
          .gap(rems(0.5625f))
          .text_color(rgb(ui::theme::text))
          .occlude()
          .on_mouse_down_out(
              [root = cx.weak_self()](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                root.update(app, [&](Orvane& o, Cx& cx) { close_project_editor(o, true, w, cx); });
              })
          .child(std::move(header))
          .child(std::move(section))
          .child(icon_grid(o, p, window, cx));
  return gui::AnyElement(std::move(surface));
}

gui::AnyElement overlay_at(gui::Point position, gui::AnyElement content) {
  return gui::AnyElement(
      gui::deferred(gui::AnyElement(gui::anchored().position(position).child(std::move(content))))
          .priority(1));
}

}  // namespace

const std::vector<std::optional<std::string>>& icon_choices() {
  // Built on the first call and kept from then on, so references to its entries stay valid. The
  // order is the grid's: changing it changes which cell an index means.
  static const std::vector<std::optional<std::string>> choices = [] {
    std::vector<std::optional<std::string>> out{std::nullopt};
    for (const auto& glyph : ui::icon::PROJECT_GLYPHS)
      out.push_back("glyph:" + std::string(glyph.first));
    for (std::string_view logo : ui::icon::PROJECT_LOGOS)
      out.push_back("logo:" + std::string(logo));
    return out;
  }();
  return choices;
}

std::optional<size_t> icon_choice_index(const std::optional<std::string>& icon) {
  const auto& choices = icon_choices();
  // An empty `icon` equals the empty first entry, so a project without an icon gives 0, not
  // nullopt.
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == icon) return i;
  return std::nullopt;
}

gui::Point icon_cell_position(size_t index) {
  // Cell 10 is in column 2 of row 1, at {3.5, 1.75}.
  return {kCellStep * static_cast<float>(index % kColumns),
          kCellStep * static_cast<float>(index / kColumns)};
}

std::vector<gui::AnyElement> render_overlays(Orvane& o, gui::Window& window, Cx& cx) {
  std::vector<gui::AnyElement> out;
  workspace::OverlayState& state = workspace::overlay_state(o);
  // The menu above a fading editor, which takes no clicks; a fading menu still does.
  std::optional<workspace::ProjectEditorShown> shown;
  // Copies just what the editor's drawing needs, so the hold can go on showing it after the
  // state's own value is gone.
  if (const auto& e = state.project_editor)
    shown = workspace::ProjectEditorShown{e->root, e->position, e->name_input};
  // Must run on closed frames too: the first of them starts the fade's clock, and later ones end
  // it.
  if (auto held = hold_closing_menu(state.project_editor_closing, shown, cx.now())) {
    // Looked up anew by root, so even a fading editor shows the project's current name and icon.
    if (const Project* p = project_with_root(o, held->value.root))
      out.push_back(overlay_at(held->value.position,
                               draw_held("project-editor-enter", -4,
                                         editor(o, held->value, *p, window, cx), *held, window)));
  }
  if (auto held = hold_closing_value(state.project_menu_closing, state.project_menu, cx.now())) {
    out.push_back(
        overlay_at(held->value.position, draw_held("project-menu-enter", -4, menu(held->value, cx),
                                                   *held, window, WhileClosing::Clickable)));
  }
  return out;
}

}  // namespace workspace::project_menu
