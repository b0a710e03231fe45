/*
 * Turns diagnostics into the text, measures and small elements that the problem views share.
 * Positions arrive zero-based and in UTF-16 units: text for people and the assistant adds one,
 * while snippets first convert them to byte offsets into a UTF-8 line. Source lines come from a
 * cache owned by the caller, which `cached_line` fills a whole file at a time; `snippet_parts`
 * then cuts such a line around the marked range.
 */
#include "workspace/problems/list.h"

#include <algorithm>

#include "platform/fs.h"
#include "settings/fonts.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/kit.h"
#include "workspace/problems/state.h"

namespace workspace::problems {

namespace fs = std::filesystem;
using gui::px;
using gui::rems;
using gui::rgb;
using lsp::DiagnosticSeverity;
using ui::icon::IconName;

namespace {

// The two wordings part only below a warning, where a fix request says "note" and a review line
// says "info".
struct SeverityWords {
  const char* fix;
  const char* review;
};

SeverityWords words_of(DiagnosticSeverity s) {
  switch (s) {
    case DiagnosticSeverity::Error:
      return {"error", "error"};
    case DiagnosticSeverity::Warning:
      return {"warning", "warning"};
    default:
      return {"note", "info"};
  }
}

// Keeps a message of several lines on the single line that `fix_line` gives each problem.
std::string replace_newlines(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// The lines of `text`, "\r" before each "\n" dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them.
  std::vector<std::string_view> out;
  size_t start = 0;
  // The `<=` lets an empty text give one empty line. "a\n" gives just "a": the empty rest after
  // the final newline is dropped below, while empty lines in the middle are kept.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (last && line.empty() && start > 0) break;
    out.push_back(line);
    if (last) break;
    start = end + 1;
  }
  return out;
}

size_t leading_white(std::string_view line) {
  return line.size() - text::trim_start(line).size();
}

}  // namespace

// Severities below a warning share the error's icon, so only the color tells them apart.
SeverityLook severity_look(DiagnosticSeverity s) {
  switch (s) {
    case DiagnosticSeverity::Error:
      return {IconName::alert_circle, ui::theme::diagnostic_error};
    case DiagnosticSeverity::Warning:
      return {IconName::alert_triangle, ui::theme::diagnostic_warning};
    default:
      return {IconName::alert_circle, ui::theme::diagnostic_info};
  }
}

// The first line that is not blank becomes the title and the others the details, which keep their
// indentation as only their ends are trimmed. "\nbad call\n\n  here" gives the title "bad call"
// and the detail "  here"; a blank message gives an empty title and no details.
MessageLines split_message(std::string_view message) {
  MessageLines out;
  bool titled = false;
  for (std::string_view line : lines_of(message)) {
    if (text::is_blank(line)) continue;
    std::string kept(text::trim_end(line));
    if (!titled) {
      out.title = std::move(kept);
      titled = true;
    } else {
      out.details.push_back(std::move(kept));
    }
  }
  return out;
}

