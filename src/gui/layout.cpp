#include "gui/layout.h"

#include <algorithm>
#include <limits>

#include "gui/spare.h"

namespace gui {

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();

// Whether the layout under way must report its first baseline. Only a baseline-aligned
// row asks (down its items' first-item chains), so that no other container lays its
// first item out once more just to learn a baseline nobody reads. One thread lays out
// at a time; each thread has its own demand.
thread_local bool baseline_wanted = false;
// A memo entry made without the demand holds this in place of the baseline.
constexpr float kBaselineNotComputed = -kInf;

// Sets the demand for the layouts run while it lives.
class BaselineDemand {
 public:
  explicit BaselineDemand(bool want) : saved_(baseline_wanted) { baseline_wanted = want; }
  ~BaselineDemand() { baseline_wanted = saved_; }
  BaselineDemand(const BaselineDemand&) = delete;
  BaselineDemand& operator=(const BaselineDemand&) = delete;

 private:
  bool saved_;
};

float clampf(float v, std::optional<float> lo, std::optional<float> hi) {
  if (hi) v = std::min(v, *hi);
  if (lo) v = std::max(v, *lo);
  return v;
}
}  // namespace

// One flex item of a line while the container lays it out.
struct LayoutEngine::Item {
  LayoutId id;
  const LayoutStyle* style;
  float margin_main_start, margin_main_end, margin_cross_start, margin_cross_end;
  bool auto_main_start, auto_main_end, auto_cross_start, auto_cross_end;
  float basis = 0, hypo = 0, min_main = 0, max_main = kInf, main = 0;
  std::optional<float> cross_style;
  float cross = 0, baseline = NAN;
  Align align = Align::Stretch;
  bool frozen = false;
  float pos_main = 0, pos_cross = 0;
  float outer_main() const { return main + margin_main_start + margin_main_end; }
  float outer_cross() const { return cross + margin_cross_start + margin_cross_end; }
};

void LayoutEngine::clear() {
  // The nodes stay for the next frame, their memos' room with them; what their measures
  // hold goes now, as it did when the nodes went.
  for (size_t i = 0; i < count_; ++i) nodes_[i].measure = nullptr;
  count_ = 0;
}

void LayoutEngine::release_spare() {
  nodes_.resize(count_);
  nodes_.shrink_to_fit();
}

LayoutEngine::Node& LayoutEngine::next_node() {
  if (count_ == nodes_.size()) nodes_.emplace_back();
  Node& n = nodes_[count_++];
  n.bounds = {};
  n.baseline = NAN;
  n.memo.clear();
  return n;
}

LayoutId LayoutEngine::add(const LayoutStyle& style, std::vector<LayoutId> children) {
  Node& n = next_node();
  n.style = style;
  n.children = std::move(children);
  return count_ - 1;
}

LayoutId LayoutEngine::add_measured(const LayoutStyle& style, MeasureFn measure) {
  Node& n = next_node();
  n.style = style;
  n.children.clear();
  n.measure = std::move(measure);
  return count_ - 1;
}

void LayoutEngine::compute(LayoutId root, Size available) {
  for (size_t i = 0; i < count_; ++i) nodes_[i].memo.clear();
  Size s = layout(root, std::nullopt, std::nullopt, available.width, available.height,
                  available.width, available.height, true);
  auto& r = nodes_[root];
  // The root fills the window unless it sets a size of its own.
  if (r.style.width.is_auto()) s.width = available.width;
  if (r.style.height.is_auto()) s.height = available.height;
  layout(root, s.width, s.height, available.width, available.height, available.width,
         available.height, true);
  nodes_[root].bounds = {{}, s};
}

void LayoutEngine::compute_sized(LayoutId root, std::optional<float> width,
                                 std::optional<float> height, Size available) {
  for (size_t i = 0; i < count_; ++i) nodes_[i].memo.clear();
  Size s = layout(root, width, height, available.width, available.height, available.width,
                  available.height, true);
  nodes_[root].bounds = {{}, s};
}

namespace {
bool fraction(const Length& l) {
  return l.kind == Length::Fraction;
}
bool any_fraction(const Edges<Length>& e) {
  return fraction(e.top) || fraction(e.right) || fraction(e.bottom) || fraction(e.left);
}
}  // namespace

