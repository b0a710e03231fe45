/*
 * Turns parsed markdown into the flat strings that drawing and text selection work on.
 * flatten_spans walks a span tree depth first and adds characters, style segments and link ranges
 * to one FlatText. paragraph_texts walks the block tree with one running counter, shared by all
 * nesting levels so that ids do not repeat within a prefix, and flattens the spans of each
 * paragraph or heading it meets. code_language stands apart: it cleans a fence tag and looks it up
 * in a small table.
 */
#include "ui/markdown/flat_text.h"

#include <type_traits>
#include <utility>

namespace ui::markdown {
namespace {

// Fence tags and the file extension whose language colours them.
constexpr std::pair<std::string_view, std::string_view> kFenceTags[] = {
    {"rs", "rs"},         {"rust", "rs"},       {"js", "js"},       {"jsx", "js"},
    {"node", "js"},       {"javascript", "js"}, {"ts", "ts"},       {"tsx", "ts"},
    {"typescript", "ts"}, {"py", "py"},         {"python", "py"},   {"python3", "py"},
    {"go", "go"},         {"golang", "go"},     {"c", "c"},         {"cc", "cpp"},
    {"cpp", "cpp"},       {"c++", "cpp"},       {"cxx", "cpp"},     {"java", "java"},
    {"kt", "java"},       {"kotlin", "java"},   {"swift", "swift"}, {"lua", "lua"},
    {"luau", "luau"},     {"sh", "sh"},         {"zsh", "sh"},      {"bash", "sh"},
    {"fish", "sh"},       {"shell", "sh"},      {"console", "sh"},  {"json", "json"},
    {"jsonc", "json"},    {"toml", "toml"},     {"yaml", "yaml"},   {"yml", "yaml"},
    {"css", "css"},       {"scss", "css"},      {"less", "css"},    {"html", "html"},
    {"xml", "html"},      {"svg", "html"},      {"md", "md"},       {"markdown", "md"},
};

bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Recurses with the same counter, so a block's number depends on every block before it. A
// paragraph followed by a list of two one-paragraph items gives text ids 1, 3 and 4, as the list
// itself takes 2.
void add_paragraphs(const std::vector<Block>& blocks, std::string_view prefix, std::size_t& counter,
                    std::vector<ui::selectable::ParagraphText>& out) {
  for (const Block& block : blocks) {
    // Counted before the block's kind is known, so rules, lists, quotes and empty paragraphs use
    // up a number too.
    const std::size_t n = ++counter;
    std::visit(
        [&](const auto& b) {
          using B = std::decay_t<decltype(b)>;
          if constexpr (std::is_same_v<B, block::Paragraph> || std::is_same_v<B, block::Heading>) {
            FlatText flat;
            flatten_spans(b.spans, {}, flat);
            if (!flat.text.empty()) out.push_back({block_id(prefix, "text", n), flat.text});
          } else if constexpr (std::is_same_v<B, block::Code>) {
            // Empty code becomes one space, so a code block is listed even without text, unlike an
            // empty paragraph.
            out.push_back({block_id(prefix, "code", n), b.code.empty() ? " " : b.code});
          } else if constexpr (std::is_same_v<B, block::List>) {
            for (const std::vector<Block>& item : b.items)
              add_paragraphs(item, prefix, counter, out);
          } else if constexpr (std::is_same_v<B, block::Quote>) {
            add_paragraphs(b.blocks, prefix, counter, out);
          }
        },
        static_cast<const Block::variant&>(block));
  }
}

std::string normalized_tag(std::string_view tag) {
  while (!tag.empty() && is_ascii_space(tag.front())) tag.remove_prefix(1);
  while (!tag.empty() && is_ascii_space(tag.back())) tag.remove_suffix(1);
  std::string lower(tag);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The bounds are the byte sizes of the text before and after the append, whatever `flags` held in
// them. Empty text still adds a segment, with start equal to end.
void append_text(const std::string& text, StyleSegment flags, FlatText& out) {
  flags.start = out.text.size();
  out.text += text;
  flags.end = out.text.size();
  out.segments.push_back(flags);
}

}  // namespace

void flatten_spans(const std::vector<Span>& spans, const StyleSegment& inherited, FlatText& out) {
  for (const Span& span : spans) {
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          // A copy for each span: a flag set here reaches the span's children but not its
          // siblings.
          StyleSegment flags = inherited;
          if constexpr (std::is_same_v<S, span::Text>) {
            append_text(s.text, flags, out);
          } else if constexpr (std::is_same_v<S, span::Code>) {
            flags.code = true;
            append_text(s.text, flags, out);
          } else if constexpr (std::is_same_v<S, span::Link>) {
            flags.link = true;
            // Taken before the children are added, so the range covers them all: after "see ", a
            // link reading "docs" gets [4, 8).
            const std::size_t start = out.text.size();
            flatten_spans(s.children, flags, out);
            out.links.push_back({start, out.text.size(), s.url});
          } else {
            if constexpr (std::is_same_v<S, span::Bold>) flags.bold = true;
            if constexpr (std::is_same_v<S, span::Italic>) flags.italic = true;
            if constexpr (std::is_same_v<S, span::Strike>) flags.strike = true;
            flatten_spans(s.children, flags, out);
          }
        },
        static_cast<const Span::variant&>(span));
  }
}

const syntax::Language& code_language(std::string_view tag) {
  const std::string key = normalized_tag(tag);
  for (const auto& [name, extension] : kFenceTags) {
    // Only the extension of this made-up path counts: " Python3 " becomes "python3", then "x.py".
    if (name == key) return syntax::language_for_path("x." + std::string(extension));
  }
  // "x." has no extension: plain text.
  return syntax::language_for_path("x.");
}

std::string block_id(std::string_view prefix, std::string_view kind, std::size_t block) {
  return std::string(prefix) + "-" + std::string(kind) + "-" + std::to_string(block);
}

std::vector<ui::selectable::ParagraphText> paragraph_texts(const std::vector<Block>& blocks,
                                                           std::string_view prefix) {
  std::vector<ui::selectable::ParagraphText> out;
  std::size_t counter = 0;
  add_paragraphs(blocks, prefix, counter, out);
  return out;
}

}  // namespace ui::markdown
