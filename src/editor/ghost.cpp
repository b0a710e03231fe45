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

constexpr gui::Duration kPause = gui::milliseconds(220);
constexpr gui::Duration kNewHeight = gui::milliseconds(170);
constexpr gui::Duration kLeave = gui::milliseconds(130);
constexpr std::size_t kCacheSize = 24;
constexpr std::size_t kAfterLines = 12;
constexpr float kEpsilon = 1.1920929e-7f;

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

bool only_closers(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    text::Decoded d = text::decode_at(text, i);
    if (!closes(d.code_point)) return false;
    i += d.length;
  }
  return true;
}

gui::Task<> suggest_after_pause(gui::WeakEntity<Editor> self, gui::App& app,
                                std::uint64_t revision) {
  co_await app.timer(kPause);
  self.update(app, [&](Editor& e, Cx& cx) {
    if (e.revision == revision) e.request_suggestion(false, cx);
  });
}

// Feeds the stream to the editor in batches of whatever queued up meanwhile.
gui::Task<> read_suggestion(gui::Receiver<StreamEvent> events, std::uint64_t generation,
                            gui::WeakEntity<Editor> self, gui::App& app) {
  for (;;) {
    std::optional<StreamEvent> first = co_await events.recv();
    if (!first) co_return;
    std::vector<StreamEvent> batch;
    batch.push_back(std::move(*first));
    while (auto more = events.try_recv()) batch.push_back(std::move(*more));
    bool stop = true;
    self.update(app, [&](Editor& e, Cx& cx) {
      stop = e.apply_suggestion_events(generation, std::move(batch), cx);
    });
    if (stop) co_return;
  }
}

std::string numbered_line(std::size_t index, std::string_view text) {
  char number[32];
  std::snprintf(number, sizeof number, "%5zu| ", index + 1);
  return number + std::string(text);
}

}  // namespace

// ---- when suggestions run ----

bool Editor::suggestions_enabled(const gui::App& app) const {
  if (inline_edit && !inline_edit->detached) return false;
  return settings::current().ai_completions && !language->keywords.empty() &&
         ai::AiConfig::current(app).is_ready();
}

bool Editor::suggestion_at_cursor() const {
  return suggestion && suggestion->anchored_at == cursor &&
         suggestion->anchored_revision == revision && !has_selection() &&
         !(completion && completion->visible_count() > 0);
}

std::string Editor::text_after_cursor() const {
  // Up to the start of the 12th line below, or of the last line when that comes first:
  // on the last line, nothing.
  const std::size_t last = buffer.line_count() - 1;
  const BufferPos until{std::min(cursor.line + kAfterLines, last), 0};
  return until > cursor ? buffer.text_in_range({cursor, until}) : std::string();
}

void Editor::publish_active_context(gui::App& app) {
  if (!path || !language || language->keywords.empty()) return;
  if (!context_outline || context_outline->first != revision)
    context_outline.emplace(revision, file_context_outline(buffer));
  FileContext context{*path, display_path(),
                      file_context_text(buffer, cursor.line, context_outline->second)};
  std::vector<FileContext> list;
  if (app.has_global<RecentFileContexts>()) list = app.global<RecentFileContexts>().entries;
  app.set_global(RecentFileContexts{with_published(std::move(list), std::move(context))});
}

std::string Editor::display_path() const {
  if (!path) return "Untitled";
  std::filesystem::path shown = *path;
  if (!root.empty()) {
    auto relative = path->lexically_relative(root);
    if (!relative.empty() && *relative.begin() != "..") shown = relative;
  }
  return text::to_utf8_lossy(shown.string());
}

