#include "gui/elements/text.h"

#include <cmath>

#include "gui/paint_context.h"

namespace gui {

// ---- text ----

std::vector<TextRun> StyledText::resolve_runs(const TextStyle& style) const {
  Font font{style.font_family, style.font_weight, style.font_style};
  TextRun base{0, font, style.color, style.background, style.underline, style.strikethrough};
  if (runs_) return *runs_;
  std::vector<TextRun> runs;
  size_t at = 0, len = text_.size();
  for (auto& h : highlights_) {
    size_t s = std::min(h.start, len), e = std::min(h.end, len);
    if (s < at || e <= s) continue;
    if (s > at) {
      runs.push_back(base);
      runs.back().len = s - at;
    }
    TextStyle hs = style;
    hs.refine(h.style);
    runs.push_back({e - s, Font{hs.font_family, hs.font_weight, hs.font_style}, hs.color,
                    hs.background, hs.underline, hs.strikethrough});
    at = e;
  }
  if (at < len || runs.empty()) {
    runs.push_back(base);
    runs.back().len = len - at;
  }
  return runs;
}

namespace {
// The runs covering bytes [start, end) of their text; one empty run when none does.
std::vector<TextRun> slice_runs(const std::vector<TextRun>& runs, size_t start, size_t end) {
  std::vector<TextRun> part;
  size_t at = 0;
  for (auto& r : runs) {
    size_t rs = at, re = at + r.len;
    at = re;
    size_t s = std::max(rs, start), e = std::min(re, end);
    if (e > s) {
      part.push_back(r);
      part.back().len = e - s;
    }
  }
  if (part.empty() && !runs.empty()) {
    part.push_back(runs.back());
    part.back().len = 0;
  }
  return part;
}

// The most of a paragraph a text element shapes, and of a word: far wider than any box,
// and a word wider than its box ends in "…" there anyway. What lies past them is left
// out after "…", so that a label holding a minified file costs what a short one does
// (the toolkit's layout of a run it cannot break costs the square of its length).
constexpr size_t kShownParagraphBytes = 8192;
constexpr size_t kShownWordBytes = 1024;

using Paragraph = std::pair<std::string, std::vector<TextRun>>;

bool same_look(TextRun a, TextRun b) {
  a.len = b.len = 0;
  return a == b;
}

// A paragraph cut to what a text element shows of it: each word to `kShownWordBytes`,
// the whole to `kShownParagraphBytes`, each cut marked with "…" in the style of the last
// byte kept before it.
Paragraph shown_part(std::string text, std::vector<TextRun> runs) {
  static const std::string kEllipsis = "…";
  if (text.size() <= kShownWordBytes) return {std::move(text), std::move(runs)};
  Paragraph out;
  auto keep = [&](size_t from, size_t to) {
    out.first.append(text, from, to - from);
    for (const TextRun& r : slice_runs(runs, from, to)) {
      if (r.len == 0) continue;
      if (!out.second.empty() && same_look(out.second.back(), r)) {
        out.second.back().len += r.len;
      } else {
        out.second.push_back(r);
      }
    }
  };
  auto mark = [&](size_t after) {
    out.first += kEllipsis;
    std::vector<TextRun> last = slice_runs(runs, after == 0 ? 0 : after - 1, after);
    TextRun r = last.empty() ? TextRun{} : last.back();
    r.len = kEllipsis.size();
    out.second.push_back(r);
  };
  auto boundary = [&](size_t at) {
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
  };
  size_t kept = 0;  // the bytes [kept, i) are kept and not yet copied
  size_t word = 0;  // where the word holding byte i starts
  for (size_t i = 0; i < text.size(); ++i) {
    const bool space = text[i] == ' ' || text[i] == '\t';
    if (space) word = i + 1;
    if (out.first.size() + (i - kept) >= kShownParagraphBytes) {
      const size_t cut = boundary(i);
      keep(kept, cut);
      mark(cut);
      return out;
    }
    if (!space && i - word == kShownWordBytes) {
      const size_t cut = boundary(i);
      keep(kept, cut);
      mark(cut);
      // The rest of the word is left out.
      size_t next = i;
      while (next < text.size() && text[next] != ' ' && text[next] != '\t') ++next;
      kept = next;
      word = next;
      i = next == text.size() ? next : next - 1;
    }
  }
  keep(kept, text.size());
  return out;
}

// Splits a text at line feeds into paragraphs with their runs, each cut to what is shown.
std::vector<Paragraph> paragraphs(const std::string& text, const std::vector<TextRun>& runs) {
  std::vector<Paragraph> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(shown_part(text.substr(start, end - start), slice_runs(runs, start, end)));
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}
}  // namespace

std::string truncate_to_width(TextSystem& ts, const std::string& text, float font_size,
                              const std::vector<TextRun>& runs, float width,
                              std::vector<TextRun>* cut_runs, TextDirection direction) {
  static const std::string kEllipsis = "…";
  auto line = ts.shape_line(text, font_size, runs, direction);
  std::vector<TextRun> ell_runs =
      runs.empty() ? std::vector<TextRun>{} : std::vector<TextRun>{runs.back()};
  if (!ell_runs.empty()) ell_runs[0].len = kEllipsis.size();
  float ell = ts.shape_line(kEllipsis, font_size, ell_runs, direction)->width;
  if (ell > width + 0.5f) {
    if (cut_runs) cut_runs->clear();
    return {};
  }
  size_t cut = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (line->x_for_index(i) + ell <= width) cut = i;
  }
  if (cut_runs) {
    cut_runs->clear();
    size_t at = 0;
    for (auto& r : runs) {
      if (at >= cut) break;
      cut_runs->push_back(r);
      cut_runs->back().len = std::min(r.len, cut - at);
      at += r.len;
    }
    TextRun tail =
        runs.empty() ? TextRun{}
                     : runs[std::min(runs.size() - 1, cut_runs->size() ? cut_runs->size() - 1 : 0)];
    tail.len = kEllipsis.size();
    cut_runs->push_back(tail);
  }
  return text.substr(0, cut) + kEllipsis;
}