Size LayoutEngine::layout(LayoutId id, Opt kw, Opt kh, Opt pw, Opt ph, Opt aw, Opt ah,
                          bool perform) {
  // A node depends on its parent's size only through fractions in its own style, and on
  // the room along an axis only while its size there is open. Dropping what it does not
  // depend on lets the memo serve the many passes that differ only there.
  const LayoutStyle& st = nodes_[id].style;
  if (!fraction(st.width) && !fraction(st.min_width) && !fraction(st.max_width) &&
      !any_fraction(st.padding) && !any_fraction(st.border))
    pw.reset();
  if (!fraction(st.height) && !fraction(st.min_height) && !fraction(st.max_height)) ph.reset();
  if (kw || res(st.width, pw)) aw.reset();
  if (kh || res(st.height, ph)) ah.reset();
  Key key{kw, kh, pw, ph, aw, ah, perform};
  const bool want = baseline_wanted;
  auto& entries = nodes_[id].memo;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (!(it->first == key)) continue;
    const float baseline = it->second.second;
    if (want && baseline == kBaselineNotComputed) {
      entries.erase(it);  // laid out again below, with its baseline this time
      break;
    }
    nodes_[id].baseline = baseline == kBaselineNotComputed ? NAN : baseline;
    return it->second.first;
  }
  Size s = layout_uncached(id, kw, kh, pw, ph, aw, ah, perform);
  const bool leaf = nodes_[id].measure && nodes_[id].children.empty();
  auto& memo = nodes_[id].memo;
  if (memo.size() > 6) memo.erase(memo.begin());
  memo.push_back({key, {s, want || leaf ? nodes_[id].baseline : kBaselineNotComputed}});
  return s;
}

Size LayoutEngine::layout_uncached(LayoutId id, Opt kw, Opt kh, Opt pw, Opt ph, Opt aw, Opt ah,
                                   bool perform) {
  const LayoutStyle s = nodes_[id].style;
  if (s.display == Display::None) {
    nodes_[id].baseline = NAN;
    return {};
  }
  Edges<float> pad{res0(s.padding.top, pw), res0(s.padding.right, pw), res0(s.padding.bottom, pw),
                   res0(s.padding.left, pw)};
  Edges<float> bor{res0(s.border.top, pw), res0(s.border.right, pw), res0(s.border.bottom, pw),
                   res0(s.border.left, pw)};
  float pbx = pad.left + pad.right + bor.left + bor.right;
  float pby = pad.top + pad.bottom + bor.top + bor.bottom;
  Opt min_w = res(s.min_width, pw), max_w = res(s.max_width, pw);
  Opt min_h = res(s.min_height, ph), max_h = res(s.max_height, ph);
  Opt w = kw ? kw : res(s.width, pw);
  Opt h = kh ? kh : res(s.height, ph);
  if (w && !kw) w = std::max(clampf(*w, min_w, max_w), pbx);
  if (h && !kh) h = std::max(clampf(*h, min_h, max_h), pby);
  // An open size fills at most its maximum: text inside wraps to the box it will get,
  // not to the wider room around it (or it would be measured a row short).
  if (!w && max_w) aw = aw ? std::min(*aw, *max_w) : *max_w;
  if (!h && max_h) ah = ah ? std::min(*ah, *max_h) : *max_h;

  auto& node = nodes_[id];
  if (node.measure && node.children.empty()) {
    Opt inner_aw = aw ? Opt(std::max(0.f, *aw - pbx)) : std::nullopt;
    Opt inner_ah = ah ? Opt(std::max(0.f, *ah - pby)) : std::nullopt;
    Measured m = node.measure(w ? Opt(*w - pbx) : std::nullopt, h ? Opt(*h - pby) : std::nullopt,
                              w ? Opt(*w - pbx) : inner_aw, h ? Opt(*h - pby) : inner_ah);
    Size out{w ? *w : clampf(m.size.width + pbx, min_w, max_w),
             h ? *h : clampf(m.size.height + pby, min_h, max_h)};
    nodes_[id].baseline = std::isnan(m.baseline) ? NAN : m.baseline + pad.top + bor.top;
    return out;
  }

  auto content = [&](Opt outer, float pb) {
    return outer ? Opt(std::max(0.f, *outer - pb)) : Opt();
  };
  Opt avail_cw = w ? content(w, pbx) : content(aw, pbx);
  Opt avail_ch = h ? content(h, pby) : content(ah, pby);
  if (perform && (!w || !h)) {
    // Settle the outer size first so that the placing pass sees definite sizes.
    Size measured = layout(id, w, h, pw, ph, aw, ah, false);
    w = measured.width;
    h = measured.height;
    avail_cw = content(w, pbx);
    avail_ch = content(h, pby);
  }
  Size used = flex(nodes_[id], content(w, pbx), content(h, pby), avail_cw, avail_ch,
                   bor.left + pad.left, bor.top + pad.top, perform);
  Size out{w ? *w : std::max(clampf(used.width + pbx, min_w, max_w), pbx),
           h ? *h : std::max(clampf(used.height + pby, min_h, max_h), pby)};
  if (perform) {
    // Out-of-flow children add nothing to the baseline.
    BaselineDemand none(false);
    place_absolute(nodes_[id], out, true);
  }
  return out;
}

