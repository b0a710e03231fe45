/*
 * Turns parsed markdown into one line of nested, parenthesised text that a test can compare as a
 * string. The two describe overloads walk a list and hand each element to describe_span or
 * describe_block, which call back into describe for whatever the element contains, so the
 * recursion follows the tree's depth.
 */
#include "support/markdown_describe.h"

#include <type_traits>

namespace test_support {
namespace {

// Escapes newlines, quotes and backslashes, so text can't be mistaken for the notation around it;
// a"b comes out as "a\"b". Other characters, tabs included, pass through unchanged.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Puts a space before each part, the first included, so a bold span without children gives "(b )".
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += " " + part;
  return out;
}

std::string describe_span(const ui::markdown::Span& span) {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, ui::markdown::span::Text>) {
          return quoted(s.text);
        } else if constexpr (std::is_same_v<S, ui::markdown::span::Code>) {
          return "(c " + quoted(s.text) + ")";
        } else if constexpr (std::is_same_v<S, ui::markdown::span::Bold>) {
          return "(b" + joined({describe(s.children)}) + ")";
        } else if constexpr (std::is_same_v<S, ui::markdown::span::Italic>) {
          return "(i" + joined({describe(s.children)}) + ")";
        } else if constexpr (std::is_same_v<S, ui::markdown::span::Strike>) {
          return "(s" + joined({describe(s.children)}) + ")";
        } else {
          // Reached by every span type not tested above, so it must have a url and children to
          // compile.
          return "(a " + quoted(s.url) + joined({describe(s.children)}) + ")";
        }
      },
      static_cast<const ui::markdown::Span::variant&>(span));
}

std::string describe_block(const ui::markdown::Block& block) {
  return std::visit(
      [](const auto& b) -> std::string {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, ui::markdown::block::Paragraph>) {
          return "(p " + describe(b.spans) + ")";
        } else if constexpr (std::is_same_v<B, ui::markdown::block::Heading>) {
          return "(h" + std::to_string(b.level) + " " + describe(b.spans) + ")";
        } else if constexpr (std::is_same_v<B, ui::markdown::block::Code>) {
          return "(code " + quoted(b.lang) + " " + quoted(b.code) + ")";
        } else if constexpr (std::is_same_v<B, ui::markdown::block::List>) {
          // The start number is part of the tag: an ordered list from 3 opens with "(ol3", a
          // bullet list with "(ul".
          std::string out = b.ordered ? "(ol" + std::to_string(b.start) : "(ul";
          for (const auto& item : b.items) out += " (li " + describe(item) + ")";
          return out + ")";
        } else if constexpr (std::is_same_v<B, ui::markdown::block::Quote>) {
          return "(quote " + describe(b.blocks) + ")";
        } else {
          // A block type added without its own branch would also print as "(hr)".
          return "(hr)";
        }
      },
      static_cast<const ui::markdown::Block::variant&>(block));
}

}  // namespace

std::string describe(const std::vector<ui::markdown::Span>& spans) {
  std::string out;
  // An empty out marks the first element reliably, as no span describes itself as an empty string:
  // even empty text yields two quotes.
  for (const auto& span : spans) out += (out.empty() ? "" : " ") + describe_span(span);
  return out;
}

std::string describe(const std::vector<ui::markdown::Block>& blocks) {
  std::string out;
  for (const auto& block : blocks) out += (out.empty() ? "" : " ") + describe_block(block);
  return out;
}

}  // namespace test_support