LayoutId StyledText::request_layout(PaintContext& cx, App& app) {
  style_ = cx.text_style();
  auto runs = resolve_runs(style_);
  float rem = cx.rem_size();
  float size = style_.font_size_px(rem), lh = style_.line_height_px(rem);
  bool nowrap = style_.white_space == WhiteSpace::Nowrap;
  const bool keep_words = style_.white_space != WhiteSpace::Anywhere;
  const TextDirection direction = style_.direction;
  TextSystem* ts = &app.text_system();
  auto parts = std::make_shared<std::vector<Paragraph>>(paragraphs(text_.str(), runs));
  return cx.layout_engine().add_measured(
      LayoutStyle{}, [ts, parts, size, lh, nowrap, keep_words, direction](
                         std::optional<float> kw, std::optional<float>, std::optional<float> aw,
                         std::optional<float>) {
        std::optional<float> wrap = nowrap ? std::nullopt : (kw ? kw : aw);
        Size total;
        float baseline = NAN;
        for (auto& [t, r] : *parts) {
          // Words stay whole unless they may break anywhere: one wider than the room is
          // then cut with "…" when painted.
          auto w = ts->shape_wrapped(t, size, r, wrap, direction, keep_words);
          total.width = std::max(total.width, wrap ? std::min(w->width, *wrap) : w->width);
          if (std::isnan(baseline)) {
            auto [asc, desc] = ts->metrics(r.empty() ? Font{} : r[0].font, size);
            baseline = total.height + (lh - (asc + desc)) / 2 + asc;
          }
          total.height += lh * static_cast<float>(w->row_count());
        }
        if (kw) total.width = *kw;
        return Measured{{std::ceil(total.width), total.height}, baseline};
      });
}

void StyledText::prepaint(Bounds, PaintContext&, App&) {}

void StyledText::paint(Bounds bounds, PaintContext& cx, App& app) {
  TextStyle style = style_;
  // A hover may recolour plain text while the element paints.
  if (!runs_ && highlights_.empty()) style.color = cx.text_style().color;
  auto runs = resolve_runs(style);
  float rem = cx.rem_size();
  float size = style.font_size_px(rem), lh = style.line_height_px(rem);
  auto& ts = app.text_system();
  bool nowrap = style.white_space == WhiteSpace::Nowrap;
  const bool keep_words = style.white_space != WhiteSpace::Anywhere;
  float y = bounds.top();
  for (auto& [t, r] : paragraphs(text_.str(), runs)) {
    std::string shown = t;
    std::vector<TextRun> shown_runs = r;
    // The shape the layout measured: a text that fits is drawn from it as it is.
    auto w = ts.shape_wrapped(t, size, r,
                              nowrap ? std::nullopt : std::optional<float>(bounds.size.width),
                              style.direction, keep_words);
    if (nowrap && style.ellipsis && w->width > bounds.size.width + 0.5f) {
      shown = truncate_to_width(ts, t, size, r, bounds.size.width, &shown_runs, style.direction);
      // A box too narrow even for "…" shows nothing rather than spill over its neighbour.
      if (shown.empty()) {
        y += lh;
        continue;
      }
      w = ts.shape_wrapped(shown, size, shown_runs, std::nullopt, style.direction, true);
    }
    const float share = style.align == TextAlign::Center  ? 0.5f
                        : style.align == TextAlign::Right ? 1.f
                                                          : 0.f;
    const bool overlong = !nowrap && w->width > bounds.size.width + 0.5f;
    if ((share == 0 || w->row_count() < 2) && !overlong) {
      cx.paint_text(
          TextPrim{nullptr, w, {bounds.left() + share * (bounds.size.width - w->width), y}, lh});
      y += lh * static_cast<float>(w->row_count());
      continue;
    }
    // Aligned text lines up each of its rows, not the block as a whole; a row holding a
    // word wider than the box ends in "…" instead of breaking the word.
    for (const WrappedLine::Row& row : w->rows) {
      std::string part = shown.substr(row.start, row.end - row.start);
      std::vector<TextRun> part_runs = slice_runs(shown_runs, row.start, row.end);
      float width = row.width;
      if (width > bounds.size.width + 0.5f) {
        part = truncate_to_width(ts, part, size, part_runs, bounds.size.width, &part_runs,
                                 style.direction);
        width = part.empty() ? 0 : ts.shape_line(part, size, part_runs, style.direction)->width;
      }
      if (!part.empty()) {
        auto line = ts.shape_line(part, size, part_runs, style.direction);
        const float x = bounds.left() + share * (bounds.size.width - width);
        cx.paint_text(TextPrim{line, nullptr, {x, y}, lh});
      }
      y += lh;
    }
  }
}

}  // namespace gui