// The container's axes, sizes and gaps while its items are laid out.
struct LayoutEngine::FlexFrame {
  const LayoutStyle* style;
  std::span<const LayoutId> children;
  bool row, wrap, block;
  Opt cw, ch, main_size, cross_size, avail_main, avail_cross;
  float gap_main, gap_cross;
  float ox, oy;
  Align align;
};

Size LayoutEngine::flex(Node& node_ref, Opt cw, Opt ch, Opt aw, Opt ah, float ox, float oy,
                        bool perform) {
  LayoutId self = static_cast<LayoutId>(&node_ref - nodes_.data());
  const LayoutStyle cs = node_ref.style;
  FlexFrame f{};
  f.style = &cs;
  f.children = node_ref.children;
  f.block = cs.display == Display::Block;
  f.row = !f.block && cs.direction == FlexDirection::Row;
  f.wrap = !f.block && cs.wrap == FlexWrap::Wrap;
  f.cw = cw;
  f.ch = ch;
  f.main_size = f.row ? cw : ch;
  f.cross_size = f.row ? ch : cw;
  f.avail_main = f.main_size ? f.main_size : (f.row ? aw : ah);
  f.avail_cross = f.cross_size ? f.cross_size : (f.row ? ah : aw);
  f.gap_main = res0(f.row ? cs.gap_x : cs.gap_y, f.main_size);
  f.gap_cross = res0(f.row ? cs.gap_y : cs.gap_x, f.cross_size);
  f.ox = ox;
  f.oy = oy;
  f.align = f.block ? Align::Stretch : cs.align_items;

  const bool want_baseline = baseline_wanted;
  BaselineDemand items_alone(false);
  // The items go into a list kept from an earlier container: one is in use per container
  // being laid out, nested ones included, and a list made for each container at every
  // frame cost an allocation each.
  const Spare<std::vector<Item>> held;
  std::vector<Item>& items = *held;
  flex_items(f, items);
  // Items that do not wrap make one line, which needs no list of lines made for it.
  const std::pair<size_t, size_t> one{0, items.size()};
  std::vector<std::pair<size_t, size_t>> wrapped;
  if (f.wrap) wrapped = flex_lines(f, items);
  const std::span<const std::pair<size_t, size_t>> lines =
      f.wrap ? std::span<const std::pair<size_t, size_t>>(wrapped)
             : std::span<const std::pair<size_t, size_t>>(&one, items.empty() ? 0 : 1);
  float content_main = 0, content_cross = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    auto [a, e] = lines[l];
    if (l > 0) content_cross += f.gap_cross;
    std::span<Item> line(items.data() + a, e - a);
    resolve_flexible(f, line);
    float max_above = 0;
    float line_cross = size_cross(f, line, lines.size() == 1, max_above);
    content_main =
        std::max(content_main, position_line(f, line, line_cross, max_above, content_cross));
    content_cross += line_cross;
  }
  nodes_[self].baseline = NAN;
  if (want_baseline) set_first_baseline(f, items, self);
  if (perform) place_items(f, items);
  return f.row ? Size{content_main, content_cross} : Size{content_cross, content_main};
}

