// Typed text: the platform text-input operations on the cursor line (UTF-16 at that
// boundary), closing a markup tag on ">", the bracket and quote rules, Backspace and
// the bracket pair at the cursor.
#include <algorithm>

#include "editor/editor.h"
#include "text/unicode.h"

namespace editor {

namespace {

// A markup tag is closed only when its "<" lies this many lines above the caret at most.
constexpr std::size_t kTagWindowLines = 32;

std::string utf8(char32_t c) {
  std::string out;
  text::append_utf8(out, c);
  return out;
}

std::optional<char32_t> char_at(std::string_view line, std::size_t column) {
  if (column >= line.size()) return std::nullopt;
  return text::decode_at(line, column).code_point;
}

std::optional<char32_t> char_before(std::string_view line, std::size_t column) {
  if (column == 0 || column > line.size()) return std::nullopt;
  return text::decode_before(line, column).code_point;
}

// The only character of a text, when it is exactly one.
std::optional<char32_t> single_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto d = text::decode_at(text, 0);
  if (d.length != text.size()) return std::nullopt;
  return d.code_point;
}

bool only_spaces(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

bool Editor::type_pair_char(char32_t c, gui::Context<Editor>& cx) {
  auto closer = pairs::closer_for(*language, c);
  std::string typed = utf8(c);
  if (has_selection()) {
    if (!closer) return false;
    BufferPos start = selection_start();
    std::string inner = buffer.text_in_range(selection());
    insert_text(typed + inner + utf8(*closer), EditKind::Command, cx);
    anchor = {start.line, start.column + typed.size()};
    cursor = text::position_after(anchor, inner);
    // The closer was put there for the user, as a typed opener's is: typing over the
    // selection and then the closer steps over it.
    auto_closed.push_back(cursor);
    return true;
  }
  std::string_view line = line_text(cursor.line);
  auto next = char_at(line, cursor.column);
  auto prev = char_before(line, cursor.column);
  if (next == c && std::find(auto_closed.begin(), auto_closed.end(), cursor) != auto_closed.end()) {
    std::erase(auto_closed, cursor);
    cursor.column += typed.size();
    anchor = cursor;
    last_edit_at.reset();
    finish_move(cx);
    return true;
  }
  if (auto opener = pairs::bracket_opener(c);
      opener && cursor.column > 0 && is_blank(line.substr(0, cursor.column))) {
    if (auto found = code().find_matching_bracket(cursor, false, static_cast<char>(*opener),
                                                  static_cast<char>(c), 1)) {
      anchor = {cursor.line, 0};
      insert_text(buffer.line_indent(found->line) + typed, EditKind::Typing, cx);
      return true;
    }
  }
  if (!closer) return false;
  if (code().in_comment_at(cursor)) return false;
  if (pairs::is_pairing_quote(*language, c)) {
    ensure_line_states(cursor.line);
    const syntax::LineState& state = line_states.at(cursor.line);
    bool starts_inside = state.kind == syntax::LineState::Kind::String &&
                         static_cast<unsigned char>(state.quote) == c;
    if (pairs::ends_inside_string(line.substr(0, cursor.column), c, starts_inside)) return false;
    if (prev && (text::char_class(*prev) == text::CharClass::Word || *prev == c)) return false;
  }
  if (!pairs::may_pair_before(next)) return false;
  std::string closing = utf8(*closer);
  insert_text(typed + closing, EditKind::Typing, cx);
  cursor.column -= closing.size();
  anchor = cursor;
  auto_closed.push_back(cursor);
  return true;
}

void Editor::backspace(gui::Context<Editor>& cx) {
  std::string_view line = line_text(cursor.line);
  bool pair_deleted = false;
  if (!has_selection() && cursor.column > 0 && cursor.column < line.size()) {
    char32_t p = *char_before(line, cursor.column);
    char32_t n = *char_at(line, cursor.column);
    if (pairs::bracket_closer(p) == n || (p == n && pairs::is_pairing_quote(*language, p))) {
      anchor = buffer.prev_grapheme(cursor);
      cursor = buffer.next_grapheme(cursor);
      pair_deleted = true;
    }
  }
  if (!pair_deleted && !has_selection()) {
    if (cursor.column > 0 && only_spaces(line.substr(0, cursor.column))) {
      anchor = {cursor.line, 4 * ((cursor.column - 1) / 4)};
    } else {
      anchor = buffer.prev_grapheme(cursor);
    }
  }
  insert_text("", EditKind::Deleting, cx);
  update_completions_after_change(false, cx);
  schedule_suggestion(cx);
}

std::optional<pairs::BracketPair> Editor::bracket_pair_at_cursor() {
  if (bracket_cache && bracket_cache->cursor == cursor && bracket_cache->revision == revision)
    return bracket_cache->pair;
  auto pair = pairs::bracket_pair_at(code(), cursor);
  bracket_cache = BracketCache{cursor, revision, pair};
  return pair;
}

bool Editor::close_markup_tag(gui::Context<Editor>& cx) {
  auto kind = pairs::markup_kind(path);
  if (!kind || has_selection() || code().in_comment_at(cursor)) return false;
  std::size_t last = cursor.line;
  std::size_t first = last >= kTagWindowLines ? last - kTagWindowLines : 0;
  std::string window;
  std::vector<std::size_t> starts;
  for (std::size_t l = first; l <= last; ++l) {
    if (l > first) window += '\n';
    starts.push_back(window.size());
    std::string_view text = line_text(l);
    window += l == last ? text.substr(0, cursor.column) : text;
  }
  std::string_view rest_of_line = line_text(last).substr(cursor.column);
  for (std::size_t at = window.rfind('<'); at != std::string::npos;
       at = at == 0 ? std::string::npos : window.rfind('<', at - 1)) {
    auto tag = pairs::open_tag_at(std::string_view(window).substr(at), *kind);
    if (!tag) continue;
    std::size_t index = static_cast<std::size_t>(
                            std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) -
                        1;
    if (!code().is_code_at({first + index, at - starts[index]})) continue;
    if (rest_of_line.starts_with(*tag)) return false;
    insert_text(">" + *tag, EditKind::Typing, cx);
    cursor.column -= tag->size();
    anchor = cursor;
    return true;
  }
  return false;
}

std::optional<TextRange> Editor::resolve_input_range(std::optional<gui::Utf16Range> range) const {
  std::string_view line = line_text(cursor.line);
  if (range) {
    // A reversed range from the platform counts as the same stretch.
    std::size_t a = byte_column(line, Utf16Offset{range->start});
    std::size_t b = byte_column(line, Utf16Offset{range->end});
    return TextRange{{cursor.line, std::min(a, b)}, {cursor.line, std::max(a, b)}};
  }
  if (marked_range)
    return TextRange{{cursor.line, std::min(marked_range->start, line.size())},
                     {cursor.line, std::min(marked_range->end, line.size())}};
  return std::nullopt;
}

void Editor::replace_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text,
                                   gui::Context<Editor>& cx) {
  bool replacing = range || marked_range;
  if (auto r = resolve_input_range(range)) {
    anchor = r->start;
    cursor = r->end;
  }
  if (!replacing) {
    if (auto c = single_char(text)) {
      if ((*c == U'>' && close_markup_tag(cx)) || type_pair_char(*c, cx)) {
        after_text_input(text, cx);
        return;
      }
    }
  }
  if (text.empty()) {
    insert_text("", EditKind::Deleting, cx);
    schedule_suggestion(cx);
    return;
  }
  insert_text(text, EditKind::Typing, cx);
  after_text_input(text, cx);
}

void Editor::replace_and_mark_text_in_range(std::optional<gui::Utf16Range> range,
                                            std::string_view text,
                                            std::optional<gui::Utf16Range> selected,
                                            gui::Context<Editor>& cx) {
  if (auto r = resolve_input_range(range)) {
    anchor = r->start;
    cursor = r->end;
  }
  BufferPos start = selection_start();
  insert_text(text, EditKind::Typing, cx);
  if (!text.empty()) {
    marked_range = MarkedRange{start.column, start.column + text.size()};
    if (selected) {
      anchor = {start.line, start.column + byte_column(text, Utf16Offset{selected->start})};
      cursor = {start.line, start.column + byte_column(text, Utf16Offset{selected->end})};
    }
  } else if (selected) {
    cursor = anchor = start;
  }
  cx.notify();
}

gui::Utf16Selection Editor::input_selected_range() const {
  std::string_view line = line_text(cursor.line);
  std::size_t a = cursor.column;
  std::size_t b = anchor.line == cursor.line ? anchor.column : cursor.column;
  return {{utf16_offset(line, std::min(a, b)).units, utf16_offset(line, std::max(a, b)).units},
          cursor < anchor};
}

std::optional<gui::Utf16Range> Editor::input_marked_range() const {
  if (!marked_range) return std::nullopt;
  std::string_view line = line_text(cursor.line);
  return gui::Utf16Range{utf16_offset(line, marked_range->start).units,
                         utf16_offset(line, marked_range->end).units};
}

std::pair<std::string, gui::Utf16Range> Editor::input_text_for_range(gui::Utf16Range range) const {
  std::string_view line = line_text(cursor.line);
  std::size_t a = byte_column(line, Utf16Offset{range.start});
  std::size_t b = std::max(a, byte_column(line, Utf16Offset{range.end}));
  return {std::string(line.substr(a, b - a)),
          {utf16_offset(line, a).units, utf16_offset(line, b).units}};
}

}  // namespace editor
