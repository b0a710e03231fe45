// The completion menu of an editor: when completions are asked for, how a server reply
// or the word fallback opens or refreshes the menu, how the menu follows typing,
// deletion and moves and closes, accepting an item (snippets, additional edits, the
// late resolve), resolving the selected item, the keys' operations and the wheel.
#include "editor/complete.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "actions/editor_completion_commands.h"
#include "editor/editor.h"
#include "editor/ghost.h"
#include "editor/history.h"
#include "editor/language.h"
#include "editor/tasks.h"
#include "editor/text_area.h"
#include "gui/app.h"
#include "lsp/position.h"
#include "lsp/snippet.h"
#include "syntax/tokenizer.h"
#include "text/fuzzy.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace editor {

// Buffer words the fallback looks at, besides the typed word.
inline constexpr std::size_t kFallbackWords = 4000;

namespace {

using Cx = gui::Context<Editor>;

// Every selection change restarts this wait through schedule_resolve_selected, so holding an arrow
// key down does not ask the server about each row passed.
constexpr gui::Duration kResolveDelay = gui::milliseconds(70);
// The wait before an incomplete list is asked for again. Each further refilter raises the
// generation, so only the last key of a quick burst leads to a request.
constexpr gui::Duration kIncompleteDelay = gui::milliseconds(160);
// A word list built from an older revision is still used until it reaches this age; one whose
// revision matches the editor's is used at any age.
constexpr gui::Duration kWordCacheLife = gui::milliseconds(2000);
// Pixels of one row for wheel deltas given in pixels.
constexpr float kWheelRowPx = 19.8f;

// Looks at the first byte alone and knows only the ASCII digits; empty text gives false.
bool starts_with_digit(std::string_view text) {
  return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

// Gives the code point only when the text is exactly one character. Empty text and longer input,
// such as a paste, give nothing, which after_text_input takes as a reason to close the menu.
std::optional<char32_t> single_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  text::Decoded d = text::decode_at(text, 0);
  if (d.length != text.size()) return std::nullopt;
  return d.code_point;
}

// The leading White_Space characters of a line.
std::string_view leading_space(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    text::Decoded d = text::decode_at(line, i);
    if (!text::is_white_space(d.code_point)) break;
    i += d.length;
  }
  return line.substr(0, i);
}

// The selected item, as a copy, and whether its additional edits are still to be asked.
struct Accepted {
  lsp::CompletionItem item;
  bool fetch_edits = false;
};

// The path, the server handle and the item's JSON come in by value because the coroutine runs on
// after its caller has returned and the menu may have changed. The editor is held weakly, so a
// pending resolve does not keep it alive.
gui::Task<> resolve_later(gui::WeakEntity<Editor> self, gui::App& app,
                          gui::Entity<lsp::LanguageServer> server, std::filesystem::path path,
                          std::size_t index, lsp::Json raw) {
  co_await app.timer(kResolveDelay);
  std::optional<gui::Task<Result<lsp::CompletionItem>>> request;
  bool alive = self.update(app, [&](Editor& e, Cx& cx) {
    // Pending text changes go out before the request, so the server resolves against the text the
    // editor now holds.
    flush_lsp_changes(e, cx);
    auto r =
        server.update(app, [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& scx) {
          return s.resolve_completion(path, raw, scx);
        });
    if (r.ok()) request.emplace(std::move(*r));
  });
  // There is nothing to wait for when the editor went away during the delay or the server did not
  // take the request.
  if (!alive || !request) co_return;
  Result<lsp::CompletionItem> item = co_await *request;
  if (!item.ok()) co_return;
  // The index means a place in the item list the request was made for, and
  // store_resolved_completion cannot tell one list from another. This rests on show_completions
  // and close_completions resetting resolve_task before they replace or drop the list.
  self.update(
      app, [&](Editor& e, Cx& cx) { store_resolved_completion(e, index, std::move(*item), cx); });
}