float problem_row_height(const lsp::Diagnostic& d, bool with_snippet, float rem) {
  constexpr float kPadding = 2 * 0.3125f, kTitle = 1.1875f, kGap = 0.125f, kSmallLine = 1.0625f;
  constexpr float kSnippet = 0.1875f + 2 * 0.25f + kSmallLine;
  // The detail lines are the non-blank lines after the title, counted without copies or
  // allocations as this runs for every row of the list each frame.
  size_t lines = d.related.size(), filled = 0;
  std::string_view rest = d.message;
  for (;;) {
    const size_t end = rest.find('\n');
    if (!text::is_blank(rest.substr(0, end))) ++filled;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // The first filled line is the title, already counted in `kTitle`; the check also keeps the
  // unsigned subtraction from wrapping at zero.
  if (filled > 1) lines += filled - 1;
  float h = kPadding + kTitle + static_cast<float>(lines) * (kGap + kSmallLine);
  if (!with_snippet) return h * rem;
  // The marked part's underline is a pixel below its line.
  return (h + kGap + kSnippet) * rem + 1;
}

// Turns a UTF-16 column into a byte offset, stopping at the line's end when the column lies beyond
// it. In "é😀x" column 3 gives byte 6, as the first character takes 2 bytes and 1 unit, the second
// 4 bytes and 2 units. A column inside such a pair lands after the whole character.
size_t byte_offset(std::string_view line, uint32_t utf16) {
  uint32_t units = 0;
  size_t i = 0;
  while (i < line.size() && units < utf16) {
    const auto c = static_cast<unsigned char>(line[i]);
    // The first byte alone tells a character's length, which relies on the line being valid UTF-8.
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    units += len == 4 ? 2 : 1;
    i = std::min(line.size(), i + len);
  }
  return i;
}

std::optional<SnippetParts> snippet_parts(std::string_view line, const lsp::Range& range) {
  if (text::is_blank(line)) return std::nullopt;
  const size_t indent = leading_white(line);
  const size_t text_end = text::trim_end(line).size();
  // A range that begins in the indentation is pulled to the first visible character; otherwise
  // `start - indent` below would wrap. In "  foo(bar);" the columns 6 to 9 give "foo(", "bar" and
  // ");".
  const size_t start = std::max(indent, byte_offset(line, range.start.character.value));
  // A range that runs on to another line marks this one up to the end of its text.
  size_t end =
      range.end.line == range.start.line ? byte_offset(line, range.end.character.value) : text_end;
  // An end before the start leaves the marked part empty instead of wrapping its length.
  end = std::max(start, end);
  SnippetParts parts;
  parts.before = std::string(line.substr(indent, start - indent));
  parts.marked = std::string(line.substr(start, end - start));
  std::string_view rest = line.substr(end);
  parts.after = std::string(text::trim_end(rest));
  return parts;
}

// Reads the file on the first request and answers from memory until the caller drops the entry, so
// later edits on disk do not show before that. `line` counts from zero, and the result is a copy.
std::optional<std::string> cached_line(LineCache& cache, const fs::path& path, size_t line) {
  auto it = cache.find(path);
  if (it == cache.end()) {
    auto lines = std::make_shared<std::vector<std::string>>();
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (!ec && size <= kMaxSnippetFileBytes) {
      auto text = platform::read_file(path, kMaxSnippetFileBytes);
      if (text && text::is_valid_utf8(*text))
        for (std::string_view l : lines_of(*text)) lines->emplace_back(l);
    }
    // Stored even when the file was too large, unreadable or not UTF-8: the empty list then
    // answers none without trying the disk again on every call.
    it = cache.emplace(path, std::move(lines)).first;
  }
  if (line >= it->second->size()) return std::nullopt;
  return (*it->second)[line];
}

std::string fix_line(std::string_view display_path, const lsp::Diagnostic& d) {
  std::string out = std::string(display_path) + ":" + std::to_string(d.range.start.line + 1) + ":" +
                    std::to_string(d.range.start.character.value + 1) + ": " +
                    words_of(d.severity).fix + ": " + replace_newlines(d.message);
  if (d.code) out += " [" + *d.code + "]";
  for (const lsp::RelatedInformation& r : d.related)
    out += " (" + replace_newlines(r.message) + ")";
  return out;
}

std::string review_problem_line(std::string_view display_path, const lsp::Diagnostic& d) {
  std::string_view first = std::string_view(d.message).substr(0, d.message.find('\n'));
  // A "\r" is dropped only when a newline followed it, which shows in `first` being shorter than
  // the message.
  if (first.size() < d.message.size() && !first.empty() && first.back() == '\r')
    first.remove_suffix(1);
  return std::string(display_path) + ":" + std::to_string(d.range.start.line + 1) + ": " +
         words_of(d.severity).review + ": " + std::string(first);
}

std::string diagnostic_fix_prompt(const lsp::Diagnostic& d) {
  std::string origin;
  if (d.source && d.code) {
    origin = " from " + *d.source + " (" + *d.code + ")";
  } else if (d.source) {
    origin = " from " + *d.source;
  } else if (d.code) {
    origin = " (" + *d.code + ")";
  }
  std::string out = "Fix this " + std::string(words_of(d.severity).fix) + origin + " on line " +
                    std::to_string(d.range.start.line + 1) + ": " +
                    std::string(text::trim(d.message));
  for (const lsp::RelatedInformation& r : d.related) out += "\nNote: " + r.message;
  out += "\nMake the smallest change that resolves it and keep behavior the same otherwise.";
  return out;
}

// ---- shared pieces ----

gui::Div header_row(gui::ElementId id) {
  return style::hover_ground(gui::div()
                                 .id(std::move(id))
                                 .flex()
                                 .flex_row()
                                 .items_center()
                                 .flex_none()
                                 .h(rems(1.5))
                                 .px(rems(0.375))
                                 .mx(rems(0.375))
                                 .gap(rems(0.375))
                                 .rounded(rems(0.3125))
                                 .cursor_pointer()
                                 .text_size(rems(0.75)));
}

// Sets only the look and the label; the click handler is for the caller to add.
gui::Div ai_button(gui::ElementId id, std::string_view label) {
  return style::hover_highlight(gui::div()
                                    .id(std::move(id))
                                    .flex()
                                    .flex_row()
                                    .items_center()
                                    .flex_none()
                                    .h(rems(1.25))
                                    .px(rems(0.4375))
                                    .gap(rems(0.25))
                                    .rounded(rems(0.3125))
                                    .bg(ui::theme::wash)
                                    .cursor_pointer()
                                    .text_size(rems(0.71875))
                                    .font_weight(ui::theme::weight_medium)
                                    .text_color(rgb(ui::theme::text_secondary)))
      .child(
          ui::icon::icon(IconName::sparkles, 0.6875f, ui::uikit::opaque(ui::theme::text_secondary)))
      .child(gui::SharedString(std::string(label)));
}

// A count of zero is drawn as well; leaving the chip out is up to the caller.
gui::Div count_chip(IconName icon_name, uint32_t color, size_t count) {
  return gui::div()
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.25))
      .text_color(rgb(color))
      .child(ui::icon::icon(icon_name, 0.75f, ui::uikit::opaque(color)))
      .child(std::to_string(count));
}

}  // namespace workspace::problems
