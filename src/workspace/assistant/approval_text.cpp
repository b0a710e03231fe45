#include "workspace/assistant/approval_text.h"

#include <algorithm>

#include "gui/elements/text.h"
#include "settings/fonts.h"
#include "text/unicode.h"
#include "ui/theme.h"

namespace workspace::assistant {
namespace {

using gui::px;
using gui::rems;
using gui::rgb;

// The most of the box's height: about fifteen lines, then it scrolls.
constexpr float kBoxRem = 16.25f;

bool continues_character(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where a piece of `text` from `from` ends: `kPieceBytes` on, moved back to a character
// boundary and out of an escape it would cut. `escape` is the first escape not ending
// before `from` (they are in order).
size_t piece_end(const std::string& text, size_t from, size_t line_end,
                 const std::vector<std::pair<size_t, size_t>>& escapes, size_t escape) {
  if (line_end - from <= ApprovalText::kPieceBytes) return line_end;
  size_t cut = from + ApprovalText::kPieceBytes;
  while (cut > from + 1 && continues_character(text[cut])) --cut;
  while (escape < escapes.size() && escapes[escape].second <= cut) ++escape;
  if (escape < escapes.size() && escapes[escape].first < cut) {
    const auto [start, end] = escapes[escape];
    cut = start > from ? start : end;
  }
  return cut;
}

// How many blank lines (none but spaces and tabs) follow each other from `line` on,
// counting only those a line feed ends: the text's last line is never in a run.
size_t blank_run(const std::string& text, size_t line) {
  size_t count = 0;
  for (;;) {
    const size_t end = text.find('\n', line);
    if (end == std::string::npos) return count;
    if (text.find_first_not_of(" \t", line) < end) return count;
    ++count;
    line = end + 1;
  }
}

gui::StyledText piece_text(const ApprovalText& t, size_t from, size_t to) {
  std::vector<gui::StyledText::Highlight> marks;
  auto it = std::lower_bound(t.escapes.begin(), t.escapes.end(), from,
                             [](const auto& e, size_t at) { return e.second <= at; });
  for (; it != t.escapes.end() && it->first < to; ++it) {
    gui::TextStyleRefinement look;
    look.color = rgb(ui::theme::warning);
    marks.push_back({it->first - from, it->second - from, look});
  }
  return gui::text(gui::SharedString(t.shown.substr(from, to - from)))
      .with_highlights(std::move(marks));
}

}  // namespace

ApprovalText ApprovalText::of(std::string source) {
  ApprovalText t;
  ::text::RevealedText revealed = ::text::reveal_invisible(source);
  const std::string& r = revealed.text;
  const auto& escapes = revealed.escapes;
  t.lines = static_cast<size_t>(std::count(source.begin(), source.end(), '\n')) + 1;
  size_t escape = 0;  // the first escape not yet placed in a piece
  for (size_t line = 0; line <= r.size();) {
    size_t line_end = r.find('\n', line);
    if (line_end == std::string::npos) line_end = r.size();
    // A run of blank lines would push what follows out of the box: it reads as one marker.
    if (const size_t blanks = blank_run(r, line); blanks > 1) {
      if (!t.pieces.empty()) t.shown += '\n';
      const size_t at = t.shown.size();
      t.shown += "<" + std::to_string(blanks) + " blank lines>";
      t.pieces.emplace_back(at, t.shown.size());
      t.escapes.emplace_back(at, t.shown.size());
      for (size_t n = 0; n < blanks; ++n) line = r.find('\n', line) + 1;
      continue;
    }
    for (size_t from = line;;) {
      const size_t to = piece_end(r, from, line_end, escapes, escape);
      if (!t.pieces.empty()) t.shown += '\n';
      const size_t at = t.shown.size();
      t.shown.append(r, from, to - from);
      t.pieces.emplace_back(at, t.shown.size());
      for (; escape < escapes.size() && escapes[escape].second <= to; ++escape) {
        t.escapes.emplace_back(escapes[escape].first - from + at,
                               escapes[escape].second - from + at);
      }
      if (to == line_end) break;
      from = to;
    }
    line = line_end + 1;
  }
  t.source = std::move(source);
  t.list.reset(t.pieces.size());
  return t;
}

gui::AnyElement approval_text_box(std::shared_ptr<const ApprovalText> text,
                                  const std::string& call_id) {
  gui::Div box = gui::div()
                     .id("approval-text-" + call_id)
                     .px(rems(0.5625f))
                     .py(rems(0.4375f))
                     .rounded(rems(0.375f))
                     .bg(rgb(ui::theme::inset))
                     .font_family(settings::code_font())
                     .text_size(rems(0.71875f))
                     .line_height(rems(1.0625f))
                     .text_color(rgb(ui::theme::terminal_text))
                     .wrap_anywhere()
                     .text_ltr();
  if (text->whole()) {
    const size_t end = text->shown.size();
    return box.max_h(rems(kBoxRem)).overflow_y_scroll().child(piece_text(*text, 0, end));
  }
  // Only the pieces in view are built: a text of megabytes costs what a screenful does.
  auto piece = [text](size_t ix, gui::Window&, gui::App&) -> gui::AnyElement {
    const auto [from, to] = text->pieces[ix];
    return gui::div().child(piece_text(*text, from, to));
  };
  return box.h(rems(kBoxRem))
      .flex()
      .flex_col()
      .child(gui::list("approval-list-" + call_id, text->list, std::move(piece))
                 .flex_1()
                 .min_h(px(0)));
}

}  // namespace workspace::assistant