// The resolve after an accept of an item whose edits were not known yet. Its edits are
// only good for the text the server resolved against, so they are dropped when the
// editor's text changed since the accept.
gui::Task<> resolve_after_accept(gui::WeakEntity<Editor> self, gui::App& app,
                                 gui::Task<Result<lsp::CompletionItem>> request,
                                 std::uint64_t revision, std::size_t undo_depth) {
  Result<lsp::CompletionItem> item = co_await request;
  if (!item.ok() || item->additional_edits.empty()) co_return;
  self.update(app, [&](Editor& e, Cx& cx) {
    if (e.revision != revision) return;
    // The edits join the undo step of the accept only while the undo stack is as deep as it was
    // just after it; otherwise they become a step of their own.
    apply_text_edits(e, item->additional_edits, e.undo_stack.size() == undo_depth, cx);
  });
}

}  // namespace

// ---- where the word starts ----

BufferPos word_start(const Editor& e) {
  // Walks back from the cursor one character at a time, in byte columns, until a character that is
  // not part of a word. With the cursor at column 7 behind "foo.bar" it stops at the dot and
  // returns column 4. Without a word before the cursor, the cursor's own column comes back.
  std::string_view line = line_text(e, e.cursor.line);
  std::size_t column = std::min(e.cursor.column, line.size());
  while (column > 0) {
    text::Decoded d = text::decode_before(line, column);
    if (!text::is_word_char(d.code_point)) break;
    column -= d.length;
  }
  return {e.cursor.line, column};
}

bool cursor_in_comment_or_string(Editor& e) {
  // The token kinds are read from the stored line states, so these must be brought up to the
  // cursor's line first; this is why the editor is not const here.
  ensure_line_states(e, e.cursor.line);
  auto kind = e.line_states.last_kind_before(e.buffer, *e.language, e.cursor.line, e.cursor.column);
  return kind == syntax::TokenKind::String || kind == syntax::TokenKind::Comment;
}

// ---- following the text ----

void after_text_input(Editor& e, std::string_view text, Cx& cx) {
  schedule_suggestion(e, cx);
  const bool rows = e.completion && e.completion->visible_count() > 0;
  // A suggestion at the cursor wins over a menu that shows no rows, and no new request is made
  // either. A menu with rows stays and follows the typing below.
  if (suggestion_at_cursor(e) && !rows) {
    close_completions(e, cx);
    return;
  }
  std::optional<char32_t> c = single_char(text);
  if (!c) {
    close_completions(e, cx);
    return;
  }
  const bool word = text::is_word_char(*c);
  if (e.completion) {
    // A word character typed inside the menu's word only narrows the list. Any other character
    // closes the menu and goes on below, since it may itself be a trigger that opens a new one.
    if (word && e.cursor.line == e.completion->word_start.line &&
        e.cursor.column >= e.completion->word_start.column) {
      refilter_completions(e, cx);
      return;
    }
    close_completions(e, cx);
  }
  std::optional<char32_t> trigger;
  if (e.lsp_document) {
    const auto& triggers = e.lsp_document->server.read(cx.app()).capabilities().trigger_characters;
    if (std::find(triggers.begin(), triggers.end(), *c) != triggers.end()) trigger = c;
  }
  if (!trigger && !word) return;
  const BufferPos start = word_start(e);
  // A word that begins with a digit is a number being typed: after "12a" the word starts at "1",
  // so nothing is asked. A trigger character that is no word character skips this test.
  if (word && starts_with_digit(line_text(e, e.cursor.line).substr(start.column))) return;
  // The reply still awaited for this word will do, because show_completions takes its query from
  // the text at the time of the reply. If "f" was asked for and "fo" stands there when the answer
  // comes, the list is filtered by "fo".
  if (e.pending_completion_start == start && e.completion_task.is_pending()) return;
  request_completions(e, trigger, false, cx);
}