namespace {
// `shown` placed at (`line`, `column`): its first line inline, its further lines as rows,
// the last of them ending with the rest of the line (`tail`).
GhostDisplay place_display(std::string_view shown, std::size_t line, std::size_t column,
                           std::string_view tail) {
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

std::optional<GhostDisplay> Editor::reconcile_suggestion(bool focused, gui::Instant now) {
  if (leaving_suggestion && now - leaving_suggestion->cleared_at >= kLeave)
    leaving_suggestion.reset();
  if (suggestion &&
      (suggestion->anchored_revision != revision || suggestion->anchored_at != cursor)) {
    leaving_suggestion = LeavingSuggestion{*suggestion, now, suggestion->anchored_revision,
                                           suggestion->height.value(now)};
    suggestion.reset();
  }
  if (focused && suggestion_at_cursor()) {
    const float t = std::min(std::chrono::duration<float>(now - suggestion->shown_at) /
                                 std::chrono::duration<float>(kNewHeight),
                             1.f);
    const float appear = 1 - std::pow(1 - t, 5.f);
    const std::string shown =
        ai::autocomplete::strip_overlap(suggestion->text, text_after_cursor());
    if (shown.empty()) return std::nullopt;
    const std::string_view line = line_text(cursor.line);
    GhostDisplay display = place_display(shown, cursor.line, cursor.column,
                                         line.substr(std::min(cursor.column, line.size())));
    display.rows_shown = suggestion->height.value(now);
    display.opacity = appear;
    display.animating = appear < 1 || !suggestion->height.is_done(now);
    display.tab_hint = !suggestion->partial;
    return display;
  }
  return fading_display(now);
}

std::optional<GhostDisplay> Editor::fading_display(gui::Instant now) const {
  if (!leaving_suggestion) return std::nullopt;
  // It fades and its rows collapse together over 130 ms, at the place it was shown.
  const LeavingSuggestion& leaving = *leaving_suggestion;
  const float t = std::min(
      std::chrono::duration<float>(now - leaving.cleared_at) / std::chrono::duration<float>(kLeave),
      1.f);
  const float k = std::pow(1 - t, 5.f);
  const float rows = leaving.height_at_clear * k;
  const text::BufferPos at = leaving.suggestion.anchored_at;
  // Once the text has moved on, only the closing space of its rows is left.
  const bool out_of_date = leaving.cleared_revision != revision || at.line >= buffer.line_count() ||
                           at.column > line_text(at.line).size();
  if (out_of_date && rows <= 0.01f) return std::nullopt;
  std::string_view tail;
  if (!out_of_date) tail = line_text(at.line).substr(at.column);
  GhostDisplay display = place_display(out_of_date ? std::string_view() : leaving.suggestion.text,
                                       at.line, at.column, tail);
  display.rows_shown = rows;
  display.opacity = k;
  display.animating = true;
  display.tab_hint = false;
  return display;
}

// ---- following the text ----

void Editor::schedule_suggestion(Cx& cx) {
  if (suggestion && suggestion->anchored_at < cursor) {
    const std::string typed = buffer.text_in_range({suggestion->anchored_at, cursor});
    if (typed.size() < suggestion->text.size() && suggestion->text.starts_with(typed)) {
      suggestion->text.erase(0, typed.size());
      suggestion->anchored_at = cursor;
      suggestion->anchored_revision = revision;
      suggestion->height.retarget(newline_count(suggestion->text), cx.now());
      cx.notify();
      return;
    }
  }
  clear_suggestion(cx);
  if (!suggestions_enabled(cx.app())) return;
  suggestion_timer = start_task(suggest_after_pause(cx.weak_self(), cx.app(), revision));
}

void Editor::clear_suggestion(Cx& cx) {
  suggestion_timer = {};
  if (suggestion_request) {
    if (suggestion_request->cancel_flag) suggestion_request->cancel_flag->store(true);
    suggestion_request.reset();
  }
  if (!suggestion) return;
  const float height = suggestion->height.value(cx.now());
  leaving_suggestion = LeavingSuggestion{std::move(*suggestion), cx.now(), revision, height};
  suggestion.reset();
  cx.notify();
}

// ---- requests ----

void Editor::request_suggestion(bool manual, Cx& cx) {
  if (has_selection()) return;
  if (!manual && !suggestions_enabled(cx.app())) return;
  const std::string_view line = line_text(cursor.line);
  const std::string_view rest = line.substr(std::min(cursor.column, line.size()));
  if (!manual && !only_closers(rest)) return;
  const bool multiline = text::is_blank(rest);
  const std::string whole = buffer.text();
  std::size_t offset = 0;
  for (std::size_t i = 0; i < cursor.line; ++i) offset += line_text(i).size() + 1;
  offset += std::min(cursor.column, line.size());
  const std::uint64_t key = editor::ghost::cache_key(whole, offset);
  for (const SuggestionCacheEntry& entry : suggestion_cache) {
    if (entry.first != key) continue;
    set_suggestion(entry.second, false, cx);
    return;
  }

  ai::autocomplete::AutocompleteInput input;
  const std::string shown_path = display_path();
  input.path = shown_path;
  input.language = language->name;
  input.text = whole;
  input.indent = indent_unit;
  input.cursor = offset;
  input.multiline = multiline;
  for (auto it = recent_edit_lines.rbegin();
       it != recent_edit_lines.rend() && input.recent_edits.size() < 4; ++it) {
    const std::size_t l = *it;
    const std::size_t distance = l > cursor.line ? l - cursor.line : cursor.line - l;
    if (distance < 13 || l >= buffer.line_count()) continue;
    std::string edit;
    for (std::size_t i = l > 0 ? l - 1 : 0; i <= std::min(l + 1, buffer.line_count() - 1); ++i) {
      if (!edit.empty()) edit += '\n';
      edit += numbered_line(i, line_text(i));
    }
    input.recent_edits.push_back(std::move(edit));
  }
  publish_active_context(cx.app());
  for (const FileContext& c : cx.app().global<RecentFileContexts>().entries)
    if (!path || c.path != *path) input.related_files.emplace_back(c.display_path, c.text);
  for (const EditorDiagnostic& d : diagnostics) {
    if (input.problems.size() >= 6) break;
    if (d.severity == kSeverityHint) continue;
    const std::size_t l = d.start.line;
    if ((l > cursor.line ? l - cursor.line : cursor.line - l) > 20) continue;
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
  const std::uint64_t generation = ++suggestion_generation;
  SuggestionRequest record;
  record.line_before = std::string(line.substr(0, std::min(cursor.column, line.size())));
  record.text_after = text_after_cursor();
  record.generation = generation;
  record.cursor = cursor;
  record.revision = revision;
  record.cache_key = key;
  record.cancel_flag = stream.cancel;
  record.multiline = multiline;
  record.manual = manual;
  record.task =
      start_task(read_suggestion(std::move(stream.events), generation, cx.weak_self(), cx.app()));
  suggestion_request = std::move(record);
}

bool Editor::apply_suggestion_events(std::uint64_t generation, std::vector<StreamEvent> events,
                                     Cx& cx) {
  if (!suggestion_request || suggestion_request->generation != generation) return true;
  SuggestionRequest& request = *suggestion_request;
  bool done = false;
  std::optional<std::string> error;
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
    const bool manual = request.manual;
    suggestion_request.reset();
    if (manual) show_notice(*error, true, cx);
    return true;
  }
  const bool typed_ahead = suggestion_at_cursor() && request.cursor < cursor;
  bool fresh = typed_ahead;
  if (revision == request.revision && cursor.line == request.cursor.line)
    fresh = cursor.column == request.cursor.column || typed_ahead;
  if (!fresh) {
    suggestion_request.reset();
    return true;
  }
  const std::string typed = typed_ahead ? buffer.text_in_range({request.cursor, cursor}) : "";
  const ai::autocomplete::CompletionContext context{request.line_before, request.text_after,
                                                    indent_unit, request.multiline};
  const std::string parsed = ai::autocomplete::parse_reply(request.reply, context, !done);
  if (done) {
    const std::uint64_t key = request.cache_key;
    const bool manual = request.manual;
    suggestion_request.reset();
    if (!parsed.empty()) {
      std::erase_if(suggestion_cache,
                    [&](const SuggestionCacheEntry& e) { return e.first == key; });
      suggestion_cache.emplace_back(key, parsed);
      if (suggestion_cache.size() > kCacheSize) suggestion_cache.erase(suggestion_cache.begin());
    } else if (manual) {
      show_notice("No suggestion here", false, cx);
    }
  }
  if (parsed.size() < typed.size() || !parsed.starts_with(typed)) {
    suggestion_request.reset();
    return true;
  }
  const std::string rest = parsed.substr(typed.size());
  if (!rest.empty()) {
    set_suggestion(rest, !done, cx);
    return done;
  }
  if (done) {
    clear_suggestion(cx);
    return true;
  }
  return false;
}

void Editor::set_suggestion(std::string text, bool partial, Cx& cx) {
  const float lines = newline_count(text);
  if (suggestion && suggestion->anchored_at == cursor &&
      suggestion->anchored_revision == revision) {
    suggestion->text = std::move(text);
    suggestion->partial = partial;
    if (std::abs(lines - suggestion->height.to) > kEpsilon)
      suggestion->height.retarget(lines, cx.now());
  } else {
    leaving_suggestion.reset();
    suggestion =
        GhostSuggestion{std::move(text), cx.now(), gui::Tween{cx.now(), kNewHeight, 0, lines},
                        cursor,          revision, partial};
  }
  cx.notify();
}

// ---- accepting ----

std::optional<std::string> Editor::suggestion_insert_text() const {
  if (!suggestion) return std::nullopt;
  std::string text = ai::autocomplete::strip_overlap(suggestion->text, text_after_cursor());
  if (text.empty()) return std::nullopt;
  return text;
}

void Editor::accept_suggestion(Cx& cx) {
  if (!suggestion_at_cursor()) return;
  std::optional<std::string> text = suggestion_insert_text();
  suggestion.reset();
  clear_suggestion(cx);
  if (text) insert_text(*text, EditKind::Command, cx);
  last_edit_at.reset();
  cx.notify();
}

void Editor::accept_suggestion_word(Cx& cx) {
  if (!suggestion_at_cursor()) return;
  std::optional<std::string> text = suggestion_insert_text();
  if (!text) return;
  const std::size_t n = editor::ghost::word_extent(*text);
  GhostSuggestion rest = std::move(*suggestion);
  suggestion.reset();
  insert_text(std::string_view(*text).substr(0, n), EditKind::Typing, cx);
  if (n >= text->size()) {
    clear_suggestion(cx);
    return;
  }
  rest.text = text->substr(n);
  rest.anchored_at = cursor;
  rest.anchored_revision = revision;
  rest.height.retarget(newline_count(rest.text), cx.now());
  suggestion = std::move(rest);
  cx.notify();
}

void Editor::suggest(Cx& cx) {
  if (!ai::AiConfig::current(cx.app()).is_ready()) {
    show_notice("Connect a model in the assistant to get AI suggestions", true, cx);
    return;
  }
  clear_suggestion(cx);
  request_suggestion(true, cx);
}

}  // namespace editor

namespace editor::ghost {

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

std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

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
    for (int i = 0; i < 8; ++i)
      m |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[b * 8 + i])) << (8 * i);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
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

std::uint64_t cache_key(std::string_view whole, std::size_t cursor) {
  cursor = std::min(cursor, whole.size());
  const std::size_t from = cursor > 4000 ? cursor - 4000 : 0;
  const std::size_t to = std::min(cursor + 1500, whole.size());
  std::string data;
  data.reserve(to - from + 2);
  data.append(whole.substr(from, cursor - from));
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