void LayoutEngine::flex_items(const FlexFrame& f, std::vector<Item>& items) {
  bool row = f.row;
  items.reserve(f.children.size());
  for (LayoutId c : f.children) {
    const LayoutStyle& st = nodes_[c].style;
    if (st.position == Position::Absolute || st.display == Display::None) continue;
    Item it{};
    it.id = c;
    it.style = &st;
    const Length& ms = row ? st.margin.left : st.margin.top;
    const Length& me = row ? st.margin.right : st.margin.bottom;
    const Length& xs = row ? st.margin.top : st.margin.left;
    const Length& xe = row ? st.margin.bottom : st.margin.right;
    it.auto_main_start = ms.is_auto();
    it.auto_main_end = me.is_auto();
    it.auto_cross_start = xs.is_auto();
    it.auto_cross_end = xe.is_auto();
    it.margin_main_start = res0(ms, f.cw);
    it.margin_main_end = res0(me, f.cw);
    it.margin_cross_start = res0(xs, f.cw);
    it.margin_cross_end = res0(xe, f.cw);
    it.align = st.align_self != Align::Auto ? st.align_self : f.align;
    it.cross_style = res(row ? st.height : st.width, f.cross_size);
    Opt b = f.block ? std::nullopt : res(st.basis, f.main_size);
    if (!b) b = res(row ? st.width : st.height, f.main_size);
    if (!b) {
      // Content size along the main axis; a stretched item already knows its cross size.
      Opt known_cross = it.cross_style;
      if (!known_cross && it.align == Align::Stretch && f.cross_size && !f.wrap) {
        known_cross = std::max(0.f, *f.cross_size - it.margin_cross_start - it.margin_cross_end);
      }
      Opt room = f.avail_main
                     ? Opt(std::max(0.f, *f.avail_main - it.margin_main_start - it.margin_main_end))
                     : std::nullopt;
      Size m = row ? layout(c, std::nullopt, known_cross, f.cw, f.ch, room, f.avail_cross, false)
                   : layout(c, known_cross, std::nullopt, f.cw, f.ch, f.avail_cross, room, false);
      b = row ? m.width : m.height;
    }
    it.basis = *b;
    // In a box that scrolls along this axis, an item without a minimum of its own keeps
    // its size and the box scrolls, rather than squeezing it below its content.
    const Overflow scroll = row ? f.style->overflow_x : f.style->overflow_y;
    const Opt min = res(row ? st.min_width : st.min_height, f.main_size);
    it.min_main = min ? *min : scroll == Overflow::Scroll ? it.basis : 0;
    it.max_main = res(row ? st.max_width : st.max_height, f.main_size).value_or(kInf);
    it.hypo = clampf(it.basis, it.min_main, it.max_main);
    items.push_back(it);
  }
}

std::vector<std::pair<size_t, size_t>> LayoutEngine::flex_lines(
    const FlexFrame& f, const std::vector<Item>& items) const {
  std::vector<std::pair<size_t, size_t>> lines;
  size_t start = 0;
  float used = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    float outer = items[i].hypo + items[i].margin_main_start + items[i].margin_main_end;
    float next = used + (i > start ? f.gap_main : 0) + outer;
    if (f.wrap && f.avail_main && i > start && next > *f.avail_main + 0.001f) {
      lines.push_back({start, i});
      start = i;
      used = outer;
    } else {
      used = next;
    }
  }
  if (!items.empty()) lines.push_back({start, items.size()});
  return lines;
}

// Grows or shrinks the items of a line into its free space, freezing those that hit a limit.
void LayoutEngine::resolve_flexible(const FlexFrame& f, std::span<Item> line) const {
  float gaps = f.gap_main * static_cast<float>(line.size() - 1);
  float used = gaps;
  for (auto& it : line) {
    used += it.hypo + it.margin_main_start + it.margin_main_end;
    it.main = it.hypo;
  }
  float free = f.main_size ? *f.main_size - used : 0;
  if (std::fabs(free) < 0.001f) free = 0;
  for (auto& it : line) {
    it.frozen = free == 0 || (free > 0 && (it.style->grow == 0 || it.basis > it.hypo)) ||
                (free < 0 && (it.style->shrink == 0 || it.basis < it.hypo));
  }
  for (int round = 0; round < 8 && free != 0; ++round) {
    float space = *f.main_size - gaps, factors = 0;
    for (auto& it : line) {
      space -= it.margin_main_start + it.margin_main_end + (it.frozen ? it.main : it.basis);
      if (!it.frozen) factors += free > 0 ? it.style->grow : it.style->shrink * it.basis;
    }
    if (factors <= 0 || std::fabs(space) < 0.001f) break;
    bool clamped = false;
    for (auto& it : line) {
      if (it.frozen) continue;
      float share = free > 0 ? it.style->grow : it.style->shrink * it.basis;
      float target = it.basis + space * share / factors;
      float limited = std::max(0.f, clampf(target, it.min_main, it.max_main));
      if (limited != target) {
        it.frozen = true;
        clamped = true;
      }
      it.main = limited;
    }
    if (!clamped) break;
  }
}

