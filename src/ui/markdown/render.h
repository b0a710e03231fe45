// Drawing a parsed markdown document: a column of blocks (paragraphs and headings as
// styled text with inline code and links, framed code blocks coloured by the syntax
// tokenizer with a header naming the language, lists with markers, quotes, rules).
// With a shared `TextSelection` all text is selectable across blocks; without one,
// links are clickable. The last characters of a streaming reply can fade in. Element
// ids come from the style's prefix and the block's number in document order, so they
// stay put while a reply grows at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/element.h"
#include "ui/markdown/flat_text.h"
#include "ui/markdown/parse.h"
#include "ui/selectable/element.h"
#include "ui/theme.h"

namespace ui::markdown {

// How one caller draws markdown.
struct MarkdownStyle {
  // Unique among the documents that share one selection.
  std::string id_prefix;
  std::optional<ui::selectable::TextSelection> selection;
  // The group of the selection's paragraphs the document belongs to.
  std::size_t group = 0;
  // Characters at the end of the document drawn fading in.
  std::uint64_t fade_chars = 0;
  float font_size = 13;  // px
  std::uint32_t text_color = ui::theme::text;
  std::uint32_t muted_color = ui::theme::text_dim;
  // Code lines wrap between words instead of scrolling sideways: for a card that is
  // read at a glance (a hover), where a line cut at the edge would hide its end.
  bool wrap_code = false;
};

// The element at the right end of a code block's header, given the block's number and
// its code; none for no action.
using CodeActions =
    std::function<std::optional<gui::AnyElement>(std::size_t block, const std::string& code)>;

// The whole document, in the base font of the window's current text style.
gui::AnyElement render(const std::vector<Block>& blocks, const MarkdownStyle& style,
                       gui::Window& window, const CodeActions& code_actions);

// One block; `counter` numbers the blocks of the document (it is increased first).
gui::AnyElement render_block(const Block& block, const MarkdownStyle& style,
                             const gui::Font& base_font, const CodeActions& code_actions,
                             std::size_t& counter, std::uint64_t fade);

// A paragraph's or heading's text at `text_size` px.
gui::AnyElement render_text(const std::vector<Span>& spans, const MarkdownStyle& style,
                            const gui::Font& base_font, float text_size, bool heading,
                            std::size_t block, std::uint64_t fade);

// Item `index` of a list, with its marker.
gui::AnyElement render_list_item(const std::vector<Block>& item, std::uint32_t index, bool ordered,
                                 std::uint32_t start, const MarkdownStyle& style,
                                 const gui::Font& base_font, const CodeActions& code_actions,
                                 std::size_t& counter, std::uint64_t fade);

// The run of one segment of a flattened text.
gui::TextRun segment_run(const StyleSegment& segment, const gui::Font& code_font,
                         const gui::Font& base_font, bool heading, const MarkdownStyle& style);

// The runs with the last `fade` characters of `text` each in a run of its own, tinted
// toward the accent and fainter the newer they are.
std::vector<gui::TextRun> fade_tail(std::string_view text, const std::vector<gui::TextRun>& runs,
                                    std::uint64_t fade);

// A selectable paragraph sharing `selection`, with no runs and no links.
ui::selectable::SelectableText text_element(const ui::selectable::TextSelection& selection,
                                            std::string id, gui::SharedString text);

// Opens a web link; ignores every other URL.
void open_link(gui::App& app, std::string_view url);

}  // namespace ui::markdown
