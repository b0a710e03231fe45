/*
 * Parses the text as markdown first, then walks the resulting tree in place and decodes character
 * references in it. The block and span functions recurse through lists, quotes and nested spans
 * until they reach text and link addresses.
 */
#include "editor/server_markdown.h"

#include "ai/web/html.h"

namespace editor {
namespace {

namespace md = ui::markdown;

void decode_spans(std::vector<md::Span>& spans);

void decode_span(md::Span& span) {
  std::visit(
      [](auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, md::span::Text>) {
          s.text = ai::web::decode_entities(s.text);
        } else if constexpr (std::is_same_v<S, md::span::Link>) {
          decode_spans(s.children);
          s.url = ai::web::decode_entities(s.url);
        } else if constexpr (!std::is_same_v<S, md::span::Code>) {
          // Code spans match no branch and stay untouched; a span type without `children` would
          // not compile here.
          decode_spans(s.children);
        }
      },
      static_cast<md::Span::variant&>(span));
}

void decode_spans(std::vector<md::Span>& spans) {
  for (md::Span& span : spans) decode_span(span);
}

void decode_blocks(std::vector<md::Block>& blocks) {
  for (md::Block& block : blocks) {
    std::visit(
        [](auto& b) {
          using B = std::decay_t<decltype(b)>;
          if constexpr (std::is_same_v<B, md::block::Paragraph> ||
                        std::is_same_v<B, md::block::Heading>) {
            decode_spans(b.spans);
          } else if constexpr (std::is_same_v<B, md::block::List>) {
            for (std::vector<md::Block>& item : b.items) decode_blocks(item);
          } else if constexpr (std::is_same_v<B, md::block::Quote>) {
            decode_blocks(b.blocks);
          }
        },
        static_cast<md::Block::variant&>(block));
  }
}

}  // namespace

std::vector<md::Block> parse_server_markdown(std::string_view text) {
  std::vector<md::Block> blocks = md::parse(text);
  // Decoding must follow parsing: "&#42;" then becomes a literal asterisk in the text, where
  // decoding first could turn it into emphasis.
  decode_blocks(blocks);
  return blocks;
}

}  // namespace editor
