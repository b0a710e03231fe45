/*
 * Draws a laid-out text and makes its link ranges clickable. Layout, prepaint and paint run in
 * that order: prepaint fetches the press state and the hitbox, and paint hands both to a mouse
 * handler. A press records the link under it and a release compares against that record, which
 * outlives the element because it is stored under the element's id.
 */
#include "ui/markdown/link_text.h"

#include "gui/paint_context.h"
#include "ui/web_link.h"

namespace ui::markdown {
namespace {

std::optional<std::size_t> link_at(const std::vector<ui::selectable::TextLink>& links,
                                   std::size_t index) {
  for (std::size_t i = 0; i < links.size(); ++i) {
    // The end is exclusive, so of two touching links only the later one owns the shared boundary.
    if (links[i].start <= index && index < links[i].end) return i;
  }
  return std::nullopt;
}

}  // namespace

gui::LayoutId LinkText::request_layout(gui::PaintContext& cx, gui::App& app) {
  return laid_out_.request_layout(cx, app, text_, runs_);
}

void LinkText::prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) {
  laid_out_.prepaint(bounds, app);
  cx.record_element_bounds(gui::ElementId(id_), bounds);
  cx.push_element_id(gui::ElementId(id_));
  pressed_ = cx.element_state<Pressed>(cx.global_element_id());
  cx.pop_element_id();
  hitbox_ = cx.insert_hitbox(bounds, false);
}

void LinkText::paint(gui::Bounds, gui::PaintContext& cx, gui::App&) {
  laid_out_.paint(cx);
  if (cx.is_hovered(hitbox_) && link_at(links_, laid_out_.index_at(cx.mouse_position()))) {
    cx.set_cursor_style(gui::CursorStyle::PointingHand, hitbox_);
  }
  // The handler captures copies and the shared press state, not `this`, so it does not need the
  // element to stay alive.
  cx.on_mouse_event(
      [laid_out = laid_out_, links = links_, hitbox = hitbox_, pressed = pressed_](
          const gui::MouseEvent& event, gui::DispatchPhase phase, gui::Window& w, gui::App& app) {
        if (phase != gui::DispatchPhase::Bubble) return;
        if (const auto* down = std::get_if<gui::MouseDownEvent>(&event)) {
          if (down->button != gui::MouseButton::Left) return;
          // A press outside the links clears the record, so a later release cannot match an old
          // press.
          pressed->link = w.is_hovered(hitbox) ? link_at(links, laid_out.index_at(down->position))
                                               : std::nullopt;
        } else if (const auto* up = std::get_if<gui::MouseUpEvent>(&event)) {
          if (up->button != gui::MouseButton::Left || !pressed->link) return;
          const std::size_t link = *pressed->link;
          pressed->link.reset();
          if (w.is_hovered(hitbox) && link_at(links, laid_out.index_at(up->position)) == link) {
            ui::open_web_link(app, links[link].url);
          }
        }
      });
}

}  // namespace ui::markdown