void update_completions_after_change(Editor& e, bool require_word, Cx& cx) {
  if (!e.completion) return;
  const BufferPos start = e.completion->word_start;
  // A cursor exactly at the word's start still keeps the menu, with an empty query; one step
  // further left, or another line, closes it.
  bool keep = e.cursor.line == start.line && e.cursor.column >= start.column;
  if (keep && require_word)
    keep = text::all_word_chars(
        line_text(e, e.cursor.line).substr(start.column, e.cursor.column - start.column));
  if (keep) {
    refilter_completions(e, cx);
  } else {
    close_completions(e, cx);
  }
}

// ---- requests and replies ----

void request_completions(Editor& e, std::optional<char32_t> trigger, bool manual, Cx& cx) {
  BufferPos start = word_start(e);
  if (trigger) {
    std::string_view line = line_text(e, e.cursor.line);
    char32_t before =
        e.cursor.column > 0 ? text::decode_before(line, e.cursor.column).code_point : U' ';
    if (!text::is_word_char(before)) start = e.cursor;
  }
  // Raising the generation makes the reply of any earlier request stale, since show_completions
  // compares the number it was given with this one.
  const std::uint64_t g = ++e.completion_generation;
  // The server measures its edit ranges at this cursor. accept_completion needs it later to carry
  // a range's end over to where the cursor has moved since.
  e.completion_request_cursor = e.cursor;
  if (e.lsp_document && e.lsp_document->server.read(cx.app()).status().is_ready()) {
    // The server must know the current text before it is given a position in it.
    flush_lsp_changes(e, cx);
    // The protocol counts columns in UTF-16 units while the editor counts bytes: behind "éa" the
    // byte column is 3 and the column sent is 2.
    const auto character = lsp::utf16_column(line_text(e, e.cursor.line), e.cursor.column);
    const auto line = static_cast<std::uint32_t>(e.cursor.line);
    auto reply = e.lsp_document->server.update(
        cx.app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& scx) {
          return s.request_completion(e.lsp_document->path, line, character, trigger, scx);
        });
    if (reply.ok()) {
      // Set only once a request is really under way; after_text_input uses it together with the
      // task to avoid asking twice for the same word.
      e.pending_completion_start = start;
      auto apply = [self = cx.weak_self(), &app = cx.app(), g, start,
                    manual](Result<lsp::CompletionList> answer) {
        self.update(app, [&](Editor& e, Cx& ecx) {
          // A failed answer leaves the items unset, which sends show_completions to the word
          // fallback. An answer with an empty list is a real result and does not.
          std::optional<lsp::CompletionList> items;
          if (answer.ok()) items = std::move(*answer);
          show_completions(e, g, start, std::move(items), manual, ecx);
        });
      };
      e.completion_task = start_task(then(std::move(*reply), std::move(apply)));
      return;
    }
  }
  // Reached without a server, with one that is not ready, or when the request was not taken; the
  // fallback then runs at once, within this call.
  show_completions(e, g, start, std::nullopt, manual, cx);
}

