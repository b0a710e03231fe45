// Typed text: the platform text-input operations on the cursor line (UTF-16 at that
// boundary), closing a markup tag on ">", the bracket and quote rules, Backspace and
// the bracket pair at the cursor.
#include <algorithm>

#include "editor/complete.h"
#include "editor/editor.h"
#include "editor/ghost.h"
#include "editor/motion.h"
#include "editor/text_area.h"
#include "editor/typing.h"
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

// Empty at or past the line's end, so a caller can tell "nothing follows" from a real character.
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
  // One code point has to span the whole text: a pasted word, or a letter followed by a combining
  // mark, gives nothing and is inserted as plain text.
  if (d.length != text.size()) return std::nullopt;
  return d.code_point;
}

bool only_spaces(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

// The rules run in a fixed order: wrap a selection, step over a closer, realign a closing bracket,
// then insert a pair. False means the text is unchanged, so the caller still has to insert the
// character.
bool type_pair_char(Editor& e, char32_t c, gui::Context<Editor>& cx) {
  auto closer = pairs::closer_for(*e.language, c);
  std::string typed = utf8(c);
  if (has_selection(e)) {
    if (!closer) return false;
    BufferPos start = selection_start(e);
    // Copied out before the insertion below replaces the selection.
    std::string inner = e.buffer.text_in_range(selection(e));
    insert_text(e, typed + inner + utf8(*closer), EditKind::Command, cx);
    // The inner text stays selected, so a second opener nests. Wrapping "abc" from column 4 in "("
    // puts the anchor at 5 and the cursor at 8, just before the ")".
    e.anchor = {start.line, start.column + typed.size()};
    e.cursor = text::position_after(e.anchor, inner);
    // The closer was put there for the user, as a typed opener's is: typing over the
    // selection and then the closer steps over it.
    e.auto_closed.push_back(e.cursor);
    return true;
  }
  std::string_view line = line_text(e, e.cursor.line);
  auto next = char_at(line, e.cursor.column);
  auto prev = char_before(line, e.cursor.column);
  // Only a closer recorded in `auto_closed` at this very position is stepped over; before any
  // other one the character is typed as usual.
  if (next == c &&
      std::find(e.auto_closed.begin(), e.auto_closed.end(), e.cursor) != e.auto_closed.end()) {
    std::erase(e.auto_closed, e.cursor);
    e.cursor.column += typed.size();
    e.anchor = e.cursor;
    e.last_edit_at.reset();
    finish_move(e, cx);
    return true;
  }
  if (auto opener = pairs::bracket_opener(c);
      opener && e.cursor.column > 0 && is_blank(line.substr(0, e.cursor.column))) {
    if (auto found = code(e).find_matching_bracket(e.cursor, false, static_cast<char>(*opener),
                                                   static_cast<char>(c), 1)) {
      // The blank prefix is selected so that the insertion swaps it for the indent of the opener's
      // line. With 8 spaces before the caret and an opener line indented by 4, the line then
      // starts with 4 spaces and the bracket.
      e.anchor = {e.cursor.line, 0};
      insert_text(e, e.buffer.line_indent(found->line) + typed, EditKind::Typing, cx);
      return true;
    }
  }
  if (!closer) return false;
  if (code(e).in_comment_at(e.cursor)) return false;
  if (pairs::is_pairing_quote(*e.language, c)) {
    // The state read next must have been computed for this line; it tells whether a string from an
    // earlier line is still open here.
    ensure_line_states(e, e.cursor.line);
    const syntax::LineState& state = e.line_states.at(e.cursor.line);
    bool starts_inside = state.kind == syntax::LineState::Kind::String &&
                         static_cast<unsigned char>(state.quote) == c;
    // Inside an open string the typed quote ends it, and a pair would leave one quote too many.
    if (pairs::ends_inside_string(line.substr(0, e.cursor.column), c, starts_inside)) return false;
    // After a word character the quote may be an apostrophe, as in "don't"; after the same quote,
    // a third one must not bring a fourth.
    if (prev && (text::char_class(*prev) == text::CharClass::Word || *prev == c)) return false;
  }
  if (!pairs::may_pair_before(next)) return false;
  std::string closing = utf8(*closer);
  insert_text(e, typed + closing, EditKind::Typing, cx);
  // The cursor goes back between the two, and only then is its place recorded, since that is where
  // the closer stands. "(" typed at column 4 leaves the cursor and the record at 5.
  e.cursor.column -= closing.size();
  e.anchor = e.cursor;
  e.auto_closed.push_back(e.cursor);
  return true;
}

// Each case only widens the selection over what must go; the single empty insertion at the end
// deletes it. An existing selection is deleted as it is.
void backspace(Editor& e, gui::Context<Editor>& cx) {
  std::string_view line = line_text(e, e.cursor.line);
  bool pair_deleted = false;
  // With a character on both sides of the caret, the two dereferences below are valid.
  if (!has_selection(e) && e.cursor.column > 0 && e.cursor.column < line.size()) {
    char32_t p = *char_before(line, e.cursor.column);
    char32_t n = *char_at(line, e.cursor.column);
    if (pairs::bracket_closer(p) == n || (p == n && pairs::is_pairing_quote(*e.language, p))) {
      // The anchor is taken first, because the next line moves the cursor it is computed from.
      e.anchor = e.buffer.prev_grapheme(e.cursor);
      e.cursor = e.buffer.next_grapheme(e.cursor);
      pair_deleted = true;
    }
  }
  if (!pair_deleted && !has_selection(e)) {
    if (e.cursor.column > 0 && only_spaces(line.substr(0, e.cursor.column))) {
      // Back to the previous multiple of 4: column 8 goes to 4, 6 to 4 and 3 to 0. Subtracting 1
      // first keeps a caret already on a stop from staying put. Bytes equal columns here because
      // the prefix is all spaces.
      e.anchor = {e.cursor.line, 4 * ((e.cursor.column - 1) / 4)};
    } else {
      e.anchor = e.buffer.prev_grapheme(e.cursor);
    }
  }
  insert_text(e, "", EditKind::Deleting, cx);
  update_completions_after_change(e, false, cx);
  schedule_suggestion(e, cx);
}

std::optional<pairs::BracketPair> bracket_pair_at_cursor(Editor& e) {
  // A cached "no pair" counts as an answer too, so the search runs again only after the cursor or
  // the revision changes.
  if (e.bracket_cache && e.bracket_cache->cursor == e.cursor &&
      e.bracket_cache->revision == e.revision)
    return e.bracket_cache->pair;
  auto pair = pairs::bracket_pair_at(code(e), e.cursor);
  e.bracket_cache = BracketCache{e.cursor, e.revision, pair};
  return pair;
}

bool close_markup_tag(Editor& e, gui::Context<Editor>& cx) {
  auto kind = pairs::markup_kind(e.path);
  if (!kind || has_selection(e) || code(e).in_comment_at(e.cursor)) return false;
  std::size_t last = e.cursor.line;
  std::size_t first = last >= kTagWindowLines ? last - kTagWindowLines : 0;
  std::string window;
  std::vector<std::size_t> starts;
  for (std::size_t l = first; l <= last; ++l) {
    if (l > first) window += '\n';
    starts.push_back(window.size());
    std::string_view text = line_text(e, l);
    window += l == last ? text.substr(0, e.cursor.column) : text;
  }
  std::string_view rest_of_line = line_text(e, last).substr(e.cursor.column);
  // Tries the nearest "<" first and walks back. At offset 0 it must stop, since `at - 1` would
  // wrap and restart the search from the end.
  for (std::size_t at = window.rfind('<'); at != std::string::npos;
       at = at == 0 ? std::string::npos : window.rfind('<', at - 1)) {
    auto tag = pairs::open_tag_at(std::string_view(window).substr(at), *kind);
    if (!tag) continue;
    // Finds the line holding `at`: with starts 0, 6 and 12, offset 8 gives index 1, column 2. The
    // first start is 0, so the subtraction can't underflow.
    std::size_t index = static_cast<std::size_t>(
                            std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) -
                        1;
    if (!code(e).is_code_at({first + index, at - starts[index]})) continue;
    // The closing text already follows the caret, so the ">" is left to ordinary typing.
    if (rest_of_line.starts_with(*tag)) return false;
    insert_text(e, ">" + *tag, EditKind::Typing, cx);
    e.cursor.column -= tag->size();
    e.anchor = e.cursor;
    return true;
  }
  return false;
}

// Columns come back in bytes. An explicit range wins over the composition; nothing means the
// caller keeps the current selection as its target.
std::optional<TextRange> resolve_input_range(const Editor& e,
                                             std::optional<gui::Utf16Range> range) {
  std::string_view line = line_text(e, e.cursor.line);
  if (range) {
    // A reversed range from the platform counts as the same stretch.
    std::size_t a = byte_column(line, Utf16Offset{range->start});
    std::size_t b = byte_column(line, Utf16Offset{range->end});
    return TextRange{{e.cursor.line, std::min(a, b)}, {e.cursor.line, std::max(a, b)}};
  }
  if (e.marked_range)
    return TextRange{{e.cursor.line, std::min(e.marked_range->start, line.size())},
                     {e.cursor.line, std::min(e.marked_range->end, line.size())}};
  return std::nullopt;
}

void replace_text_in_range(Editor& e, std::optional<gui::Utf16Range> range, std::string_view text,
                           gui::Context<Editor>& cx) {
  // Pairing is skipped when a range or a composition is replaced, so a bracket committed that way
  // goes in alone.
  bool replacing = range || e.marked_range;
  if (auto r = resolve_input_range(e, range)) {
    e.anchor = r->start;
    e.cursor = r->end;
  }
  if (!replacing) {
    if (auto c = single_char(text)) {
      if ((*c == U'>' && close_markup_tag(e, cx)) || type_pair_char(e, *c, cx)) {
        after_text_input(e, text, cx);
        return;
      }
    }
  }
  if (text.empty()) {
    insert_text(e, "", EditKind::Deleting, cx);
    schedule_suggestion(e, cx);
    return;
  }
  insert_text(e, text, EditKind::Typing, cx);
  after_text_input(e, text, cx);
}

void replace_and_mark_text_in_range(Editor& e, std::optional<gui::Utf16Range> range,
                                    std::string_view text, std::optional<gui::Utf16Range> selected,
                                    gui::Context<Editor>& cx) {
  if (auto r = resolve_input_range(e, range)) {
    e.anchor = r->start;
    e.cursor = r->end;
  }
  // Taken before the insertion, which moves the cursor; the mark and the new selection are both
  // counted from it.
  BufferPos start = selection_start(e);
  insert_text(e, text, EditKind::Typing, cx);
  if (!text.empty()) {
    e.marked_range = MarkedRange{start.column, start.column + text.size()};
    if (selected) {
      // `selected` counts UTF-16 units within the new text, not the line. For "éa" inserted at
      // column 4, offset 1 lands on column 6, as "é" takes two bytes.
      e.anchor = {start.line, start.column + byte_column(text, Utf16Offset{selected->start})};
      e.cursor = {start.line, start.column + byte_column(text, Utf16Offset{selected->end})};
    }
  } else if (selected) {
    e.cursor = e.anchor = start;
  }
  cx.notify();
}

gui::Utf16Selection input_selected_range(const Editor& e) {
  std::string_view line = line_text(e, e.cursor.line);
  std::size_t a = e.cursor.column;
  // An anchor on another line can't be expressed on the cursor line, so the range is then empty at
  // the cursor.
  std::size_t b = e.anchor.line == e.cursor.line ? e.anchor.column : e.cursor.column;
  return {{utf16_offset(line, std::min(a, b)).units, utf16_offset(line, std::max(a, b)).units},
          e.cursor < e.anchor};
}

std::optional<gui::Utf16Range> input_marked_range(const Editor& e) {
  if (!e.marked_range) return std::nullopt;
  std::string_view line = line_text(e, e.cursor.line);
  return gui::Utf16Range{utf16_offset(line, e.marked_range->start).units,
                         utf16_offset(line, e.marked_range->end).units};
}

std::pair<std::string, gui::Utf16Range> input_text_for_range(const Editor& e,
                                                             gui::Utf16Range range) {
  std::string_view line = line_text(e, e.cursor.line);
  std::size_t a = byte_column(line, Utf16Offset{range.start});
  // A reversed range yields empty text at its start, unlike in `resolve_input_range`, which swaps
  // the ends. The range returned is worked out again from the byte columns actually used.
  std::size_t b = std::max(a, byte_column(line, Utf16Offset{range.end}));
  return {std::string(line.substr(a, b - a)),
          {utf16_offset(line, a).units, utf16_offset(line, b).units}};
}

// Only the mark goes; the composed text stays in the buffer as ordinary text.
void input_unmark(Editor& e) {
  e.marked_range.reset();
}

}  // namespace editor
