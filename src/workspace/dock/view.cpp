/*
 * Builds the elements of the docked panels and of dragging them about. render_panel makes a
 * clipped box sized by the open amount, fills it with the body for the panel's kind, and then adds
 * either the resize handle or, while another panel's header is dragged, two insert markers. A
 * header made by drag_source sets the root view's panel_drag and carries a SidebarDrag; the side
 * targets and markers accept that type and pass its kind to drop_panel. The handle's gesture runs
 * start_dock_resize, resize_dock_panel and end_dock_resize in that order. Callbacks outlive the
 * drawing call, so they hold a weak handle to the root view and copies of small values.
 */
#include "workspace/dock/view.h"

#include "core/decimal.h"
#include "gui/image_cache.h"
#include "settings/settings.h"
#include "text/utf8.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "workspace/assistant/view.h"
#include "workspace/bottom_area.h"
#include "workspace/dock/root.h"
#include "workspace/dock/state.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/side_panel.h"

namespace workspace::dock {

namespace fs = std::filesystem;

namespace {

using gui::px;
using gui::relative;
using gui::rems;
using gui::rgb;
using Cx = gui::Context<Orvane>;

// The colour stays the same in both cases and just the alpha changes: 0 under the transparent
// theme, 1 otherwise.
gui::Hsla panel_bg(uint32_t hex) {
  return rgb(hex).with_alpha(transparent_theme() ? 0 : 1);
}

// Joins the panel's word and a suffix, so that the same part of two different panels gets two
// different element ids. The suffix brings its own hyphen.
std::string id_of(PanelKind kind, std::string_view suffix) {
  return std::string(panel_word(kind)) + std::string(suffix);
}

// The style a side target or marker takes while a panel is dragged over it.
void drag_over_style(gui::StyleRefinement& s) {
  s.bg(rgb(ui::theme::primary)).border_color(rgb(ui::theme::link));
}

// The row has a fixed height and does not shrink, which leaves the rest of the column to the body.
// With two children, justify_between puts the title area at the left and the buttons at the right.
gui::Div header_row() {
  return gui::div()
      .h(rems(2.25))
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .justify_between()
      .pl(rems(0.75))
      .pr(rems(0.5))
      .whitespace_nowrap()
      .text_ellipsis()
      .border_b(px(1))
      .border_color(rgb(ui::theme::border));
}

// `size` is the glyph's size alone. The button's box is fixed at 1.375 rem, so a 0.75 close glyph
// and a 0.9375 plus glyph have equally large areas to click.
gui::Div header_button(const char* id, ui::icon::IconName glyph, float size) {
  return icon_button(id, glyph, size, ui::theme::icon).size(rems(1.375));
}

// The three buttons differ for the assistant by the number given to header_click: 0 for new, 1 for
// history, 2 for settings. Moving a button in the row is harmless as long as its number moves with
// it.
gui::AnyElement assistant_body(const Orvane& ws, Cx& cx) {
  return gui::div()
      .size_full()
      .flex()
      .flex_col()
      .bg(panel_bg(ui::theme::panel_bg))
      .child(header_row()
                 .child(render_panel_header(PanelKind::Assistant, cx))
                 .child(gui::div()
                            .flex()
                            .items_center()
                            .gap(rems(0.34375))
                            .child(header_button("assistant-new", ui::icon::IconName::plus, 0.9375f)
                                       .on_click(assistant::header_click(cx, 0)))
                            .child(header_button("assistant-history", ui::icon::IconName::history,
                                                 0.875f)
                                       .on_click(assistant::header_click(cx, 1)))
                            .child(header_button("assistant-settings", ui::icon::IconName::settings,
                                                 0.875f)
                                       .on_click(assistant::header_click(cx, 2)))))
      .child(assistant::panel_body(ws));
}

// Either part may be unknown. An 800 by 600 image of 12288 bytes gives "800 × 600 · 12 KB"; with
// no pixel size it is just "12 KB", and with neither the text is empty.
std::string details_of(const ImageViewState& image) {
  std::string out;
  if (image.pixel_size)
    out = std::to_string(image.pixel_size->first) + " \u00d7 " +
          std::to_string(image.pixel_size->second);
  if (image.file_size) {
    // The dot separates two parts, so it is left out when the file size comes first.
    if (!out.empty()) out += " \u00b7 ";
    out += file_size_text(*image.file_size);
  }
  return out;
}

// A path inside the active project is shown relative to its root, another one in full. The
// comparison works on the path text without touching the disk, so symbolic links are not resolved.
std::string shown_path(const Orvane& ws, const fs::path& path) {
  if (const Project* p = active(ws)) {
    fs::path rel = path.lexically_relative(p->root);
    // For root /a/b, the path /a/b/img/x.png gives img/x.png. /a/c.png gives ../c.png, whose first
    // part shows that it lies outside, and the full path is used. An empty result means that no
    // relative path could be formed.
    if (!rel.empty() && *rel.begin() != "..") return text::to_utf8_lossy(rel.native());
  }
  return text::to_utf8_lossy(path.native());
}

gui::AnyElement image_view(const Orvane& ws, const ImageViewState& image) {
  // Pixels already held in memory win; the file is named as the source just when there are none.
  // This lets an image without a path be shown as well.
  gui::ImageSource source =
      image.pixels ? gui::ImageSource{{}, nullptr, image.pixels}
                   : gui::ImageSource::from_file(text::to_utf8_lossy(image.path.native()));
  // A zero basis and a zero minimum height let the frame take the space left above the captions
  // and shrink below the image's own height. Without them a tall image could push the captions out
  // of the panel.
  gui::Div frame =
      gui::div().flex_grow().flex_shrink().flex_basis(px(0)).min_h(px(0)).flex().flex_row().p(
          rems(0.75));
  frame.child(
      gui::div()
          .size_full()
          .p(rems(0.625))
          .rounded(rems(0.625))
          .border(px(1))
          .border_color(ui::theme::wash)
          .bg(rgb(ui::theme::inset))
          .child(gui::img(std::move(source)).size_full().object_fit(gui::ObjectFit::Contain)));
  gui::Div name = gui::div()
                      .flex()
                      .items_center()
                      .gap(rems(0.375))
                      .text_size(rems(0.78125))
                      .font_weight(ui::theme::weight_medium)
                      .text_color(rgb(ui::theme::text));
  // Not each name has an icon; without one the name stands alone in the row.
  if (auto icon = ui::file_icons::file_icon(image.name)) name.child(std::move(*icon));
  name.child(gui::div().min_w(px(0)).overflow_hidden().truncate().child(
      gui::text(gui::SharedString(image.name))));
  gui::Div details =
      gui::div().flex().gap(rems(0.5)).text_size(rems(0.6875)).text_color(rgb(ui::theme::muted));
  // An image that has no path gets no path text, and the details row then holds just its size
  // information.
  if (!image.path.empty())
    details.child(gui::div().min_w(px(0)).overflow_hidden().truncate().child(
        gui::text(gui::SharedString(shown_path(ws, image.path)))));
  // The size text may not shrink, while the path beside it is truncated, so a narrow panel
  // shortens the path first.
  details.child(gui::div().flex_shrink_0().child(gui::text(gui::SharedString(details_of(image)))));
  gui::Div column = gui::div()
                        .flex_grow()
                        .flex_shrink()
                        .flex_basis(px(0))
                        .min_h(px(0))
                        .flex()
                        .flex_col()
                        .child(std::move(frame))
                        .child(gui::div()
                                   .flex_none()
                                   .flex()
                                   .flex_col()
                                   .gap(rems(0.1875))
                                   .px(rems(0.875))
                                   .pb(rems(0.75))
                                   .child(std::move(name))
                                   .child(std::move(details)));
  // The generation is part of the animation's id, so images of different generations do not share
  // one entrance.
  return ui::motion::slide_in(gui::ElementId("image-view-", static_cast<int64_t>(image.generation)),
                              std::move(column), ui::motion::kFade);
}

// The header is drawn whether or not an image is set, so an empty panel can still be dragged and
// closed.
gui::AnyElement image_body(const Orvane& ws, Cx& cx) {
  gui::Div column = gui::div().size_full().flex().flex_col().bg(panel_bg(ui::theme::panel_bg));
  column.child(header_row()
                   .child(render_panel_header(PanelKind::Image, cx))
                   .child(header_button("image-close", ui::icon::IconName::close, 0.75f)
                              .on_click([weak = cx.weak_self()](const gui::ClickEvent&,
                                                                gui::Window&, gui::App& app) {
                                // The click comes after this drawing call has returned, which is
                                // why the root view is reached through the weak handle and the
                                // current context is taken from the update.
                                weak.update(app,
                                            [](Orvane& o, Cx& cx) { close_image_panel(o, cx); });
                              })));
  if (!ws.image_view) {
    return std::move(column).child(gui::div()
                                       .flex_grow()
                                       .flex_shrink()
                                       .flex_basis(px(0))
                                       .flex()
                                       .items_center()
                                       .justify_center()
                                       .text_size(rems(0.75))
                                       .text_color(rgb(ui::theme::empty_text))
                                       .child(gui::text("No image open")));
  }
  return std::move(column).child(image_view(ws, *ws.image_view));
}

// The bottom panel keeps its full size and slides in from the edge facing the editor.
gui::AnyElement bottom_body(Orvane& ws, const DockedPanel& entry, Cx& cx) {
  // The absolute box has the stored size, not the animated one, and render_panel clips it. With a
  // bottom dock of height 240 at open 0.5, the outer box is 7.5 rem high and this one 15 rem; its
  // top edge is pinned, so the upper half shows and the content is not laid out anew for each step
  // of the motion.
  gui::Div slide = gui::div().absolute();
  switch (entry.side) {
    case DockSide::Left:
      slide.top(px(0)).right(px(0)).bottom(px(0)).w(rems(entry.width / 16));
      break;
    case DockSide::Right:
      slide.top(px(0)).bottom(px(0)).left(px(0)).w(rems(entry.width / 16));
      break;
    case DockSide::Top:
      slide.left(px(0)).right(px(0)).bottom(px(0)).h(rems(entry.height / 16));
      break;
    case DockSide::Bottom:
      slide.left(px(0)).right(px(0)).top(px(0)).h(rems(entry.height / 16));
      break;
  }
  return std::move(slide).child(render_bottom_area(ws, cx));
}

// The handle is a strip 0.375 rem thick on the edge that faces the editor: the right edge for a
// left dock, the top edge for a bottom dock. It lies inside the panel because render_panel clips
// whatever sticks out.
gui::AnyElement resize_handle(const Orvane& ws, const DockedPanel& entry, Cx& cx) {
  const PanelKind kind = entry.kind;
  const bool across = is_horizontal(entry.side);
  const gui::CursorStyle cursor =
      across ? gui::CursorStyle::ResizeLeftRight : gui::CursorStyle::ResizeUpDown;
  gui::Div handle = gui::div()
                        .id(id_of(kind, "-resize"))
                        .absolute()
                        .cursor(cursor)
                        .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::accent)); });
  switch (entry.side) {
    case DockSide::Left:
      handle.top(px(0)).bottom(px(0)).right(px(0)).w(rems(0.375));
      break;
    case DockSide::Right:
      handle.top(px(0)).bottom(px(0)).left(px(0)).w(rems(0.375));
      break;
    case DockSide::Top:
      handle.left(px(0)).right(px(0)).bottom(px(0)).h(rems(0.375));
      break;
    case DockSide::Bottom:
      handle.left(px(0)).right(px(0)).top(px(0)).h(rems(0.375));
      break;
  }
  // The hover style ends when the pointer leaves the thin strip, so the colour is set here for as
  // long as this panel is the one being resized.
  if (const auto& resize = state(ws).dock_resize; resize && resize->kind == kind)
    handle.bg(rgb(ui::theme::accent));
  return std::move(handle).on_drag_gesture(
      [weak = cx.weak_self(), kind, cursor](const gui::MouseDownEvent& down, gui::Bounds,
                                            gui::Window& w,
                                            gui::App& app) -> std::optional<gui::PointerGesture> {
        // The press is used up here, so that elements beneath the handle do not act on it too.
        w.prevent_default();
        w.stop_propagation();
        w.refresh();
        // A double click resets the size and returns no gesture, so the second press does not
        // begin another resize. The first press of the pair has already gone through the normal
        // path below.
        if (down.click_count == 2) {
          weak.update(app, [&](Orvane& o, Cx& cx) { reset_panel_size(o, kind, cx); });
          return std::nullopt;
        }
        // This inner function borrows `down` and `w` by reference, which is fine because it is
        // used within the update call. The gesture's own callbacks below run later and must
        // capture by value.
        weak.update(app, [&](Orvane& o, Cx& cx) {
          start_dock_resize(o, kind, down.position, w);
          // start_dock_resize takes no context and cannot ask for a redraw itself; the
          // notification makes the handle's active colour appear before the pointer moves.
          cx.notify();
        });
        gui::PointerGesture g;
        g.cursor = cursor;
        // The panel's kind is not captured, since dock_resize in the root view's state records
        // which panel is being resized. The press must therefore have gone through
        // start_dock_resize first.
        g.on_move = [weak](const gui::MouseMoveEvent& m, gui::Window& w, gui::App& app) {
          weak.update(app, [&](Orvane& o, Cx& cx) { resize_dock_panel(o, m, w, cx); });
        };
        g.on_release = [weak](const gui::MouseUpEvent&, gui::Window&, gui::App& app) {
          weak.update(app, [&](Orvane& o, Cx& cx) { end_dock_resize(o, cx); });
        };
        return g;
      });
}

}  // namespace

