// Ghost suggestions: typing through a shown suggestion, the 220 ms pause before a
// request, the cache, the model request with its prompt and the reader of its stream,
// showing, clearing and accepting (whole or by word), and the ghost-text key bindings.
#include "editor/ghost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actions/editor_ghost_commands.h"
#include "ai/autocomplete.h"
#include "ai/client/stream.h"
#include "ai/config.h"
#include "editor/editor.h"
#include "editor/file_context.h"
#include "editor/inline_edit.h"
#include "editor/tasks.h"
#include "gui/app.h"
#include "settings/settings.h"
#include "text/fuzzy.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace editor {

namespace {

using Cx = gui::Context<Editor>;
using ai::client::StreamEvent;

// The wait runs from the latest edit: schedule_suggestion drops the old timer before it starts
// another, so steady typing sends no request.
constexpr gui::Duration kPause = gui::milliseconds(220);
// Times both the opening of the rows and the fade-in of the text, so the two finish together for a
// new suggestion.
constexpr gui::Duration kNewHeight = gui::milliseconds(170);
constexpr gui::Duration kLeave = gui::milliseconds(130);
constexpr std::size_t kCacheSize = 24;
constexpr std::size_t kAfterLines = 12;
// Line counts are whole numbers held as floats, so a difference above this means the count really
// changed and the height has to move.
constexpr float kEpsilon = 1.1920929e-7f;

// Gives the number of rows a suggestion needs below the cursor's line: "a\nb\nc" gives 2, and a
// suggestion of one line gives 0.
float newline_count(std::string_view text) {
  return static_cast<float>(std::count(text.begin(), text.end(), '\n'));
}

// Closing characters after which an automatic suggestion may still come.
bool closes(char32_t c) {
  switch (c) {
    case U')':
    case U']':
    case U'}':
    case U'>':
    case U'"':
    case U'\'':
    case U'`':
    case U';':
    case U',':
    case U':':
      return true;
    default:
      return text::is_white_space(c);
  }
}

// An empty rest of line passes, so the end of a line qualifies. With `);` after the cursor the
// answer is true; with `) + x` it is false, because of the `+`.
bool only_closers(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    text::Decoded d = text::decode_at(text, i);
    if (!closes(d.code_point)) return false;
    i += d.length;
  }
  return true;
}

// `revision` is the one at scheduling time. If the text has changed by the time the pause ends,
// nothing is requested. The cursor is not compared: a move without an edit leaves the request to
// run at the new position.
gui::Task<> suggest_after_pause(gui::WeakEntity<Editor> self, gui::App& app,
                                std::uint64_t revision) {
  co_await app.timer(kPause);
  self.update(app, [&](Editor& e, Cx& cx) {
    if (e.revision == revision) request_suggestion(e, false, cx);
  });
}

// Feeds the stream to the editor in batches of whatever queued up meanwhile.
gui::Task<> read_suggestion(gui::Receiver<StreamEvent> events, std::uint64_t generation,
                            gui::WeakEntity<Editor> self, gui::App& app) {
  for (;;) {
    // Waits for one event, then takes what is already queued without waiting, so a burst of small
    // pieces costs one parse and one redraw instead of one for each piece.
    std::optional<StreamEvent> first = co_await events.recv();
    if (!first) co_return;
    std::vector<StreamEvent> batch;
    batch.push_back(std::move(*first));
    while (auto more = events.try_recv()) batch.push_back(std::move(*more));
    // Stays true unless the callback runs and says otherwise, so the loop also ends when the
    // update never reaches an editor.
    bool stop = true;
    self.update(app, [&](Editor& e, Cx& cx) {
      stop = apply_suggestion_events(e, generation, std::move(batch), cx);
    });
    if (stop) co_return;
  }
}

// `index` counts from 0 and the printed number from 1, padded to five places: index 11 gives "
// 12| " before the text.
std::string numbered_line(std::size_t index, std::string_view text) {
  char number[32];
  std::snprintf(number, sizeof number, "%5zu| ", index + 1);
  return number + std::string(text);
}

}  // namespace

// ---- when suggestions run ----

