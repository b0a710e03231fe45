// Our flexbox engine. Every frame the elements add one node per box (with its layout
// style and children, or a measure function for leaves such as text), `compute` lays
// the tree out in the window's size, and `bounds` gives each node's border box relative
// to its parent's border box. Sizes are border-box sizes (padding and border inside).
//
// Covered: row and column direction (a block stacks its children as a stretched column),
// wrapping with gaps on both axes, grow, shrink and basis, align items and self
// (start, end, center, stretch, baseline), justify content, padding, borders, margins
// (negative and auto), width and height with min and max in px, rems, fractions and
// auto, absolute positioning with insets against the padding box, and measured leaves.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "gui/geometry.h"
#include "gui/style.h"

namespace gui {

enum class Display { Block, Flex, None };
enum class FlexDirection { Row, Column };
enum class FlexWrap { NoWrap, Wrap };
enum class Align { Auto, Start, End, Center, Baseline, Stretch };
enum class Justify { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Position { Relative, Absolute };
enum class Overflow { Visible, Hidden, Scroll };

// The layout half of an element's style.
struct LayoutStyle {
  Display display = Display::Block;
  FlexDirection direction = FlexDirection::Row;
  FlexWrap wrap = FlexWrap::NoWrap;
  Align align_items = Align::Stretch;
  Align align_self = Align::Auto;
  Justify justify = Justify::Start;
  float grow = 0;
  float shrink = 1;
  Length basis;
  Length width, height, min_width, min_height, max_width, max_height;
  Edges<Length> margin = Edges<Length>::all(px(0));
  Edges<Length> padding = Edges<Length>::all(px(0));
  Edges<Length> border = Edges<Length>::all(px(0));
  Length gap_x = px(0);
  Length gap_y = px(0);
  Position position = Position::Relative;
  Edges<Length> inset;
  Overflow overflow_x = Overflow::Visible;
  Overflow overflow_y = Overflow::Visible;
};

// What a leaf reports: its content size and, for text, its first baseline.
struct Measured {
  Size size;
  float baseline = NAN;
};

// known: sizes fixed by the parent; available: room to fill (none: as wide as it likes).
using MeasureFn = std::function<Measured(
    std::optional<float> known_width, std::optional<float> known_height,
    std::optional<float> available_width, std::optional<float> available_height)>;

using LayoutId = size_t;

class LayoutEngine {
 public:
  void clear();
  void set_rem_size(float px) { rem_ = px; }
  float rem_size() const { return rem_; }
  LayoutId add(const LayoutStyle& style, std::vector<LayoutId> children = {});
  LayoutId add_measured(const LayoutStyle& style, MeasureFn measure);
  // Lays out the tree below `root` with the root's border box placed at the origin.
  void compute(LayoutId root, Size available);
  // Lays out a tree on its own: a given width or height is fixed, else it takes its content size.
  void compute_sized(LayoutId root, std::optional<float> width, std::optional<float> height,
                     Size available);
  // Relative to the parent's border box.
  Bounds bounds(LayoutId id) const { return nodes_[id].bounds; }
  float baseline(LayoutId id) const { return nodes_[id].baseline; }
  size_t node_count() const { return count_; }
  // The bytes of room kept for nodes; `release_spare` gives back what this frame's nodes
  // leave over (a frame of many rows, then a few, keeps room for the many).
  size_t reserved_bytes() const { return nodes_.capacity() * sizeof(Node); }
  void release_spare();
  const LayoutStyle& style(LayoutId id) const { return nodes_[id].style; }

 private:
  using Opt = std::optional<float>;
  struct Key {
    Opt kw, kh, pw, ph, aw, ah;
    bool perform;
    bool operator==(const Key&) const = default;
  };
  struct Node {
    LayoutStyle style;
    std::vector<LayoutId> children;
    MeasureFn measure;
    Bounds bounds;
    float baseline = NAN;
    std::vector<std::pair<Key, std::pair<Size, float>>> memo;
  };
  struct Item;

  // The border-box size of `id` (and its first baseline); `perform` places its children.
  Size layout(LayoutId id, Opt known_w, Opt known_h, Opt parent_w, Opt parent_h, Opt avail_w,
              Opt avail_h, bool perform);
  Size layout_uncached(LayoutId id, Opt known_w, Opt known_h, Opt parent_w, Opt parent_h,
                       Opt avail_w, Opt avail_h, bool perform);
  // Lays out in-flow children in a content box; returns the content size used.
  Size flex(Node& node, Opt content_w, Opt content_h, Opt avail_w, Opt avail_h, float origin_x,
            float origin_y, bool perform);
  // The steps of `flex`, over the container's axes and sizes (`FlexFrame`): its items with
  // their hypothetical main sizes (into an empty list), their lines, then per line the flexible
  // lengths, the cross sizes (the line's cross size returned) and the positions (the main size used
  // returned); last the container's first baseline and the placement of the items.
  struct FlexFrame;
  void flex_items(const FlexFrame& f, std::vector<Item>& items);
  std::vector<std::pair<size_t, size_t>> flex_lines(const FlexFrame& f,
                                                    const std::vector<Item>& items) const;
  void resolve_flexible(const FlexFrame& f, std::span<Item> line) const;
  float size_cross(const FlexFrame& f, std::span<Item> line, bool single, float& max_above);
  float position_line(const FlexFrame& f, std::span<Item> line, float line_cross, float max_above,
                      float cross_start) const;
  void set_first_baseline(const FlexFrame& f, std::vector<Item>& items, LayoutId self);
  void place_items(const FlexFrame& f, std::vector<Item>& items);
  void place_absolute(Node& node, Size size, bool perform);
  Opt res(const Length& l, Opt base) const { return l.resolve(base, rem_); }
  float res0(const Length& l, Opt base) const { return l.resolve(base, rem_).value_or(0); }

  // The next node, reused from an earlier frame when there is one.
  Node& next_node();

  std::vector<Node> nodes_;  // the first `count_` are this frame's
  size_t count_ = 0;
  float rem_ = 16;
};

}  // namespace gui