// Asks the settings at each call and keeps nothing, so the panels take up a changed theme when
// they are next drawn.
bool transparent_theme() {
  return settings::current().theme == settings::Theme::Transparent;
}

// The limits are powers of 1024 and each belongs to the larger unit: 1024 bytes is already "1 KB".
// MB is the largest unit, so 1572864 bytes gives "1.5 MB" and 1073741824 bytes gives "1024.0 MB".
std::string file_size_text(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  if (bytes < 1048576) return core::fixed_decimals(static_cast<double>(bytes) / 1024, 0) + " KB";
  return core::fixed_decimals(static_cast<double>(bytes) / 1048576, 1) + " MB";
}

// The stored width and height count sixteenths of a rem, hence the divisions by 16: a width of 320
// is 20 rem and grows with the window's rem size. `open` scales the box along the docked axis, and
// the other axis fills its parent.
gui::AnyElement render_panel(Orvane& ws, const DockedPanel& entry, float content_width, float open,
                             Cx& cx) {
  const bool across = is_horizontal(entry.side);
  gui::Div box = gui::div()
                     .id(id_of(entry.kind, "-sidebar"))
                     .relative()
                     .flex_none()
                     .overflow_hidden()
                     .border(px(1))
                     .border_color(rgb(ui::theme::border));
  if (across) {
    float width = entry.width * open;
    if (entry.kind == PanelKind::Workspace) {
      // The workspace panel shrinks to its rail instead of to nothing. If the rail were 48 and the
      // stored width 248, open 0.5 would give 48 + 0.5 * 200 = 148. The minimum keeps a panel
      // stored narrower than the rail from growing as it closes.
      const float m = std::min(entry.width, kRailWidth);
      width = m + open * (entry.width - m);
    }
    box.h_full().w(rems(width / 16));
  } else {
    box.w_full().h(rems(entry.height * open / 16));
  }
  switch (entry.kind) {
    case PanelKind::Workspace:
      // Docked at the top or bottom, the panel has no rail state and its height alone is animated,
      // so its content is drawn as fully open throughout.
      box.child(side_panel(ws, content_width, across ? open : 1, cx));
      break;
    case PanelKind::Assistant:
      box.child(assistant_body(ws, cx));
      break;
    case PanelKind::Image:
      box.child(image_body(ws, cx));
      break;
    case PanelKind::Terminal:
      box.child(bottom_body(ws, entry, cx));
      break;
  }
  const std::optional<PanelKind>& dragged = state(ws).panel_drag;
  // The handle waits until the opening motion is all but done, because before that the box does
  // not have its stored size. During a header drag it gives way, so that it does not cover the
  // markers on the same edge.
  if (open > 0.98f && !dragged) box.child(resize_handle(ws, entry, cx));
  // The dragged panel gets no markers of its own, as placing it next to itself would mean nothing.
  // The other drawn panels get one marker at each end.
  if (dragged && *dragged != entry.kind) {
    box.child(render_drop_markers(entry.kind, entry.side, Placement::Before, cx))
        .child(render_drop_markers(entry.kind, entry.side, Placement::After, cx));
  }
  return std::move(box);
}

