// The text system on Qt: runs shaped into lines and wrapped rows through QTextLayout, with
// the x of every byte, cached by text, size and runs; code in a plain monospace font set on
// cells instead (cell_text.h); font metrics and advances. The geometry of what it shapes is
// in text_geometry.cpp.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "gui/lru_cache.h"
#include "gui/qt/cell_text.h"
#include "gui/qt/text_layout.h"
#include "text/unicode.h"

namespace gui {

namespace detail {

namespace {

// Under this weight the toolkit never thickens a face by itself.
constexpr int kSyntheticBoldFrom = QFont::Bold;

// The weight an upright request of `weight` in `family` is drawn at: the family's nearest
// face weight, when one is nearest and both are under bold. Requests that the same face
// serves then share one font engine and its glyphs (a family without a 530 sets that
// weight in its 400 face, and each engine costs the first frame a font configuration
// pass); they were drawn alike before.
int drawn_weight(const QString& family, int weight) {
  if (weight >= kSyntheticBoldFrom) return weight;
  static std::mutex mutex;
  static std::map<QString, std::vector<int>> weights_of;
  std::lock_guard lock(mutex);
  auto it = weights_of.find(family);
  if (it == weights_of.end()) {
    std::vector<int> weights;
    for (const QString& style : QFontDatabase::styles(family))
      weights.push_back(QFontDatabase::weight(family, style));
    it = weights_of.emplace(family, std::move(weights)).first;
  }
  int nearest = weight, best = -1;
  bool tie = false;
  for (int w : it->second) {
    if (w <= 0) continue;
    const int d = std::abs(w - weight);
    if (best < 0 || d < best) {
      nearest = w, best = d, tie = false;
    } else if (d == best && w != nearest) {
      tie = true;
    }
  }
  // Where two faces are as near, which one the toolkit picks is its own rule.
  return best < 0 || tie || nearest >= kSyntheticBoldFrom ? weight : nearest;
}

}  // namespace

QFont to_qfont(const Font& font, float size) {
  const QString family = QString::fromUtf8(font.family.c_str());
  QFont f(family);
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  if (std::fabs(size - std::round(size)) > 0.01f) f.setPointSizeF(size * 0.75);
  const int weight = std::clamp(static_cast<int>(font.weight), 1, 1000);
  f.setWeight(static_cast<QFont::Weight>(
      font.style == FontStyle::Italic ? weight : drawn_weight(family, weight)));
  f.setItalic(font.style == FontStyle::Italic);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

QColor to_qcolor(const Hsla& c) {
  auto v = c.to_rgba8();
  return QColor(v.r, v.g, v.b, v.a);
}

}  // namespace detail

namespace {

using detail::PlatformLayout;

// Builds the offset maps between UTF-8 bytes and UTF-16 positions.
void map_offsets(std::string_view text, PlatformLayout& p) {
  p.utf16_of_byte.assign(text.size() + 1, 0);
  p.byte_of_utf16.clear();
  int u16 = 0;
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    len = std::min(len, text.size() - i);
    int units = len == 4 ? 2 : 1;
    p.utf16_of_byte[i] = u16;
    for (size_t k = 1; k < len; ++k) p.utf16_of_byte[i + k] = u16 + units;
    for (int k = 0; k < units; ++k) p.byte_of_utf16.push_back(i);
    u16 += units;
    i += len;
  }
  p.utf16_of_byte[text.size()] = u16;
  p.byte_of_utf16.push_back(text.size());
}

// A run's look at one size: what its character format is made from.
struct FormatKey {
  TextRun run;  // its length set to 0
  float size;
  bool operator==(const FormatKey&) const = default;
};

struct FormatKeyHash {
  size_t operator()(const FormatKey& k) const {
    size_t h = std::hash<std::string_view>()(k.run.font.family);
    h ^= std::hash<float>()(k.size) + 0x9e3779b9 + (h << 6);
    h ^= std::hash<float>()(k.run.font.weight) + (h << 5);
    h ^= std::hash<float>()(k.run.color.h + 3 * k.run.color.l + 7 * k.run.color.a) + (h << 3);
    return h;
  }
};

// A run's font and character format.
struct RunLook {
  QFont font;
  QTextCharFormat format;
};

RunLook make_look(const TextRun& r, float font_size) {
  RunLook look{detail::to_qfont(r.font, font_size), {}};
  QTextCharFormat& format = look.format;
  format.setFont(look.font);
  format.setForeground(detail::to_qcolor(r.color));
  if (r.background) format.setBackground(detail::to_qcolor(*r.background));
  if (r.underline) {
    format.setUnderlineStyle(r.underline->wavy ? QTextCharFormat::WaveUnderline
                                               : QTextCharFormat::SingleUnderline);
    format.setUnderlineColor(detail::to_qcolor(r.underline->color));
  }
  if (r.strikethrough) format.setFontStrikeOut(true);
  return look;
}

// The font and character format of a run, kept by its look: making a format sets a
// dozen properties, and the lines of a frame ask for the same few again and again.
const RunLook& run_look(const TextRun& r, float font_size) {
  thread_local std::unordered_map<FormatKey, RunLook, FormatKeyHash> formats;
  FormatKey key{r, font_size};
  key.run.len = 0;
  if (auto it = formats.find(key); it != formats.end()) return it->second;
  // A theme or zoom change leaves old looks behind: start over rather than grow.
  if (formats.size() >= 4096) formats.clear();
  return formats.emplace(std::move(key), make_look(r, font_size)).first->second;
}

// Qt takes a paragraph's direction from its first strong letter unless told otherwise.
QTextOption text_option(QTextOption::WrapMode wrap, TextDirection direction) {
  QTextOption opt;
  opt.setWrapMode(wrap);
  if (direction == TextDirection::LeftToRight) opt.setTextDirection(Qt::LeftToRight);
  return opt;
}

// The system's colour emoji family (what fontconfig makes of "emoji"); empty without one.
const std::optional<SharedString>& emoji_family() {
  static const std::optional<SharedString> family = []() -> std::optional<SharedString> {
    const QFont emoji(QStringLiteral("emoji"));
    const QString found = QFontInfo(emoji).family();
    // Without an emoji font the name resolves as any unknown one does.
    if (found == QFontInfo(QFont(QStringLiteral("orvane no such family"))).family() ||
        !QRawFont::fromFont(emoji).supportsCharacter(char32_t{0x1F600}))
      return std::nullopt;
    return SharedString(found.toStdString());
  }();
  return family;
}

// An emoji cluster of `text` at [start, end), as the text system sets it. The cluster is
// looked at first: finding the emoji family loads its font, milliseconds that a window
// showing no emoji (the first frame, mostly) need not spend.
bool sets_as_emoji(std::string_view text, size_t start, size_t end) {
  return end - start > 1 && text::is_emoji_cluster(text.substr(start, end - start)) &&
         emoji_family();
}

// The runs as Qt is given them. A run that ends inside a grapheme cluster (a letter and
// its combining marks, an emoji sequence) leaves the rest of the cluster to itself: Qt
// shapes each run apart, and a mark shaped alone stands as a letter of its own. An emoji
// cluster is set in the colour emoji font: the fonts Qt falls back to would draw many of
// them as outlines in the text's colour, a joined sequence as its pieces.
std::vector<TextRun> cluster_runs(std::string_view text, const QString& shown,
                                  const PlatformLayout& p, const std::vector<TextRun>& runs) {
  std::vector<size_t> bounds;  // the clusters' edges, in bytes
  std::vector<std::pair<size_t, size_t>> emoji;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, shown);
  for (qsizetype u = 0; u >= 0 && u <= shown.size(); u = finder.toNextBoundary()) {
    // Malformed bytes may give Qt more units than the offset maps hold.
    const size_t byte =
        p.byte_of_utf16[std::min(static_cast<size_t>(u), p.byte_of_utf16.size() - 1)];
    if (!bounds.empty() && sets_as_emoji(text, bounds.back(), byte))
      emoji.emplace_back(bounds.back(), byte);
    bounds.push_back(byte);
  }
  std::vector<TextRun> out;
  size_t given = 0, at = 0, edge = 0, next_emoji = 0;
  const auto piece = [&](const TextRun& r, size_t end, bool as_emoji) {
    if (end <= at) return;
    TextRun set = r;
    set.len = end - at;
    if (as_emoji) set.font.family = *emoji_family();
    out.push_back(std::move(set));
    at = end;
  };
  for (const TextRun& r : runs) {
    given = std::min(text.size(), given + r.len);
    while (edge < bounds.size() && bounds[edge] < given) ++edge;
    const size_t end = edge < bounds.size() ? bounds[edge] : text.size();
    for (; next_emoji < emoji.size() && emoji[next_emoji].first < end; ++next_emoji) {
      if (emoji[next_emoji].first < at) continue;
      piece(r, emoji[next_emoji].first, false);
      piece(r, emoji[next_emoji].second, true);
    }
    piece(r, end, false);
  }
  return out;
}

std::shared_ptr<PlatformLayout> make_layout(std::string_view text, float font_size,
                                            const std::vector<TextRun>& given,
                                            TextDirection direction) {
  auto p = std::make_shared<PlatformLayout>();
  map_offsets(text, *p);
  Font base = given.empty() ? Font{} : given.front().font;
  TextRun base_run;
  base_run.font = base;
  p->layout = std::make_unique<QTextLayout>(QString::fromUtf8(text.data(), text.size()),
                                            run_look(base_run, font_size).font);
  // ASCII text, one UTF-16 unit a byte, has no clusters to keep or emoji to set.
  std::vector<TextRun> set;
  const bool ascii = p->byte_of_utf16.size() == text.size() + 1;
  if (!ascii) set = cluster_runs(text, p->layout->text(), *p, given);
  const std::vector<TextRun>& runs = ascii ? given : set;
  size_t at = 0;
  for (auto& r : runs) {
    size_t end = std::min(text.size(), at + r.len);
    if (end <= at) continue;
    QTextLayout::FormatRange fr;
    fr.start = p->utf16_of_byte[at];
    fr.length = p->utf16_of_byte[end] - fr.start;
    fr.format = run_look(r, font_size).format;
    p->formats.push_back(fr);
    at = end;
  }
  p->layout->setFormats(p->formats);
  p->layout->setTextOption(text_option(QTextOption::NoWrap, direction));
  p->layout->setCacheEnabled(true);
  return p;
}

// Text whose every UTF-16 unit becomes one glyph of left-to-right text: no surrogates,
// marks, format or control characters, nothing right-to-left.
bool one_glyph_per_unit(const QString& text) {
  for (QChar c : text) {
    if (c.isSurrogate() || c.isMark()) return false;
    QChar::Category cat = c.category();
    if (cat == QChar::Other_Format || cat == QChar::Other_Control) return false;
    switch (c.direction()) {
      case QChar::DirL:
      case QChar::DirEN:
      case QChar::DirES:
      case QChar::DirET:
      case QChar::DirCS:
      case QChar::DirWS:
      case QChar::DirON:
        break;
      default:
        return false;
    }
  }
  return true;
}

// The x of every UTF-16 position of a laid-out line. Asking the line for each position
// costs the length of the line every time, so simple text takes the glyph positions in
// one pass instead; other text (ligatures, clusters, mixed directions) asks per unit.
// `simple` tells which way it went.
std::vector<float> unit_positions(const QTextLine& line, const QString& text, bool& simple) {
  simple = false;
  std::vector<float> x(static_cast<size_t>(text.size()) + 1, 0);
  if (!line.isValid()) return x;
  if (one_glyph_per_unit(text)) {
    std::vector<float> glyph_x;
    glyph_x.reserve(static_cast<size_t>(text.size()));
    for (const QGlyphRun& run : line.glyphRuns())
      for (const QPointF& at : run.positions()) glyph_x.push_back(static_cast<float>(at.x()));
    if (glyph_x.size() == static_cast<size_t>(text.size())) {
      // Runs come grouped by font; left to right, x order is text order.
      std::sort(glyph_x.begin(), glyph_x.end());
      std::copy(glyph_x.begin(), glyph_x.end(), x.begin());
      x.back() = static_cast<float>(line.cursorToX(static_cast<int>(text.size())));
      simple = true;
      return x;
    }
  }
  for (size_t u = 0; u < x.size(); ++u)
    x[u] = static_cast<float>(line.cursorToX(static_cast<int>(u)));
  return x;
}

struct Key {
  std::string text;
  float size;
  std::vector<TextRun> runs;
  float wrap;  // < 0: not wrapped
  TextDirection direction = TextDirection::Auto;
  bool keep_words = false;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  size_t operator()(const Key& k) const {
    size_t h = std::hash<std::string>()(k.text);
    h ^= std::hash<float>()(k.size) + 0x9e3779b9 + (h << 6);
    h ^= std::hash<float>()(k.wrap) + 0x9e3779b9 + (h << 6);
    for (auto& r : k.runs) {
      h ^= (r.len * 31 + std::hash<float>()(r.color.l)) + (h << 3);
      h ^= std::hash<float>()(r.font.weight) + (h << 5);
    }
    return h;
  }
};

// What a cached line holds, roughly: the key and the line's copies of the text, the
// x of every byte and the offset maps, plus the platform's layout of its glyphs.
size_t line_bytes(const Key& key) {
  return 640 + key.text.size() * 48 + key.runs.size() * sizeof(TextRun);
}

// Enough for every line of a few full windows of text, far below what it would take
// to shape them all again each time.
constexpr size_t kLineCacheBytes = size_t(24) << 20;

}  // namespace