void show_completions(Editor& e, std::uint64_t generation, BufferPos start,
                      std::optional<lsp::CompletionList> items, bool manual, Cx& cx) {
  if (generation != e.completion_generation) return;
  e.completion_task = {};
  e.pending_completion_start.reset();
  // The cursor has left the word since the request, to another line or to before its start, so
  // there is no text to filter by.
  if (e.cursor.line != start.line || e.cursor.column < start.column) return;
  const std::string query = e.buffer.text_in_range({start, e.cursor});
  lsp::CompletionList list;
  if (items) {
    list = std::move(*items);
  } else {
    // A fallback nobody asked for needs a language with keywords, at least two typed characters
    // and a cursor outside comments and strings: "a" opens nothing, "ab" may. A manual request
    // skips all three tests.
    if (!manual && (e.language->keywords.empty() || text::char_count(query) < 2 ||
                    cursor_in_comment_or_string(e)))
      return;
    // The buffer is scanned again only when there is no list yet, or when the text has changed and
    // the list is at least two seconds old, so fast typing does not scan it on every key.
    if (!e.completion_words || (e.completion_words->revision != e.revision &&
                                cx.now() - e.completion_words->built_at >= kWordCacheLife)) {
      e.completion_words =
          CompletionWordCache{cx.now(), e.revision,
                              std::make_shared<const std::vector<editor::completion::WordCount>>(
                                  editor::completion::buffer_words(e.buffer))};
    }
    // A new word typed matches none of the others: the thousands of items are not built.
    if (editor::complete::fallback_may_match(*e.completion_words->words, e.language->keywords,
                                             query))
      list.items =
          editor::complete::fallback_items(*e.completion_words->words, e.language->keywords, query);
  }
  // A resolve still pending carries an index into the old list, so it has to go before the items
  // are replaced.
  e.resolve_task = {};
  // Only a menu that shows, showed or is closing puts pixels on the screen.
  const bool was_drawn = e.completion || e.closing_completion;
  // The same word keeps its menu record and gets new items, so the popup does not open anew with
  // each reply. Another start makes a new menu and discards one that is still fading out.
  if (e.completion && e.completion->word_start == start) {
    e.completion->set_items(std::move(list.items), query, list.is_incomplete);
  } else {
    e.closing_completion.reset();
    e.completion =
        CompletionMenu::create(start, std::move(list.items), query, list.is_incomplete, cx.now());
  }
  e.completion->request_cursor = e.completion_request_cursor;
  // A reply without matching rows leaves no menu behind. The calls below cope with that:
  // schedule_resolve_selected returns early, and a redraw is asked for only if something was on
  // the screen.
  if (e.completion->visible_count() == 0) e.completion.reset();
  schedule_resolve_selected(e, cx);
  if (was_drawn || e.completion) cx.notify();
}

void refilter_completions(Editor& e, Cx& cx) {
  if (!e.completion) return;
  const std::string query = e.buffer.text_in_range({e.completion->word_start, e.cursor});
  e.completion->refilter(query, cx.now());
  // A complete list without matches has nothing more to offer and closes. An incomplete one stays
  // open even with no rows, because the server may send other items for the longer word.
  if (!e.completion->is_incomplete) {
    if (e.completion->visible_count() == 0) {
      close_completions(e, cx);
      return;
    }
  } else {
    // The new generation both outdates a request in flight and marks this timer as the latest; a
    // timer whose number has been passed does nothing when it fires.
    const std::uint64_t g = ++e.completion_generation;
    e.completion_task = cx.spawn([g](gui::WeakEntity<Editor> self, gui::App& app) -> gui::Task<> {
      co_await app.timer(kIncompleteDelay);
      self.update(app, [&](Editor& e, Cx& ecx) {
        // Asked as manual so that, should the server fail now, the fallback is not held back by
        // the limits meant for automatic requests.
        if (e.completion_generation == g) request_completions(e, std::nullopt, true, ecx);
      });
    });
  }
  schedule_resolve_selected(e, cx);
  cx.notify();
}

void close_completions(Editor& e, Cx& cx) {
  // Done even when no menu is open: a request may be in flight, and its reply must not open a menu
  // after the close.
  ++e.completion_generation;
  e.completion_task = {};
  e.resolve_task = {};
  e.pending_completion_start.reset();
  if (!e.completion) return;
  CompletionMenu menu = std::move(*e.completion);
  e.completion.reset();
  // Only a menu that had rows is kept for the fade out; render_completion_popup drops it when the
  // fade is over.
  if (menu.visible_count() > 0) {
    e.closing_completion = std::move(menu);
    e.completion_closed_at = cx.now();
  }
  cx.notify();
}

// ---- selection, keys and the wheel ----