bool suggestions_enabled(const Editor& e, const gui::App& app) {
  // An inline edit that is still attached to the editor holds back automatic suggestions; a
  // detached one does not.
  if (*e.inline_edit && !(*e.inline_edit)->detached) return false;
  return settings::current().ai_completions && !e.language->keywords.empty() &&
         ai::AiConfig::current(app).is_ready();
}

// The anchor must match both position and revision, so neither a moved cursor nor changed text can
// get a suggestion meant for another place. A selection or a visible completion list only hides
// it: the suggestion stays stored and can show again.
bool suggestion_at_cursor(const Editor& e) {
  return e.ghost->suggestion && e.ghost->suggestion->anchored_at == e.cursor &&
         e.ghost->suggestion->anchored_revision == e.revision && !has_selection(e) &&
         !(e.completion && e.completion->visible_count() > 0);
}

std::string text_after_cursor(const Editor& e) {
  // Up to the start of the 12th line below, or of the last line when that comes first:
  // on the last line, nothing.
  const std::size_t last = e.buffer.line_count() - 1;
  const BufferPos until{std::min(e.cursor.line + kAfterLines, last), 0};
  return until > e.cursor ? e.buffer.text_in_range({e.cursor, until}) : std::string();
}

void publish_active_context(Editor& e, gui::App& app) {
  if (!e.path || !e.language || e.language->keywords.empty()) return;
  // The outline covers the whole buffer and is kept with the revision it was made from, so cursor
  // moves reuse it. The excerpt around the cursor is built anew on each call.
  if (!e.context_outline || e.context_outline->first != e.revision)
    e.context_outline.emplace(e.revision, file_context_outline(e.buffer));
  FileContext context{*e.path, display_path(e),
                      file_context_text(e.buffer, e.cursor.line, e.context_outline->second)};
  std::vector<FileContext> list;
  if (app.has_global<RecentFileContexts>()) list = app.global<RecentFileContexts>().entries;
  app.set_global(RecentFileContexts{with_published(std::move(list), std::move(context))});
}

