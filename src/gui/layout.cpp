#include "gui/layout.h"

#include <algorithm>
#include <limits>

namespace gui {

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();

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
  nodes_.clear();
}

LayoutId LayoutEngine::add(const LayoutStyle& style, std::vector<LayoutId> children) {
  nodes_.push_back(Node{style, std::move(children), nullptr, {}, NAN, {}});
  return nodes_.size() - 1;
}

LayoutId LayoutEngine::add_measured(const LayoutStyle& style, MeasureFn measure) {
  nodes_.push_back(Node{style, {}, std::move(measure), {}, NAN, {}});
  return nodes_.size() - 1;
}

void LayoutEngine::compute(LayoutId root, Size available) {
  for (auto& n : nodes_) n.memo.clear();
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
  for (auto& n : nodes_) n.memo.clear();
  Size s = layout(root, width, height, available.width, available.height, available.width,
                  available.height, true);
  nodes_[root].bounds = {{}, s};
}

Size LayoutEngine::layout(LayoutId id, Opt kw, Opt kh, Opt pw, Opt ph, Opt aw, Opt ah,
                          bool perform) {
  Key key{kw, kh, pw, ph, aw, ah, perform};
  for (auto& [k, v] : nodes_[id].memo) {
    if (k == key) {
      nodes_[id].baseline = v.second;
      return v.first;
    }
  }
  Size s = layout_uncached(id, kw, kh, pw, ph, aw, ah, perform);
  auto& memo = nodes_[id].memo;
  if (memo.size() > 6) memo.erase(memo.begin());
  memo.push_back({key, {s, nodes_[id].baseline}});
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
  if (perform) place_absolute(nodes_[id], out, true);
  return out;
}

