// Cursor movement and selection: the one move operation and what it resets, vertical
// moves with their kept display column, line and page moves, selecting the next
// occurrence, the visible-line test, the caret blink loop and the status text.
#include <cmath>

#include "editor/complete.h"
#include "editor/editor.h"
#include "editor/ghost.h"
#include "editor/motion.h"
#include "editor/text_area.h"
#include "editor/typing.h"
#include "settings/settings.h"
#include "text/unicode.h"

namespace editor {

namespace {

constexpr gui::Duration kBlinkPeriod = gui::milliseconds(530);

// The byte offset of a position in the text joined with "\n".
std::size_t offset_of(const Buffer& buffer, BufferPos pos) {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < pos.line; ++i) offset += buffer.line(i)->size() + 1;
  return offset + pos.column;
}

// The position of a byte offset of a text joined with "\n".
BufferPos position_of(std::string_view text, std::size_t offset) {
  std::size_t line = 0;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, offset - line_start};
}

}  // namespace

void move_cursor(Editor& e, BufferPos to, bool select, gui::Context<Editor>& cx) {
  e.cursor = e.buffer.clamp_position(to);
  if (!select) e.anchor = e.cursor;
  e.goal_column.reset();
  e.last_edit_at.reset();
  e.marked_range.reset();
  e.auto_closed.clear();
  e.hover.reset();
  e.hover_task = {};
  update_completions_after_change(e, true, cx);
  clear_suggestion(e, cx);
  finish_move(e, cx);
}

void finish_move(Editor& e, gui::Context<Editor>& cx) {
  e.scroll_to_cursor = true;
  e.cursor_visible = true;
  restart_blink(e, cx);
  cx.notify();
}

void move_vertical(Editor& e, std::ptrdiff_t delta, bool select, gui::Context<Editor>& cx) {
  DisplayColumn goal = e.goal_column.value_or(display_column_at(e, e.cursor));
  auto target_line = static_cast<std::ptrdiff_t>(e.cursor.line) + delta;
  BufferPos target;
  if (target_line < 0) {
    target = {0, 0};
  } else if (static_cast<std::size_t>(target_line) >= e.buffer.line_count()) {
    target = text_end(e);
  } else {
    auto line = static_cast<std::size_t>(target_line);
    target = {line, column_at_display(line_text(e, line), goal)};
  }
  move_cursor(e, target, select, cx);
  e.goal_column = goal;
}

std::size_t page_lines(const Editor& e) {
  float line_height =
      e.layout ? e.layout->line_height : std::round(settings::current().editor_font_size * 1.6f);
  auto lines = static_cast<std::ptrdiff_t>(std::floor(e.viewport_height / line_height)) - 2;
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(lines, 1));
}

void move_line_start(Editor& e, bool select, gui::Context<Editor>& cx) {
  std::size_t first = leading_whitespace_len(line_text(e, e.cursor.line));
  move_cursor(e, {e.cursor.line, e.cursor.column == first ? 0 : first}, select, cx);
}

void select_all(Editor& e, gui::Context<Editor>& cx) {
  e.anchor = {0, 0};
  move_cursor(e, text_end(e), true, cx);
}

void jump_to_bracket(Editor& e, gui::Context<Editor>& cx) {
  auto pair = bracket_pair_at_cursor(e);
  if (!pair) return;
  BufferPos to = pair->partner;
  if (pair->partner < pair->bracket) ++to.column;
  move_cursor(e, to, false, cx);
}

void center_if_hidden(Editor& e, std::size_t line) {
  if (!e.layout || e.layout->line_height <= 0) {
    e.center_cursor = true;
    return;
  }
  double h = e.layout->line_height;
  double top = e.scroll_y / h;
  auto l = static_cast<double>(line);
  bool visible = top <= l && l < top + e.viewport_height / h - 1;
  e.center_cursor = !visible;
}

void select_next_occurrence(Editor& e, gui::Context<Editor>& cx) {
  if (!has_selection(e)) {
    TextRange run = e.buffer.word_range_at(e.cursor);
    if (run.start == run.end) return;
    e.anchor = run.start;
    move_cursor(e, run.end, true, cx);
    return;
  }
  std::string needle = e.buffer.text_in_range(selection(e));
  std::string haystack = text::normalize_newlines(e.buffer.text());
  std::size_t found = haystack.find(needle, offset_of(e.buffer, selection_end(e)));
  if (found == std::string::npos) found = haystack.find(needle);
  if (found == std::string::npos) return;
  e.anchor = position_of(haystack, found);
  move_cursor(e, position_of(haystack, found + needle.size()), true, cx);
  center_if_hidden(e, e.cursor.line);
}

void go_to_position(Editor& e, BufferPos to, gui::Context<Editor>& cx) {
  move_cursor(e, to, false, cx);
  center_if_hidden(e, e.cursor.line);
}

void select_lines(Editor& e, std::size_t first, std::size_t last, gui::Context<Editor>& cx) {
  std::size_t final_line = e.buffer.line_count() - 1;
  first = std::min(first, final_line);
  last = std::min(last, final_line);
  e.anchor = line_end(e, last);
  e.cursor = {first, 0};
  e.caret_animation.start.reset();
  e.scroll_to_cursor = true;
  e.center_cursor = true;
  e.cursor_visible = true;
  restart_blink(e, cx);
  cx.notify();
}

void restart_blink(Editor& e, gui::Context<Editor>& cx) {
  e.blink_task = cx.spawn([](gui::WeakEntity<Editor> weak, gui::App& app) -> gui::Task<> {
    for (;;) {
      // An editor without the focus shows no caret: its loop ends, and the paint that finds
      // it focused again starts it anew (every tab's editor would otherwise take a timer
      // and a step at each blink of the one shown).
      const auto shown =
          weak.update(app, [](Editor& e, gui::Context<Editor>&) { return e.focused; });
      if (!shown || !*shown) co_return;
      co_await app.timer(kBlinkPeriod);
      bool alive = weak.update(app, [&](Editor& e, gui::Context<Editor>&) {
        e.cursor_visible = e.cursor_visible ? !settings::current().cursor_blink : true;
        // Only the caret changes: the windows show or hide it without drawing the editor.
        if (e.focused) app.show_caret(weak.id(), e.cursor_visible);
      });
      if (!alive) co_return;
    }
  });
}

}  // namespace editor
