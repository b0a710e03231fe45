// The find bar's state on the editor: opening and closing it, computing the matches
// when the query, an option or the text changed, stepping through them with wrap-around,
// replacing one or all, and selecting a range of one line.
#include <algorithm>

#include "editor/editor.h"

namespace editor {

namespace {

// The closed bar stays for its fade-out this long.
constexpr gui::Duration kCloseDelay = gui::milliseconds(130);

// The number of matches that start before `pos`.
std::size_t matches_before(const std::vector<TextRange>& matches, BufferPos pos) {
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
  f.focus = input.read(app).focus_handle();
  f.input = std::move(input);
  return f;
}

void set_input_text(FindField& field, std::string text, gui::App& app) {
  field.input.update(app,
                     [&](TextInput& t, TextInput::Cx& tcx) { t.set_text_if_changed(text, tcx); });
  field.text = std::move(text);
}

// Runs `fn` with the window the bar was opened in, while it is still open.
template <class F>
auto in_window(gui::WindowId id, F fn) {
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
        e.refresh_find(true, cx);
      }));
  subs.push_back(
      cx.observe(f.replace_input.input, [](Editor& e, gui::Entity<TextInput> input, Cx& cx) {
        if (e.find) e.find->replace_input.text = std::string(input.read(cx.app()).text().str());
      }));
  auto next = [](Editor& e, gui::Window& w, Cx& cx) { e.find_next(true, w, cx); };
  auto replace = [](Editor& e, gui::Window& w, Cx& cx) { e.replace_next(w, cx); };
  auto close = [](Editor& e, gui::Window& w, Cx& cx) { e.close_find(w, cx); };
  subs.push_back(cx.subscribe<SubmitEvent>(f.find_input.input, in_window(window, next)));
  subs.push_back(cx.subscribe<SubmitEvent>(f.replace_input.input, in_window(window, replace)));
  subs.push_back(cx.subscribe<CancelEvent>(f.find_input.input, in_window(window, close)));
  subs.push_back(cx.subscribe<CancelEvent>(f.replace_input.input, in_window(window, close)));
  return subs;
}

}  // namespace

gui::Entity<TextInput> Editor::new_find_input(gui::App& app) {
  return TextInput::create(app, "Find");
}

gui::Entity<TextInput> Editor::new_replace_input(gui::App& app) {
  return TextInput::create(app, "Replace", ui::text_input::TextInputOptions().allow_empty());
}

void Editor::open_find(bool replace, gui::Window& window, gui::Context<Editor>& cx) {
  std::optional<std::string> seed;
  if (has_selection() && cursor.line == anchor.line) seed = buffer.text_in_range(selection());
  if (!find || !find->is_open()) {
    find.emplace();
    find->find_input = new_field(new_find_input(cx.app()), cx.app());
    find->replace_input = new_field(new_replace_input(cx.app()), cx.app());
    find->subscriptions = subscribe_inputs(*find, window.id(), cx);
    find->opened_at = cx.now();
    find->options = last_find_options;
  }
  if (replace && !find->replace_visible) {
    find->replace_visible = true;
    find->replace_toggled_at = cx.now();
  }
  if (seed) set_input_text(find->find_input, *seed, cx.app());
  find->find_input.input.update(cx.app(),
                                [](TextInput& t, TextInput::Cx& tcx) { t.select_all(tcx); });
  (replace && seed ? find->replace_input : find->find_input).focus.focus(window);
  close_completions(cx);
  clear_suggestion(cx);
  refresh_find(true, cx);
  cx.notify();
}

void Editor::close_find(gui::Window& window, gui::Context<Editor>& cx) {
  if (!find || !find->is_open()) return;
  find->closing_since = cx.now();
  last_find_options = find->options;
  focus_handle.focus(window);
  cx.spawn([](gui::WeakEntity<Editor> weak, gui::App& app) -> gui::Task<> {
      co_await app.timer(kCloseDelay);
      weak.update(app, [](Editor& e, gui::Context<Editor>& cx) {
        if (e.find && e.find->closing_since) {
          e.find.reset();
          cx.notify();
        }
      });
    }).detach();
  cx.notify();
}

void Editor::refresh_find(bool jump, gui::Context<Editor>& cx) {
  if (!find || !find->is_open()) return;
  SearchKey key{find->find_input.text, find->options, revision};
  if (find->last_search == key) return;
  if (find->last_search && find->last_search->query == key.query &&
      find->last_search->options == key.options)
    jump = false;
  // Typing on in the same text: the new matches lie in the lines of the last ones.
  const bool narrowed = find->last_search && find->pattern &&
                        find->last_search->options == key.options &&
                        find->last_search->revision == key.revision &&
                        find::narrows(find->last_search->query, key.query, key.options);
  std::vector<TextRange> earlier = std::move(find->matches);
  find->last_search = key;
  find->matches.clear();
  find->pattern.reset();
  find->invalid_pattern = false;
  if (!key.query.empty()) {
    auto pattern = find::Pattern::compile(key.query, key.options);
    if (pattern) {
      find->matches =
          narrowed ? find::collect_matches_narrowed(*pattern, buffer, earlier, find::kMatchLimit)
                   : find::collect_matches(*pattern, buffer, find::kMatchLimit);
      find->pattern = std::move(*pattern);
    } else {
      find->invalid_pattern = true;
    }
  }
  std::size_t count = find->matches.size();
  std::size_t before = matches_before(find->matches, selection_start());
  if (count == 0) {
    find->current.reset();
  } else if (jump) {
    find->current = before == count ? 0 : before;
    select_match(find->matches[*find->current], cx);
  } else {
    find->current = std::min(before, count - 1);
  }
  cx.notify();
}