namespace {
// `shown` placed at (`line`, `column`): its first line inline, its further lines as rows,
// the last of them ending with the rest of the line (`tail`).
GhostDisplay place_display(std::string_view shown, std::size_t line, std::size_t column,
                           std::string_view tail) {
  // For "a\nb\nc" with the tail ")" the first line is "a", the rows are "b" and "c)", and tail_len
  // is 1. Without a line break there are no rows, the tail is not used and tail_len stays 0.
  GhostDisplay display;
  display.line = line;
  display.column = column;
  const std::size_t nl = shown.find('\n');
  display.first_line = shown.substr(0, nl);
  if (nl != std::string_view::npos) {
    std::string_view rest = shown.substr(nl + 1);
    for (std::size_t at = 0;;) {
      const std::size_t end = rest.find('\n', at);
      display.rows.emplace_back(rest.substr(at, end == std::string_view::npos ? end : end - at));
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
    display.rows.back() += tail;
    display.tail_len = tail.size();
  }
  return display;
}
}  // namespace

// The order matters: a finished fade is dropped first, then a stale suggestion takes its place,
// and only then is it decided what to draw. The drawing code can thus count on a suggestion that
// fits the present text and cursor.
std::optional<GhostDisplay> reconcile_suggestion(Editor& e, bool focused, gui::Instant now) {
  if (e.ghost->leaving_suggestion && now - e.ghost->leaving_suggestion->cleared_at >= kLeave)
    e.ghost->leaving_suggestion.reset();
  if (e.ghost->suggestion && (e.ghost->suggestion->anchored_revision != e.revision ||
                              e.ghost->suggestion->anchored_at != e.cursor)) {
    // Stores the revision the suggestion was made for, not the present one. After an edit
    // fading_display then sees a mismatch and draws only the closing space; after a mere cursor
    // move the text itself still fades.
    e.ghost->leaving_suggestion =
        LeavingSuggestion{*e.ghost->suggestion, now, e.ghost->suggestion->anchored_revision,
                          e.ghost->suggestion->height.value(now)};
    e.ghost->suggestion.reset();
  }
  if (focused && suggestion_at_cursor(e)) {
    const float t = std::min(std::chrono::duration<float>(now - e.ghost->suggestion->shown_at) /
                                 std::chrono::duration<float>(kNewHeight),
                             1.f);
    // Starts fast and slows towards the end: at 85 of the 170 ms, t is 0.5 and the opacity is
    // already about 0.97.
    const float appear = 1 - std::pow(1 - t, 5.f);
    // Uses the same call as suggestion_insert_text, so what is drawn is what accepting would
    // insert. The stored text keeps the overlap, because later stream batches and typed characters
    // are compared with it.
    const std::string shown =
        ai::autocomplete::strip_overlap(e.ghost->suggestion->text, text_after_cursor(e));
    if (shown.empty()) return std::nullopt;
    const std::string_view line = line_text(e, e.cursor.line);
    GhostDisplay display = place_display(shown, e.cursor.line, e.cursor.column,
                                         line.substr(std::min(e.cursor.column, line.size())));
    display.rows_shown = e.ghost->suggestion->height.value(now);
    display.opacity = appear;
    display.animating = appear < 1 || !e.ghost->suggestion->height.is_done(now);
    display.tab_hint = !e.ghost->suggestion->partial;
    return display;
  }
  return fading_display(e, now);
}

std::optional<GhostDisplay> fading_display(const Editor& e, gui::Instant now) {
  if (!e.ghost->leaving_suggestion) return std::nullopt;
  // It fades and its rows collapse together over 130 ms, at the place it was shown.
  const LeavingSuggestion& leaving = *e.ghost->leaving_suggestion;
  // Progress is capped at 1 because this function may not drop the entry itself;
  // reconcile_suggestion does that. Halfway, at 65 ms, k is about 0.03, so four rows have shrunk
  // to about an eighth of a row.
  const float t = std::min(
      std::chrono::duration<float>(now - leaving.cleared_at) / std::chrono::duration<float>(kLeave),
      1.f);
  const float k = std::pow(1 - t, 5.f);
  const float rows = leaving.height_at_clear * k;
  const text::BufferPos at = leaving.suggestion.anchored_at;
  // Once the text has moved on, only the closing space of its rows is left.
  const bool out_of_date = leaving.cleared_revision != e.revision ||
                           at.line >= e.buffer.line_count() ||
                           at.column > line_text(e, at.line).size();
  // A suggestion of one line has no rows to close, so it vanishes at once when the text has
  // changed.
  if (out_of_date && rows <= 0.01f) return std::nullopt;
  std::string_view tail;
  // Reading the tail depends on the checks above: taking a substring from beyond the end of the
  // line would throw.
  if (!out_of_date) tail = line_text(e, at.line).substr(at.column);
  GhostDisplay display = place_display(out_of_date ? std::string_view() : leaving.suggestion.text,
                                       at.line, at.column, tail);
  display.rows_shown = rows;
  display.opacity = k;
  display.animating = true;
  display.tab_hint = false;
  return display;
}

// ---- following the text ----

void schedule_suggestion(Editor& e, Cx& cx) {
  // Typing along with the suggestion shortens it instead of replacing it: with "print(x)" shown,
  // typing "pr" leaves "int(x)" at the new cursor. Returning here also leaves a running request
  // alive, and apply_suggestion_events later skips the typed part of its reply. shown_at is kept,
  // so the text does not fade in again.
  if (e.ghost->suggestion && e.ghost->suggestion->anchored_at < e.cursor) {
    const std::string typed = e.buffer.text_in_range({e.ghost->suggestion->anchored_at, e.cursor});
    // Strictly shorter, so that typing the last character leads to the clearing below and never
    // leaves an empty suggestion.
    if (typed.size() < e.ghost->suggestion->text.size() &&
        e.ghost->suggestion->text.starts_with(typed)) {
      e.ghost->suggestion->text.erase(0, typed.size());
      e.ghost->suggestion->anchored_at = e.cursor;
      e.ghost->suggestion->anchored_revision = e.revision;
      e.ghost->suggestion->height.retarget(newline_count(e.ghost->suggestion->text), cx.now());
      cx.notify();
      return;
    }
  }
  // Must come before the new timer is stored, since it resets suggestion_timer along with the
  // request.
  clear_suggestion(e, cx);
  if (!suggestions_enabled(e, cx.app())) return;
  e.ghost->suggestion_timer = start_task(suggest_after_pause(cx.weak_self(), cx.app(), e.revision));
}

void clear_suggestion(Editor& e, Cx& cx) {
  e.ghost->suggestion_timer = {};
  if (e.ghost->suggestion_request) {
    // The flag tells the stream to stop; removing the record makes apply_suggestion_events turn
    // away any batch that still arrives.
    if (e.ghost->suggestion_request->cancel_flag)
      e.ghost->suggestion_request->cancel_flag->store(true);
    e.ghost->suggestion_request.reset();
  }
  // With nothing shown, an earlier fade-out is left to finish undisturbed.
  if (!e.ghost->suggestion) return;
  // Read before the suggestion is moved out, so the rows collapse from their present height even
  // if they were still opening.
  const float height = e.ghost->suggestion->height.value(cx.now());
  e.ghost->leaving_suggestion =
      LeavingSuggestion{std::move(*e.ghost->suggestion), cx.now(), e.revision, height};
  e.ghost->suggestion.reset();
  cx.notify();
}

// ---- requests ----

void request_suggestion(Editor& e, bool manual, Cx& cx) {
  if (has_selection(e)) return;
  if (!manual && !suggestions_enabled(e, cx.app())) return;
  const std::string_view line = line_text(e, e.cursor.line);
  const std::string_view rest = line.substr(std::min(e.cursor.column, line.size()));
  if (!manual && !only_closers(rest)) return;
  // Only when nothing but blanks follows may the reply run over several lines. The choice sets the
  // token limit and is handed to parse_reply with the rest of the context.
  const bool multiline = text::is_blank(rest);
  const std::string whole = e.buffer.text();
  std::size_t offset = 0;
  // Turns line and column into a byte offset, with one byte for each line break. For the lines
  // "ab" and "c", the cursor after "c" gives 3 + 1 = 4.
  for (std::size_t i = 0; i < e.cursor.line; ++i) offset += line_text(e, i).size() + 1;
  offset += std::min(e.cursor.column, line.size());
  const std::uint64_t key = editor::ghost::cache_key(whole, offset);
  // A hit does not move the entry, so the cache drops entries by the age of their insertion and
  // not by their last use.
  for (const SuggestionCacheEntry& entry : e.ghost->suggestion_cache) {
    if (entry.first != key) continue;
    set_suggestion(e, entry.second, false, cx);
    return;
  }

  ai::autocomplete::AutocompleteInput input;
  const std::string shown_path = display_path(e);
  input.path = shown_path;
  input.language = e.language->name;
  input.text = whole;
  input.indent = e.indent_unit;
  input.cursor = offset;
  input.multiline = multiline;
  for (auto it = e.recent_edit_lines.rbegin();
       it != e.recent_edit_lines.rend() && input.recent_edits.size() < 4; ++it) {
    const std::size_t l = *it;
    // Subtracts the smaller from the larger because the values are unsigned and would wrap around.
    const std::size_t distance = l > e.cursor.line ? l - e.cursor.line : e.cursor.line - l;
    if (distance < 13 || l >= e.buffer.line_count()) continue;
    std::string edit;
    for (std::size_t i = l > 0 ? l - 1 : 0; i <= std::min(l + 1, e.buffer.line_count() - 1); ++i) {
      if (!edit.empty()) edit += '\n';
      edit += numbered_line(i, line_text(e, i));
    }
    input.recent_edits.push_back(std::move(edit));
  }
  // Shares this file's excerpt for requests made in other files; the loop below leaves out the
  // entry with this file's own path.
  publish_active_context(e, cx.app());
  for (const FileContext& c : cx.app().global<RecentFileContexts>().entries)
    if (!e.path || c.path != *e.path) input.related_files.emplace_back(c.display_path, c.text);
  for (const EditorDiagnostic& d : e.diagnostics) {
    if (input.problems.size() >= 6) break;
    // Hints are skipped before they can use up one of the six places. Other problems count only if
    // they start within 20 lines of the cursor.
    if (d.severity == kSeverityHint) continue;
    const std::size_t l = d.start.line;
    if ((l > e.cursor.line ? l - e.cursor.line : e.cursor.line - l) > 20) continue;
    // Only the first line of the message is sent, without a trailing carriage return and cut to
    // 160 characters, which keeps each problem to one line of the prompt.
    std::string_view first = std::string_view(d.message).substr(0, d.message.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    input.problems.push_back("line " + std::to_string(l + 1) + ": " +
                             std::string(text::take_chars(first, 160)));
  }

  const ai::AiConfig config = ai::AiConfig::current(cx.app());
  ai::client::ChatRequest request;
  request.model = config.completion_model_id();
  request.messages = ai::autocomplete::build_prompt(input);
  request.stop = {"</completion>"};
  request.reasoning = ai::Json{{"enabled", false}};
  request.provider = ai::Json{{"sort", "latency"}};
  request.temperature = 0.15f;
  request.max_tokens = multiline ? 1200 : 160;
  ai::client::ChatStream stream = ai::client::stream_chat(config, std::move(request));
  // A fresh number for each request lets apply_suggestion_events recognise batches of an earlier
  // one.
  const std::uint64_t generation = ++e.ghost->suggestion_generation;
  // Keeps the surroundings as they were when the prompt was built. The reply continues that text,
  // so it has to be parsed against it even after the user has typed on.
  SuggestionRequest record;
  record.line_before = std::string(line.substr(0, std::min(e.cursor.column, line.size())));
  record.text_after = text_after_cursor(e);
  record.generation = generation;
  record.cursor = e.cursor;
  record.revision = e.revision;
  record.cache_key = key;
  record.cancel_flag = stream.cancel;
  record.multiline = multiline;
  record.manual = manual;
  record.task =
      start_task(read_suggestion(std::move(stream.events), generation, cx.weak_self(), cx.app()));
  e.ghost->suggestion_request = std::move(record);
}

// The text pieces collect in `reply`, which is parsed again as a whole for each batch. The result
// is then compared with what was typed since the request, and the remainder becomes the
// suggestion.
bool apply_suggestion_events(Editor& e, std::uint64_t generation, std::vector<StreamEvent> events,
                             Cx& cx) {
  if (!e.ghost->suggestion_request || e.ghost->suggestion_request->generation != generation)
    return true;
  SuggestionRequest& request = *e.ghost->suggestion_request;
  bool done = false;
  std::optional<std::string> error;
  // The whole batch is read before anything is shown, so an error discards text that arrived with
  // it.
  for (StreamEvent& event : events) {
    if (auto* text = std::get_if<StreamEvent::Text>(&event.kind)) {
      request.reply += text->text;
    } else if (std::holds_alternative<ai::client::StreamDone>(event.kind)) {
      done = true;
    } else if (auto* failed = std::get_if<StreamEvent::Error>(&event.kind)) {
      done = true;
      error = failed->message;
    }
  }
  if (error) {
    // Copied first, because `request` refers to the record that the next line destroys. Only a
    // request the user asked for reports its failure; an automatic one ends silently.
    const bool manual = request.manual;
    e.ghost->suggestion_request.reset();
    if (manual) show_notice(e, *error, true, cx);
    return true;
  }
  // True when schedule_suggestion has moved the shown suggestion along with the typing, which puts
  // the cursor beyond the place of the request.
  const bool typed_ahead = suggestion_at_cursor(e) && request.cursor < e.cursor;
  // A changed revision is accepted only if the user typed through the suggestion. With the text
  // unchanged the cursor must still be where the request was made, so moving it away ends the
  // reading.
  bool fresh = typed_ahead;
  if (e.revision == request.revision && e.cursor.line == request.cursor.line)
    fresh = e.cursor.column == request.cursor.column || typed_ahead;
  if (!fresh) {
    e.ghost->suggestion_request.reset();
    return true;
  }
  // If the reply is "foo(bar)" and "fo" was typed meanwhile, `typed` is "fo" and "o(bar)" remains
  // to be shown.
  const std::string typed = typed_ahead ? e.buffer.text_in_range({request.cursor, e.cursor}) : "";
  const ai::autocomplete::CompletionContext context{request.line_before, request.text_after,
                                                    e.indent_unit, request.multiline};
  const std::string parsed = ai::autocomplete::parse_reply(request.reply, context, !done);
  if (done) {
    const std::uint64_t key = request.cache_key;
    const bool manual = request.manual;
    e.ghost->suggestion_request.reset();
    if (!parsed.empty()) {
      // Removing an entry with the same key keeps keys unique and puts the new reply at the back,
      // so the front is the oldest and goes first when the limit is passed.
      std::erase_if(e.ghost->suggestion_cache,
                    [&](const SuggestionCacheEntry& e) { return e.first == key; });
      // Stores the full reply, typed characters included, because the key describes the text
      // before they were typed.
      e.ghost->suggestion_cache.emplace_back(key, parsed);
      if (e.ghost->suggestion_cache.size() > kCacheSize)
        e.ghost->suggestion_cache.erase(e.ghost->suggestion_cache.begin());
    } else if (manual) {
      show_notice(e, "No suggestion here", false, cx);
    }
  }
  // What the user typed departs from the reply, so no remainder of it would fit at the cursor.
  if (parsed.size() < typed.size() || !parsed.starts_with(typed)) {
    e.ghost->suggestion_request.reset();
    return true;
  }
  const std::string rest = parsed.substr(typed.size());
  if (!rest.empty()) {
    set_suggestion(e, rest, !done, cx);
    return done;
  }
  // The reply has ended with nothing left to insert, so an earlier partial text that is still
  // shown has to go.
  if (done) {
    clear_suggestion(e, cx);
    return true;
  }
  return false;
}

void set_suggestion(Editor& e, std::string text, bool partial, Cx& cx) {
  const float lines = newline_count(text);
  // While a reply streams in at the same place, only the text is exchanged. shown_at stays, so the
  // fade-in does not restart with each batch, and the height moves only when the number of lines
  // changes.
  if (e.ghost->suggestion && e.ghost->suggestion->anchored_at == e.cursor &&
      e.ghost->suggestion->anchored_revision == e.revision) {
    e.ghost->suggestion->text = std::move(text);
    e.ghost->suggestion->partial = partial;
    if (std::abs(lines - e.ghost->suggestion->height.to) > kEpsilon)
      e.ghost->suggestion->height.retarget(lines, cx.now());
  } else {
    // A new suggestion ends the old one's fade at once; its own rows open from height 0.
    e.ghost->leaving_suggestion.reset();
    e.ghost->suggestion =
        GhostSuggestion{std::move(text), cx.now(),   gui::Tween{cx.now(), kNewHeight, 0, lines},
                        e.cursor,        e.revision, partial};
  }
  cx.notify();
}

// ---- accepting ----

std::optional<std::string> suggestion_insert_text(const Editor& e) {
  // Does not check where the cursor is: both accepting functions call suggestion_at_cursor first.
  // No value means there is nothing to insert, also when all of the text already follows the
  // cursor.
  if (!e.ghost->suggestion) return std::nullopt;
  std::string text =
      ai::autocomplete::strip_overlap(e.ghost->suggestion->text, text_after_cursor(e));
  if (text.empty()) return std::nullopt;
  return text;
}

void accept_suggestion(Editor& e, Cx& cx) {
  if (!suggestion_at_cursor(e)) return;
  std::optional<std::string> text = suggestion_insert_text(e);
  // Removed before clear_suggestion, which would otherwise start a fade-out of text that is about
  // to be inserted. The text to insert was copied out above.
  e.ghost->suggestion.reset();
  clear_suggestion(e, cx);
  if (text) insert_text(e, *text, EditKind::Command, cx);
  // Makes push_undo start a new undo step for the next edit, even when nothing was inserted here.
  e.last_edit_at.reset();
  cx.notify();
}

void accept_suggestion_word(Editor& e, Cx& cx) {
  if (!suggestion_at_cursor(e)) return;
  std::optional<std::string> text = suggestion_insert_text(e);
  if (!text) return;
  const std::size_t n = editor::ghost::word_extent(*text);
  // Taken out while the text is edited, since the insertion changes both cursor and revision and
  // would make its anchor stale.
  GhostSuggestion rest = std::move(*e.ghost->suggestion);
  e.ghost->suggestion.reset();
  // Counts as typing, so words accepted in quick succession can merge into one undo step, unlike a
  // whole suggestion.
  insert_text(e, std::string_view(*text).substr(0, n), EditKind::Typing, cx);
  // Nothing is left to show, so the pause and the request are stopped too.
  if (n >= text->size()) {
    clear_suggestion(e, cx);
    return;
  }
  // The remainder is anchored at the new cursor and revision; otherwise reconcile_suggestion would
  // retire it in the next frame. A running request goes on and treats the word as typed ahead.
  rest.text = text->substr(n);
  rest.anchored_at = e.cursor;
  rest.anchored_revision = e.revision;
  rest.height.retarget(newline_count(rest.text), cx.now());
  e.ghost->suggestion = std::move(rest);
  cx.notify();
}

void suggest(Editor& e, Cx& cx) {
  if (!ai::AiConfig::current(cx.app()).is_ready()) {
    show_notice(e, "Connect a model in the assistant to get AI suggestions", true, cx);
    return;
  }
  // Stops a pause or request already under way, so that only the manual request can deliver.
  clear_suggestion(e, cx);
  request_suggestion(e, true, cx);
}

}  // namespace editor

namespace editor::ghost {

// Takes leading blanks with the word after them: " foo.bar" gives 4. Where no word follows, one
// other character is taken, so ".bar" gives 1 and any text that isn't empty makes progress. A
// leading line break goes with its indentation: "\n    foo" gives 5.
std::size_t word_extent(std::string_view text) {
  auto blanks_from = [&](std::size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i;
  };
  if (text.starts_with('\n')) return blanks_from(1);
  std::size_t i = blanks_from(0);
  const std::size_t after_blanks = i;
  while (i < text.size()) {
    text::Decoded d = text::decode_at(text, i);
    if (!text::is_word_char(d.code_point)) break;
    i += d.length;
  }
  if (i == after_blanks && i < text.size()) i += text::decode_at(text, i).length;
  return i;
}

namespace {

// `b` must lie between 1 and 63, because shifting a 64-bit value by 64 is undefined.
std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

// The order of the steps is part of the hash: each line uses values changed by the ones before it.
// The additions wrap around, which unsigned arithmetic defines.
void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

}  // namespace

std::uint64_t siphash13(std::string_view data) {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  const std::size_t blocks = data.size() / 8;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint64_t m = 0;
    // Puts the first byte lowest whatever the machine's byte order. The cast to unsigned char
    // keeps bytes from 0x80 up from spreading their sign into the higher bits.
    for (int i = 0; i < 8; ++i)
      m |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[b * 8 + i])) << (8 * i);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The final block holds the 0 to 7 leftover bytes at the bottom and the length modulo 256 in the
  // top byte. For 11 bytes, three are left over and the top byte is 11. It is mixed in even when
  // nothing is left over.
  std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xFF) << 56;
  for (std::size_t i = blocks * 8; i < data.size(); ++i)
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i]))
            << (8 * (i - blocks * 8));
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// Text outside the window does not affect the key, so edits far away still find the cached
// suggestion. For cursor 5000 in 6000 bytes the window runs from 1000 to 6000.
std::uint64_t cache_key(std::string_view whole, std::size_t cursor) {
  cursor = std::min(cursor, whole.size());
  // Compared before subtracting, since the unsigned difference would wrap near the start of the
  // text.
  const std::size_t from = cursor > 4000 ? cursor - 4000 : 0;
  const std::size_t to = std::min(cursor + 1500, whole.size());
  std::string data;
  data.reserve(to - from + 2);
  data.append(whole.substr(from, cursor - from));
  // This byte does not occur in valid UTF-8, so it marks the cursor clearly: the same text with
  // the cursor one character further gives other input to the hash.
  data.push_back('\xFF');
  data.append(whole.substr(cursor, to - cursor));
  data.push_back('\xFF');
  return siphash13(data);
}

}  // namespace editor::ghost

namespace editor_ghost {

void key_bindings(gui::App& app) {
  app.bind_keys({
      gui::KeyBinding::make<Suggest>("alt-\\", "Editor"),
      gui::KeyBinding::make<AcceptSuggestion>("tab", "Editor && ghost"),
      gui::KeyBinding::make<DismissSuggestion>("escape", "Editor && ghost"),
  });
  app.bind_keys({gui::KeyBinding::make<AcceptSuggestionWord>("ctrl-right", "Editor && ghost")});
}

}  // namespace editor_ghost
