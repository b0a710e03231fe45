/*
 * Turns a page into Markdown-like text in one pass over its main content. The scan sends text runs
 * to the writer and tags to the handler, and both append to the same output string, whose end
 * decides whether a space or line break is still needed. Open links, list depth and preformatted
 * depth live in the writer, so text and tags see the same state. A last pass removes surplus empty
 * lines, and the title is put in front when the text has no top heading of its own.
 */
#include "ai/web/html_text.h"

#include <algorithm>
#include <array>

#include "ai/text.h"
#include "ai/web/html.h"
#include "core/ascii.h"
#include "core/split.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::web {
namespace {

constexpr std::string_view kFence = "```";

constexpr std::array<std::string_view, 15> kSkipped = {
    "script", "style", "noscript", "template", "iframe", "svg",    "head",  "nav",
    "footer", "aside", "form",     "button",   "select", "canvas", "dialog"};
constexpr std::array<std::string_view, 11> kParagraphBreaks = {
    "p",          "main",   "table",  "section", "article", "details",
    "blockquote", "header", "figure", "dl",      "hr"};
constexpr std::array<std::string_view, 7> kLineBreaks = {"div",     "tr",      "dt",        "dd",
                                                         "summary", "caption", "figcaption"};

template <size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The exclamation mark lets "<!doctype html>" be read as a tag, which has no effect, instead of
// appearing as text.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
         c == '-';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` has `name` (lower case) at `at`, ignoring ASCII case.
bool has_name_at(std::string_view text, size_t at, std::string_view name) {
  if (at + name.size() > text.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (lower(text[at + i]) != name[i]) return false;
  }
  return true;
}

void strip_spaces_and_tabs(std::string& s) {
  s.resize(text::trim_spaces_and_tabs_end(s).size());
}

// Where the scan goes on after a skipped element that opened before `from`; npos when
// its end is never found and the rest is dropped.
size_t end_of_skipped(std::string_view root, size_t from, std::string_view name) {
  // Script and style hold raw text, so an opening tag inside them, perhaps in a string, must not
  // raise the depth.
  bool nests = name != "style" && name != "script";
  size_t depth = 1;
  for (size_t lt = root.find('<', from); lt != std::string_view::npos;
       lt = root.find('<', lt + 1)) {
    if (lt + 1 < root.size() && root[lt + 1] == '/' && has_name_at(root, lt + 2, name)) {
      if (--depth == 0) {
        size_t gt = root.find('>', lt);
        return gt == std::string_view::npos ? gt : gt + 1;
      }
    } else if (nests && has_name_at(root, lt + 1, name)) {
      // The name must end here, so "<formula>" does not deepen a skipped "form".
      size_t after = lt + 1 + name.size();
      if (after < root.size() &&
          std::string_view("\t\n >").find(root[after]) != std::string_view::npos) {
        ++depth;
      }
    }
  }
  return std::string_view::npos;
}

// Runs of empty lines become one, trailing whitespace of each line goes.
std::string tidy(std::string_view out) {
  std::string result;
  // Starting as true drops empty lines at the top.
  bool previous_empty = true;
  for (std::string_view piece : core::split(out, "\n")) {
    // Trimming first makes a line of mere whitespace count as empty.
    std::string_view line = ::text::trim_end(piece);
    if (!line.empty()) {
      result.append(line).push_back('\n');
      previous_empty = false;
    } else if (!previous_empty) {
      result.push_back('\n');
      previous_empty = true;
    }
  }
  return std::string(::text::trim(result));
}

// Applies one tag other than a skipped element.
class TagHandler {
 public:
  TagHandler(HtmlWriter& w, std::string_view page_url) : w_(w), page_url_(page_url) {}

  void apply(std::string_view name, bool closing, std::string_view attributes) {
    std::string& out = w_.out;
    if (name == "a") {
      closing ? close_link() : open_link(attributes);
    } else if (is_one_of(kParagraphBreaks, name)) {
      // Opening and closing tags both break. Repeats add nothing, because the writer stops at one
      // empty line.
      w_.block_break();
    } else if (is_one_of(kLineBreaks, name)) {
      w_.line_break();
    } else if (name == "br") {
      // Unlike line_break, this adds a line break each time, so two in a row leave an empty line.
      strip_spaces_and_tabs(out);
      out += '\n';
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      w_.block_break();
      // An h3 start tag gives "### "; the closing tag only ends the block.
      if (!closing) out.append(static_cast<size_t>(name[1] - '0'), '#').push_back(' ');
    } else if (name == "ul" || name == "ol") {
      list(closing);
    } else if (name == "li") {
      if (!closing) list_item();
    } else if (name == "td" || name == "th") {
      if (closing) out += " | ";
    } else if (name == "code") {
      // Inside a preformatted block the fence already marks code, and a backtick would show up as
      // part of it.
      if (w_.pre_depth == 0) out += '`';
    } else if (name == "pre") {
      closing ? close_pre() : open_pre();
    } else if (name == "img") {
      std::optional<std::string> alt = attr_value(attributes, "alt");
      if (alt && !::text::is_blank(*alt)) out += "[image: " + std::string(::text::trim(*alt)) + "]";
    }
  }

 private:
  void open_link(std::string_view attributes) {
    // Links don't nest: a new start tag drops one still open, whose text then stays plain.
    w_.link_href.reset();
    std::optional<std::string> href = attr_value(attributes, "href");
    if (!href) return;
    std::string_view target = ::text::trim(*href);
    if (target.empty() || target.starts_with('#')) return;
    if (std::optional<std::string> address = resolve_link(page_url_, target)) {
      w_.link_href = std::move(address);
      // Remembers where the label begins in the output, so close_link can take it back and rewrite
      // it.
      w_.link_start = w_.out.size();
    }
  }

  void close_link() {
    std::optional<std::string> address = std::move(w_.link_href);
    w_.link_href.reset();
    std::string& out = w_.out;
    // Breaks strip trailing spaces, so the output may have become shorter than the saved position,
    // or have grown again with a character across it. Cutting there would be out of range or split
    // a character.
    if (!address || w_.link_start > out.size() || !::text::is_char_boundary(out, w_.link_start)) {
      return;
    }
    std::string label(::text::trim(std::string_view(out).substr(w_.link_start)));
    // These labels stay plain: an empty one shows nothing, one with a line break would not fit the
    // link form, and one equal to the address would repeat it.
    if (label.empty() || label.find('\n') != std::string::npos || label == *address) return;
    // With "see here" and a start of 4, the label "here" is cut off and written again as
    // "[here](address)" after "see ".
    out.resize(w_.link_start);
    out += "[" + label + "](" + *address + ")";
  }

  void list(bool closing) {
    if (!closing) {
      // Only the outermost list is set off by empty lines, so nested lists stay close to their
      // parent item.
      if (w_.list_depth == 0) w_.block_break();
      ++w_.list_depth;
      return;
    }
    // A stray closing tag must not take the depth below zero.
    if (w_.list_depth > 0) --w_.list_depth;
    if (w_.list_depth == 0) w_.block_break();
  }

  void list_item() {
    std::string& out = w_.out;
    if (!out.empty()) {
      strip_spaces_and_tabs(out);
      if (!out.empty() && !out.ends_with('\n')) out += '\n';
    }
    // Each level below the first indents by two spaces, so depth 3 gives four. The test also
    // covers an item outside a list, where the subtraction would wrap.
    if (w_.list_depth > 1) out.append(2 * (w_.list_depth - 1), ' ');
    out += "- ";
  }

  void open_pre() {
    w_.block_break();
    w_.out.append(kFence).push_back('\n');
    // From here on push_text copies text as it is, line breaks and indentation included.
    ++w_.pre_depth;
  }

  void close_pre() {
    // Without an open block a fence written here would start one and turn the rest of the page
    // into code.
    if (w_.pre_depth == 0) return;
    --w_.pre_depth;
    std::string& out = w_.out;
    if (!out.empty()) {
      // The closing fence needs a line of its own.
      strip_spaces_and_tabs(out);
      if (!out.ends_with('\n')) out += '\n';
    }
    out += kFence;
    w_.block_break();
  }

  HtmlWriter& w_;
  std::string_view page_url_;
};

