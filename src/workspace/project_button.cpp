/*
 * Builds the square button of one project, with its icon or a letter, a dot for git changes, and
 * the handlers for clicks. The button is built from the root view's current state; the handlers
 * hold a weak handle to that view and the project's index, and change the state through them. A
 * left click goes through `clicked`, which activates the project and requests a redraw, while a
 * right click opens the menu at the pointer.
 */
#include "workspace/project_button.h"

#include "text/unicode.h"
#include "text/utf8.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/orvane_projects.h"
#include "workspace/rail_tip.h"

namespace workspace {

// Takes the first letter or digit, skipping whatever comes before it: "_api" gives "A" and
// "42-lab" gives "4". A name with neither, or an empty one, gives a bullet. The name is stepped
// through by decoded length, so a character of several bytes is taken whole.
std::string project_monogram(std::string_view name) {
  for (size_t i = 0; i < name.size();) {
    const text::Decoded d = text::decode_at(name, i);
    if (text::is_alphabetic(d.code_point) || text::is_numeric(d.code_point))
      return text::to_upper(name.substr(i, d.length));
    i += d.length;
  }
  return "\u2022";
}

using gui::rems;

namespace {

// Totals not yet known count as no changes, as do totals of zero.
bool has_changes(const Project& p) {
  return p.change_totals && (p.change_totals->added != 0 || p.change_totals->removed != 0);
}

gui::AnyElement glyph(const Project& p, bool selected) {
  const uint32_t color = selected ? ui::theme::text : ui::theme::text_secondary;
  // Without an icon, or when no picture comes back for it, the monogram is used. The color goes
  // only to the picture; the monogram relies on the button's text color, which project_button
  // picks from the same pair.
  if (p.icon)
    if (auto picture = ui::icon::project_icon(*p.icon, color)) return std::move(*picture);
  return gui::AnyElement(project_monogram(p.name));
}

// A left click: the project becomes the active one (the list file is written only when
// that changed); a double click then opens its editor with the name ready to retype.
void clicked(Orvane& o, size_t index, int click_count, gui::Window& window,
             gui::Context<Orvane>& cx) {
  o.inbox_open = false;
  if (index >= o.projects.size()) return;
  if (o.active_project != index) {
    o.active_project = index;
    activate_project(o, window, cx);
    save_project_list(o);
  }
  // Stands outside the check because closing the inbox can change the selection even when the
  // project was already active.
  cx.notify();
  if (click_count > 1) open_project_editor(o, index, window.mouse_position(), true, window, cx);
}

}  // namespace

// `index` must be within `projects`, as it is not checked here. While the inbox is open no project
// button is drawn as selected.
gui::AnyElement project_button(const Orvane& ws, size_t index, gui::Context<Orvane>& cx) {
  const Project& p = ws.projects[index];
  const bool selected = !ws.inbox_open && ws.active_project == index;
  // Made from the folder's path, so renaming the project or changing its index leaves the id as it
  // was.
  const std::string id = text::to_utf8_lossy(p.root.string());
  gui::Div button = gui::div()
                        .id(id)
                        .relative()
                        .flex_none()
                        .size(rems(1.875))
                        .flex()
                        .items_center()
                        .justify_center()
                        .rounded(rems(0.5))
                        .text_size(rems(0.8125))
                        .font_weight(ui::theme::weight_semibold)
                        .cursor_pointer()
                        .tooltip(rail_tip(p.name, std::nullopt, p.change_totals));
  if (selected) {
    button.bg(gui::rgb(ui::theme::selected)).text_color(gui::rgb(ui::theme::text));
  } else {
    button = style::hover_ground(std::move(button)
                                     .border(gui::px(1))
                                     .border_color(gui::rgb(ui::theme::input_border))
                                     .text_color(gui::rgb(ui::theme::text_secondary)));
  }
  button.child(glyph(p, selected));
  // Placed against the button, which is `relative`, and slightly over its corner: with a rem of 16
  // pixels, a 7-pixel dot reaches 1 pixel beyond a 30-pixel button.
  if (has_changes(p))
    button.child(gui::div()
                     .absolute()
                     .top(rems(-0.0625))
                     .right(rems(-0.0625))
                     .size(rems(0.4375))
                     .rounded_full()
                     .border(gui::px(1))
                     .border_color(gui::rgb(ui::theme::panel_bg))
                     .bg(gui::rgb(ui::theme::success)));
  button.on_mouse_down(gui::MouseButton::Right,
                       [weak = cx.weak_self(), index](const gui::MouseDownEvent& down,
                                                      gui::Window& w, gui::App& app) {
                         weak.update(app, [&](Orvane& o, gui::Context<Orvane>& ocx) {
                           open_project_menu(o, index, down.position, w, ocx);
                         });
                       });
  // The index is the one from when the button was built; `clicked` checks it against the list as
  // it is at the click.
  button.on_click(
      [weak = cx.weak_self(), index](const gui::ClickEvent& click, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, gui::Context<Orvane>& ocx) {
          clicked(o, index, click.up.click_count, w, ocx);
        });
      });
  // A linear fade while sliding down into place.
  return ui::motion::slide_in(gui::ElementId(id + "-enter"), std::move(button),
                              ui::motion::kWorkspaceElement, ui::motion::linear);
}

}  // namespace workspace
