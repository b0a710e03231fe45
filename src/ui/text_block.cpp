#include "ui/text_block.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

#include "gui/paint_context.h"
#include "gui/scene.h"
#include "gui/window.h"
#include "text/unicode.h"

namespace ui {

std::vector<TextLine> split_lines(std::string_view text, const std::vector<gui::TextRun>& runs) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    TextLine line{text.substr(start, end - start), start, {}};
    std::size_t at = 0;
    for (const gui::TextRun& run : runs) {
      const std::size_t from = std::max(at, start);
      const std::size_t to = std::min(at + run.len, end);
      at += run.len;
      if (to <= from) continue;
      line.runs.push_back(run);
      line.runs.back().len = to - from;
    }
    if (line.runs.empty() && !runs.empty()) {
      line.runs.push_back(runs.front());
      line.runs.back().len = 0;
    }
    lines.push_back(std::move(line));
    if (end == text.size()) return lines;
    start = end + 1;
  }
}

namespace {

// A long line is shaped in pieces of about this many bytes, each as it comes into view.
constexpr std::size_t kPieceBytes = 256;

// The runs covering bytes [start, end) of their text, cut to it; the last run, with
// length 0, when none reaches it.
std::vector<gui::TextRun> runs_between(const std::vector<gui::TextRun>& runs, std::size_t start,
                                       std::size_t end) {
  std::vector<gui::TextRun> out;
  std::size_t at = 0;
  for (const gui::TextRun& run : runs) {
    const std::size_t from = std::max(at, start);
    const std::size_t to = std::min(at + run.len, end);
    at += run.len;
    if (to > from) {
      out.push_back(run);
      out.back().len = to - from;
    }
    if (at >= end) break;
  }
  if (out.empty() && !runs.empty()) {
    out.push_back(runs.back());
    out.back().len = 0;
  }
  return out;
}

// Where a line may be broken after a cluster: after white space that is not a no-break
// space.
bool breaks_after(std::string_view cluster) {
  if (cluster.size() == 1) return cluster[0] == ' ' || cluster[0] == '\t';
  const text::Decoded c = text::decode_at(cluster, 0);
  return c.length == cluster.size() && text::is_white_space(c.code_point) &&
         c.code_point != U'\u00A0' && c.code_point != U'\u2007' && c.code_point != U'\u202F';
}

bool is_space(std::string_view cluster) {
  if (cluster.size() == 1) return cluster[0] == ' ' || cluster[0] == '\t';
  return breaks_after(cluster) || cluster == "\u00A0";
}

// The advances of characters in the fonts of one line's runs, each asked of the text
// system once per line.
class Advances {
 public:
  struct Face {
    gui::Font font;
    std::array<float, 128> ascii;
    std::unordered_map<std::string, float> other;
  };

  Advances(gui::TextSystem& text_system, float font_size)
      : text_system_(text_system), font_size_(font_size) {}

  Face& face(const gui::Font& font) {
    for (auto& f : faces_) {
      if (f->font == font) return *f;
    }
    faces_.push_back(std::make_unique<Face>());
    faces_.back()->font = font;
    faces_.back()->ascii.fill(-1);
    return *faces_.back();
  }
  float ascii(Face& f, char c) {
    float& known = f.ascii[static_cast<unsigned char>(c)];
    if (known < 0) known = text_system_.advance(std::string_view(&c, 1), f.font, font_size_);
    return known;
  }
  float cluster(Face& f, std::string_view cluster) {
    auto [it, added] = f.other.try_emplace(std::string(cluster), 0.f);
    if (added) it->second = text_system_.advance(cluster, f.font, font_size_);
    return it->second;
  }

 private:
  gui::TextSystem& text_system_;
  float font_size_;
  std::vector<std::unique_ptr<Face>> faces_;
};

// The clusters of bytes [from, to) of a line, one by one with their advances, in the
// font of the run each starts in. Two ASCII characters in a row never join, so only
// what lies around other characters is segmented, a stretch at a time.
class Clusters {
 public:
  Clusters(std::string_view line, std::size_t from, std::size_t to,
           const std::vector<gui::TextRun>& runs, Advances& advances)
      : text_(line.substr(0, to)),
        runs_(runs),
        advances_(advances),
        at_(from),
        run_end_(runs.empty() ? to : runs[0].len),
        face_(&advances.face(runs.empty() ? gui::Font{} : runs[0].font)) {}