// The caller gets a plain box back and can go on styling it and adding children, as
// render_panel_header does.
gui::Div drag_source(PanelKind kind, gui::ElementId id, Cx& cx) {
  return gui::div()
      .id(std::move(id))
      .cursor(gui::CursorStyle::OpenHand)
      .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                gui::App&) { w.prevent_default(); })
      .on_drag_start<SidebarDrag>(
          [weak = cx.weak_self(), kind](gui::Point, gui::Window&, gui::App& app) {
            // The state is set before the payload is returned, so the next drawing already shows
            // targets and markers. The payload's type matters too: they accept SidebarDrag and
            // ignore other drags, such as those of tabs.
            weak.update(app, [&](Orvane& o, Cx& cx) { start_panel_drag(o, kind, cx); });
            return SidebarDrag{kind};
          },
          [](const SidebarDrag& d, gui::Point, gui::Window&, gui::App&) {
            return render_drag_preview(d);
          });
}

// The radius is far larger than the dot itself, which makes the square a circle.
gui::AnyElement grip_dot() {
  return gui::div().size(rems(0.125)).rounded(px(9999)).bg(rgb(ui::theme::muted));
}

gui::AnyElement render_panel_header(PanelKind kind, Cx& cx) {
  const bool titled = kind != PanelKind::Terminal;
  // The width sets the grip's shape. Two dots and their gap take 0.375 rem and fit in 0.5; a third
  // would need 0.625 and wraps, so six dots form three rows of two.
  gui::Div grip =
      gui::div().w(rems(0.5)).flex_none().flex().flex_row().flex_wrap().gap(rems(0.125));
  for (int i = 0; i < 6; ++i) grip.child(grip_dot());
  // The area grows over the free width of the header, so the empty space beside the title drags
  // the panel as well.
  gui::Div area =
      drag_source(kind, titled ? gui::ElementId(id_of(kind, "-drag")) : gui::ElementId(""), cx)
          .min_w(px(0))
          .flex_grow()
          .flex_shrink()
          .flex_basis(px(0))
          .h_full()
          .flex()
          .flex_row()
          .items_center()
          .gap(rems(0.4375))
          .child(std::move(grip));
  // The terminal's header has the grip alone.
  if (titled)
    area.child(gui::div().min_w(px(0)).overflow_hidden().truncate().child(
        gui::text(gui::SharedString(std::string(panel_title(kind))))));
  return std::move(area);
}

