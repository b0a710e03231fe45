// The one edit path: the undo record with its merging rule, the after-edit step, whole
// text replacement, undo, redo and snapshot restore, and the caches kept with the text.
#include <algorithm>

#include "editor/complete.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/language.h"
#include "editor/motion.h"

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

// Has to run before the text changes, because it stores the state to return to. A merged edit
// stores nothing: the snapshot from the start of the run stands for all of it. Time is measured
// from the previous edit, so typing at 0, 800 and 1600 ms is one step.
void Editor::push_undo(EditKind kind, gui::Context<Editor>& cx) {
  gui::Instant now = cx.now();
  bool record = kind == EditKind::Command || !last_edit_at || kind != last_edit_kind ||
                now - *last_edit_at >= kMergeWindow;
  if (record) {
    undo_stack.push_back({buffer, cursor, anchor, revision});
    if (undo_stack.size() > kUndoLimit) undo_stack.pop_front();
  }
  // Cleared for merged edits as well, since the redo states continue from a text that is now being
  // changed.
  redo_stack.clear();
  last_edit_kind = kind;
  last_edit_at = now;
  if (kind == EditKind::Command) auto_closed.clear();
}

// Expects buffer, cursor and anchor to be in their new state already, because the cursor tells how
// far the edit reached.
void Editor::after_edit(std::size_t start_line, gui::Context<Editor>& cx) {
  // The counter is not turned back by undo, so a revision number is not used for two different
  // texts. After three edits and one undo the revision is 2, and the next edit makes it 4.
  ++edit_count;
  revision = edit_count;
  line_states.cut_to(start_line + 1);
  long_lines.after_edit(start_line, [this](std::size_t line) { return line_text(*this, line); });
  std::size_t last =
      std::min(buffer.line_count(), std::max({cursor.line, anchor.line, start_line}) + 1);
  std::size_t touched = last > start_line ? last - start_line : 0;
  // The maximum only grows here. If the longest line gets shorter, the old width stays until the
  // value is marked invalid and max_line_columns scans everything again.
  if (longest_line_valid && touched <= kMeasureLimit) {
    for (std::size_t i = start_line; i < last; ++i)
      longest_line_columns = std::max<std::uint64_t>(
          longest_line_columns, long_lines.display_width(i, line_text(*this, i)).value);
  } else {
    longest_line_valid = false;
  }
  goal_column.reset();
  marked_range.reset();
  note_buffer_change(*this, start_line, cx);
  scroll_to_cursor = true;
  cursor_visible = true;
  restart_blink(*this, cx);
  cx.notify();
}

// Needs the range as it was before the edit. Replacing columns 4 to 6 with three characters moves
// a position at 9 to 10; one inside the replaced part is dropped. For an insertion exactly at a
// position, the position moves right with the text.
void keep_auto_closed_in_step(Editor& e, TextRange replaced, std::string_view text) {
  if (e.auto_closed.empty()) return;
  if (replaced.start.line != replaced.end.line || text.find('\n') != std::string_view::npos) {
    e.auto_closed.clear();
    return;
  }
  std::size_t line = replaced.start.line;
  std::size_t c0 = replaced.start.column;
  std::size_t c1 = replaced.end.column;
  std::vector<BufferPos> kept;
  for (BufferPos p : e.auto_closed) {
    if (p.line != line || p.column < c0) {
      kept.push_back(p);
    } else if (p.column >= c1) {
      kept.push_back({line, p.column - (c1 - c0) + text.size()});
    }
  }
  e.auto_closed = std::move(kept);
}

void insert_text(Editor& e, std::string_view text, EditKind kind, gui::Context<Editor>& cx) {
  TextRange range = selection(e);
  if (text.empty() && range.start == range.end) return;
  keep_auto_closed_in_step(e, range, text);
  // The positions above and the snapshot here need the old text, so both come before the deletion.
  // The edit notes below use the old columns too.
  e.push_undo(kind, cx);
  if (range.start.line == range.end.line && text.find('\n') == std::string_view::npos) {
    e.line_states.note_edit(range.start.line, range.start.column, range.end.column, text.size());
    e.long_lines.note_edit(range.start.line, range.start.column, range.end.column, text.size());
  }
  e.buffer.delete_range(range);
  BufferPos end = e.buffer.insert(range.start, text);
  e.cursor = e.anchor = end;
  e.after_edit(range.start.line, cx);
}

