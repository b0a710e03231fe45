// Cursor movement and selection: the one move operation and what it resets, vertical
// moves with their kept display column, line and page moves, selecting the next
// occurrence, the visible-line test, the caret blink loop and the status text.
#include <cmath>

#include "editor/editor.h"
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

void Editor::move_cursor(BufferPos to, bool select, gui::Context<Editor>& cx) {
  cursor = buffer.clamp_position(to);
  if (!select) anchor = cursor;
  goal_column.reset();
  last_edit_at.reset();
  marked_range.reset();
  auto_closed.clear();
  hover.reset();
  hover_task = {};
  update_completions_after_change(true, cx);
  clear_suggestion(cx);
  finish_move(cx);
}

void Editor::finish_move(gui::Context<Editor>& cx) {
  scroll_to_cursor = true;
  cursor_visible = true;
  restart_blink(cx);
  cx.notify();
}

void Editor::move_vertical(std::ptrdiff_t delta, bool select, gui::Context<Editor>& cx) {
  DisplayColumn goal = goal_column.value_or(display_column_at(cursor));
  auto target_line = static_cast<std::ptrdiff_t>(cursor.line) + delta;
  BufferPos target;
  if (target_line < 0) {
    target = {0, 0};
  } else if (static_cast<std::size_t>(target_line) >= buffer.line_count()) {
    target = text_end();
  } else {
    auto line = static_cast<std::size_t>(target_line);
    target = {line, column_at_display(line_text(line), goal)};
  }
  move_cursor(target, select, cx);
  goal_column = goal;
}

std::size_t Editor::page_lines() const {
  float line_height =
      layout ? layout->line_height : std::round(settings::current().editor_font_size * 1.6f);
  auto lines = static_cast<std::ptrdiff_t>(std::floor(viewport_height / line_height)) - 2;
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(lines, 1));
}

void Editor::move_line_start(bool select, gui::Context<Editor>& cx) {
  std::size_t first = leading_whitespace_len(line_text(cursor.line));
  move_cursor({cursor.line, cursor.column == first ? 0 : first}, select, cx);
}

void Editor::select_all(gui::Context<Editor>& cx) {
  anchor = {0, 0};
  move_cursor(text_end(), true, cx);
}

void Editor::jump_to_bracket(gui::Context<Editor>& cx) {
  auto pair = bracket_pair_at_cursor();
  if (!pair) return;
  BufferPos to = pair->partner;
  if (pair->partner < pair->bracket) ++to.column;
  move_cursor(to, false, cx);
}

void Editor::center_if_hidden(std::size_t line) {
  if (!layout || layout->line_height <= 0) {
    center_cursor = true;
    return;
  }
  double h = layout->line_height;
  double top = scroll_y / h;
  auto l = static_cast<double>(line);
  bool visible = top <= l && l < top + viewport_height / h - 1;
  center_cursor = !visible;
}

void Editor::select_next_occurrence(gui::Context<Editor>& cx) {
  if (!has_selection()) {
    TextRange run = buffer.word_range_at(cursor);
    if (run.start == run.end) return;
    anchor = run.start;
    move_cursor(run.end, true, cx);
    return;
  }
  std::string needle = buffer.text_in_range(selection());
  std::string haystack = text::normalize_newlines(buffer.text());
  std::size_t found = haystack.find(needle, offset_of(buffer, selection_end()));
  if (found == std::string::npos) found = haystack.find(needle);
  if (found == std::string::npos) return;
  anchor = position_of(haystack, found);
  move_cursor(position_of(haystack, found + needle.size()), true, cx);
  center_if_hidden(cursor.line);
}

void Editor::go_to_position(BufferPos to, gui::Context<Editor>& cx) {
  move_cursor(to, false, cx);
  center_if_hidden(cursor.line);
}

void Editor::select_lines(std::size_t first, std::size_t last, gui::Context<Editor>& cx) {
  std::size_t final_line = buffer.line_count() - 1;
  first = std::min(first, final_line);
  last = std::min(last, final_line);
  anchor = line_end(last);
  cursor = {first, 0};
  caret_animation.start.reset();
  scroll_to_cursor = true;
  center_cursor = true;
  cursor_visible = true;
  restart_blink(cx);
  cx.notify();
}

std::string Editor::cursor_status() const {
  std::string status =
      "Ln " + std::to_string(cursor.line + 1) + ", Col " +
      std::to_string(char_count(line_text(cursor.line).substr(0, cursor.column)) + 1);
  if (has_selection())
    status += " (" + std::to_string(char_count(buffer.text_in_range(selection()))) + " selected)";
  return status;
}

void Editor::restart_blink(gui::Context<Editor>& cx) {
  blink_task = cx.spawn([](gui::WeakEntity<Editor> weak, gui::App& app) -> gui::Task<> {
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