gui::AnyElement render_dock_target(DockSide side, Cx& cx) {
  const std::string word(side_word(side));
  gui::Div target = gui::div()
                        .id("dock-" + word)
                        .absolute()
                        .flex()
                        .items_center()
                        .justify_center()
                        .rounded(rems(0.375))
                        .border(px(1))
                        .border_color(rgb(ui::theme::focus))
                        .bg(rgb(ui::theme::drop_target))
                        .text_size(rems(0.75))
                        .text_color(rgb(ui::theme::text))
                        .drag_over<SidebarDrag>(drag_over_style)
                        .child(gui::text(gui::SharedString("Dock " + word)));
  // The two relative insets of 0.25 leave the middle half of the edge: a left target runs from 25%
  // to 75% of the height, 4.5 rem wide and 0.5 rem in from the side. The corners stay free, so
  // neighbouring targets keep apart in a window of ordinary size.
  switch (side) {
    case DockSide::Left:
      target =
          std::move(target).left(rems(0.5)).top(relative(0.25)).bottom(relative(0.25)).w(rems(4.5));
      break;
    case DockSide::Right:
      target.right(rems(0.5)).top(relative(0.25)).bottom(relative(0.25)).w(rems(4.5));
      break;
    case DockSide::Top:
      target =
          std::move(target).top(rems(0.5)).left(relative(0.25)).right(relative(0.25)).h(rems(3.5));
      break;
    case DockSide::Bottom:
      target.bottom(rems(0.5)).left(relative(0.25)).right(relative(0.25)).h(rems(3.5));
      break;
  }
  return std::move(target).on_drop<SidebarDrag>(
      [weak = cx.weak_self(), side](const SidebarDrag& d, gui::Window&, gui::App& app) {
        weak.update(app, [&](Orvane& o, Cx& cx) {
          // Placement::End needs no neighbour, so the dragged panel's own kind fills the anchor
          // argument.
          drop_panel(o, d.kind, side, d.kind, Placement::End, cx);
        });
      });
}

