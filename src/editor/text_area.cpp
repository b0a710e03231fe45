#include "editor/text_area.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "editor/columns.h"
#include "editor/ghost.h"
#include "editor/history.h"
#include "editor/input.h"
#include "editor/language.h"
#include "editor/layers.h"
#include "editor/motion.h"
#include "editor/scrollbar.h"
#include "editor/typing.h"
#include "settings/fonts.h"
#include "settings/settings.h"
#include "settings/update.h"
#include "ui/motion.h"

namespace editor {

namespace {

constexpr double kScrollSeconds = 0.18;
// Characters shaped beyond each side of the view on a long line.
constexpr float kShapeMargin = 16;

// Step 1 of the layout: a new line height keeps the same lines in view.
void follow_line_height(Editor& e, float line_height) {
  if (!e.layout || e.layout->line_height <= 0) return;
  float r = line_height / e.layout->line_height;
  if (std::abs(r - 1) <= std::numeric_limits<float>::epsilon()) return;
  e.scroll_x *= r;
  e.scroll_y *= r;
  e.caret_animation.start.reset();
  e.scroll_to_cursor = true;
}

// Advances a smooth scroll; true while it still runs.
bool advance_scroll_animation(Editor& e, gui::Instant now) {
  if (!e.scroll_animation) return false;
  const auto& a = *e.scroll_animation;
  const float p = ui::motion::eased_since(ui::motion::ease_out_quint, a.start, kScrollSeconds, now);
  e.scroll_y = a.from + (a.to - a.from) * p;
  if (std::chrono::duration<double>(now - a.start).count() >= kScrollSeconds) {
    e.scroll_animation.reset();
    return false;
  }
  return true;
}

// Brings the cursor into view as asked, then clamps the offsets.
void settle_scroll(Editor& e, float cursor_x, float cursor_y, float lh, float cw, float vh,
                   float text_width) {
  if (e.center_cursor) {
    e.scroll_y = cursor_y - vh / 3;
    e.center_cursor = false;
    e.scroll_to_cursor = false;
  } else if (e.scroll_to_cursor) {
    float margin = std::min(3 * lh, vh / 3);
    if (cursor_y < e.scroll_y + margin) {
      e.scroll_y = cursor_y - margin;
    } else if (cursor_y + lh > e.scroll_y + vh - margin) {
      e.scroll_y = cursor_y + lh - vh + margin;
    }
    if (cursor_x < e.scroll_x + 4 * cw) {
      e.scroll_x = cursor_x - 4 * cw;
    } else if (cursor_x > e.scroll_x + text_width - 8 * cw) {
      e.scroll_x = cursor_x - text_width + 8 * cw;
    }
    e.scroll_to_cursor = false;
  }
  // Sideways, the cursor keeps only the scroll it needs to stay in view, and a view with
  // room for every line keeps none: it comes back to column 0 however it got wider.
  // (Down, a cursor on the last lines may still be scrolled to the top.)
  const float cursor_need =
      cursor_x > text_width ? std::clamp(cursor_x - text_width + 8 * cw, 0.f, cursor_x) : 0.f;
  e.scroll_x = std::clamp(e.scroll_x, 0.f, std::max(e.max_scroll_x, cursor_need));
  e.scroll_y = std::clamp(e.scroll_y, 0.f, std::max(e.max_scroll_y, cursor_y));
}

// The cursor's x from its line's start. A long line is measured as its parts are
// placed, so revealing the cursor scrolls to where it is drawn even where characters
// are narrower or wider than their columns; other lines count columns.
float cursor_line_x(Editor& e, const TextMetrics& m, gui::TextSystem& text_system) {
  std::string_view text = line_text(e, e.cursor.line);
  if (text.size() < kPartShapingBytes)
    return static_cast<float>(display_column_at(e, e.cursor).value) * m.char_width;
  LineMeasure measure(text_system, m.font, m.font_size);
  return static_cast<float>(e.long_lines.x_at(e.cursor.line, text, e.cursor.column, measure));
}

std::size_t to_line(double v) {
  return v <= 0 ? 0 : static_cast<std::size_t>(v);
}

// The widest x that the long lines in view and the cursor's line reach, as their parts
// are placed: wider characters than their columns (an arrow from a fallback font) take
// such a line past what its columns give.
float widest_long_line_x(Editor& e, const TextMetrics& m, gui::TextSystem& text_system,
                         std::size_t first, std::size_t end) {
  std::optional<LineMeasure> measure;
  double widest = 0;
  const auto reach = [&](std::size_t line) {
    std::string_view text = line_text(e, line);
    if (text.size() < kPartShapingBytes) return;
    if (!measure) measure.emplace(text_system, m.font, m.font_size);
    widest = std::max(widest, e.long_lines.x_at(line, text, text.size(), *measure));
  };
  for (std::size_t line = first; line < end; ++line) reach(line);
  if (e.cursor.line < first || e.cursor.line >= end) reach(e.cursor.line);
  return static_cast<float>(widest);
}

void paint_quads(const std::vector<gui::Quad>& quads, gui::PaintContext& cx) {
  for (const auto& q : quads) cx.paint_quad(q);
}

void paint_lines(const std::vector<PlacedLine>& lines, float line_height, gui::PaintContext& cx) {
  for (const auto& l : lines) {
    if (!l.line) continue;
    cx.paint_text(
        gui::TextPrim{l.line, nullptr, l.origin, l.line_height > 0 ? l.line_height : line_height});
  }
}

// Scans the line states off the UI thread and hands them to the editor, which redraws
// the lines it coloured from a guess.
gui::Task<> scan_states_later(gui::Task<std::vector<syntax::LineState>> job, pairs::StateScan scan,
                              gui::WeakEntity<Editor> weak, gui::App& app) {
  std::vector<syntax::LineState> states = co_await job;
  weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) {
    e.line_state_scan = {};
    if (e.line_states.adopt(scan, std::move(states))) cx.notify();
  });
}

}  // namespace