void move_completion_selection(Editor& e, std::ptrdiff_t delta, Cx& cx) {
  if (!e.completion) return;
  // The glide starts from where render_menu last drew the highlight, so a move made in the middle
  // of a glide does not jump.
  e.completion->highlight_from = e.completion->highlight_pos;
  e.completion->highlight_moved_at = cx.now();
  const auto n = static_cast<std::ptrdiff_t>(e.completion->visible_count());
  if (n > 0) {
    const auto at = static_cast<std::ptrdiff_t>(e.completion->selected);
    // The remainder of a negative number is negative in C++, hence the second step. With 5 rows,
    // row 0 and a delta of -1 it gives (-1 + 5) % 5 = 4, the last row.
    e.completion->selected = static_cast<std::size_t>(((at + delta) % n + n) % n);
    e.completion->follow_selection();
  }
  schedule_resolve_selected(e, cx);
  cx.notify();
}

void accept_completion_at(Editor& e, std::size_t row, Cx& cx) {
  if (!e.completion) return;
  // A row that no longer exists, because the list shrank after it was drawn, leaves the selection
  // alone, and the currently selected item is accepted.
  if (row < e.completion->visible_count()) {
    e.completion->selected = row;
    e.completion->follow_selection();
  }
  accept_completion(e, cx);
}

void scroll_completions(Editor& e, const gui::ScrollDelta& delta, Cx& cx) {
  if (!e.completion) return;
  const float rows =
      delta.kind == gui::ScrollDelta::Pixels ? delta.value.y / kWheelRowPx : delta.value.y;
  // Pixel deltas become whole rows: 59.4 px is 3 rows, and 30 px, about 1.5 rows, rounds to 2. A
  // positive step moves the window towards the top of the list.
  const auto step = static_cast<std::ptrdiff_t>(std::lround(rows));
  const std::size_t count = e.completion->visible_count();
  // The last window that is still full. With 12 rows shown, 30 matches allow a top of 0 to 18, and
  // 12 or fewer allow only 0. The sums are signed so that scrolling above the first row clamps to
  // 0 instead of wrapping.
  const auto most = static_cast<std::ptrdiff_t>(
      count > editor::completion::kMenuRows ? count - editor::completion::kMenuRows : 0);
  const auto top = static_cast<std::ptrdiff_t>(e.completion->scroll_top) - step;
  e.completion->scroll_top = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(top, 0, most));
  cx.notify();
}

// ---- accepting ----