void Editor::find_next(bool forward, gui::Window& window, gui::Context<Editor>& cx) {
  if (!find || !find->is_open()) {
    open_find(false, window, cx);
    return;
  }
  refresh_find(false, cx);
  const auto& matches = find->matches;
  std::size_t count = matches.size();
  if (count == 0) return;
  std::size_t next;
  if (find->current && selection() == matches[*find->current]) {
    next = forward ? (*find->current + 1) % count : (*find->current + count - 1) % count;
  } else if (forward) {
    next = matches_before(matches, selection_end());
    if (next == count) next = 0;
  } else {
    std::size_t before = matches_before(matches, selection_start());
    next = before == 0 ? count - 1 : before - 1;
  }
  find->current = next;
  select_match(matches[next], cx);
}

void Editor::select_match(TextRange match, gui::Context<Editor>& cx) {
  anchor = match.start;
  cursor = match.end;
  goal_column.reset();
  last_edit_at.reset();
  scroll_to_cursor = true;
  center_if_hidden(match.start.line);
  cursor_visible = true;
  restart_blink(cx);
  cx.notify();
}

void Editor::replace_next(gui::Window& window, gui::Context<Editor>& cx) {
  refresh_find(false, cx);
  if (!find || !find->is_open()) return;
  if (find->current && selection() == find->matches[*find->current]) {
    TextRange match = find->matches[*find->current];
    std::string text = find::replacement_text(find->pattern ? &*find->pattern : nullptr,
                                              find->options, find->replace_input.text,
                                              line_text(match.start.line), match.start.column);
    push_undo(EditKind::Command, cx);
    buffer.delete_range(match);
    cursor = anchor = buffer.insert(match.start, text);
    after_edit(match.start.line, cx);
    refresh_find(false, cx);
  }
  find_next(true, window, cx);
}

void Editor::replace_ranges(const std::vector<TextRange>& matches,
                            const std::vector<std::string>& texts, gui::Context<Editor>& cx) {
  BufferPos kept = selection_start();
  push_undo(EditKind::Command, cx);
  for (std::size_t i = matches.size(); i-- > 0;) {
    buffer.delete_range(matches[i]);
    buffer.insert(matches[i].start, texts[i]);
  }
  cursor = anchor = buffer.clamp_position(kept);
  after_edit(matches.front().start.line, cx);
  longest_line_valid = false;
}

void Editor::replace_all_matches(gui::Context<Editor>& cx) {
  refresh_find(false, cx);
  if (!find || !find->is_open() || find->matches.empty() || !find->pattern) return;
  // Every match is replaced, also past the ones the bar counts.
  auto matches = find::collect_matches(*find->pattern, buffer, std::nullopt);
  std::vector<std::string> texts;
  texts.reserve(matches.size());
  for (const TextRange& m : matches)
    texts.push_back(find::replacement_text(&*find->pattern, find->options, find->replace_input.text,
                                           line_text(m.start.line), m.start.column));
  replace_ranges(matches, texts, cx);
  refresh_find(false, cx);
  show_notice(plural_matches(matches.size()), false, cx);
}

std::size_t Editor::replace_pattern(const find::Pattern& pattern, std::string_view text,
                                    gui::Context<Editor>& cx) {
  auto matches = find::collect_matches(pattern, buffer, std::nullopt);
  if (matches.empty()) return 0;
  replace_ranges(matches, std::vector<std::string>(matches.size(), std::string(text)), cx);
  return matches.size();
}

void Editor::toggle_find_option(FindOption option, gui::Context<Editor>& cx) {
  if (!find) return;
  auto& o = find->options;
  bool& flag = option == FindOption::CaseSensitive ? o.case_sensitive
               : option == FindOption::WholeWord   ? o.whole_word
                                                   : o.regular_expression;
  flag = !flag;
  last_find_options = o;
  refresh_find(true, cx);
}

void Editor::toggle_replace_row(gui::Window& window, gui::Context<Editor>& cx) {
  if (find) {
    find->replace_visible = !find->replace_visible;
    find->replace_toggled_at = cx.now();
    (find->replace_visible ? find->replace_input : find->find_input).focus.focus(window);
  }
  cx.notify();
}

void Editor::select_in_line(std::size_t line, std::size_t start, std::size_t length,
                            gui::Context<Editor>& cx) {
  line = std::min(line, buffer.line_count() - 1);
  anchor = buffer.clamp_position({line, start});
  cursor = buffer.clamp_position({line, start + length});
  caret_animation.start.reset();
  scroll_to_cursor = true;
  center_cursor = true;
  cursor_visible = true;
  restart_blink(cx);
  cx.notify();
}

void Editor::set_find_query(std::string text, gui::Context<Editor>& cx) {
  if (!find) return;
  set_input_text(find->find_input, std::move(text), cx.app());
  refresh_find(true, cx);
}

void Editor::set_replace_text(std::string text, gui::Context<Editor>& cx) {
  if (find) set_input_text(find->replace_input, std::move(text), cx.app());
}

find::MatchLabel Editor::find_label() const {
  if (!find) return {};
  return find::match_label(find->invalid_pattern, find->find_input.text, find->matches.size(),
                           find->current);
}

}  // namespace editor