// Converts the root's markup into the writer.
void scan(std::string_view root, std::string_view page_url, HtmlWriter& w) {
  TagHandler tags(w, page_url);
  // One object serves the whole scan, because it remembers failed searches from one tag to the
  // next.
  TagEnds tag_ends(root);
  size_t pos = 0;
  while (pos <= root.size()) {
    size_t lt = root.find('<', pos);
    if (lt == std::string_view::npos) {
      w.push_text(root.substr(pos));
      return;
    }
    w.push_text(root.substr(pos, lt - pos));
    if (root.substr(lt).starts_with("<!--")) {
      size_t end = root.find("-->", lt + 4);
      // A comment that never ends hides the rest of the page.
      if (end == std::string_view::npos) return;
      pos = end + 3;
      continue;
    }
    size_t name_start = lt + 1;
    bool closing = name_start < root.size() && root[name_start] == '/';
    if (closing) ++name_start;
    size_t name_end = name_start;
    while (name_end < root.size() && is_name_char(root[name_end])) ++name_end;
    // Without a name after "<", or with no ">" that ends the tag, the "<" is plain text, as in "a
    // < b". The scan then resumes right behind it.
    size_t gt = name_end == name_start ? std::string_view::npos : tag_ends.find(name_end);
    if (gt == std::string_view::npos) {
      w.push_text("<");
      pos = lt + 1;
      continue;
    }
    std::string name = core::ascii_lower(root.substr(name_start, name_end - name_start));
    std::string_view attributes = ::text::trim(root.substr(name_end, gt - name_end));
    // Read before the slashes are removed. A self-closed element such as "<svg/>" has no content,
    // and skipping ahead to an end tag would drop the text that follows.
    bool self_closing = attributes.ends_with('/');
    while (attributes.ends_with('/')) attributes.remove_suffix(1);
    pos = gt + 1;
    if (!closing && !self_closing && is_one_of(kSkipped, name)) {
      pos = end_of_skipped(root, pos, name);
      if (pos == std::string_view::npos) return;
      continue;
    }
    tags.apply(name, closing, attributes);
  }
}

}  // namespace

