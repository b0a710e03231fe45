// A project's split tree: leaves name panes, inner nodes share their extent along one
// axis among their children by one ratio each. A pane is inserted beside a leaf (as a
// sibling when the parent already runs along that axis) and a leaf is removed with its
// share handed to a neighbour; same-axis nesting is flattened and one-child nodes fold.
#pragma once

#include <cstdint>
#include <vector>

namespace workspace {

using PaneId = uint64_t;

// Side by side (first on the left) or stacked (first on top).
enum class SplitAxis : uint8_t { Horizontal, Vertical };

// Where a new pane goes beside the pane being split.
enum class SplitDirection : uint8_t { Left, Right, Up, Down };

SplitAxis axis_of(SplitDirection direction);

// One node of the tree: a leaf naming a pane, or a split of children with their ratios.
struct SplitNode {
  bool is_leaf = true;
  uint64_t id = 0;  // the pane of a leaf, the node's own id for a split
  SplitAxis axis = SplitAxis::Horizontal;
  std::vector<SplitNode> children;
  std::vector<float> ratios;

  static SplitNode leaf(PaneId pane);
  bool is_leaf_of(PaneId pane) const { return is_leaf && id == pane; }

  // Puts pane `fresh` beside the leaf `target`; false when no such leaf exists.
  bool split(PaneId target, PaneId fresh, SplitDirection direction, uint64_t node_id);
  // Takes the leaf of `pane` out and repairs the tree. A root leaf stays (the caller
  // drops the whole layout instead).
  void remove(PaneId pane);
  // This node or the first split node below it with that id, depth first; none for a
  // leaf.
  SplitNode* find_split(uint64_t split_id);
  const SplitNode* find_split(uint64_t split_id) const;
  // The pane ids depth first, children in order.
  std::vector<PaneId> leaves() const;

  bool operator==(const SplitNode&) const = default;
};

}  // namespace workspace