// An equal text returns early and leaves the undo and redo stacks alone. Otherwise the lines
// shared at the start and end are found, so that the cursor can stay with its line.
void replace_all_text(Editor& e, std::string_view text, gui::Context<Editor>& cx) {
  if (text == e.buffer.text()) return;
  Buffer incoming = Buffer::from_text(text);
  std::size_t old_count = e.buffer.line_count();
  std::size_t new_count = incoming.line_count();
  std::size_t most = std::min(old_count, new_count);
  std::size_t p = 0;
  while (p < most && e.buffer.line(p) == incoming.line(p)) ++p;
  // Limited to the lines not counted in `p`, so that a line is never matched from both ends. Going
  // from "a", "a" to "a" gives p = 1 and q = 0.
  std::size_t q = 0;
  while (q < most - p && e.buffer.line(old_count - 1 - q) == incoming.line(new_count - 1 - q)) ++q;
  auto map = [&](BufferPos pos) -> BufferPos {
    if (pos.line < p) return pos;
    if (pos.line < old_count - q) return {p, 0};
    return {pos.line + new_count - old_count, pos.column};
  };
  BufferPos new_cursor = map(e.cursor);
  BufferPos new_anchor = map(e.anchor);
  e.push_undo(EditKind::Command, cx);
  e.buffer.set_text(text);
  // Clamping is needed when only lines at the end were removed: line `p` then lies past the last
  // one.
  e.cursor = clamp_to(e.buffer, new_cursor);
  e.anchor = clamp_to(e.buffer, new_anchor);
  e.after_edit(p, cx);
  // after_edit measures only as far as cursor and anchor, while changed lines may lie further
  // down.
  e.longest_line_valid = false;
  e.last_edit_at.reset();
  close_completions(e, cx);
}

namespace {

// Restores the last snapshot of `from`, keeping the text as it is now on `to`: undo goes
// from the undo stack to the redo stack, redo the other way.
template <class From, class To>
void step_history(Editor& e, From& from, To& to, gui::Context<Editor>& cx) {
  if (from.empty()) return;
  BufferSnapshot snapshot = std::move(from.back());
  from.pop_back();
  to.push_back({e.buffer, e.cursor, e.anchor, e.revision});
  restore_snapshot(e, std::move(snapshot), cx);
}

}  // namespace

void undo(Editor& e, gui::Context<Editor>& cx) {
  step_history(e, e.undo_stack, e.redo_stack, cx);
}

void redo(Editor& e, gui::Context<Editor>& cx) {
  step_history(e, e.redo_stack, e.undo_stack, cx);
}

// Does not go through push_undo, so the redo stack survives.
void restore_snapshot(Editor& e, BufferSnapshot snapshot, gui::Context<Editor>& cx) {
  // Compared before the buffer is replaced, while both texts are still there.
  std::size_t common = e.buffer.common_prefix_lines(snapshot.buffer);
  e.buffer = std::move(snapshot.buffer);
  e.cursor = clamp_to(e.buffer, snapshot.cursor);
  e.anchor = clamp_to(e.buffer, snapshot.anchor);
  // The old number returns with the old text, so whatever compares revisions sees the same state
  // again.
  e.revision = snapshot.revision;
  e.line_states.cut_to(common + 1);
  e.long_lines.clear();
  e.longest_line_valid = false;
  e.last_edit_at.reset();
  e.goal_column.reset();
  e.marked_range.reset();
  e.auto_closed.clear();
  close_completions(e, cx);
  note_buffer_change(e, 0, cx);
  e.scroll_to_cursor = true;
  e.cursor_visible = true;
  restart_blink(e, cx);
  cx.notify();
}

BufferPos position_from_utf16(const Editor& e, std::uint32_t line, std::uint32_t column) {
  return editor::position_from_utf16(e.buffer, line, column);
}

std::uint64_t widest_line_columns(const text::Buffer& buffer) {
  std::uint64_t widest = 0;
  for (const auto& chunk : buffer.chunks())
    for (const auto& line : chunk->lines)
      widest = std::max<std::uint64_t>(widest, display_width(line).value);
  return widest;
}

// Scans the whole buffer only after the cached width was marked invalid.
std::uint64_t max_line_columns(Editor& e) {
  if (e.longest_line_valid) return e.longest_line_columns;
  e.longest_line_columns = widest_line_columns(e.buffer);
  e.longest_line_valid = true;
  return e.longest_line_columns;
}

}  // namespace editor