DisplayColumn display_column_at(Editor& e, BufferPos pos) {
  return e.long_lines.display_column(pos.line, line_text(e, pos.line), pos.column);
}

void ensure_line_states(Editor& e, std::size_t line) {
  e.line_states.ensure(e.buffer, *e.language, line);
}

bool show_line_states(Editor& e, std::size_t first, std::size_t last) {
  return e.line_states.shown(e.buffer, *e.language, first, last);
}

std::vector<syntax::HighlightSpan> line_spans(Editor& e, std::size_t line, std::size_t from,
                                              std::size_t to) {
  return e.line_states.spans(e.buffer, *e.language, line, from, to);
}

pairs::CodeText code(Editor& e) {
  return {e.buffer, *e.language, e.line_states};
}

void scan_line_states(Editor& e, gui::Context<Editor>& cx) {
  if (e.line_state_scan.is_pending()) return;
  std::optional<pairs::StateScan> scan = e.line_states.start_scan();
  if (!scan) return;
  auto job = cx.background([snapshot = e.buffer, language = e.language, from = *scan] {
    return pairs::scan_states(snapshot, *language, from.line, from.state);
  });
  e.line_state_scan = cx.spawn(
      [job = std::move(job), scan = *scan](gui::WeakEntity<Editor> weak, gui::App& app) mutable {
        return scan_states_later(std::move(job), scan, std::move(weak), app);
      });
}

float text_line_height(float editor_font_size, float s) {
  return std::round(editor_font_size * 1.6f) * s;
}

TextMetrics TextMetrics::measure(float rem_size, float editor_font_size, gui::SharedString family,
                                 gui::TextSystem& text_system) {
  TextMetrics m;
  m.s = rem_size / 16;
  m.font = gui::Font{std::move(family), 400, gui::FontStyle::Normal};
  m.font_size = editor_font_size * m.s;
  m.line_height = text_line_height(editor_font_size, m.s);
  gui::TextRun run;
  run.len = 1;
  run.font = m.font;
  m.char_width = text_system.shape_line("0", m.font_size, {run})->width;
  return m;
}

float TextMetrics::gutter_width(std::size_t line_count) const {
  std::size_t digits = std::max<std::size_t>(3, std::to_string(line_count).size());
  return 20 * s + static_cast<float>(digits) * char_width + 18 * s;
}

