// HTML to compact Markdown-like text for a language model: the page's main content with
// headings, paragraphs, lists, links with absolute addresses, image descriptions, fenced
// preformatted blocks and table cells; scripts, navigation, forms and other furniture
// dropped. One left-to-right scan with a few counters; it accepts any text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Finds the ">" that ends each tag of a page, quotes respected, in time linear in the
// page over all its tags. A search that finds none runs to the end of the page, and one
// that later starts in the same quoting state at the same place would end the same way.
// Quote characters only swap states, so searches once in step stay in step, and at most
// three failed searches hold the three states: those are followed along instead of
// searching again.
class TagEnds {
 public:
  explicit TagEnds(std::string_view root) : root_(root) {}

  // The ">" ending a tag whose name ends at `from`; npos when none. `from` grows from
  // call to call (a smaller one starts over).
  size_t find(size_t from);
  // Bytes looked at so far, following the failed searches included.
  size_t scanned() const { return scanned_; }

 private:
  enum class Quote : uint8_t { None, Double, Single };
  static Quote step(Quote q, char c);

  std::string_view root_;
  size_t at_ = 0;              // where the states of the failed searches are known
  std::vector<Quote> failed_;  // the states there of searches that found no ">"
  size_t scanned_ = 0;
};

// `page_url` is the address the page was fetched from; links are resolved against it.
std::string html_to_text(std::string_view html, std::string_view page_url);

}  // namespace ai::web