  // The next cluster [start, end) and its advance; false past the last.
  bool next(std::size_t& start, std::size_t& end, float& advance) {
    if (at_ >= text_.size()) return false;
    start = at_;
    if (queued_ == ends_.size() && plain(at_)) {
      end = ++at_;
      advance = advances_.ascii(face_at(start), text_[start]);
      return true;
    }
    next_joined(start, end, advance);
    return true;
  }

 private:
  void next_joined(std::size_t start, std::size_t& end, float& advance) {
    if (queued_ == ends_.size()) segment();
    end = ends_[queued_++];
    advance = advances_.cluster(face_at(start), text_.substr(start, end - start));
    at_ = end;
  }
  bool plain(std::size_t at) const {
    return static_cast<unsigned char>(text_[at]) < 0x80 &&
           (at + 1 == text_.size() || static_cast<unsigned char>(text_[at + 1]) < 0x80);
  }
  Advances::Face& face_at(std::size_t at) {
    if (at >= run_end_ && run_ + 1 < runs_.size()) {
      while (at >= run_end_ && run_ + 1 < runs_.size()) run_end_ += runs_[++run_].len;
      face_ = &advances_.face(runs_[run_].font);
    }
    return *face_;
  }
  // The ends of the clusters from `at_` up to the next plain character.
  void segment() {
    ends_.clear();
    queued_ = 0;
    const std::size_t first = at_;
    text::each_grapheme(text_, first, [&](std::size_t start, std::size_t end) {
      if (start > first && plain(start)) return false;
      ends_.push_back(end);
      return true;
    });
  }

  std::string_view text_;
  const std::vector<gui::TextRun>& runs_;
  Advances& advances_;
  std::size_t at_;
  std::size_t run_ = 0;
  std::size_t run_end_;
  Advances::Face* face_;
  std::vector<std::size_t> ends_;
  std::size_t queued_ = 0;
};

}  // namespace

// A line too long to shape whole: its rows found from the advances of its characters,
// each row cut in pieces that are shaped only when painted or asked about (through the
// text system's cache, so a piece painted again is not shaped again).
class LongLine {
 public:
  struct Piece {
    std::size_t start = 0;
    std::size_t end = 0;
    float x = 0;  // from the row's left
  };
  struct Row {
    std::size_t start = 0;
    std::size_t end = 0;
    float width = 0;  // without the white space it ends in
    std::size_t first_piece = 0;
  };

  LongLine(gui::TextSystem& text_system, std::string_view text, float font_size,
           std::vector<gui::TextRun> runs, std::optional<float> wrap_width);

  std::size_t row_count() const { return rows_.size(); }
  float width() const { return width_; }
  std::optional<gui::Point> position_for_index(std::size_t index, float row_height) const;
  std::size_t closest_index(gui::Point point, float row_height) const;
  // Paints the rows and pieces that meet `visible`, the first row's top-left at `origin`.
  void paint(gui::PaintContext& cx, gui::Point origin, float row_height, gui::Bounds visible) const;

 private:
  void wrap(std::optional<float> wrap_width, Advances& advances);
  void cut_in_pieces(Advances& advances);
  std::pair<std::size_t, std::size_t> pieces_of(std::size_t row) const;
  std::size_t piece_at(std::size_t row, std::size_t index) const;
  std::shared_ptr<const gui::ShapedLine> shaped(const Piece& piece) const;

  gui::TextSystem* text_system_;
  std::string text_;
  float font_size_;
  std::vector<gui::TextRun> runs_;
  std::vector<Row> rows_;
  std::vector<Piece> pieces_;
  float width_ = 0;
};

