/*
 * Builds the title bar's window buttons and carries out what they and the drag area ask of the
 * window. render_caption_buttons pairs glyphs with actions, a click goes through
 * run_caption_action to the window, and drag_or_zoom handles a press on the drag area. No window
 * state is kept here: whether the window is maximised is asked anew for each render.
 */
#include "workspace/caption_buttons.h"

#include <memory>

#include "gui/drag.h"
#include "gui/window.h"
#include "ui/theme.h"

namespace workspace {

namespace {

// The canvas side and the button's text size. The coordinates in glyph_path are written for 10, so
// changing this alone doesn't scale the strokes.
constexpr float kGlyphPx = 10;
// How far the pointer moves, held down on the drag area, before the window moves with it.
constexpr float kMoveAfterPx = 3;

// The glyph as 1 px strokes inside a 10 px square; lines sit on pixel centres so they
// stay crisp.
gui::Path glyph_path(CaptionGlyph glyph, gui::Point o) {
  gui::Path p;
  // The coordinates below are relative to the canvas; painting needs its origin added.
  auto at = [o](float x, float y) { return gui::Point{o.x + x, o.y + y}; };
  auto square = [&](float x0, float y0, float x1, float y1) {
    p.move_to(at(x0, y0));
    p.line_to(at(x1, y0));
    p.line_to(at(x1, y1));
    p.line_to(at(x0, y1));
    p.close();
  };
  switch (glyph) {
    case CaptionGlyph::Minimize:
      // A 1 px stroke centred on 5.5 fills the row from 5 to 6; centred on 5 it would half cover
      // two rows.
      p.move_to(at(0, 5.5f));
      p.line_to(at(10, 5.5f));
      break;
    case CaptionGlyph::Maximize:
      square(0.5f, 0.5f, 9.5f, 9.5f);
      break;
    case CaptionGlyph::Restore:
      // The front window is a full square. The one behind is shifted by 2 px right and up, and
      // only its uncovered part is drawn, as an open line that starts and ends on the front
      // square's edges.
      square(0.5f, 2.5f, 7.5f, 9.5f);
      p.move_to(at(2.5f, 2.5f));
      p.line_to(at(2.5f, 0.5f));
      p.line_to(at(9.5f, 0.5f));
      p.line_to(at(9.5f, 7.5f));
      p.line_to(at(7.5f, 7.5f));
      break;
    case CaptionGlyph::Close:
      p.move_to(at(0.5f, 0.5f));
      p.line_to(at(9.5f, 9.5f));
      p.move_to(at(9.5f, 0.5f));
      p.line_to(at(0.5f, 9.5f));
      break;
  }
  return p;
}

gui::Canvas glyph_canvas(CaptionGlyph glyph) {
  // The first callback has nothing to prepare, so it hands an empty value to the painting one.
  return gui::canvas(
             [](gui::Bounds, gui::PaintContext&, gui::App&) { return std::any(); },
             [glyph](gui::Bounds b, std::any&, gui::PaintContext& cx, gui::App&) {
               // The colour is the button's text colour, so hover recolours it.
               cx.paint_path(gui::PathPrim{glyph_path(glyph, b.origin), cx.text_style().color, 1});
             })
      .size(gui::px(kGlyphPx))
      .flex_none();
}

}  // namespace

gui::Div caption_button(gui::ElementId id, CaptionGlyph glyph, CaptionAction action) {
  auto button = gui::div()
                    .id(std::move(id))
                    .w(gui::px(46))
                    .h_full()
                    .flex_none()
                    .flex()
                    .flex_row()
                    .items_center()
                    .justify_center()
                    .text_size(gui::px(kGlyphPx))
                    .text_color(gui::rgb(ui::theme::text_dim))
                    .on_mouse_down(gui::MouseButton::Left,
                                   [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) {
                                     // Keeps the press from also reaching handlers further out,
                                     // where it could start a window move.
                                     w.stop_propagation();
                                     // The editor keeps the keyboard.
                                     w.prevent_default();
                                   })
                    .on_click([action](const gui::ClickEvent&, gui::Window& w, gui::App&) {
                      w.stop_propagation();
                      run_caption_action(action, w);
                    })
                    .child(glyph_canvas(glyph));
  // Chosen by action, not glyph, so the maximise button hovers the same in both its pictures.
  return action == CaptionAction::Close ? style::caption_button_hover(std::move(button))
                                        : style::hover_ground_bright_text(std::move(button));
}

void run_caption_action(CaptionAction action, gui::Window& window) {
  switch (action) {
    case CaptionAction::Minimize:
      window.minimize();
      break;
    case CaptionAction::Maximize:
      // Serves both maximise and restore, since the button sends the same action whichever glyph
      // it shows.
      window.zoom();
      break;
    case CaptionAction::Close:
      window.request_close();
      break;
  }
}

void drag_or_zoom(int click_count, gui::Window& window) {
  // Exactly two: a third quick press counts 3 and sets up a move again.
  if (click_count == 2) {
    window.zoom();
    return;
  }
  // The system's move takes the pointer from the window, so a press that starts it at once
  // leaves the window no release and no second press of a double click.
  gui::PointerGesture move;
  // The flag is shared, so copies of the handler would agree that the move has begun, and it
  // begins once per press. Pressed at (100, 10), the pointer does nothing at (102, 10) and starts
  // the move at (103, 10), 3 px away.
  move.on_move = [from = window.mouse_position(), started = std::make_shared<bool>(false)](
                     const gui::MouseMoveEvent& e, gui::Window& w, gui::App&) {
    if (*started || e.position.distance_to(from) < kMoveAfterPx) return;
    *started = true;
    w.start_window_move();
  };
  // With the pointer captured, the moves reach the handler even after leaving the drag area.
  window.capture_pointer(std::move(move));
}

std::vector<gui::AnyElement> render_caption_buttons(gui::Window& window) {
  std::vector<gui::AnyElement> buttons;
  buttons.emplace_back(
      caption_button("caption-minimize", CaptionGlyph::Minimize, CaptionAction::Minimize));
  buttons.emplace_back(caption_button(
      "caption-maximize", window.is_maximized() ? CaptionGlyph::Restore : CaptionGlyph::Maximize,
      CaptionAction::Maximize));
  buttons.emplace_back(caption_button("caption-close", CaptionGlyph::Close, CaptionAction::Close));
  return buttons;
}

}  // namespace workspace

namespace workspace::style {

// Replaces the dim text colour set in caption_button, and the glyph with it, while the pointer is
// over the button.
gui::Div caption_button_hover(gui::Div el) {
  return std::move(el).hover([](gui::StyleRefinement& s) {
    s.bg(gui::rgb(ui::theme::close_hover)).text_color(gui::rgb(ui::theme::white));
  });
}

gui::Div hover_ground_bright_text(gui::Div el) {
  return std::move(el).hover([](gui::StyleRefinement& s) {
    s.bg(gui::rgb(ui::theme::hover)).text_color(gui::rgb(ui::theme::text));
  });
}

}  // namespace workspace::style