struct TextSystem::Impl {
  detail::GridFonts grid_fonts;
  // Kept across frames: a line drawn again, or scrolled back into view, is not shaped again.
  LruCache<std::shared_ptr<const ShapedLine>, Key, KeyHash> lines{kLineCacheBytes};
  LruCache<std::shared_ptr<const WrappedLine>, Key, KeyHash> wrapped{kLineCacheBytes};
  std::map<std::pair<std::string, int>, std::pair<float, float>> metrics;
  // Per font and size in hundredths: the advances measured so far.
  std::map<std::tuple<std::string, float, FontStyle, int>,
           std::pair<QFontMetricsF, std::unordered_map<std::string, float>>>
      advances;
};

TextSystem::TextSystem() : impl_(std::make_unique<Impl>()) {}
TextSystem::~TextSystem() = default;

std::shared_ptr<const ShapedLine> TextSystem::shape_line(std::string_view text, float font_size,
                                                         const std::vector<TextRun>& runs,
                                                         TextDirection direction) {
  Key key{std::string(text), font_size, runs, -1, direction};
  if (auto* hit = impl_->lines.get(key)) return *hit;
  // Code in a plain monospace font: the cells give what the shaper would, without it. They
  // are kept under this call's own key, so an unchanged line drawn again stops at the lookup.
  if (auto cell = plain_cell_width(text, font_size, runs)) {
    if (auto cells = detail::set_on_cells(impl_->grid_fonts, text, font_size, runs, *cell)) {
      ++shaped_;
      shaped_bytes_ += text.size();
      impl_->lines.put(key, cells, line_bytes(key));
      return cells;
    }
  }
  ++shaped_;
  shaped_bytes_ += text.size();
  auto p = make_layout(text, font_size, runs, direction);
  p->layout->beginLayout();
  QTextLine line = p->layout->createLine();
  line.setPosition(QPointF(0, 0));
  p->layout->endLayout();
  auto out = std::make_shared<ShapedLine>();
  out->text = std::string(text);
  out->font_size = font_size;
  out->width = line.isValid() ? static_cast<float>(line.naturalTextWidth()) : 0;
  out->ascent = line.isValid() ? static_cast<float>(line.ascent()) : 0;
  out->descent = line.isValid() ? static_cast<float>(line.descent()) : 0;
  out->boundary_x.resize(text.size() + 1);
  bool simple = false;
  std::vector<float> x16 = unit_positions(line, p->layout->text(), simple);
  for (size_t b = 0; b <= text.size(); ++b) {
    out->boundary_x[b] = b == text.size() ? out->width : x16[p->utf16_of_byte[b]];
  }
  if (simple) p->unit_x = std::move(x16);
  out->platform = p;
  impl_->lines.put(key, out, line_bytes(key));
  return out;
}