float LayoutEngine::size_cross(const FlexFrame& f, std::span<Item> line, bool single,
                               float& max_above) {
  bool row = f.row;
  for (auto& it : line) {
    if (it.cross_style) {
      it.cross = *it.cross_style;
    } else if (it.align == Align::Stretch && f.cross_size && single && !it.auto_cross_start &&
               !it.auto_cross_end) {
      it.cross = std::max(0.f, *f.cross_size - it.margin_cross_start - it.margin_cross_end);
    } else {
      Size m =
          row ? layout(it.id, it.main, std::nullopt, f.cw, f.ch, it.main, f.avail_cross, false)
              : layout(it.id, std::nullopt, it.main, f.cw, f.ch, f.avail_cross, it.main, false);
      it.cross = row ? m.height : m.width;
    }
    const LayoutStyle& st = *it.style;
    it.cross = clampf(it.cross, res(row ? st.min_height : st.min_width, f.cross_size),
                      res(row ? st.max_height : st.max_width, f.cross_size));
    if (row && it.align == Align::Baseline) {
      BaselineDemand wanted(true);
      layout(it.id, it.main, it.cross, f.cw, f.ch, it.main, it.cross, false);
      it.baseline = nodes_[it.id].baseline;
      if (std::isnan(it.baseline)) it.baseline = it.cross;
    }
  }
  float max_below = 0, line_cross = 0;
  max_above = 0;
  for (auto& it : line) {
    if (row && it.align == Align::Baseline) {
      max_above = std::max(max_above, it.margin_cross_start + it.baseline);
      max_below = std::max(max_below, it.cross - it.baseline + it.margin_cross_end);
    } else {
      line_cross = std::max(line_cross, it.outer_cross());
    }
  }
  line_cross = std::max(line_cross, max_above + max_below);
  if (single && f.cross_size) line_cross = *f.cross_size;
  for (auto& it : line) {
    if (it.align == Align::Stretch && !it.cross_style && !it.auto_cross_start &&
        !it.auto_cross_end) {
      it.cross = std::max(0.f, line_cross - it.margin_cross_start - it.margin_cross_end);
    }
  }
  return line_cross;
}

namespace {
// Where justification puts the first item and how far apart it sets the rest.
std::pair<float, float> justify_spacing(Justify justify, float remaining, float gap, float n) {
  float lead = 0, between = gap;
  switch (justify) {
    case Justify::Start:
      break;
    case Justify::End:
      lead = remaining;
      break;
    case Justify::Center:
      lead = remaining / 2;
      break;
    case Justify::SpaceBetween:
      if (n > 1 && remaining > 0) between += remaining / (n - 1);
      break;
    case Justify::SpaceAround:
      if (remaining > 0) {
        lead = remaining / n / 2;
        between += remaining / n;
      }
      break;
    case Justify::SpaceEvenly:
      if (remaining > 0) {
        lead = remaining / (n + 1);
        between += remaining / (n + 1);
      }
      break;
  }
  return {lead, between};
}
}  // namespace

// Main positions (auto margins take the free space first, then justify) and cross offsets.
float LayoutEngine::position_line(const FlexFrame& f, std::span<Item> line, float line_cross,
                                  float max_above, float cross_start) const {
  float sum = f.gap_main * static_cast<float>(line.size() - 1);
  int auto_margins = 0;
  for (auto& it : line) {
    sum += it.outer_main();
    auto_margins += it.auto_main_start + it.auto_main_end;
  }
  float remaining = f.main_size ? *f.main_size - sum : 0;
  if (auto_margins > 0 && remaining > 0) {
    float each = remaining / static_cast<float>(auto_margins);
    for (auto& it : line) {
      if (it.auto_main_start) it.margin_main_start += each;
      if (it.auto_main_end) it.margin_main_end += each;
    }
    remaining = 0;
  }
  auto [lead, between] =
      justify_spacing(f.style->justify, remaining, f.gap_main, static_cast<float>(line.size()));
  float pos = lead;
  for (auto& it : line) {
    it.pos_main = pos + it.margin_main_start;
    pos += it.outer_main() + between;
    float slack = line_cross - it.outer_cross();
    float offset = 0;
    if (it.auto_cross_start && it.auto_cross_end) {
      offset = slack / 2;
    } else if (it.auto_cross_start) {
      offset = slack;
    } else if (!it.auto_cross_end) {
      switch (it.align) {
        case Align::End:
          offset = slack;
          break;
        case Align::Center:
          offset = slack / 2;
          break;
        case Align::Baseline:
          offset = f.row ? max_above - it.margin_cross_start - it.baseline : 0;
          break;
        default:
          break;
      }
    }
    it.pos_cross = cross_start + offset + it.margin_cross_start;
  }
  return sum;
}

