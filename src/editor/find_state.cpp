// The find bar's state on the editor: opening and closing it, computing the matches
// when the query, an option or the text changed, stepping through them with wrap-around,
// replacing one or all, and selecting a range of one line.
#include <algorithm>

#include "editor/complete.h"
#include "editor/editor.h"
#include "editor/find_state.h"
#include "editor/ghost.h"
#include "editor/motion.h"

namespace editor {

namespace {

// The closed bar stays for its fade-out this long.
constexpr gui::Duration kCloseDelay = gui::milliseconds(130);

// The number of matches that start before `pos`.
std::size_t matches_before(const std::vector<TextRange>& matches, BufferPos pos) {
  // Binary search, so `matches` must be ordered by start. A match starting exactly at `pos` isn't
  // counted: with starts at columns 2, 8 and 14 of one line and `pos` at column 8 the result is 1,
  // which is also the index of the match at `pos`.
  return static_cast<std::size_t>(
      std::lower_bound(matches.begin(), matches.end(), pos,
                       [](const TextRange& m, BufferPos p) { return m.start < p; }) -
      matches.begin());
}

std::string plural_matches(std::size_t n) {
  return "Replaced " + std::to_string(n) + (n == 1 ? " match" : " matches");
}

using ui::text_input::TextInput;
using Cx = gui::Context<Editor>;

FindField new_field(gui::Entity<TextInput> input, gui::App& app) {
  FindField f;
  // Read before the move below leaves `input` empty.
  f.focus = input.read(app).focus_handle();
  f.input = std::move(input);
  return f;
}

void set_input_text(FindField& field, std::string text, gui::App& app) {
  field.input.update(app,
                     [&](TextInput& t, TextInput::Cx& tcx) { t.set_text_if_changed(text, tcx); });
  // The mirrored text is set here as well, so a refresh_find right after this call sees the new
  // query without relying on the input's observer having run.
  field.text = std::move(text);
}

// Runs `fn` with the window the bar was opened in, while it is still open.
template <class F>
auto in_window(gui::WindowId id, F fn) {
  // Holds the window's id, not a reference, and looks it up when the event arrives. The event
  // itself is ignored, which lets one wrapper serve both submit and cancel.
  return [id, fn](Editor& e, gui::Entity<TextInput>, const auto&, Cx& cx) {
    if (gui::Window* w = cx.app().window(id)) fn(e, *w, cx);
  };
}

// The inputs' subscriptions: their texts are mirrored into the state, a change of the
// query refreshes the matches with a jump, Enter finds or replaces, Escape closes.
std::vector<gui::Subscription> subscribe_inputs(const FindState& f, gui::WindowId window, Cx& cx) {
  using ui::text_input::CancelEvent;
  using ui::text_input::SubmitEvent;
  std::vector<gui::Subscription> subs;
  subs.push_back(
      cx.observe(f.find_input.input, [](Editor& e, gui::Entity<TextInput> input, Cx& cx) {
        if (!e.find) return;
        e.find->find_input.text = std::string(input.read(cx.app()).text().str());
        // A notification that left the text as it was ends early in refresh_find, because the
        // search key is still equal.
        refresh_find(e, true, cx);
      }));
  subs.push_back(
      cx.observe(f.replace_input.input, [](Editor& e, gui::Entity<TextInput> input, Cx& cx) {
        if (e.find) e.find->replace_input.text = std::string(input.read(cx.app()).text().str());
      }));
  auto next = [](Editor& e, gui::Window& w, Cx& cx) { find_next(e, true, w, cx); };
  auto replace = [](Editor& e, gui::Window& w, Cx& cx) { replace_next(e, w, cx); };
  auto close = [](Editor& e, gui::Window& w, Cx& cx) { close_find(e, w, cx); };
  subs.push_back(cx.subscribe<SubmitEvent>(f.find_input.input, in_window(window, next)));
  subs.push_back(cx.subscribe<SubmitEvent>(f.replace_input.input, in_window(window, replace)));
  subs.push_back(cx.subscribe<CancelEvent>(f.find_input.input, in_window(window, close)));
  subs.push_back(cx.subscribe<CancelEvent>(f.replace_input.input, in_window(window, close)));
  return subs;
}

}  // namespace

gui::Entity<TextInput> new_find_input(gui::App& app) {
  return TextInput::create(app, "Find");
}

gui::Entity<TextInput> new_replace_input(gui::App& app) {
  return TextInput::create(app, "Replace", ui::text_input::TextInputOptions().allow_empty());
}

void open_find(Editor& e, bool replace, gui::Window& window, gui::Context<Editor>& cx) {
  std::optional<std::string> seed;
  // Only a selection within one line becomes the query; one spanning lines leaves the find input's
  // text alone.
  if (has_selection(e) && e.cursor.line == e.anchor.line)
    seed = e.buffer.text_in_range(selection(e));
  if (!e.find || !e.find->is_open()) {
    // A bar that is fading out gets a fresh state here. Its closing_since is unset, so the timer
    // started by close_find doesn't remove the reopened bar.
    e.find.emplace();
    e.find->find_input = new_field(new_find_input(cx.app()), cx.app());
    e.find->replace_input = new_field(new_replace_input(cx.app()), cx.app());
    e.find->subscriptions = subscribe_inputs(*e.find, window.id(), cx);
    e.find->opened_at = cx.now();
    e.find->options = e.last_find_options;
  }
  // The row is only ever switched on here; opening without `replace` leaves a visible row as it
  // is.
  if (replace && !e.find->replace_visible) {
    e.find->replace_visible = true;
    e.find->replace_toggled_at = cx.now();
  }
  if (seed) set_input_text(e.find->find_input, *seed, cx.app());
  // With the whole query selected, typing replaces it. Focus then goes to the replace input only
  // if a seed already supplied the query, otherwise to the find input.
  e.find->find_input.input.update(cx.app(),
                                  [](TextInput& t, TextInput::Cx& tcx) { t.select_all(tcx); });
  (replace && seed ? e.find->replace_input : e.find->find_input).focus.focus(window);
  close_completions(e, cx);
  clear_suggestion(e, cx);
  refresh_find(e, true, cx);
  cx.notify();
}

void close_find(Editor& e, gui::Window& window, gui::Context<Editor>& cx) {
  if (!e.find || !e.find->is_open()) return;
  // The state stays alive for the fade-out; from here on closing_since marks it as closing, and
  // the task below removes it.
  e.find->closing_since = cx.now();
  e.last_find_options = e.find->options;
  e.focus_handle.focus(window);
  // The task holds the editor weakly, since the editor may be gone before the delay ends.
  cx.spawn([](gui::WeakEntity<Editor> weak, gui::App& app) -> gui::Task<> {
      co_await app.timer(kCloseDelay);
      weak.update(app, [](Editor& e, gui::Context<Editor>& cx) {
        // Checked again after the wait: the bar may have been reopened meanwhile, and then it must
        // stay.
        if (e.find && e.find->closing_since) {
          e.find.reset();
          cx.notify();
        }
      });
    }).detach();
  cx.notify();
}

void refresh_find(Editor& e, bool jump, gui::Context<Editor>& cx) {
  if (!e.find || !e.find->is_open()) return;
  // Query, options and text revision together decide the matches, so an equal key means the
  // present ones still hold and nothing is searched.
  SearchKey key{e.find->find_input.text, e.find->options, e.revision};
  if (e.find->last_search == key) return;
  // If only the text changed, the jump is dropped, so that editing the document with the bar open
  // doesn't pull the cursor to a match.
  if (e.find->last_search && e.find->last_search->query == key.query &&
      e.find->last_search->options == key.options)
    jump = false;
  // Typing on in the same text: the new matches lie in the lines of the last ones.
  const bool narrowed = e.find->last_search && e.find->pattern &&
                        e.find->last_search->options == key.options &&
                        e.find->last_search->revision == key.revision &&
                        find::narrows(e.find->last_search->query, key.query, key.options);
  // The old matches are moved out because a narrowed search still needs them. `narrowed` had to be
  // worked out above, before the old key and pattern are overwritten here.
  std::vector<TextRange> earlier = std::move(e.find->matches);
  e.find->last_search = key;
  e.find->matches.clear();
  e.find->pattern.reset();
  e.find->invalid_pattern = false;
  // An empty query gives no matches and no pattern, but doesn't count as invalid.
  if (!key.query.empty()) {
    auto pattern = find::Pattern::compile(key.query, key.options);
    if (pattern) {
      e.find->matches =
          narrowed ? find::collect_matches_narrowed(*pattern, e.buffer, earlier, find::kMatchLimit)
                   : find::collect_matches(*pattern, e.buffer, find::kMatchLimit);
      e.find->pattern = std::move(*pattern);
    } else {
      e.find->invalid_pattern = true;
    }
  }
  std::size_t count = e.find->matches.size();
  std::size_t before = matches_before(e.find->matches, selection_start(e));
  if (count == 0) {
    e.find->current.reset();
  } else if (jump) {
    // The first match at or after the selection start, wrapping to the top: with 3 matches that
    // all start before it, `before` is 3 and the current one becomes 0.
    e.find->current = before == count ? 0 : before;
    select_match(e, e.find->matches[*e.find->current], cx);
  } else {
    // Without a jump the selection stays put and there is no wrap: in the same case the current
    // match is the last, index 2.
    e.find->current = std::min(before, count - 1);
  }
  cx.notify();
}

void find_next(Editor& e, bool forward, gui::Window& window, gui::Context<Editor>& cx) {
  if (!e.find || !e.find->is_open()) {
    open_find(e, false, window, cx);
    return;
  }
  // Brings the matches up to date with the text first, so the indices and ranges used below are
  // valid.
  refresh_find(e, false, cx);
  const auto& matches = e.find->matches;
  std::size_t count = matches.size();
  if (count == 0) return;
  std::size_t next;
  // Stepping by index applies only while the current match is what is selected; once the user has
  // moved away, the search goes from the selection instead.
  if (e.find->current && selection(e) == matches[*e.find->current]) {
    // `count` is added before subtracting because the index is unsigned: from match 0 of 5, going
    // back gives (0 + 5 - 1) % 5 = 4.
    next = forward ? (*e.find->current + 1) % count : (*e.find->current + count - 1) % count;
  } else if (forward) {
    next = matches_before(matches, selection_end(e));
    if (next == count) next = 0;
  } else {
    // Backward takes the last match starting before the selection, or the last of all when there
    // is none.
    std::size_t before = matches_before(matches, selection_start(e));
    next = before == 0 ? count - 1 : before - 1;
  }
  e.find->current = next;
  select_match(e, matches[next], cx);
}

void select_match(Editor& e, TextRange match, gui::Context<Editor>& cx) {
  e.anchor = match.start;
  e.cursor = match.end;
  e.goal_column.reset();
  e.last_edit_at.reset();
  e.scroll_to_cursor = true;
  center_if_hidden(e, match.start.line);
  e.cursor_visible = true;
  restart_blink(e, cx);
  cx.notify();
}

void replace_next(Editor& e, gui::Window& window, gui::Context<Editor>& cx) {
  refresh_find(e, false, cx);
  // Unlike find_next, this doesn't open a closed bar.
  if (!e.find || !e.find->is_open()) return;
  // Replaces only when the current match is exactly what is selected. Otherwise the call just
  // moves to the next match, so the user sees it before a second call replaces it.
  if (e.find->current && selection(e) == e.find->matches[*e.find->current]) {
    TextRange match = e.find->matches[*e.find->current];
    // Worked out before the deletion, while the line still contains the match.
    std::string text = find::replacement_text(e.find->pattern ? &*e.find->pattern : nullptr,
                                              e.find->options, e.find->replace_input.text,
                                              line_text(e, match.start.line), match.start.column);
    e.push_undo(EditKind::Command, cx);
    e.buffer.delete_range(match);
    // The cursor lands after the inserted text, so the search goes on from there: replacing "a" by
    // "aa" in "a b a" leaves it at column 2, and the next stop is column 5, not the new text.
    e.cursor = e.anchor = e.buffer.insert(match.start, text);
    e.after_edit(match.start.line, cx);
    refresh_find(e, false, cx);
  }
  find_next(e, true, window, cx);
}

// `matches` must be non-empty and in text order without overlaps, with one text for each.
void replace_ranges(Editor& e, const std::vector<TextRange>& matches,
                    const std::vector<std::string>& texts, gui::Context<Editor>& cx) {
  BufferPos kept = selection_start(e);
  e.push_undo(EditKind::Command, cx);
  // Going backwards keeps the remaining ranges valid. With matches at columns 0-3 and 8-11 and
  // five-character texts, replacing the first one first would shift the second to column 10.
  for (std::size_t i = matches.size(); i-- > 0;) {
    e.buffer.delete_range(matches[i]);
    e.buffer.insert(matches[i].start, texts[i]);
  }
  // The old selection start is kept as line and column, not shifted with the edits, and clamped
  // because the text may have become shorter.
  e.cursor = e.anchor = e.buffer.clamp_position(kept);
  e.after_edit(matches.front().start.line, cx);
  e.longest_line_valid = false;
}

void replace_all_matches(Editor& e, gui::Context<Editor>& cx) {
  refresh_find(e, false, cx);
  if (!e.find || !e.find->is_open() || e.find->matches.empty() || !e.find->pattern) return;
  // Every match is replaced, also past the ones the bar counts.
  auto matches = find::collect_matches(*e.find->pattern, e.buffer, std::nullopt);
  // All the texts are built before the first edit, since they are taken from lines and columns of
  // the unchanged buffer.
  std::vector<std::string> texts;
  texts.reserve(matches.size());
  for (const TextRange& m : matches)
    texts.push_back(find::replacement_text(&*e.find->pattern, e.find->options,
                                           e.find->replace_input.text, line_text(e, m.start.line),
                                           m.start.column));
  replace_ranges(e, matches, texts, cx);
  refresh_find(e, false, cx);
  show_notice(e, plural_matches(matches.size()), false, cx);
}

// Works without the bar's state and inserts `text` as it stands for each match, without
// find::replacement_text. Returns how many were replaced.
std::size_t replace_pattern(Editor& e, const find::Pattern& pattern, std::string_view text,
                            gui::Context<Editor>& cx) {
  auto matches = find::collect_matches(pattern, e.buffer, std::nullopt);
  // replace_ranges reads the first match, and this also avoids an undo step that changes nothing.
  if (matches.empty()) return 0;
  replace_ranges(e, matches, std::vector<std::string>(matches.size(), std::string(text)), cx);
  return matches.size();
}

void toggle_find_option(Editor& e, FindOption option, gui::Context<Editor>& cx) {
  if (!e.find) return;
  auto& o = e.find->options;
  bool& flag = option == FindOption::CaseSensitive ? o.case_sensitive
               : option == FindOption::WholeWord   ? o.whole_word
                                                   : o.regular_expression;
  flag = !flag;
  // Stored at once, so the next opening starts with these options.
  e.last_find_options = o;
  refresh_find(e, true, cx);
}

void toggle_replace_row(Editor& e, gui::Window& window, gui::Context<Editor>& cx) {
  if (e.find) {
    e.find->replace_visible = !e.find->replace_visible;
    // Focus follows the row: to the replace input when it appears, back to the find input when it
    // goes, so typing doesn't end up in a hidden field.
    e.find->replace_toggled_at = cx.now();
    (e.find->replace_visible ? e.find->replace_input : e.find->find_input).focus.focus(window);
  }
  cx.notify();
}

void select_in_line(Editor& e, std::size_t line, std::size_t start, std::size_t length,
                    gui::Context<Editor>& cx) {
  line = std::min(line, e.buffer.line_count() - 1);
  e.anchor = e.buffer.clamp_position({line, start});
  e.cursor = e.buffer.clamp_position({line, start + length});
  e.caret_animation.start.reset();
  e.scroll_to_cursor = true;
  e.center_cursor = true;
  e.cursor_visible = true;
  restart_blink(e, cx);
  cx.notify();
}

void set_find_query(Editor& e, std::string text, gui::Context<Editor>& cx) {
  if (!e.find) return;
  set_input_text(e.find->find_input, std::move(text), cx.app());
  refresh_find(e, true, cx);
}

void set_replace_text(Editor& e, std::string text, gui::Context<Editor>& cx) {
  // No refresh is needed, as the replacement isn't part of the search key.
  if (e.find) set_input_text(e.find->replace_input, std::move(text), cx.app());
}

find::MatchLabel find_label(const Editor& e) {
  if (!e.find) return {};
  return find::match_label(e.find->invalid_pattern, e.find->find_input.text, e.find->matches.size(),
                           e.find->current);
}

}  // namespace editor