std::optional<float> TextSystem::plain_cell_width(std::string_view text, float font_size,
                                                  const std::vector<TextRun>& runs) {
  if (text.empty() || runs.empty()) return std::nullopt;
  size_t covered = 0;
  for (const TextRun& r : runs) covered += r.len;
  if (covered < text.size()) return std::nullopt;
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  std::optional<float> cell;
  for (const TextRun& r : runs) {
    if (!detail::grid_font(impl_->grid_fonts, r.font, font_size).plain_ascii) return std::nullopt;
    const float width = advance("M", r.font, font_size);
    if (cell && std::fabs(*cell - width) > 1.f / 64) return std::nullopt;
    cell = width;
  }
  return cell;
}

std::shared_ptr<const ShapedLine> TextSystem::shape_cells(std::string_view text, float font_size,
                                                          const std::vector<TextRun>& runs,
                                                          float cell_width) {
  // Cell-set lines share the cache with shaped ones: a wrap width below any real one
  // keeps their keys apart.
  Key key{std::string(text), font_size, runs, -2 - cell_width};
  if (auto* hit = impl_->lines.get(key)) return *hit;
  auto out = detail::set_on_cells(impl_->grid_fonts, text, font_size, runs, cell_width);
  if (!out) return nullptr;
  ++shaped_;
  shaped_bytes_ += text.size();
  impl_->lines.put(key, out, line_bytes(key));
  return out;
}

