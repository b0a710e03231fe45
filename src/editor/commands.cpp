// The editing commands: line commands, newline with automatic indentation, comment
// toggling, indent and outdent, the deletions, and cut, copy and paste.
#include <algorithm>

#include "editor/editor.h"
#include "gui/platform.h"
#include "text/unicode.h"

namespace editor {

namespace {

// Copies into owned strings, `last` included, so the result can be spliced back into the same
// buffer.
std::vector<std::string> copy_lines(const Buffer& buffer, std::size_t first, std::size_t last) {
  std::vector<std::string> lines;
  for (std::size_t i = first; i <= last; ++i) lines.emplace_back(*buffer.line(i));
  return lines;
}

// The last non-white-space character before `column`, or none.
std::optional<char32_t> last_non_space_before(std::string_view line, std::size_t column) {
  std::size_t i = std::min(column, line.size());
  while (i > 0) {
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
  // A column inside the removed bytes falls back to `at`: with `at` 0 and 4 removed, column 2
  // becomes 0 and column 6 becomes 2.
  if (column <= at) return column;
  return column >= at + removed ? column - removed : at;
}

}  // namespace

void Editor::delete_line(gui::Context<Editor>& cx) {
  auto [first, last] = selected_lines();
  std::size_t column = cursor.column;
  push_undo(EditKind::Command, cx);
  buffer.splice_lines(first, last + 1, {});
  // The buffer keeps at least one line, which `line_count() - 1` below relies on.
  if (buffer.line_count() == 0) buffer.splice_lines(0, 0, {std::string()});
  cursor = anchor = buffer.clamp_position({std::min(first, buffer.line_count() - 1), column});
  after_edit(first, cx);
}

void Editor::move_line(bool up, gui::Context<Editor>& cx) {
  auto [first, last] = selected_lines();
  // Returns before the undo step, so a move blocked by the buffer's edge records nothing.
  if (up ? first == 0 : last + 1 >= buffer.line_count()) return;
  push_undo(EditKind::Command, cx);
  if (up) {
    std::string moved = buffer.remove_line(first - 1);
    buffer.splice_lines(last, last, {std::move(moved)});
    --cursor.line;
    --anchor.line;
    after_edit(first - 1, cx);
  } else {
    std::string moved = buffer.remove_line(last + 1);
    buffer.splice_lines(first, first, {std::move(moved)});
    ++cursor.line;
    ++anchor.line;
    after_edit(first, cx);
  }
}

void Editor::duplicate_line(bool down, gui::Context<Editor>& cx) {
  auto [first, last] = selected_lines();
  push_undo(EditKind::Command, cx);
  buffer.splice_lines(last + 1, last + 1, copy_lines(buffer, first, last));
  // The copy goes below in both directions; only the selection differs: it moves `count` lines
  // onto the copy for down, and stays on the upper lines for up.
  if (down) {
    std::size_t count = last - first + 1;
    cursor.line += count;
    anchor.line += count;
  }
  after_edit(first, cx);
}

void Editor::new_line_above(gui::Context<Editor>& cx) {
  std::size_t line = selection_start().line;
  std::string indent = buffer.line_indent(line);
  push_undo(EditKind::Command, cx);
  std::size_t width = indent.size();
  buffer.splice_lines(line, line, {std::move(indent)});
  cursor = anchor = {line, width};
  after_edit(line, cx);
}

void Editor::new_line_below(gui::Context<Editor>& cx) {
  // Dropping the selection first keeps newline from replacing it.
  cursor = anchor = line_end(cursor.line);
  newline(cx);
}

void Editor::newline(gui::Context<Editor>& cx) {
  BufferPos start = selection_start();
  BufferPos end = selection_end();
  std::string_view line = line_text(start.line);
  // Capped at the start column, so a break inside the indentation repeats only the part before the
  // cursor. It is a copy because the edit below may change the line it was read from.
  std::string indent(line.substr(0, std::min(leading_whitespace_len(line), start.column)));
  auto before = last_non_space_before(line, start.column);
  auto after = first_non_space_from(line_text(end.line), end.column);
  bool opening =
      (before && pairs::bracket_closer(*before)) || (before == U':' && language->name == "Python");
  // A missing closer never equals `*after`, so this holds only for a matching pair such as {}.
  bool between = before && after && pairs::bracket_closer(*before) == *after;
  insert_text("\n" + indent + (opening ? indent_unit : ""), EditKind::Command, cx);
  // Between a pair, a second break sends the closer to its own line: with four-space indents,
  // `{|}` becomes `{`, a line of four spaces and `}`, and the cursor is put back on the middle
  // one.
  if (between) {
    BufferPos kept = cursor;
    buffer.insert(cursor, "\n" + indent);
    long_lines.after_edit(kept.line, [this](std::size_t line) { return line_text(line); });
    cursor = anchor = kept;
  }
  schedule_suggestion(cx);
}

void Editor::toggle_comment(gui::Context<Editor>& cx) {
  if (!language->line_comment) return;
  std::string_view token = *language->line_comment;
  auto [first, last] = selected_lines();
  std::vector<std::size_t> taken;
  for (std::size_t i = first; i <= last; ++i)
    if (!is_blank(line_text(i))) taken.push_back(i);
  if (taken.empty()) return;
  // One uncommented line among the non-blank ones makes the whole selection get commented.
  bool uncomment = std::all_of(taken.begin(), taken.end(), [&](std::size_t i) {
    std::string_view l = line_text(i);
    return l.substr(leading_whitespace_len(l)).starts_with(token);
  });
  push_undo(EditKind::Command, cx);
  if (uncomment) {
    for (std::size_t i : taken) {
      std::string& l = buffer.line_mut(i);
      std::size_t w = leading_whitespace_len(l);
      std::size_t removed =
          token.size() + (l.size() > w + token.size() && l[w + token.size()] == ' ');
      l.erase(w, removed);
      // Columns past the token move left but not into the indentation: with `w` 4 and 3 bytes
      // removed, 10 becomes 7 and 5 becomes 4.
      for (BufferPos* p : {&cursor, &anchor})
        if (p->line == i && p->column > w)
          p->column = std::max(p->column >= removed ? p->column - removed : 0, w);
    }
  } else {
    // The shallowest indentation is used for every line taken, so the tokens line up and deeper
    // lines keep their extra indentation after the token.
    std::size_t m = SIZE_MAX;
    for (std::size_t i : taken) m = std::min(m, leading_whitespace_len(line_text(i)));
    std::string inserted = std::string(token) + " ";
    for (std::size_t i : taken) {
      buffer.line_mut(i).insert(m, inserted);
      for (BufferPos* p : {&cursor, &anchor})
        if (p->line == i && p->column >= m) p->column += inserted.size();
    }
  }
  after_edit(taken.front(), cx);
}

void Editor::indent(gui::Context<Editor>& cx) {
  auto [first, last] = selected_lines();
  if (last > first) {
    push_undo(EditKind::Command, cx);
    for (std::size_t i = first; i <= last; ++i) {
      if (line_text(i).empty()) continue;
      buffer.line_mut(i).insert(0, indent_unit);
      // An end at column 0 stays there, so a selection from the line's start takes in the new
      // indentation.
      for (BufferPos* p : {&cursor, &anchor})
        if (p->line == i && p->column != 0) p->column += indent_unit.size();
    }
    after_edit(first, cx);
    return;
  }
  if (indent_unit == "\t") {
    insert_text("\t", EditKind::Command, cx);
  } else {
    BufferPos start = selection_start();
    std::size_t d = display_column_at(start).value;
    // Fills up to the next tab stop: display column 6 gets 2 spaces, column 8 gets 4.
    insert_text(std::string(4 - d % 4, ' '), EditKind::Command, cx);
  }
  schedule_suggestion(cx);
}

void Editor::outdent(gui::Context<Editor>& cx) {
  auto [first, last] = selected_lines();
  // One level is a single leading tab or up to four leading spaces.
  auto removable = [&](std::size_t i) -> std::size_t {
    std::string_view l = line_text(i);
    if (l.starts_with('\t')) return 1;
    std::size_t spaces = 0;
    while (spaces < 4 && spaces < l.size() && l[spaces] == ' ') ++spaces;
    return spaces;
  };
  bool any = false;
  // Looks first, so that nothing to remove means no undo step.
  for (std::size_t i = first; i <= last; ++i) any = any || removable(i) > 0;
  if (!any) return;
  push_undo(EditKind::Command, cx);
  for (std::size_t i = first; i <= last; ++i) {
    std::size_t n = removable(i);
    if (n == 0) continue;
    buffer.line_mut(i).erase(0, n);
    for (BufferPos* p : {&cursor, &anchor})
      if (p->line == i) p->column = shift_left(p->column, 0, n);
  }
  after_edit(first, cx);
}

void Editor::delete_to(BufferPos other_end, gui::Context<Editor>& cx) {
  // An existing selection is deleted instead and `other_end` is ignored; otherwise the span from
  // the cursor to it becomes the selection that the empty insert replaces.
  if (!has_selection()) anchor = other_end;
  insert_text("", EditKind::Deleting, cx);
  update_completions_after_change(false, cx);
  schedule_suggestion(cx);
}

void Editor::copy(gui::Context<Editor>& cx) {
  // Without a selection the whole line is copied with a line break, matching the whole-line
  // deletion in cut.
  std::string text = has_selection() ? buffer.text_in_range(selection())
                                     : std::string(line_text(cursor.line)) + "\n";
  if (cx.app().has_platform())
    cx.app().platform().write_to_clipboard(gui::ClipboardItem::of_text(std::move(text)));
}

void Editor::cut(gui::Context<Editor>& cx) {
  copy(cx);
  if (has_selection()) {
    insert_text("", EditKind::Command, cx);
  } else {
    delete_line(cx);
  }
}

void Editor::paste(gui::Context<Editor>& cx) {
  if (!cx.app().has_platform()) return;
  auto item = cx.app().platform().read_from_clipboard();
  if (!item) return;
  auto text = item->text();
  if (!text) return;
  insert_text(*text, EditKind::Command, cx);
}

bool Editor::line_starts_with_closer(std::size_t line) const {
  std::string_view l = line_text(line);
  std::string_view rest = l.substr(leading_whitespace_len(l));
  // `end` counts only alone or before a space, so `endpoint` doesn't match.
  return rest.starts_with(')') || rest.starts_with(']') || rest.starts_with('}') || rest == "end" ||
         rest.starts_with("end ");
}

}  // namespace editor
