/*
 * Turns the scroll state into quads for the strip, and presses, drags and wheel steps back into
 * scroll offsets. paint_minimap draws from `scroll_y` and `max_scroll_y` and leaves the geometry
 * it used in `strip_layout`. strip_press and strip_move test the pointer against that record, so a
 * press before the first frame does nothing. A press stores the target and grab offset that later
 * moves turn into `scroll_y`, and the next frame draws the result.
 */
#include "editor/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "editor/language.h"
#include "editor/layers.h"
#include "editor/text_area.h"
#include "settings/settings.h"
#include "syntax/styled_runs.h"
#include "syntax/tokenizer.h"
#include "text/unicode.h"
#include "ui/theme.h"

namespace editor {

namespace {

using gui::Bounds;

constexpr gui::Duration kRevealTime = gui::milliseconds(200);
constexpr std::size_t kMinimapColumns = 80;
// Bytes enough for 80 columns of any characters.
constexpr std::size_t kMinimapBytes = 4 * kMinimapColumns;

// How much brighter the minimap's thumb and viewport box grow under the pointer.
constexpr float kThumbEmphasis = 0.08f;
constexpr float kBoxEmphasis = 0.035f;

// The kind of the span holding byte `at`; plain outside every span.
syntax::TokenKind kind_at(const std::vector<syntax::HighlightSpan>& spans, std::size_t at) {
  for (const auto& span : spans)
    if (span.start <= at && at < span.end) return span.kind;
  return syntax::TokenKind::Plain;
}

// What one minimap row is drawn with.
struct MinimapRow {
  float mx = 0;
  float y = 0;
  float s = 1;
  float reveal = 1;
};

// One bar per run of same-kind characters in the first 80 columns; white space ends a run.
void add_bars(std::string_view text, const std::vector<syntax::HighlightSpan>& spans,
              const MinimapRow& row, std::vector<gui::Quad>& out) {
  std::optional<std::pair<std::size_t, syntax::TokenKind>> open;
  auto close = [&](std::size_t end) {
    if (!open) return;
    float a = static_cast<float>(open->first);
    // The bars slide in from the right: with `s` 1 and `reveal` 0.5 a run sits 4 pixels right of
    // its final place.
    float x = row.mx + 8 * row.s + (1 - row.reveal) * 8 * row.s + a * row.s;
    gui::Hsla color = gui::rgb(syntax::token_color(open->second)).with_alpha(0.5f * row.reveal);
    out.push_back(
        fill_rect({{x, row.y}, {(static_cast<float>(end) - a) * row.s, 2 * row.s}}, color));
    open.reset();
  };
  std::size_t c = 0;
  for (std::size_t i = 0; i < text.size() && c < kMinimapColumns;) {
    auto d = text::decode_at(text, i);
    if (text::is_white_space(d.code_point)) {
      close(c);
    } else {
      syntax::TokenKind kind = kind_at(spans, i);
      if (!open || open->second != kind) {
        close(c);
        open = std::make_pair(c, kind);
      }
    }
    // A tab moves to the next multiple of 4: from column 5, (5 / 4 + 1) * 4 gives 8.
    c = d.code_point == U'\t' ? (c / 4 + 1) * 4 : c + 1;
    i += d.length;
  }
  close(std::min(c, kMinimapColumns));
}

void minimap_rows(Editor& e, Bounds bounds, float s, float r, float mx, float mw, float scroll,
                  StripLayer& layer) {
  float pitch = 3 * s;
  float vh = bounds.size.height;
  std::size_t count = e.buffer.line_count();
  auto first = static_cast<std::size_t>(std::max(0.f, std::floor(scroll / pitch)));
  std::size_t end = std::min(
      count, static_cast<std::size_t>(std::max(0.f, std::ceil((vh + scroll) / pitch))) + 1);
  if (first >= end) return;
  show_line_states(e, first, end - 1);
  BufferPos sel_start = selection_start(e);
  BufferPos sel_end = selection_end(e);
  for (std::size_t i = first; i < end; ++i) {
    float y = static_cast<float>(i) * pitch + bounds.top() - scroll;
    // Pushed before the row's bars so that they are painted over it.
    if (has_selection(e) && sel_start.line <= i && i <= sel_end.line)
      layer.minimap.push_back(fill_rect({{mx, y}, {mw, pitch}}, ui::theme::selection.fade(r)));
    std::string_view text = line_text(e, i);
    // The bars show the first 80 columns: a long line is tokenized that far only.
    auto spans = line_spans(e, i, 0, std::min(text.size(), kMinimapBytes));
    add_bars(text, spans, {mx, y, s, r}, layer.minimap);
  }
}

// Markers and the thumb of the scrollbar column, and its half of the hit-test record.
void scrollbar_column(Editor& e, Bounds bounds, float s, float lh, gui::Instant now,
                      StripLayer& layer, ScrollStripLayout& hit) {
  float vh = bounds.size.height;
  float top = bounds.top();
  float right = bounds.right();
  float lines = static_cast<float>(e.buffer.line_count()) * lh;
  // Taking in the overscroll of `max_scroll_y` keeps the markers in proportion to the thumb. The
  // floor of 1 prevents a division by zero.
  float scale = std::max({vh + e.max_scroll_y, std::isnan(lines) ? 0.f : lines, 1.f});
  auto marker = [&](std::size_t line, gui::Hsla color) {
    float y = static_cast<float>(line) * lh / scale * vh + top;
    layer.overlay.push_back(fill_rect({{right - 9 * s, y}, {6 * s, 2 * s}}, color));
    return y;
  };
  for (const auto& d : e.diagnostics) {
    if (d.severity == kSeverityError)
      marker(d.start.line, gui::rgb(ui::theme::diagnostic_error).with_alpha(0.7f));
    if (d.severity == kSeverityWarning)
      marker(d.start.line, gui::rgb(ui::theme::diagnostic_warning).with_alpha(0.7f));
  }
  if (e.find && e.find->is_open()) {
    std::optional<std::size_t> last_line;
    std::optional<float> last_y;
    for (const auto& m : e.find->matches) {
      // Both skips look only at what came before, so the matches must run from top to bottom.
      // `last_y` changes only when a marker is drawn, which keeps the markers of a dense cluster
      // at least `s` apart.
      if (last_line == m.start.line) continue;
      last_line = m.start.line;
      float y = static_cast<float>(m.start.line) * lh / scale * vh + top;
      if (last_y && y < *last_y + s) continue;
      last_y = marker(m.start.line, gui::rgb(ui::theme::accent).with_alpha(0.55f));
    }
  }
  marker(e.cursor.line, ui::theme::wash_glare);

  hit.column_rect = {{right - 12 * s, top}, {12 * s, vh}};
  if (e.max_scroll_y > 0) {
    float emphasis = e.scrollbar_emphasis.value(now);
    float ratio = std::clamp(e.scroll_y / e.max_scroll_y, 0.f, 1.f);
    // The share of the document in view: a height of 400 with 1600 to scroll gives 400 * 400 /
    // 2000 = 80 pixels. A long file still gets 24 * `s`, unless the column itself is shorter.
    float height = std::min(vh, std::max(vh * vh / (vh + e.max_scroll_y), 24 * s));
    float travel = vh - height;
    float y = top + ratio * travel;
    float width = (4 + 2 * emphasis) * s;
    layer.overlay.push_back(fill_rect(
        {{right - 3 * s - width, y}, {width, height}},
        ui::theme::wash_strong.with_alpha(ui::theme::wash_strong.a + kThumbEmphasis * emphasis),
        width / 2));
    // The hit area spans the full column width, wider than the drawn thumb.
    hit.thumb_rect = Bounds{{hit.column_rect.left(), y}, {12 * s, height}};
    hit.thumb_travel = travel;
  } else {
    hit.thumb_travel = 0;
  }
  hit.line_height = lh;
  hit.max_scroll_y = e.max_scroll_y;
}

}  // namespace

// The first call makes a tween with equal ends, so a minimap that is on from the start shows
// without sliding; later calls follow the setting.
std::pair<float, bool> minimap_reveal(Editor& e, gui::Instant now) {
  float target = settings::current().minimap ? 1.f : 0.f;
  if (!e.minimap_reveal_tween) {
    e.minimap_reveal_tween = gui::Tween{now, kRevealTime, target, target};
  } else {
    e.minimap_reveal_tween->retarget(target, now);
  }
  const gui::Tween& t = *e.minimap_reveal_tween;
  return {t.value(now), t.from != t.to && !t.is_done(now)};
}

StripLayer paint_minimap(Editor& e, Bounds bounds, float s, float lh, float r, gui::Instant now) {
  StripLayer layer;
  float vh = bounds.size.height;
  float top = bounds.top();
  float ratio = e.max_scroll_y > 0 ? std::clamp(e.scroll_y / e.max_scroll_y, 0.f, 1.f) : 0;
  // A dragged part stays emphasized after the pointer has left it.
  auto on = [&](StripTarget t) { return e.strip_hover == t || e.strip_drag == t; };
  e.scrollbar_emphasis.retarget(on(StripTarget::Scrollbar) ? 1.f : 0.f, now);
  e.minimap_emphasis.retarget(on(StripTarget::Minimap) ? 1.f : 0.f, now);

  // At full reveal this holds the 80 columns with 8 * `s` on either side.
  float mw = 96 * s * r;
  float mx = bounds.right() - 12 * s - mw;
  layer.bounds = {{mx, top}, {12 * s + mw, vh}};
  ScrollStripLayout hit;
  hit.strip_rect = layer.bounds;
  // Below this the minimap's rectangles stay empty, so strip_hit cannot match it.
  if (r > 0.005f) {
    float pitch = 3 * s;
    float content = pitch * static_cast<float>(e.buffer.line_count());
    // A minimap taller than the view scrolls in step with the text: 1000 lines at pitch 3 in a
    // height of 600 leave 2400 to scroll, so 1200 at `ratio` 0.5.
    float scroll = content > vh ? ratio * (content - vh) : 0;
    minimap_rows(e, bounds, s, r, mx, mw, scroll, layer);
    float emphasis = e.minimap_emphasis.value(now);
    Bounds box{{mx, e.scroll_y / lh * pitch + top - scroll}, {mw, vh / lh * pitch}};
    layer.overlay.push_back(fill_rect(
        box, ui::theme::wash_faint.with_alpha(ui::theme::wash_faint.a + kBoxEmphasis * emphasis)
                 .fade(r)));
    layer.overlay.push_back(
        fill_rect({{mx, top}, {std::max(s, 1.f), vh}}, ui::theme::wash_faint.fade(r)));
    // How far the box moves on screen over the whole scroll range. With `lh` 20, pitch 3, 1000
    // lines and a height of 600, a `max_scroll_y` of 19700 is 2955 minimap pixels; the minimap's
    // own scroll takes 2400 of them, leaving 555.
    hit.box_travel = e.max_scroll_y / lh * pitch - std::max(0.f, content - vh);
    hit.minimap_rect = Bounds{{mx, top}, {mw, vh}};
    hit.viewport_box = box;
    hit.minimap_scroll = scroll;
    layer.clip = hit.minimap_rect;
  }
  hit.minimap_pitch = 3 * s;
  scrollbar_column(e, bounds, s, lh, now, layer, hit);
  e.strip_layout = hit;
  layer.animating = !e.scrollbar_emphasis.is_done(now) || !e.minimap_emphasis.is_done(now);
  return layer;
}

namespace {

bool inside(const Bounds& b, gui::Point p) {
  return p.x >= b.left() && p.x <= b.right() && p.y >= b.top() && p.y <= b.bottom();
}

// What a point of the strip hits: the column (with the thumb) before the minimap (with
// its viewport box).
std::optional<std::pair<StripTarget, std::optional<Bounds>>> strip_hit(const ScrollStripLayout& l,
                                                                       gui::Point p) {
  // The column and the minimap share an edge and `inside` includes edges, so this order gives it
  // to the column. Without scrolling the thumb is empty: the column can be hovered but strip_press
  // ignores it.
  if (inside(l.column_rect, p)) return std::make_pair(StripTarget::Scrollbar, l.thumb_rect);
  if (l.minimap_rect && inside(*l.minimap_rect, p))
    return std::make_pair(StripTarget::Minimap, l.viewport_box);
  return std::nullopt;
}

}  // namespace

void strip_press(Editor& e, gui::Point at, gui::Context<Editor>& cx) {
  if (!e.strip_layout) return;
  const ScrollStripLayout& l = *e.strip_layout;
  auto hit = strip_hit(l, at);
  if (!hit || !hit->second) return;
  StripTarget target = hit->first;
  Bounds rect = *hit->second;
  float top = l.column_rect.top();
  float height = l.column_rect.size.height;
  float grab;
  // strip_hit has already checked x. A press on the thumb or box keeps its offset, so the first
  // move does not make it jump.
  if (at.y >= rect.top() && at.y < rect.bottom()) {
    grab = at.y - rect.top();
  } else {
    float to;
    if (target == StripTarget::Scrollbar) {
      // Centres the thumb on the pointer; a thumb without travel would divide by zero.
      to = l.thumb_travel <= 0
               ? 0
               : (at.y - top - rect.size.height / 2) / l.thumb_travel * l.max_scroll_y;
    } else {
      to = (at.y - top + l.minimap_scroll) / l.minimap_pitch * l.line_height - height / 2;
    }
    to = std::clamp(to, 0.f, std::max(0.f, l.max_scroll_y));
    e.scroll_animation = ScrollAnimation{cx.now(), e.scroll_y, to};
    // A drag that follows the jump holds the thumb or box by its middle.
    grab = rect.size.height / 2;
  }
  e.strip_drag = target;
  e.strip_grab_offset = grab;
  close_hover(e, cx);
  cx.notify();
}

bool strip_move(Editor& e, const gui::MouseMoveEvent& event, bool over_strip,
                gui::Context<Editor>& cx) {
  if (e.strip_drag) {
    // The button is no longer down, so the drag ends here and the move goes on to the hover
    // handling.
    if (event.pressed_button != gui::MouseButton::Left) {
      e.strip_drag.reset();
      cx.notify();
    } else {
      if (e.strip_layout) {
        const ScrollStripLayout& l = *e.strip_layout;
        // The travel stands for the whole scroll range: with travel 300 and 1800 to scroll, a
        // thumb top 150 below the column's top gives 900.
        float travel = *e.strip_drag == StripTarget::Scrollbar ? l.thumb_travel : l.box_travel;
        if (travel > 0) {
          float top = l.column_rect.top();
          e.scroll_y =
              std::clamp((event.position.y - top - e.strip_grab_offset) / travel, 0.f, 1.f) *
              e.max_scroll_y;
          // A jump still running would overwrite `scroll_y` at the next layout.
          e.scroll_animation.reset();
        }
      }
      cx.notify();
      return true;
    }
  }
  if (e.dragging) return false;
  if (over_strip && e.strip_layout) {
    if (auto hit = strip_hit(*e.strip_layout, event.position)) {
      if (e.strip_hover != hit->first) {
        e.strip_hover = hit->first;
        cx.notify();
      }
      return true;
    }
  }
  if (e.strip_hover) {
    e.strip_hover.reset();
    cx.notify();
  }
  return false;
}

void scroll_wheel(Editor& e, const gui::ScrollDelta& delta, float rem_size,
                  gui::Context<Editor>& cx) {
  // Matches text_line_height: with a rem of 16 pixels, font size 14 gives round(22.4) = 22 pixels
  // a line.
  float line = rem_size * 0.0625f * std::round(settings::current().editor_font_size * 1.6f);
  gui::Point d = delta.pixels(line);
  e.scroll_y = std::clamp(e.scroll_y - d.y, 0.f, std::max(0.f, e.max_scroll_y));
  e.scroll_x = std::clamp(e.scroll_x - d.x, 0.f, std::max(0.f, e.max_scroll_x));
  e.scroll_animation.reset();
  // The text moves from under the card and the pointer: the card, or the answer still
  // awaited for it, would point at another line.
  close_hover(e, cx);
  cx.notify();
}

}  // namespace editor