// Wide enough for any row, and within the range of the layout's fixed-point numbers.
constexpr float kUnwrappedWidth = 1e7f;

std::shared_ptr<const WrappedLine> TextSystem::shape_wrapped(std::string_view text, float font_size,
                                                             const std::vector<TextRun>& runs,
                                                             std::optional<float> wrap_width,
                                                             TextDirection direction,
                                                             bool keep_words) {
  Key key{std::string(text), font_size, runs, wrap_width ? std::floor(*wrap_width) : -1,
          direction,         keep_words};
  if (auto* hit = impl_->wrapped.get(key)) return *hit;
  ++shaped_;
  shaped_bytes_ += text.size();
  auto p = make_layout(text, font_size, runs, direction);
  // A word is broken only when it alone is wider than the row, and not at all when kept.
  const QTextOption::WrapMode mode = !wrap_width  ? QTextOption::NoWrap
                                     : keep_words ? QTextOption::WordWrap
                                                  : QTextOption::WrapAtWordBoundaryOrAnywhere;
  p->layout->setTextOption(text_option(mode, direction));
  auto out = std::make_shared<WrappedLine>();
  out->text = std::string(text);
  out->font_size = font_size;
  p->layout->beginLayout();
  float y = 0;
  for (;;) {
    QTextLine line = p->layout->createLine();
    if (!line.isValid()) break;
    // An unwrapped row still needs a width, or the line ends after its first character.
    line.setLineWidth(wrap_width ? std::max(1.f, *wrap_width) : kUnwrappedWidth);
    line.setPosition(QPointF(0, y));
    y += static_cast<float>(line.height());
    size_t start =
        p->byte_of_utf16[std::min<size_t>(line.textStart(), p->byte_of_utf16.size() - 1)];
    size_t end = p->byte_of_utf16[std::min<size_t>(line.textStart() + line.textLength(),
                                                   p->byte_of_utf16.size() - 1)];
    float w = static_cast<float>(line.naturalTextWidth());
    out->rows.push_back({start, end, w});
    out->width = std::max(out->width, w);
    if (out->rows.size() == 1) out->ascent = static_cast<float>(line.ascent());
  }
  p->layout->endLayout();
  if (out->rows.empty()) out->rows.push_back({0, 0, 0});
  out->platform = p;
  impl_->wrapped.put(key, out, line_bytes(key));
  return out;
}