// The container's first baseline, asked for: that of its first item.
void LayoutEngine::set_first_baseline(const FlexFrame& f, std::vector<Item>& items, LayoutId self) {
  nodes_[self].baseline = NAN;
  if (items.empty()) return;
  auto& first = items.front();
  float b = first.baseline;
  if (std::isnan(b)) {
    BaselineDemand wanted(true);
    layout(first.id, f.row ? first.main : first.cross, f.row ? first.cross : first.main, f.cw, f.ch,
           std::nullopt, std::nullopt, false);
    b = nodes_[first.id].baseline;
  }
  if (!std::isnan(b))
    nodes_[self].baseline = (f.row ? f.oy + first.pos_cross : f.oy + first.pos_main) + b;
}

void LayoutEngine::place_items(const FlexFrame& f, std::vector<Item>& items) {
  for (auto& it : items) {
    float w = f.row ? it.main : it.cross, h = f.row ? it.cross : it.main;
    layout(it.id, w, h, f.cw, f.ch, w, h, true);
    float x = f.row ? it.pos_main : it.pos_cross, y = f.row ? it.pos_cross : it.pos_main;
    // A relatively positioned item is shifted by its insets after the flow has placed
    // it; the space it takes stays where it was.
    const LayoutStyle& st = nodes_[it.id].style;
    if (st.position == Position::Relative) {
      Opt l = res(st.inset.left, f.cw), r = res(st.inset.right, f.cw);
      Opt t = res(st.inset.top, f.ch), b = res(st.inset.bottom, f.ch);
      x += l ? *l : r ? -*r : 0;
      y += t ? *t : b ? -*b : 0;
    }
    nodes_[it.id].bounds = {{f.ox + x, f.oy + y}, {w, h}};
  }
}

void LayoutEngine::place_absolute(Node& node_ref, Size size, bool perform) {
  const LayoutStyle s = node_ref.style;
  // Nodes are not added while a layout runs: the list stays where it is.
  const std::span<const LayoutId> children = node_ref.children;
  float bl = res0(s.border.left, size.width), bt = res0(s.border.top, size.width);
  float pw = size.width - bl - res0(s.border.right, size.width);
  float ph = size.height - bt - res0(s.border.bottom, size.width);
  float pl = res0(s.padding.left, size.width), pt = res0(s.padding.top, size.width);
  for (LayoutId c : children) {
    const LayoutStyle& st = nodes_[c].style;
    if (st.position != Position::Absolute || st.display == Display::None) continue;
    Opt l = res(st.inset.left, pw), r = res(st.inset.right, pw);
    Opt t = res(st.inset.top, ph), b = res(st.inset.bottom, ph);
    float ml = res0(st.margin.left, pw), mr = res0(st.margin.right, pw);
    float mt = res0(st.margin.top, pw), mb = res0(st.margin.bottom, pw);
    Opt kw = res(st.width, pw), kh = res(st.height, ph);
    if (!kw && l && r) kw = std::max(0.f, pw - *l - *r - ml - mr);
    if (!kh && t && b) kh = std::max(0.f, ph - *t - *b - mt - mb);
    Size m = layout(c, kw, kh, pw, ph, kw ? kw : Opt(pw), kh ? kh : Opt(ph), false);
    float w = kw ? *kw : m.width, h = kh ? *kh : m.height;
    layout(c, w, h, pw, ph, w, h, perform);
    float x = l ? *l + ml : r ? pw - *r - mr - w : pl + ml;
    float y = t ? *t + mt : b ? ph - *b - mb - h : pt + mt;
    nodes_[c].bounds = {{bl + x, bt + y}, {w, h}};
  }
}

}  // namespace gui
