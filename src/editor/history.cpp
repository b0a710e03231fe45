// The one edit path: the undo record with its merging rule, the after-edit step, whole
// text replacement, undo, redo and snapshot restore, and the caches kept with the text.
#include <algorithm>

#include "editor/editor.h"

namespace editor {

namespace {

// Same-kind edits closer together than this merge into one undo step.
constexpr gui::Duration kMergeWindow = gui::milliseconds(900);
constexpr std::size_t kUndoLimit = 500;
// After an edit the touched lines are measured only up to this many.
constexpr std::size_t kMeasureLimit = 4000;

BufferPos clamp_to(const Buffer& buffer, BufferPos pos) {
  return buffer.clamp_position(pos);
}

}  // namespace

void Editor::push_undo(EditKind kind, gui::Context<Editor>& cx) {
  gui::Instant now = cx.now();
  bool record = kind == EditKind::Command || !last_edit_at || kind != last_edit_kind ||
                now - *last_edit_at >= kMergeWindow;
  if (record) {
    undo_stack.push_back({buffer, cursor, anchor, revision});
    if (undo_stack.size() > kUndoLimit) undo_stack.pop_front();
  }
  redo_stack.clear();
  last_edit_kind = kind;
  last_edit_at = now;
  if (kind == EditKind::Command) auto_closed.clear();
}

void Editor::after_edit(std::size_t start_line, gui::Context<Editor>& cx) {
  ++edit_count;
  revision = edit_count;
  line_states.cut_to(start_line + 1);
  long_lines.after_edit(start_line, [this](std::size_t line) { return line_text(line); });
  std::size_t last =
      std::min(buffer.line_count(), std::max({cursor.line, anchor.line, start_line}) + 1);
  std::size_t touched = last > start_line ? last - start_line : 0;
  if (longest_line_valid && touched <= kMeasureLimit) {
    for (std::size_t i = start_line; i < last; ++i)
      longest_line_columns = std::max<std::uint64_t>(
          longest_line_columns, long_lines.display_width(i, line_text(i)).value);
  } else {
    longest_line_valid = false;
  }
  goal_column.reset();
  marked_range.reset();
  note_buffer_change(start_line, cx);
  scroll_to_cursor = true;
  cursor_visible = true;
  restart_blink(cx);
  cx.notify();
}

void Editor::keep_auto_closed_in_step(TextRange replaced, std::string_view text) {
  if (auto_closed.empty()) return;
  if (replaced.start.line != replaced.end.line || text.find('\n') != std::string_view::npos) {
    auto_closed.clear();
    return;
  }
  std::size_t line = replaced.start.line;
  std::size_t c0 = replaced.start.column;
  std::size_t c1 = replaced.end.column;
  std::vector<BufferPos> kept;
  for (BufferPos p : auto_closed) {
    if (p.line != line || p.column < c0) {
      kept.push_back(p);
    } else if (p.column >= c1) {
      kept.push_back({line, p.column - (c1 - c0) + text.size()});
    }
  }
  auto_closed = std::move(kept);
}

void Editor::insert_text(std::string_view text, EditKind kind, gui::Context<Editor>& cx) {
  TextRange range = selection();
  if (text.empty() && range.start == range.end) return;
  keep_auto_closed_in_step(range, text);
  push_undo(kind, cx);
  if (range.start.line == range.end.line && text.find('\n') == std::string_view::npos) {
    line_states.note_edit(range.start.line, range.start.column, range.end.column, text.size());
    long_lines.note_edit(range.start.line, range.start.column, range.end.column, text.size());
  }
  buffer.delete_range(range);
  BufferPos end = buffer.insert(range.start, text);
  cursor = anchor = end;
  after_edit(range.start.line, cx);
}

void Editor::replace_all_text(std::string_view text, gui::Context<Editor>& cx) {
  if (text == buffer.text()) return;
  Buffer incoming = Buffer::from_text(text);
  std::size_t old_count = buffer.line_count();
  std::size_t new_count = incoming.line_count();
  std::size_t most = std::min(old_count, new_count);
  std::size_t p = 0;
  while (p < most && buffer.line(p) == incoming.line(p)) ++p;
  std::size_t q = 0;
  while (q < most - p && buffer.line(old_count - 1 - q) == incoming.line(new_count - 1 - q)) ++q;
  auto map = [&](BufferPos pos) -> BufferPos {
    if (pos.line < p) return pos;
    if (pos.line < old_count - q) return {p, 0};
    return {pos.line + new_count - old_count, pos.column};
  };
  BufferPos new_cursor = map(cursor);
  BufferPos new_anchor = map(anchor);
  push_undo(EditKind::Command, cx);
  buffer.set_text(text);
  cursor = clamp_to(buffer, new_cursor);
  anchor = clamp_to(buffer, new_anchor);
  after_edit(p, cx);
  longest_line_valid = false;
  last_edit_at.reset();
  close_completions(cx);
}

void Editor::undo(gui::Context<Editor>& cx) {
  if (undo_stack.empty()) return;
  BufferSnapshot snapshot = std::move(undo_stack.back());
  undo_stack.pop_back();
  redo_stack.push_back({buffer, cursor, anchor, revision});
  restore_snapshot(std::move(snapshot), cx);
}

void Editor::redo(gui::Context<Editor>& cx) {
  if (redo_stack.empty()) return;
  BufferSnapshot snapshot = std::move(redo_stack.back());
  redo_stack.pop_back();
  undo_stack.push_back({buffer, cursor, anchor, revision});
  restore_snapshot(std::move(snapshot), cx);
}

void Editor::restore_snapshot(BufferSnapshot snapshot, gui::Context<Editor>& cx) {
  std::size_t common = buffer.common_prefix_lines(snapshot.buffer);
  buffer = std::move(snapshot.buffer);
  cursor = clamp_to(buffer, snapshot.cursor);
  anchor = clamp_to(buffer, snapshot.anchor);
  revision = snapshot.revision;
  line_states.cut_to(common + 1);
  long_lines.clear();
  longest_line_valid = false;
  last_edit_at.reset();
  goal_column.reset();
  marked_range.reset();
  auto_closed.clear();
  close_completions(cx);
  note_buffer_change(0, cx);
  scroll_to_cursor = true;
  cursor_visible = true;
  restart_blink(cx);
  cx.notify();
}

BufferPos Editor::position_from_utf16(std::uint32_t line, std::uint32_t column) const {
  return editor::position_from_utf16(buffer, line, column);
}

std::uint64_t widest_line_columns(const text::Buffer& buffer) {
  std::uint64_t widest = 0;
  for (const auto& chunk : buffer.chunks())
    for (const auto& line : chunk->lines)
      widest = std::max<std::uint64_t>(widest, display_width(line).value);
  return widest;
}

std::uint64_t Editor::max_line_columns() {
  if (longest_line_valid) return longest_line_columns;
  longest_line_columns = widest_line_columns(buffer);
  longest_line_valid = true;
  return longest_line_columns;
}

}  // namespace editor