void accept_completion(Editor& e, Cx& cx) {
  if (!e.completion) return;
  const lsp::CompletionItem* selected = e.completion->selected_item();
  if (!selected) return;
  const std::size_t index = *e.completion->selected_index();
  const bool has_resolved = e.completion->resolved.contains(index);
  // The item is copied here, and the word and request positions just below, because
  // close_completions takes the menu apart and the pointer would dangle. Edits are fetched later
  // only if the item has none, was not resolved yet and has server JSON to resolve with.
  Accepted accepted{
      *selected, selected->additional_edits.empty() && !has_resolved && !selected->raw.is_null()};
  const BufferPos word = e.completion->word_start;
  const BufferPos requested = e.completion->request_cursor;
  close_completions(e, cx);

  const lsp::CompletionItem& item = accepted.item;
  BufferPos start = word;
  BufferPos end = e.cursor;
  std::string text = item.insert_text;
  if (item.text_edit) {
    text = item.text_edit->new_text;
    const lsp::Range& range = item.text_edit->range;
    BufferPos edit_start = position_from_utf16(e, range.start.line, range.start.character.value);
    // The server's start is used only on the cursor's line and not behind the cursor; otherwise
    // the replaced text begins at the menu's word.
    if (edit_start.line == e.cursor.line && edit_start <= e.cursor) start = edit_start;
    // The range's end was measured at the request; text after the cursor then still
    // follows the cursor now, at the same distance.
    BufferPos edit_end = position_from_utf16(e, range.end.line, range.end.character.value);
    if (edit_end.line == e.cursor.line && requested.line == e.cursor.line &&
        edit_end.column > requested.column && e.cursor.column >= requested.column) {
      // With a request at column 3, a range ending at column 5 and the cursor now at 6, the two
      // bytes that followed the cursor are replaced as well, so the end is 8, or the line's length
      // if that is less.
      end.column = std::min(e.cursor.column + (edit_end.column - requested.column),
                            line_text(e, e.cursor.line).size());
    }
  }

  std::size_t select_from = 0, select_to = 0;
  bool select = false;
  if (item.is_snippet) {
    const std::string indentation(leading_space(line_text(e, start.line)));
    lsp::snippet::Expansion x = lsp::snippet::parse(text);
    // The text is re-indented in three pieces because this changes its length and would shift the
    // selection's offsets. For "if x {\n\t\n}" with the stop at offset 8, a two-space line
    // indentation and a four-space unit, the first piece grows to 13 bytes, and so the stop moves
    // to 13.
    std::string before = editor::complete::reindent(
        std::string_view(x.text).substr(0, x.selection_start), indentation, e.indent_unit);
    std::string middle = editor::complete::reindent(
        std::string_view(x.text).substr(x.selection_start, x.selection_end - x.selection_start),
        indentation, e.indent_unit);
    std::string after = editor::complete::reindent(std::string_view(x.text).substr(x.selection_end),
                                                   indentation, e.indent_unit);
    select_from = before.size();
    select_to = select_from + middle.size();
    text = before + middle + after;
    select = true;
  }
  // The text to be replaced is made the selection, so one insert_text call both removes it and
  // puts in the new text.
  e.anchor = start;
  e.cursor = end;
  insert_text(e, text, EditKind::Command, cx);
  if (select) {
    // The offsets count from the start of the inserted text, so they are turned into positions
    // from where it begins. Equal offsets give an empty selection, a plain cursor at the stop.
    e.anchor = text::position_after(start, std::string_view(text).substr(0, select_from));
    e.cursor = text::position_after(start, std::string_view(text).substr(0, select_to));
  }
  e.last_edit_at.reset();

  if (!item.additional_edits.empty()) {
    apply_text_edits(e, item.additional_edits, true, cx);
  } else if (accepted.fetch_edits && e.lsp_document) {
    // The server has to see the accepted text before it resolves, for the edits it returns are
    // applied to that text.
    flush_lsp_changes(e, cx);
    auto request = e.lsp_document->server.update(
        cx.app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& scx) {
          return s.resolve_completion(e.lsp_document->path, item.raw, scx);
        });
    if (request.ok()) {
      // Revision and undo depth are read after the insertion, so only changes made after the
      // accept count against the edits. The task is detached because it must outlive this call and
      // does not belong to resolve_task, which the next menu would reset.
      start_task(resolve_after_accept(cx.weak_self(), cx.app(), std::move(*request), e.revision,
                                      e.undo_stack.size()))
          .detach();
    }
  }
  cx.notify();
}

// ---- resolving ----

void schedule_resolve_selected(Editor& e, Cx& cx) {
  // The earlier resolve goes first, whatever follows, so each call starts the delay over and at
  // most the latest selection is asked about.
  e.resolve_task = {};
  if (!e.completion) return;
  std::optional<std::size_t> index = e.completion->selected_index();
  if (!index || e.completion->resolved.contains(*index)) return;
  const lsp::CompletionItem& item = e.completion->items[*index];
  // Items made by plain_item carry no JSON, so there is nothing to send for them.
  if (item.raw.is_null() || !e.lsp_document) return;
  if (!e.lsp_document->server.read(cx.app()).capabilities().resolve) return;
  e.resolve_task = start_task(resolve_later(cx.weak_self(), cx.app(), e.lsp_document->server,
                                            e.lsp_document->path, *index, item.raw));
}

void store_resolved_completion(Editor& e, std::size_t index, lsp::CompletionItem item, Cx& cx) {
  if (!e.completion) return;
  // Keyed by the item's place in the list and not by its row, so the details stay right when a
  // refilter reorders the rows.
  e.completion->resolved.insert_or_assign(index, std::move(item));
  cx.notify();
}