TextAreaFrame layout_text_area(Editor& e, const TextMetrics& m, gui::Bounds bounds, bool focused,
                               gui::TextSystem& text_system, gui::Instant now) {
  TextAreaFrame frame;
  float lh = m.line_height;
  float cw = m.char_width;
  float s = m.s;
  follow_line_height(e, lh);
  std::size_t count = e.buffer.line_count();
  LayoutPass pass{.editor = e,
                  .m = m,
                  .bounds = bounds,
                  .focused = focused,
                  .text_system = text_system,
                  .now = now,
                  .gutter = m.gutter_width(count)};
  pass.text_origin_x = bounds.left() + pass.gutter + 4 * s;
  auto [reveal, revealing] = minimap_reveal(e, now);
  pass.strip_width = m.strip_width(reveal);
  float vh = bounds.size.height;
  e.viewport_height = vh;
  float text_width = bounds.size.width - pass.gutter - 4 * s - pass.strip_width;

  float content = static_cast<float>(count) * lh;
  e.max_scroll_y = content > vh ? content - vh * 0.5f : 0;
  const float widest =
      std::max(static_cast<float>(max_line_columns(e)) * cw,
               widest_long_line_x(e, m, text_system, std::min(to_line(e.scroll_y / lh), count - 1),
                                  std::min(to_line((e.scroll_y + vh) / lh) + 1, count)));
  // The eight columns kept past a line's end count only once a line does not fit.
  e.max_scroll_x = widest > text_width ? widest + 8 * cw - text_width : 0.f;
  bool scrolling = advance_scroll_animation(e, now);

  float cursor_x = cursor_line_x(e, m, text_system);
  float cursor_y = static_cast<float>(e.cursor.line) * lh;
  settle_scroll(e, cursor_x, cursor_y, lh, cw, vh, text_width);

  if (auto display = reconcile_suggestion(e, focused, now)) {
    const bool rows = !display->rows.empty();
    pass.ghost = GhostPlacement{display->line, display->column,
                                rows ? 0 : text::expand_tabs(display->first_line).size(),
                                display->rows_shown * lh};
    pass.ghost_display = std::move(display);
  }
  pass.first = std::min(to_line(std::floor(e.scroll_y / lh)), count - 1);
  pass.end = std::min(to_line(std::ceil((e.scroll_y + vh) / lh)) + 1, count);
  show_line_states(e, pass.first, pass.end - 1);
  // The pair waits for the real states where the frame guessed them.
  std::optional<pairs::BracketPair> brackets;
  if (!has_selection(e) && !pass.ghost && e.line_states.near(*e.language, e.cursor.line))
    brackets = bracket_pair_at_cursor(e);

  // Long lines are shaped from a little before the view's left edge to a little past
  // its right one.
  pass.view_left = e.scroll_x - kShapeMargin * cw;
  pass.view_right = e.scroll_x + text_width + kShapeMargin * cw;
  build_line_layers(pass, frame);
  build_cursor_layers(pass, frame, brackets);
  e.focused = focused;

  frame.lines.reserve(pass.shaped.size());
  for (std::size_t i = pass.first; i < pass.end; ++i)
    frame.lines.push_back({pass.shaped[i - pass.first],
                           {line_left(*pass.shaped[i - pass.first], pass.text_origin_x, e.scroll_x),
                            pass.line_y(i)}});
  frame.strip = paint_minimap(e, bounds, s, lh, reveal, now);

  TextAreaLayout layout;
  layout.ghost = pass.ghost;
  layout.lines = std::move(pass.shaped);
  layout.parts = std::move(pass.parts);
  layout.bounds = bounds;
  layout.first_line = pass.first;
  layout.text_origin_x = pass.text_origin_x;
  layout.char_width = cw;
  layout.line_height = lh;
  e.layout = std::move(layout);

  frame.focus_handle = e.focus_handle;
  frame.text_clip = {{bounds.left() + pass.gutter, bounds.top()},
                     {bounds.size.width - pass.gutter - pass.strip_width, bounds.size.height}};
  frame.line_height = lh;
  frame.needs_frame = frame.needs_frame || revealing || scrolling || frame.strip.animating ||
                      (pass.ghost_display && pass.ghost_display->animating);
  return frame;
}

void paint_text_area(TextAreaFrame& f, gui::Bounds bounds, gui::EntityId owner,
                     gui::PaintContext& cx) {
  cx.push_clip(bounds, {});
  if (f.current_line) cx.paint_quad(*f.current_line);
  paint_quads(f.line_backgrounds, cx);
  paint_lines(f.line_numbers, f.line_height, cx);
  paint_quads(f.diagnostic_dots, cx);
  cx.push_clip(f.text_clip, {});
  paint_quads(f.indent_guides, cx);
  paint_quads(f.highlights, cx);
  paint_quads(f.selections, cx);
  paint_quads(f.bracket_boxes, cx);
  paint_lines(f.lines, f.line_height, cx);
  paint_lines(f.ghost_rows, f.line_height, cx);
  paint_quads(f.annotation_boxes, cx);
  paint_lines(f.annotations, f.line_height, cx);
  if (f.composition_underline) cx.paint_quad(*f.composition_underline);
  if (f.caret_place) cx.paint_caret(*f.caret_place, owner, f.caret.has_value(), f.caret_slide);
  cx.pop_clip();
  if (f.strip.clip) cx.push_clip(*f.strip.clip, {});
  paint_quads(f.strip.minimap, cx);
  if (f.strip.clip) cx.pop_clip();
  paint_quads(f.strip.overlay, cx);
  cx.pop_clip();
}