Size LayoutEngine::flex(Node& node_ref, Opt cw, Opt ch, Opt aw, Opt ah, float ox, float oy,
                        bool perform) {
  LayoutId self = static_cast<LayoutId>(&node_ref - nodes_.data());
  const LayoutStyle cs = node_ref.style;
  const std::vector<LayoutId> children = node_ref.children;
  bool block = cs.display == Display::Block;
  bool row = !block && cs.direction == FlexDirection::Row;
  bool wrap = !block && cs.wrap == FlexWrap::Wrap;
  Opt main_size = row ? cw : ch, cross_size = row ? ch : cw;
  Opt avail_main = main_size ? main_size : (row ? aw : ah);
  Opt avail_cross = cross_size ? cross_size : (row ? ah : aw);
  float gap_main = res0(row ? cs.gap_x : cs.gap_y, main_size);
  float gap_cross = res0(row ? cs.gap_y : cs.gap_x, cross_size);
  Align container_align = block ? Align::Stretch : cs.align_items;

  std::vector<Item> items;
  for (LayoutId c : children) {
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
    it.margin_main_start = res0(ms, cw);
    it.margin_main_end = res0(me, cw);
    it.margin_cross_start = res0(xs, cw);
    it.margin_cross_end = res0(xe, cw);
    it.align = st.align_self != Align::Auto ? st.align_self : container_align;
    it.cross_style = res(row ? st.height : st.width, cross_size);
    Opt b = block ? std::nullopt : res(st.basis, main_size);
    if (!b) b = res(row ? st.width : st.height, main_size);
    if (!b) {
      // Content size along the main axis; a stretched item already knows its cross size.
      Opt known_cross = it.cross_style;
      if (!known_cross && it.align == Align::Stretch && cross_size && !wrap) {
        known_cross = std::max(0.f, *cross_size - it.margin_cross_start - it.margin_cross_end);
      }
      Opt room = avail_main
                     ? Opt(std::max(0.f, *avail_main - it.margin_main_start - it.margin_main_end))
                     : std::nullopt;
      Size m = row ? layout(c, std::nullopt, known_cross, cw, ch, room, avail_cross, false)
                   : layout(c, known_cross, std::nullopt, cw, ch, avail_cross, room, false);
      b = row ? m.width : m.height;
    }
    it.basis = *b;
    it.min_main = res(row ? st.min_width : st.min_height, main_size).value_or(0);
    it.max_main = res(row ? st.max_width : st.max_height, main_size).value_or(kInf);
    it.hypo = clampf(it.basis, it.min_main, it.max_main);
    items.push_back(it);
  }

  // Lines.
  std::vector<std::pair<size_t, size_t>> lines;
  {
    size_t start = 0;
    float used = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      float outer = items[i].hypo + items[i].margin_main_start + items[i].margin_main_end;
      float next = used + (i > start ? gap_main : 0) + outer;
      if (wrap && avail_main && i > start && next > *avail_main + 0.001f) {
        lines.push_back({start, i});
        start = i;
        used = outer;
      } else {
        used = next;
      }
    }
    if (!items.empty()) lines.push_back({start, items.size()});
  }

  float content_main = 0, content_cross = 0;
  std::vector<float> line_cross_sizes;
  for (auto [a, e] : lines) {
    if (!line_cross_sizes.empty()) content_cross += gap_cross;
    float gaps = gap_main * static_cast<float>(e - a - 1);
    float used = gaps;
    for (size_t i = a; i < e; ++i) {
      used += items[i].hypo + items[i].margin_main_start + items[i].margin_main_end;
      items[i].main = items[i].hypo;
      items[i].frozen = false;
    }
    float free = main_size ? *main_size - used : 0;
    if (std::fabs(free) < 0.001f) free = 0;
    for (size_t i = a; i < e; ++i) {
      auto& it = items[i];
      it.frozen = free == 0 || (free > 0 && (it.style->grow == 0 || it.basis > it.hypo)) ||
                  (free < 0 && (it.style->shrink == 0 || it.basis < it.hypo));
    }
    // Resolve the flexible lengths, freezing items that hit their limits.
    for (int round = 0; round < 8 && free != 0; ++round) {
      float space = *main_size - gaps, factors = 0;
      for (size_t i = a; i < e; ++i) {
        auto& it = items[i];
        space -= it.margin_main_start + it.margin_main_end + (it.frozen ? it.main : it.basis);
        if (!it.frozen) factors += free > 0 ? it.style->grow : it.style->shrink * it.basis;
      }
      if (factors <= 0 || std::fabs(space) < 0.001f) break;
      bool clamped = false;
      for (size_t i = a; i < e; ++i) {
        auto& it = items[i];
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
    // Cross sizes.
    bool single = lines.size() == 1;
    for (size_t i = a; i < e; ++i) {
      auto& it = items[i];
      if (it.cross_style) {
        it.cross = *it.cross_style;
      } else if (it.align == Align::Stretch && cross_size && single && !it.auto_cross_start &&
                 !it.auto_cross_end) {
        it.cross = std::max(0.f, *cross_size - it.margin_cross_start - it.margin_cross_end);
      } else {
        Size m = row ? layout(it.id, it.main, std::nullopt, cw, ch, it.main, avail_cross, false)
                     : layout(it.id, std::nullopt, it.main, cw, ch, avail_cross, it.main, false);
        it.cross = row ? m.height : m.width;
      }
      const LayoutStyle& st = *it.style;
      it.cross = clampf(it.cross, res(row ? st.min_height : st.min_width, cross_size),
                        res(row ? st.max_height : st.max_width, cross_size));
      if (row && it.align == Align::Baseline) {
        layout(it.id, it.main, it.cross, cw, ch, it.main, it.cross, false);
        it.baseline = nodes_[it.id].baseline;
        if (std::isnan(it.baseline)) it.baseline = it.cross;
      }
    }
    float max_above = 0, max_below = 0, line_cross = 0;
    for (size_t i = a; i < e; ++i) {
      auto& it = items[i];
      if (row && it.align == Align::Baseline) {
        max_above = std::max(max_above, it.margin_cross_start + it.baseline);
        max_below = std::max(max_below, it.cross - it.baseline + it.margin_cross_end);
      } else {
        line_cross = std::max(line_cross, it.outer_cross());
      }
    }
    line_cross = std::max(line_cross, max_above + max_below);
    if (single && cross_size) line_cross = *cross_size;
    for (size_t i = a; i < e; ++i) {
      auto& it = items[i];
      if (it.align == Align::Stretch && !it.cross_style && !it.auto_cross_start &&
          !it.auto_cross_end) {
        it.cross = std::max(0.f, line_cross - it.margin_cross_start - it.margin_cross_end);
      }
    }
    // Main positions: auto margins take the free space first, then justify.
    float sum = gaps;
    int auto_margins = 0;
    for (size_t i = a; i < e; ++i) {
      sum += items[i].outer_main();
      auto_margins += items[i].auto_main_start + items[i].auto_main_end;
    }
    float remaining = main_size ? *main_size - sum : 0;
    float lead = 0, between = gap_main;
    if (auto_margins > 0 && remaining > 0) {
      float each = remaining / static_cast<float>(auto_margins);
      for (size_t i = a; i < e; ++i) {
        if (items[i].auto_main_start) items[i].margin_main_start += each;
        if (items[i].auto_main_end) items[i].margin_main_end += each;
      }
      remaining = 0;
    }
    float n = static_cast<float>(e - a);
    switch (cs.justify) {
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
    float pos = lead;
    for (size_t i = a; i < e; ++i) {
      auto& it = items[i];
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
            offset = row ? max_above - it.margin_cross_start - it.baseline : 0;
            break;
          default:
            break;
        }
      }
      it.pos_cross = content_cross + offset + it.margin_cross_start;
    }
    content_main = std::max(content_main, sum);
    line_cross_sizes.push_back(line_cross);
    content_cross += line_cross;
  }

  // The container's first baseline: that of its first item.
  nodes_[self].baseline = NAN;
  if (!items.empty()) {
    auto& first = items.front();
    float b = first.baseline;
    if (std::isnan(b)) {
      layout(first.id, row ? first.main : first.cross, row ? first.cross : first.main, cw, ch,
             std::nullopt, std::nullopt, false);
      b = nodes_[first.id].baseline;
    }
    if (!std::isnan(b))
      nodes_[self].baseline = (row ? oy + first.pos_cross : oy + first.pos_main) + b;
  }

  if (perform) {
    for (auto& it : items) {
      float w = row ? it.main : it.cross, h = row ? it.cross : it.main;
      layout(it.id, w, h, cw, ch, w, h, true);
      float x = row ? it.pos_main : it.pos_cross, y = row ? it.pos_cross : it.pos_main;
      // A relatively positioned item is shifted by its insets after the flow has placed
      // it; the space it takes stays where it was.
      const LayoutStyle& st = nodes_[it.id].style;
      if (st.position == Position::Relative) {
        Opt l = res(st.inset.left, cw), r = res(st.inset.right, cw);
        Opt t = res(st.inset.top, ch), b = res(st.inset.bottom, ch);
        x += l ? *l : r ? -*r : 0;
        y += t ? *t : b ? -*b : 0;
      }
      nodes_[it.id].bounds = {{ox + x, oy + y}, {w, h}};
    }
  }
  return row ? Size{content_main, content_cross} : Size{content_cross, content_main};
}

void LayoutEngine::place_absolute(Node& node_ref, Size size, bool perform) {
  const LayoutStyle s = node_ref.style;
  const std::vector<LayoutId> children = node_ref.children;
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