// The result keeps the order of `sides`.
std::array<gui::AnyElement, 4> render_dock_targets(const std::array<DockSide, 4>& sides, Cx& cx) {
  return {render_dock_target(sides[0], cx), render_dock_target(sides[1], cx),
          render_dock_target(sides[2], cx), render_dock_target(sides[3], cx)};
}

// On a left or right dock the markers are upright strips at the left and right edges; on a top or
// bottom dock they lie along the top and bottom edges. Both ids derive from the marked panel, so
// the two markers of one panel differ by their suffix.
gui::AnyElement render_drop_markers(PanelKind marked, DockSide side, Placement placement, Cx& cx) {
  const bool before = placement == Placement::Before;
  gui::Div marker = gui::div()
                        .id(id_of(marked, before ? "-insert-before" : "-insert-after"))
                        .absolute()
                        .bg(rgb(ui::theme::drop_target))
                        .border(px(1))
                        .border_color(rgb(ui::theme::focus))
                        .drag_over<SidebarDrag>(drag_over_style);
  if (is_horizontal(side)) {
    marker.top(px(0)).bottom(px(0)).w(rems(1.125));
    if (before) {
      marker.left(px(0));
    } else {
      marker.right(px(0));
    }
  } else {
    marker.left(px(0)).right(px(0)).h(rems(1.125));
    if (before) {
      marker.top(px(0));
    } else {
      marker.bottom(px(0));
    }
  }
  return std::move(marker).on_drop<SidebarDrag>(
      [weak = cx.weak_self(), marked, side, placement](const SidebarDrag& d, gui::Window&,
                                                       gui::App& app) {
        // `side` is the marked panel's side, so a panel dragged over from another side moves to
        // this one, next to `marked`.
        weak.update(app,
                    [&](Orvane& o, Cx& cx) { drop_panel(o, d.kind, side, marked, placement, cx); });
      });
}

// The text may not wrap, so the preview takes its width from the title.
gui::AnyElement render_drag_preview(const SidebarDrag& drag) {
  return gui::div()
      .pt(rems(0.5))
      .pb(rems(0.5))
      .pl(rems(0.75))
      .pr(rems(0.75))
      .rounded(rems(0.375))
      .bg(rgb(ui::theme::selected))
      .border(px(1))
      .border_color(rgb(ui::theme::focus))
      .text_size(rems(0.8125))
      .text_color(rgb(ui::theme::text))
      .whitespace_nowrap()
      .child(gui::text(
          gui::SharedString(std::string(panel_title(drag.kind)) + " \u00b7 Drag to dock")));
}

}  // namespace workspace::dock