LongLine::LongLine(gui::TextSystem& text_system, std::string_view text, float font_size,
                   std::vector<gui::TextRun> runs, std::optional<float> wrap_width)
    : text_system_(&text_system), text_(text), font_size_(font_size), runs_(std::move(runs)) {
  Advances advances(text_system, font_size);
  wrap(wrap_width, advances);
  cut_in_pieces(advances);
}

// Rows as the toolkit wraps: broken after white space, white space hanging past the
// edge, and a word wider than the row broken before the cluster that overflows.
void LongLine::wrap(std::optional<float> wrap_width, Advances& advances) {
  const float room = wrap_width ? std::max(1.f, *wrap_width) : 0;
  std::size_t row_start = 0;
  float x = 0;    // the pen, from the row's left
  float ink = 0;  // the pen after the row's last character that is not white space
  // The last place in the row after white space, and the pen and the ink there.
  std::optional<std::size_t> gap;
  float gap_x = 0;
  float gap_ink = 0;
  auto add_row = [this, &row_start](std::size_t end, float width) {
    rows_.push_back({row_start, end, std::max(0.f, width), 0});
    width_ = std::max(width_, width);
    row_start = end;
  };
  Clusters clusters(text_, 0, text_.size(), runs_, advances);
  std::size_t start = 0;
  std::size_t end = 0;
  float advance = 0;
  while (clusters.next(start, end, advance)) {
    const std::string_view cluster(text_.data() + start, end - start);
    const bool space = is_space(cluster);
    if (wrap_width && !space && x + advance > room && start > row_start) {
      if (gap && *gap > row_start) {
        add_row(*gap, gap_ink);
        x -= gap_x;
        ink -= gap_x;
      }
      if (x + advance > room && start > row_start) {
        add_row(start, ink);
        x = 0;
        ink = 0;
      }
      gap.reset();
    }
    x += advance;
    if (!space) ink = x;
    if (breaks_after(cluster)) {
      gap = end;
      gap_x = x;
      gap_ink = ink;
    }
  }
  add_row(text_.size(), ink);
}

// A row longer than a piece (an unwrapped line, a wide row of narrow characters) is cut
// at cluster edges, each piece placed at the advances of what comes before it.
void LongLine::cut_in_pieces(Advances& advances) {
  for (Row& row : rows_) {
    row.first_piece = pieces_.size();
    pieces_.push_back({row.start, row.end, 0});
    if (row.end - row.start <= kPieceBytes) continue;
    Clusters clusters(text_, row.start, row.end, runs_, advances);
    std::size_t at = 0;
    std::size_t end = 0;
    float advance = 0;
    float x = 0;
    while (clusters.next(at, end, advance)) {
      if (at - pieces_.back().start >= kPieceBytes) {
        pieces_.back().end = at;
        pieces_.push_back({at, row.end, x});
      }
      x += advance;
    }
  }
}

std::pair<std::size_t, std::size_t> LongLine::pieces_of(std::size_t row) const {
  const std::size_t first = rows_[row].first_piece;
  const std::size_t last = row + 1 < rows_.size() ? rows_[row + 1].first_piece : pieces_.size();
  return {first, last};
}

std::size_t LongLine::piece_at(std::size_t row, std::size_t index) const {
  const auto [first, last] = pieces_of(row);
  std::size_t piece = first;
  while (piece + 1 < last && pieces_[piece + 1].start <= index) ++piece;
  return piece;
}

std::shared_ptr<const gui::ShapedLine> LongLine::shaped(const Piece& piece) const {
  return text_system_->shape_line(
      std::string_view(text_).substr(piece.start, piece.end - piece.start), font_size_,
      runs_between(runs_, piece.start, piece.end));
}

std::optional<gui::Point> LongLine::position_for_index(std::size_t index, float row_height) const {
  if (index > text_.size()) return std::nullopt;
  // An offset where one row ends and the next starts stands at the next one's start.
  const auto after = std::upper_bound(rows_.begin(), rows_.end(), index,
                                      [](std::size_t i, const Row& r) { return i < r.start; });
  const auto row = static_cast<std::size_t>(after - rows_.begin()) - 1;
  const Piece& piece = pieces_[piece_at(row, index)];
  const float x = piece.x + shaped(piece)->x_for_index(index - piece.start);
  return gui::Point{x, row_height * static_cast<float>(row)};
}