std::pair<float, float> TextSystem::metrics(const Font& font, float font_size) {
  auto key = std::make_pair(font.family.str(), static_cast<int>(font_size * 100));
  if (auto it = impl_->metrics.find(key); it != impl_->metrics.end()) return it->second;
  QFontMetricsF m(detail::to_qfont(font, font_size));
  auto v = std::make_pair(static_cast<float>(m.ascent()), static_cast<float>(m.descent()));
  impl_->metrics[key] = v;
  return v;
}

float TextSystem::advance(std::string_view cluster, const Font& given, float font_size) {
  // An emoji is measured in the font a shaped line sets it in.
  Font font = given;
  if (sets_as_emoji(cluster, 0, cluster.size())) font.family = *emoji_family();
  auto key = std::make_tuple(font.family.str(), font.weight, font.style,
                             static_cast<int>(std::lround(font_size * 100)));
  auto it = impl_->advances.find(key);
  if (it == impl_->advances.end())
    it = impl_->advances
             .emplace(key, std::make_pair(QFontMetricsF(detail::to_qfont(font, font_size)),
                                          std::unordered_map<std::string, float>()))
             .first;
  auto& [metrics, known] = it->second;
  std::string text(cluster);
  if (auto hit = known.find(text); hit != known.end()) return hit->second;
  auto width =
      static_cast<float>(metrics.horizontalAdvance(QString::fromUtf8(text.data(), text.size())));
  known.emplace(std::move(text), width);
  return width;
}

std::vector<std::string> TextSystem::font_families() {
  std::vector<std::string> out;
  for (auto& f : QFontDatabase::families()) out.push_back(f.toStdString());
  return out;
}

void TextSystem::set_cache_budget(size_t bytes) {
  impl_->lines.set_budget(bytes);
  impl_->wrapped.set_budget(bytes);
}

void TextSystem::release_unheld_lines() {
  const auto unheld = [](const auto& line) { return line.use_count() == 1; };
  impl_->lines.erase_if(unheld);
  impl_->wrapped.erase_if(unheld);
}

size_t TextSystem::cached_bytes() const {
  return impl_->lines.bytes() + impl_->wrapped.bytes();
}

}  // namespace gui
