// The completion menu as the editor keeps it: the word fallback used without a language
// server, snippet re-indentation for accepted items, the kinds' icons and colours of
// the popup, and the completion key bindings. The menu record and its ranking are
// completion.h; the editor operations that open, refilter, accept and draw the menu
// live in complete.cpp and complete_view.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/completion.h"
#include "lsp/completion.h"
#include "ui/icon.h"
#include "ui/theme.h"

namespace gui {
class App;
}

namespace editor {

using editor::completion::CompletionMenu;

// The buffer word list last built for the word fallback, and when.
struct CompletionWordCache {
  gui::Instant built_at{};
  std::uint64_t revision = 0;
  std::shared_ptr<const std::vector<editor::completion::WordCount>> words;
};

}  // namespace editor

namespace editor::complete {

// The kind of a buffer word: one past the protocol's 25 kinds.
inline constexpr lsp::CompletionKind kWordKind = static_cast<lsp::CompletionKind>(26);

// An item made by the editor itself: every text the given one, no JSON behind it.
lsp::CompletionItem plain_item(std::string text, lsp::CompletionKind kind);

// False when no keyword and no word can match `query`: the list need not be built.
bool fallback_may_match(const std::vector<editor::completion::WordCount>& words,
                        std::span<const std::string_view> keywords, std::string_view query);
// The language's keywords, then the buffer's words other than the query itself.
std::vector<lsp::CompletionItem> fallback_items(
    const std::vector<editor::completion::WordCount>& words,
    std::span<const std::string_view> keywords, std::string_view query);

// Tabs become the indent unit; every continuation line starts with `indentation`.
std::string reindent(std::string_view text, std::string_view indentation,
                     std::string_view indent_unit);

// The icon and colour (0xRRGGBB) of an item's kind in the popup.
struct KindLook {
  ui::icon::IconName icon = ui::icon::IconName::text;
  std::uint32_t color = ui::theme::text_dim;
};
KindLook kind_look(std::optional<lsp::CompletionKind> kind);

// The byte ranges of a label to mark for the matched character positions: each
// position's character, touching ranges merged, positions past the label ignored.
std::vector<std::pair<std::size_t, std::size_t>> marked_ranges(
    std::string_view label, const std::vector<std::uint32_t>& positions);

}  // namespace editor::complete

namespace editor_completion {
// Registers the completion keys: trigger in "Editor", the menu keys in "Editor && completing".
void key_bindings(gui::App& app);
}  // namespace editor_completion
