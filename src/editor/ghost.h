// Ghost suggestions as the editor keeps them: the suggestion shown at the cursor, the
// one fading out, the model request in flight, the cache of finished suggestions, and
// the helpers of accepting by word and of the cache key. The ghost-text key bindings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/client/cancel.h"
#include "editor/forward.h"
#include "gui/executor.h"
#include "gui/forward.h"
#include "gui/transition.h"
#include "text/buffer.h"

namespace ai::client {
struct StreamEvent;
}

namespace editor {

// A suggested continuation at the position where it applies.
struct GhostSuggestion {
  // The text still to be inserted, lines joined with "\n"; never empty while shown.
  std::string text;
  gui::Instant shown_at{};
  // The number of lines after the first, animated.
  gui::Tween height;
  text::BufferPos anchored_at;
  std::uint64_t anchored_revision = 0;
  // The reply is still streaming.
  bool partial = false;
};

// A suggestion that was just cleared, kept while it fades out.
struct LeavingSuggestion {
  GhostSuggestion suggestion;
  gui::Instant cleared_at{};
  std::uint64_t cleared_revision = 0;
  float height_at_clear = 0;
};

// The model request of a suggestion while it runs.
struct SuggestionRequest {
  std::string line_before;
  std::string text_after;
  std::string reply;
  gui::Task<> task;
  std::uint64_t generation = 0;
  text::BufferPos cursor;
  std::uint64_t revision = 0;
  std::uint64_t cache_key = 0;
  ai::client::CancelFlag cancel_flag;
  // The rest of the cursor's line was blank.
  bool multiline = false;
  bool manual = false;
};

// How the suggestion is drawn in this frame: the text inline after the column, the rows
// below the line (the last ending with the rest of the line), their animated height.
struct GhostDisplay {
  std::string first_line;
  std::vector<std::string> rows;
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t tail_len = 0;
  float rows_shown = 0;
  float opacity = 1;
  bool animating = false;
  // The reply is complete: the " Tab " badge is drawn after the suggestion.
  bool tab_hint = false;
};

// A finished suggestion by the key of its surroundings.
using SuggestionCacheEntry = std::pair<std::uint64_t, std::string>;

// The editor's ghost suggestion: what shows, what fades out, the request and the pause
// before it, and the finished ones. The editor holds it boxed (`e.ghost->suggestion`).
struct GhostState {
  std::optional<GhostSuggestion> suggestion;
  std::optional<LeavingSuggestion> leaving_suggestion;
  std::optional<SuggestionRequest> suggestion_request;
  gui::Task<> suggestion_timer;
  std::uint64_t suggestion_generation = 0;
  std::vector<SuggestionCacheEntry> suggestion_cache;
};

// ---- the suggestion of an editor: ghost.cpp ----
std::optional<std::string> suggestion_insert_text(const Editor& e);
// After a keyboard edit: consumes typed characters of the suggestion, or clears it
// and restarts the pause before the next request.
void schedule_suggestion(Editor& e, gui::Context<Editor>& cx);
// Automatic suggestions may run: the setting, a language with keywords, a model.
bool suggestions_enabled(const Editor& e, const gui::App& app);
void request_suggestion(Editor& e, bool manual, gui::Context<Editor>& cx);
// Stops the pause and the request; a shown suggestion fades out.
void clear_suggestion(Editor& e, gui::Context<Editor>& cx);
void set_suggestion(Editor& e, std::string text, bool partial, gui::Context<Editor>& cx);
// One batch of the stream of request `generation`; true when reading should stop.
bool apply_suggestion_events(Editor& e, std::uint64_t generation,
                             std::vector<ai::client::StreamEvent> events, gui::Context<Editor>& cx);
void accept_suggestion(Editor& e, gui::Context<Editor>& cx);
void accept_suggestion_word(Editor& e, gui::Context<Editor>& cx);
// alt-\: a request even where automatic ones are off.
void suggest(Editor& e, gui::Context<Editor>& cx);
// True when the ghost suggestion lies at the cursor and may be shown or taken.
bool suggestion_at_cursor(const Editor& e);
// The text from the cursor to the start of the 12th line below, or of the last line
// when that comes first (nothing on the last line).
std::string text_after_cursor(const Editor& e);
// Whether and how the suggestion shows in this frame; retires a stale one and ends a
// finished fade-out.
std::optional<GhostDisplay> reconcile_suggestion(Editor& e, bool focused, gui::Instant now);
// The suggestion fading out at its old place, if any is still to be drawn.
std::optional<GhostDisplay> fading_display(const Editor& e, gui::Instant now);
// Puts this file's context in front of the application's recent file contexts, which
// the ghost suggestions of other files send as related files.
void publish_active_context(Editor& e, gui::App& app);

}  // namespace editor

namespace editor::ghost {

// The bytes of a suggestion that accepting one word takes.
std::size_t word_extent(std::string_view text);

// SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::string_view data);

// The cache key of the text around byte `cursor` of `whole`: 4000 bytes before it and
// 1500 after, each range followed by a 0xFF byte.
std::uint64_t cache_key(std::string_view whole, std::size_t cursor);

}  // namespace editor::ghost

namespace editor_ghost {
// Registers "alt-\" to suggest, and tab, escape and ctrl-right while a suggestion shows.
void key_bindings(gui::App& app);
}  // namespace editor_ghost
