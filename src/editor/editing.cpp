// The editing commands: line commands, newline with automatic indentation, comment
// toggling, indent and outdent, the deletions, and cut, copy and paste.
#include <algorithm>

#include "editor/complete.h"
#include "editor/editing.h"
#include "editor/editor.h"
#include "editor/ghost.h"
#include "editor/text_area.h"
#include "gui/platform.h"
#include "text/unicode.h"

namespace editor {

namespace {

// Carries out the editing commands on the editor's buffer, cursor and anchor. Commands that change
// whole lines take the inclusive line range of the selection, record an undo step before touching
// the buffer, move cursor and anchor to match, and then call after_edit with the first changed
// line. Commands that replace the selection with text hand that work to insert_text instead.
// Checks that find nothing to do come before the undo step, so such a call leaves no step behind.
std::vector<std::string> copy_lines(const Buffer& buffer, std::size_t first, std::size_t last) {
  std::vector<std::string> lines;
  for (std::size_t i = first; i <= last; ++i) lines.emplace_back(*buffer.line(i));
  return lines;
}

// The last non-white-space character before `column`, or none.
std::optional<char32_t> last_non_space_before(std::string_view line, std::size_t column) {
  std::size_t i = std::min(column, line.size());
  while (i > 0) {
    // Steps back by whole characters, so a character of several bytes is never split.
    auto d = text::decode_before(line, i);
    if (!text::is_white_space(d.code_point)) return d.code_point;
    i -= d.length;
  }
  return std::nullopt;
}

// The first non-white-space character at or after `column`, or none.
std::optional<char32_t> first_non_space_from(std::string_view line, std::size_t column) {
  for (std::size_t i = std::min(column, line.size()); i < line.size();) {
    auto d = text::decode_at(line, i);
    if (!text::is_white_space(d.code_point)) return d.code_point;
    i += d.length;
  }
  return std::nullopt;
}

// A position's column after `removed` bytes went from its line at byte `at`.
std::size_t shift_left(std::size_t column, std::size_t at, std::size_t removed) {
  if (column <= at) return column;
  // A column inside the removed bytes falls back to their start. With 3 bytes removed at 4, column
  // 9 becomes 6, 5 becomes 4 and 2 stays.
  return column >= at + removed ? column - removed : at;
}

}  // namespace

void delete_line(Editor& e, gui::Context<Editor>& cx) {
  auto [first, last] = selected_lines(e);
  std::size_t column = e.cursor.column;
  e.push_undo(EditKind::Command, cx);
  e.buffer.splice_lines(first, last + 1, {});
  // The buffer keeps at least one line, which also stops line_count() - 1 below from wrapping
  // around.
  if (e.buffer.line_count() == 0) e.buffer.splice_lines(0, 0, {std::string()});
  // The cursor lands on the line that moved up into the gap, or on the new last line when the end
  // was deleted. Clamping fits the old column to a shorter line.
  e.cursor = e.anchor =
      e.buffer.clamp_position({std::min(first, e.buffer.line_count() - 1), column});
  e.after_edit(first, cx);
}

void move_line(Editor& e, bool up, gui::Context<Editor>& cx) {
  auto [first, last] = selected_lines(e);
  if (up ? first == 0 : last + 1 >= e.buffer.line_count()) return;
  e.push_undo(EditKind::Command, cx);
  if (up) {
    std::string moved = e.buffer.remove_line(first - 1);
    e.buffer.splice_lines(last, last, {std::move(moved)});
    --e.cursor.line;
    --e.anchor.line;
    e.after_edit(first - 1, cx);
  } else {
    std::string moved = e.buffer.remove_line(last + 1);
    e.buffer.splice_lines(first, first, {std::move(moved)});
    ++e.cursor.line;
    ++e.anchor.line;
    e.after_edit(first, cx);
  }
}

void duplicate_line(Editor& e, bool down, gui::Context<Editor>& cx) {
  auto [first, last] = selected_lines(e);
  e.push_undo(EditKind::Command, cx);
  // The copies are made as separate strings before the splice changes the buffer. They go below
  // the block in both directions; the direction only decides whether the selection moves onto
  // them.
  e.buffer.splice_lines(last + 1, last + 1, copy_lines(e.buffer, first, last));
  if (down) {
    std::size_t count = last - first + 1;
    e.cursor.line += count;
    e.anchor.line += count;
  }
  e.after_edit(first, cx);
}

void new_line_above(Editor& e, gui::Context<Editor>& cx) {
  std::size_t line = selection_start(e).line;
  std::string indent = e.buffer.line_indent(line);
  e.push_undo(EditKind::Command, cx);
  // Taken before the indentation string is moved into the buffer.
  std::size_t width = indent.size();
  e.buffer.splice_lines(line, line, {std::move(indent)});
  e.cursor = e.anchor = {line, width};
  e.after_edit(line, cx);
}

void new_line_below(Editor& e, gui::Context<Editor>& cx) {
  // Moving to the line end first means newline splits off no text and only adds the indented line.
  e.cursor = e.anchor = line_end(e, e.cursor.line);
  newline(e, cx);
}

void newline(Editor& e, gui::Context<Editor>& cx) {
  BufferPos start = selection_start(e);
  BufferPos end = selection_end(e);
  std::string_view line = line_text(e, start.line);
  // The indentation is cut at the cursor: at column 2 of a line indented by 8, the new line gets
  // 2. It is a copy, because the view into the line must not be used after the insertion.
  std::string indent(line.substr(0, std::min(leading_whitespace_len(line), start.column)));
  auto before = last_non_space_before(line, start.column);
  auto after = first_non_space_from(line_text(e, end.line), end.column);
  bool opening = (before && pairs::bracket_closer(*before)) ||
                 (before == U':' && e.language->name == "Python");
  // White space between the two brackets is ignored, so "{  }" counts as a pair too.
  bool between = before && after && pairs::bracket_closer(*before) == *after;
  insert_text(e, "\n" + indent + (opening ? e.indent_unit : ""), EditKind::Command, cx);
  // The second break puts the closer on its own line at the outer indentation, and the cursor goes
  // back to the indented line between. This insertion goes straight to the buffer, so long_lines
  // has to be told separately.
  if (between) {
    BufferPos kept = e.cursor;
    e.buffer.insert(e.cursor, "\n" + indent);
    e.long_lines.after_edit(kept.line, [&e](std::size_t line) { return line_text(e, line); });
    e.cursor = e.anchor = kept;
  }
  schedule_suggestion(e, cx);
}

void toggle_comment(Editor& e, gui::Context<Editor>& cx) {
  if (!e.language->line_comment) return;
  std::string_view token = *e.language->line_comment;
  auto [first, last] = selected_lines(e);
  std::vector<std::size_t> taken;
  // Blank lines neither receive a token nor influence the choice between adding and removing.
  for (std::size_t i = first; i <= last; ++i)
    if (!is_blank(line_text(e, i))) taken.push_back(i);
  if (taken.empty()) return;
  // One uncommented line is enough to comment them all. Lines that were already commented then get
  // a second token, which the next toggle takes off again.
  bool uncomment = std::all_of(taken.begin(), taken.end(), [&](std::size_t i) {
    std::string_view l = line_text(e, i);
    return l.substr(leading_whitespace_len(l)).starts_with(token);
  });
  e.push_undo(EditKind::Command, cx);
  if (uncomment) {
    for (std::size_t i : taken) {
      std::string& l = e.buffer.line_mut(i);
      std::size_t w = leading_whitespace_len(l);
      // One space after the token goes with it: for the token "//", "// x" loses 3 bytes and "//x"
      // loses 2.
      std::size_t removed =
          token.size() + (l.size() > w + token.size() && l[w + token.size()] == ' ');
      l.erase(w, removed);
      for (BufferPos* p : {&e.cursor, &e.anchor})
        if (p->line == i && p->column > w)
          p->column = std::max(p->column >= removed ? p->column - removed : 0, w);
    }
  } else {
    std::size_t m = SIZE_MAX;
    // The smallest indentation puts the tokens in one column: lines indented by 4 and 8 both get
    // theirs at 4. No line is shorter than this, so the insertion is always in range.
    for (std::size_t i : taken) m = std::min(m, leading_whitespace_len(line_text(e, i)));
    std::string inserted = std::string(token) + " ";
    for (std::size_t i : taken) {
      e.buffer.line_mut(i).insert(m, inserted);
      for (BufferPos* p : {&e.cursor, &e.anchor})
        if (p->line == i && p->column >= m) p->column += inserted.size();
    }
  }
  e.after_edit(taken.front(), cx);
}

void indent(Editor& e, gui::Context<Editor>& cx) {
  auto [first, last] = selected_lines(e);
  if (last > first) {
    e.push_undo(EditKind::Command, cx);
    for (std::size_t i = first; i <= last; ++i) {
      // Empty lines are left alone so that they do not gain trailing white space.
      if (line_text(e, i).empty()) continue;
      e.buffer.line_mut(i).insert(0, e.indent_unit);
      for (BufferPos* p : {&e.cursor, &e.anchor})
        if (p->line == i && p->column != 0) p->column += e.indent_unit.size();
    }
    e.after_edit(first, cx);
    return;
  }
  if (e.indent_unit == "\t") {
    insert_text(e, "\t", EditKind::Command, cx);
  } else {
    BufferPos start = selection_start(e);
    std::size_t d = display_column_at(e, start).value;
    // Fills up to the next multiple of 4: from column 6 it adds 2 spaces, from column 8 a full 4.
    insert_text(e, std::string(4 - d % 4, ' '), EditKind::Command, cx);
  }
  schedule_suggestion(e, cx);
}

void outdent(Editor& e, gui::Context<Editor>& cx) {
  auto [first, last] = selected_lines(e);
  // Counts what one step takes off: a single leading tab, or up to four leading spaces. A line
  // starting with two spaces and a tab loses just the spaces.
  auto removable = [&](std::size_t i) -> std::size_t {
    std::string_view l = line_text(e, i);
    if (l.starts_with('\t')) return 1;
    std::size_t spaces = 0;
    while (spaces < 4 && spaces < l.size() && l[spaces] == ' ') ++spaces;
    return spaces;
  };
  bool any = false;
  for (std::size_t i = first; i <= last; ++i) any = any || removable(i) > 0;
  if (!any) return;
  e.push_undo(EditKind::Command, cx);
  for (std::size_t i = first; i <= last; ++i) {
    std::size_t n = removable(i);
    if (n == 0) continue;
    e.buffer.line_mut(i).erase(0, n);
    for (BufferPos* p : {&e.cursor, &e.anchor})
      if (p->line == i) p->column = shift_left(p->column, 0, n);
  }
  e.after_edit(first, cx);
}

void delete_to(Editor& e, BufferPos other_end, gui::Context<Editor>& cx) {
  // An existing selection is deleted as it is and other_end is ignored. Otherwise the anchor moves
  // there, making the range to delete a selection.
  if (!has_selection(e)) e.anchor = other_end;
  insert_text(e, "", EditKind::Deleting, cx);
  update_completions_after_change(e, false, cx);
  schedule_suggestion(e, cx);
}

void copy(Editor& e, gui::Context<Editor>& cx) {
  // Without a selection the whole line is taken, with a line break added.
  std::string text = has_selection(e) ? e.buffer.text_in_range(selection(e))
                                      : std::string(line_text(e, e.cursor.line)) + "\n";
  if (cx.app().has_platform())
    cx.app().platform().write_to_clipboard(gui::ClipboardItem::of_text(std::move(text)));
}

void cut(Editor& e, gui::Context<Editor>& cx) {
  // The copy has to come first, while the text is still in the buffer. Both steps treat a missing
  // selection as the cursor's line.
  copy(e, cx);
  if (has_selection(e)) {
    insert_text(e, "", EditKind::Command, cx);
  } else {
    delete_line(e, cx);
  }
}

void paste(Editor& e, gui::Context<Editor>& cx) {
  if (!cx.app().has_platform()) return;
  auto item = cx.app().platform().read_from_clipboard();
  if (!item) return;
  auto text = item->text();
  if (!text) return;
  insert_text(e, *text, EditKind::Command, cx);
}

bool line_starts_with_closer(const Editor& e, std::size_t line) {
  std::string_view l = line_text(e, line);
  std::string_view rest = l.substr(leading_whitespace_len(l));
  // The word "end" counts only when it is the whole rest of the line or a space follows, so
  // "endpoint" does not match.
  return rest.starts_with(')') || rest.starts_with(']') || rest.starts_with('}') || rest == "end" ||
         rest.starts_with("end ");
}

}  // namespace editor