std::size_t LongLine::closest_index(gui::Point point, float row_height) const {
  const auto row = static_cast<std::size_t>(
      std::clamp(point.y / row_height, 0.f, static_cast<float>(rows_.size() - 1)));
  const auto [first, last] = pieces_of(row);
  std::size_t piece = first;
  while (piece + 1 < last && pieces_[piece + 1].x <= point.x) ++piece;
  const Piece& p = pieces_[piece];
  return p.start + shaped(p)->closest_index_for_x(point.x - p.x);
}

void LongLine::paint(gui::PaintContext& cx, gui::Point origin, float row_height,
                     gui::Bounds visible) const {
  const float top = (visible.top() - origin.y) / row_height;
  const float bottom = (visible.bottom() - origin.y) / row_height;
  if (bottom <= 0 || top >= static_cast<float>(rows_.size())) return;
  const auto first = static_cast<std::size_t>(std::max(0.f, std::floor(top)));
  const auto last = std::min(rows_.size(), static_cast<std::size_t>(std::ceil(bottom)));
  for (std::size_t row = first; row < last; ++row) {
    const float y = origin.y + row_height * static_cast<float>(row);
    const auto [from, to] = pieces_of(row);
    for (std::size_t i = from; i < to; ++i) {
      const float left = origin.x + pieces_[i].x;
      if (left > visible.right()) break;
      // Glyphs may reach a little past their advances.
      if (i + 1 < to && origin.x + pieces_[i + 1].x + row_height < visible.left()) continue;
      cx.paint_text(gui::TextPrim{shaped(pieces_[i]), nullptr, {left, y}, row_height});
    }
  }
}

std::size_t TextBlock::Line::row_count() const {
  return long_line ? long_line->row_count() : layout->row_count();
}

float TextBlock::Line::width() const {
  return long_line ? long_line->width() : layout->width;
}

TextBlock TextBlock::shape(gui::TextSystem& text_system, std::string_view text, float font_size,
                           const std::vector<gui::TextRun>& runs, std::optional<float> wrap_width,
                           float row_height) {
  TextBlock block;
  block.row_height_ = row_height;
  block.wrap_width_ = wrap_width;
  for (const TextLine& line : split_lines(text, runs)) {
    Line laid{line.start, nullptr, nullptr};
    if (line.text.size() >= kLongLineBytes) {
      laid.long_line = std::make_shared<const LongLine>(text_system, line.text, font_size,
                                                        line.runs, wrap_width);
    } else {
      laid.layout = text_system.shape_wrapped(line.text, font_size, line.runs, wrap_width);
    }
    block.lines_.push_back(std::move(laid));
  }
  return block;
}

std::size_t TextBlock::row_count() const {
  std::size_t rows = 0;
  for (const Line& line : lines_) rows += line.row_count();
  return rows;
}

float TextBlock::width() const {
  float widest = 0;
  for (const Line& line : lines_) widest = std::max(widest, line.width());
  return widest;
}

bool TextBlock::fits(std::optional<float> width) const {
  if (!wrap_width_ || !width) return !wrap_width_ && !width;
  // The toolkit wraps at whole pixels.
  return std::floor(*width) <= std::floor(*wrap_width_) && *width + 0.5f >= this->width();
}

std::size_t TextBlock::line_of(std::size_t offset) const {
  const auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                      [](std::size_t o, const Line& l) { return o < l.start; });
  return static_cast<std::size_t>(after - lines_.begin()) - 1;
}

std::optional<gui::Point> TextBlock::position_for_index(std::size_t offset) const {
  if (lines_.empty()) return std::nullopt;
  const std::size_t line = line_of(offset);
  float top = 0;
  for (std::size_t i = 0; i < line; ++i) {
    top += static_cast<float>(lines_[i].row_count()) * row_height_;
  }
  const Line& l = lines_[line];
  const auto p = l.long_line ? l.long_line->position_for_index(offset - l.start, row_height_)
                             : l.layout->position_for_index(offset - l.start, row_height_);
  if (!p) return std::nullopt;
  return gui::Point{p->x, top + p->y};
}