gui::LayoutId EditorElement::request_layout(gui::PaintContext& cx, gui::App&) {
  gui::LayoutStyle style;
  style.width = gui::relative(1);
  style.height = gui::relative(1);
  return cx.layout_engine().add(style);
}

void EditorElement::prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) {
  TextMetrics metrics = TextMetrics::measure(cx.rem_size(), settings::current().editor_font_size,
                                             settings::code_font(), app.text_system());
  gui::Instant now = app.now();
  frame_ = editor_.update(app, [&](Editor& e, gui::Context<Editor>& ecx) {
    bool focused = cx.window().is_focused(e.focus_handle.id());
    if (e.focused && !focused) publish_active_context(e, app);  // the user left the editor
    // A focused editor's caret blinks: its loop ended when it was last painted unfocused.
    if (focused && !e.blink_task.is_pending()) restart_blink(e, ecx);
    TextAreaFrame frame = layout_text_area(e, metrics, bounds, focused, app.text_system(), now);
    scan_line_states(e, ecx);
    return frame;
  });
  // The scrollbar keeps the presses over it at the window's right edge too.
  frame_.strip.hitbox = cx.insert_hitbox(frame_.strip.bounds, false, true);
}

namespace {
// A press on the scrollbar or the minimap drags it wherever the pointer goes until the
// release.
gui::PointerGesture drag_strip(gui::WeakEntity<Editor> weak) {
  gui::PointerGesture g;
  g.on_move = [weak](const gui::MouseMoveEvent& move, gui::Window&, gui::App& app) {
    weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) {
      if (strip_move(e, move, false, cx)) close_hover(e, cx);
    });
  };
  g.on_release = [weak](const gui::MouseUpEvent&, gui::Window&, gui::App& app) {
    weak.update(app, [](Editor& e, gui::Context<Editor>& cx) {
      if (!e.strip_drag) return;
      e.strip_drag.reset();
      cx.notify();
    });
  };
  return g;
}
}  // namespace

void EditorElement::paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) {
  cx.window().handle_input(frame_.focus_handle,
                           std::make_shared<EditorInputHandler>(app, editor_.downgrade()));
  paint_text_area(frame_, bounds, editor_.id(), cx);
  gui::HitboxId hitbox = frame_.strip.hitbox;
  cx.set_cursor_style(gui::CursorStyle::Arrow, hitbox);
  auto weak = editor_.downgrade();
  cx.on_mouse_event([hitbox, weak](const gui::MouseEvent& event, gui::DispatchPhase phase,
                                   gui::Window& w, gui::App& app) {
    if (phase != gui::DispatchPhase::Bubble) return;
    if (auto* down = std::get_if<gui::MouseDownEvent>(&event)) {
      if (!w.is_hovered(hitbox)) return;
      if (down->button == gui::MouseButton::Left) {
        bool dragging = false;
        weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) {
          e.focus_handle.focus(w);
          strip_press(e, down->position, cx);
          dragging = e.strip_drag.has_value();
        });
        if (dragging) w.capture_pointer(drag_strip(weak));
      } else if (down->button == gui::MouseButton::Right) {
        settings::WindowTarget target(w);
        settings::toggle_minimap(target, true);
        weak.update(app, [](Editor&, gui::Context<Editor>& cx) { cx.notify(); });
      }
      w.stop_propagation();
    } else if (auto* move = std::get_if<gui::MouseMoveEvent>(&event)) {
      bool used = false;
      weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) {
        used = strip_move(e, *move, w.is_hovered(hitbox), cx);
        // The strip is not text: the hover card closes as outside the text area.
        if (used) close_hover(e, cx);
      });
      if (used) w.stop_propagation();
    }
  });
  if (frame_.needs_frame) cx.window().request_animation_frame();
}

}  // namespace editor