Result<void> apply_edits_and_save(Editor& e, const std::vector<lsp::TextEdit>& edits, Cx& cx) {
  // The edits change the buffer before save runs; a failed save returns its error and the edits
  // stay in the buffer.
  apply_text_edits(e, edits, false, cx);
  return save(e, cx);
}

}  // namespace editor

namespace editor::complete {

lsp::CompletionItem plain_item(std::string text, lsp::CompletionKind kind) {
  lsp::CompletionItem item;
  item.label = text;
  item.sort_text = text;
  item.filter_text = text;
  item.insert_text = std::move(text);
  item.kind = kind;
  return item;
}

bool fallback_may_match(const std::vector<editor::completion::WordCount>& words,
                        std::span<const std::string_view> keywords, std::string_view query) {
  // A cheap test that stops at the first possible candidate, so show_completions can skip building
  // a list that would show nothing.
  const auto may = [&](std::string_view candidate) { return text::may_match(query, candidate); };
  return std::any_of(keywords.begin(), keywords.end(), may) ||
         std::any_of(words.begin(), words.end(), [&](const auto& w) { return may(w.first); });
}

std::vector<lsp::CompletionItem> fallback_items(
    const std::vector<editor::completion::WordCount>& words,
    std::span<const std::string_view> keywords, std::string_view query) {
  // The views point into the keywords and the words, not into the items, so they stay valid while
  // the item vector grows.
  std::unordered_set<std::string_view> added;
  std::vector<lsp::CompletionItem> items;
  for (std::string_view keyword : keywords) {
    if (!added.insert(keyword).second) continue;
    items.push_back(plain_item(std::string(keyword), lsp::CompletionKind::Keyword));
    // The prefix makes words sort before keywords where the sort text is compared: "0zebra" comes
    // before "1auto". Label, filter and inserted text stay without it.
    items.back().sort_text = "1" + std::string(keyword);
  }
  std::size_t looked = 0;
  for (const auto& [word, count] : words) {
    // The typed word is passed over before counting, so it does not use up one of the words looked
    // at. A word that is also a keyword does count, but is listed only once, as the keyword.
    if (word == query) continue;
    if (looked++ >= editor::kFallbackWords) break;
    if (!added.insert(word).second) continue;
    items.push_back(plain_item(word, kWordKind));
    items.back().sort_text = "0" + word;
  }
  return items;
}

std::string reindent(std::string_view text, std::string_view indentation,
                     std::string_view indent_unit) {
  // The first line gets no indentation because it continues the line it is inserted into. With an
  // indentation of two spaces and a unit of four, "a\n\tb" becomes "a", a line break, six spaces
  // and "b".
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t') {
      out += indent_unit;
    } else if (c == '\n') {
      out += '\n';
      out += indentation;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace editor::complete

namespace editor_completion {

void key_bindings(gui::App& app) {
  // Keys such as enter, tab and the arrows are bound here only for the completing context, so they
  // keep their editing meaning without a menu. The trigger key needs just the editor.
  constexpr std::string_view kMenu = "Editor && completing";
  app.bind_keys({
      gui::KeyBinding::make<TriggerCompletion>("ctrl-space", "Editor"),
      gui::KeyBinding::make<CompleteNext>("down", kMenu),
      gui::KeyBinding::make<CompleteNext>("ctrl-n", kMenu),
      gui::KeyBinding::make<CompletePrevious>("up", kMenu),
      gui::KeyBinding::make<CompletePrevious>("ctrl-p", kMenu),
      gui::KeyBinding::make<CompletePageDown>("pagedown", kMenu),
      gui::KeyBinding::make<CompletePageUp>("pageup", kMenu),
      gui::KeyBinding::make<CompleteAccept>("tab", kMenu),
      gui::KeyBinding::make<CompleteAccept>("enter", kMenu),
      gui::KeyBinding::make<CompleteDismiss>("escape", kMenu),
  });
}

}  // namespace editor_completion
