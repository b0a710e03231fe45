// Markdown parsing: a fixed subset (paragraphs, ATX headings, fenced code, bullet and
// ordered lists, quotes, rules; inline code, bold, italic, strikethrough and links) read
// by rules of its own into a tree of blocks with inline spans. Parsing never fails and
// keeps no state; markup that does not match stays literal text. Containers and inline
// markup nest at most `kMaxNesting` levels deep, so hostile input cannot exhaust the
// stack, and one parse takes time linear in the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ui::markdown {

// How deep quotes and list items, and separately emphasis and link labels, may nest;
// markers past this depth read as text.
inline constexpr int kMaxNesting = 32;

struct Span;
struct Block;

namespace span {

// Literal text, never empty.
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};

// An inline code span; its content is never parsed further.
struct Code {
  std::string text;
  bool operator==(const Code&) const = default;
};

// Strong emphasis (a double "*" or "_").
struct Bold {
  std::vector<Span> children;
  bool operator==(const Bold&) const = default;
};

// Emphasis (a single "*" or "_").
struct Italic {
  std::vector<Span> children;
  bool operator==(const Italic&) const = default;
};

// Strikethrough (a double "~").
struct Strike {
  std::vector<Span> children;
  bool operator==(const Strike&) const = default;
};

// An inline link: the label's spans and the address (possibly empty).
struct Link {
  std::vector<Span> children;
  std::string url;
  bool operator==(const Link&) const = default;
};

}  // namespace span

// One inline piece of a paragraph or heading.
struct Span
    : std::variant<span::Text, span::Code, span::Bold, span::Italic, span::Strike, span::Link> {
  using variant::variant;
};

namespace block {

// A paragraph.
struct Paragraph {
  std::vector<Span> spans;
  bool operator==(const Paragraph&) const = default;
};

// An ATX heading of level 1 to 6.
struct Heading {
  std::uint8_t level = 1;
  std::vector<Span> spans;
  bool operator==(const Heading&) const = default;
};

// A fenced code block: the first word of the info string, and the content lines joined
// with "\n" (no final line feed).
struct Code {
  std::string lang;
  std::string code;
  bool operator==(const Code&) const = default;
};

// A bullet or ordered list; each item is a list of blocks. `start` is the first
// item's number (1 for a bullet list).
struct List {
  std::vector<std::vector<Block>> items;
  std::uint32_t start = 1;
  bool ordered = false;
  bool operator==(const List&) const = default;
};

// A block quote.
struct Quote {
  std::vector<Block> blocks;
  bool operator==(const Quote&) const = default;
};

// A thematic break.
struct Rule {
  bool operator==(const Rule&) const = default;
};

}  // namespace block

// One block of a document.
struct Block : std::variant<block::Paragraph, block::Heading, block::Code, block::List,
                            block::Quote, block::Rule> {
  using variant::variant;
};

// A recognised list item marker: the item's number (0 for a bullet), whether it is
// ordered, and the marker's length in bytes with the one space after it.
struct ListMarker {
  std::uint32_t number = 0;
  bool ordered = false;
  std::size_t content_offset = 0;
  bool operator==(const ListMarker&) const = default;
};

// The blocks of `text`, split into lines at "\n" (a "\r" before it is dropped).
std::vector<Block> parse(std::string_view text);

// The parse of a text that only grows at its end (a streamed reply): each update reads
// again only from the start of the last block that more text could still change, and
// leaves the blocks before it as they are. Its results equal `parse` of the whole text.
struct GrowingParse {
  std::size_t stable_bytes = 0;
  std::size_t stable_blocks = 0;
  // `blocks` holds what the last update made of a text that `text` extends (empty on
  // the first); it becomes the blocks of `text`.
  void update(std::string_view text, std::vector<Block>& blocks);
};

// The blocks of a list of lines.
std::vector<Block> parse_blocks(std::span<const std::string_view> lines);

// The spans of one paragraph's text, given as Unicode scalar values.
std::vector<Span> parse_inline(std::u32string_view chars);

// The list marker at the start of `line` (leading white space already removed).
std::optional<ListMarker> list_marker(std::string_view line);

// The indent of `line`: 4 per leading tab, 1 per other leading white-space character.
std::size_t indent_width(std::string_view line);

// Appends one paragraph made of the pending lines, when there are any, and empties them.
void flush_paragraph(std::vector<std::string_view>& pending, std::vector<Block>& out);

}  // namespace ui::markdown