std::size_t TextBlock::closest_index(gui::Point point) const {
  if (lines_.empty()) return 0;
  float top = 0;
  std::size_t line = 0;
  for (; line + 1 < lines_.size(); ++line) {
    const float bottom = top + static_cast<float>(lines_[line].row_count()) * row_height_;
    if (bottom > point.y) break;
    top = bottom;
  }
  const gui::Point local{point.x, std::max(point.y - top, 0.0f)};
  const Line& l = lines_[line];
  return l.start + (l.long_line ? l.long_line->closest_index(local, row_height_)
                                : l.layout->closest_index_for_position(local, row_height_));
}

void TextBlock::paint(gui::PaintContext& cx, gui::Point origin) const {
  const std::optional<gui::Bounds> clip = cx.current_clip();
  const gui::Bounds visible = clip ? *clip : gui::Bounds{{0, 0}, cx.window().viewport_size()};
  float y = origin.y;
  for (const Line& line : lines_) {
    if (line.long_line) {
      line.long_line->paint(cx, {origin.x, y}, row_height_, visible);
    } else {
      cx.paint_text(gui::TextPrim{nullptr, line.layout, {origin.x, y}, row_height_});
    }
    y += static_cast<float>(line.row_count()) * row_height_;
  }
}

std::shared_ptr<const TextBlock> BlockShaper::at(std::optional<float> wrap_width) {
  for (const auto& block : kept_) {
    if (block->fits(wrap_width)) return block;
  }
  ++layouts_;
  auto block = std::make_shared<const TextBlock>(
      TextBlock::shape(*text_system_, text_, font_size_, runs_, wrap_width, row_height_));
  // A layout asks at a few widths at most; the oldest goes first.
  if (kept_.size() >= 4) kept_.erase(kept_.begin());
  kept_.push_back(block);
  return block;
}

gui::TextRun LaidOutText::inherited_run(const gui::PaintContext& cx, std::size_t len) {
  const gui::TextStyle& style = cx.text_style();
  gui::TextRun run;
  run.len = len;
  run.font = gui::Font{style.font_family, style.font_weight, style.font_style};
  run.color = style.color;
  return run;
}

gui::LayoutId LaidOutText::request_layout(gui::PaintContext& cx, gui::App& app,
                                          gui::SharedString text, std::vector<gui::TextRun> runs) {
  const gui::TextStyle& style = cx.text_style();
  text_ = std::move(text);
  wrap_ = style.white_space != gui::WhiteSpace::Nowrap;
  shaper_ = std::make_shared<BlockShaper>(app.text_system(), text_, std::move(runs),
                                          style.font_size_px(cx.rem_size()), cx.line_height());
  block_.reset();
  return cx.layout_engine().add_measured(gui::LayoutStyle{}, [shaper = shaper_, wrap = wrap_](
                                                                 std::optional<float> known_width,
                                                                 std::optional<float>,
                                                                 std::optional<float>
                                                                     available_width,
                                                                 std::optional<float>) {
    const std::optional<float> width = known_width ? known_width : available_width;
    const auto block = shaper->at(wrap ? width : std::nullopt);
    return gui::Measured{{known_width ? *known_width : std::ceil(block->width()), block->height()}};
  });
}

void LaidOutText::prepaint(gui::Bounds bounds, gui::App&) {
  bounds_ = bounds;
  block_ = shaper_->at(wrap_ ? std::optional<float>(bounds.size.width) : std::nullopt);
}
void LaidOutText::paint(gui::PaintContext& cx) const {
  if (block_) block_->paint(cx, bounds_.origin);
}

std::size_t LaidOutText::index_at(gui::Point point) const {
  if (!block_) return 0;
  const std::size_t index =
      block_->closest_index({point.x - bounds_.left(), point.y - bounds_.top()});
  return std::min(index, text_.size());
}

}  // namespace ui
