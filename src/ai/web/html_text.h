// HTML to compact Markdown-like text for a language model: the page's main content with
// headings, paragraphs, lists, links with absolute addresses, image descriptions, fenced
// preformatted blocks and table cells; scripts, navigation, forms and other furniture
// dropped. One left-to-right scan with a few counters; it accepts any text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ai::web {

// The state of one conversion.
struct HtmlWriter {
  std::string out;
  // Where the open link's text begins in out.
  size_t link_start = 0;
  // The open link's absolute address; none when no link is open.
  std::optional<std::string> link_href;
  size_t pre_depth = 0;
  size_t list_depth = 0;

  // Appends page text: entities decoded, whitespace runs folded to one space outside pre.
  void push_text(std::string_view run);
  // One space unless out is empty or already ends in whitespace.
  void ensure_space();
  // Ends the paragraph: out ends with an empty line.
  void block_break();
  // Ends the line.
  void line_break();
};

// `page_url` is the address the page was fetched from; links are resolved against it.
std::string html_to_text(std::string_view html, std::string_view page_url);

}  // namespace ai::web