// Finds the ">" that ends a tag, ignoring those inside quotes. Each entry in failed_ is the quote
// state, at at_, of an earlier search that reached the end without success. If one of them is
// outside quotes at the new start, the new search would run exactly as that one did, so it fails
// at once. This spares text with many unclosed tags a scan to the end for each of them.
size_t TagEnds::find(size_t from) {
  // The saved states can only be carried forward, so a start before at_ discards them.
  if (from < at_) failed_.clear();
  if (failed_.empty()) at_ = from;
  for (; at_ < from; ++at_, ++scanned_)
    for (Quote& q : failed_) q = step(q, root_[at_]);
  if (std::find(failed_.begin(), failed_.end(), Quote::None) != failed_.end())
    return std::string_view::npos;
  Quote q = Quote::None;
  for (size_t i = from; i < root_.size(); ++i) {
    ++scanned_;
    if (q == Quote::None && root_[i] == '>') return i;
    q = step(q, root_[i]);
  }
  // At most three entries build up: step maps the three states one to one, so entries stay
  // distinct, and this one is added only when no entry equals it.
  failed_.push_back(Quote::None);
  return std::string_view::npos;
}

// Inside one kind of quote the other kind is an ordinary character, so only the quote that opened
// a value closes it.
TagEnds::Quote TagEnds::step(Quote q, char c) {
  if (c == '"' && q != Quote::Single) return q == Quote::None ? Quote::Double : Quote::None;
  if (c == '\'' && q != Quote::Double) return q == Quote::None ? Quote::Single : Quote::None;
  return q;
}

void HtmlWriter::push_text(std::string_view run) {
  if (run.empty()) return;
  // Decoding comes after the markup was split off, so a decoded "<" stays text and can't start a
  // tag.
  std::string decoded = decode_entities(run);
  if (pre_depth > 0) {
    out += decoded;
    return;
  }
  std::vector<std::string_view> words = ::text::split_whitespace(decoded);
  if (words.empty()) {
    // Whitespace between two tags still separates words, as in "<b>a</b> <i>b</i>".
    ensure_space();
    return;
  }
  // Splitting drops the outer whitespace, so a space is put back on either side where the run had
  // some.
  if (::text::trim_start(decoded).size() != decoded.size()) ensure_space();
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += words[i];
  }
  if (::text::trim_end(decoded).size() != decoded.size()) ensure_space();
}

void HtmlWriter::ensure_space() {
  // Only the last character counts: out may end with any number of line breaks.
  if (out.empty() || ::text::is_white_space(::text::decode_before(out, out.size()).code_point))
    return;
  out += ' ';
}

void HtmlWriter::block_break() {
  if (out.empty()) return;
  // Trailing blanks go first, since they would hide a line break from the tests below. "text  "
  // becomes "text" and two line breaks, and a second call changes nothing.
  strip_spaces_and_tabs(out);
  if (out.empty()) return;
  if (!out.ends_with('\n')) out += '\n';
  if (!out.ends_with("\n\n")) out += '\n';
}

void HtmlWriter::line_break() {
  if (out.empty()) return;
  strip_spaces_and_tabs(out);
  if (out.empty()) return;
  if (!out.ends_with('\n')) out += '\n';
}

std::string html_to_text(std::string_view html, std::string_view page_url) {
  std::optional<std::string> title;
  // The title is read from the whole page, because the scan skips the head.
  if (std::optional<std::string_view> inner = element_inner(html, "title")) {
    title = decode_entities(::text::trim(*inner));
  }
  // The most specific container wins, which leaves out what surrounds it; a page with none of the
  // three is scanned whole.
  std::optional<std::string_view> root = element_inner(html, "main");
  if (!root) root = element_inner(html, "article");
  if (!root) root = element_inner(html, "body");

  HtmlWriter w;
  scan(root.value_or(html), page_url, w);
  // The page ended inside a preformatted block, so its fence is closed here.
  if (w.pre_depth > 0) {
    strip_spaces_and_tabs(w.out);
    if (!w.out.empty() && !w.out.ends_with('\n')) w.out += '\n';
    w.out += kFence;
  }
  std::string result = tidy(w.out);
  // A text that already opens with a top-level heading keeps it, and the title is left out.
  if (title && !title->empty() && !result.starts_with("# ")) {
    return "# " + *title + "\n\n" + result;
  }
  return result;
}

}  // namespace ai::web
