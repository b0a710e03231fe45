// The split tree's two edits: inserting a pane beside a leaf (a sibling in a same-axis
// parent, a new node otherwise) and removing a leaf, with shares handed on and
// same-axis nesting flattened.
#include "workspace/split_tree.h"

#include <gtest/gtest.h>

namespace {

using workspace::SplitAxis;
using workspace::SplitDirection;
using workspace::SplitNode;

SplitNode split_of(SplitAxis axis, std::vector<SplitNode> children, std::vector<float> ratios,
                   uint64_t id = 100) {
  SplitNode n;
  n.is_leaf = false;
  n.id = id;
  n.axis = axis;
  n.children = std::move(children);
  n.ratios = std::move(ratios);
  return n;
}

SplitNode leaf(uint64_t pane) {
  return SplitNode::leaf(pane);
}

TEST(SplitTree, InsertsBesideALeafAsSiblingOrNewNode) {
  const SplitNode base = split_of(SplitAxis::Horizontal, {leaf(1), leaf(2)}, {0.5f, 0.5f});

  SplitNode right = base;
  ASSERT_TRUE(right.split(1, 3, SplitDirection::Right, 4));
  EXPECT_EQ(right,
            split_of(SplitAxis::Horizontal, {leaf(1), leaf(3), leaf(2)}, {0.25f, 0.25f, 0.5f}));

  SplitNode down = base;
  ASSERT_TRUE(down.split(1, 3, SplitDirection::Down, 4));
  EXPECT_EQ(down,
            split_of(SplitAxis::Horizontal,
                     {split_of(SplitAxis::Vertical, {leaf(1), leaf(3)}, {0.5f, 0.5f}, 4), leaf(2)},
                     {0.5f, 0.5f}));

  SplitNode root = leaf(0);
  ASSERT_TRUE(root.split(0, 1, SplitDirection::Left, 2));
  EXPECT_EQ(root, split_of(SplitAxis::Horizontal, {leaf(1), leaf(0)}, {0.5f, 0.5f}, 2));

  SplitNode missing = base;
  EXPECT_FALSE(missing.split(9, 3, SplitDirection::Up, 4));
  EXPECT_EQ(missing, base);
}

TEST(SplitTree, RemovalHandsTheShareToTheNextSiblingOrThePrevious) {
  struct Case {
    uint64_t removed;
    std::vector<float> ratios;
  };
  for (const Case& c : {Case{1, {0.5f, 0.5f}}, Case{2, {0.2f, 0.8f}}, Case{3, {0.2f, 0.8f}}}) {
    SplitNode n = split_of(SplitAxis::Horizontal, {leaf(1), leaf(2), leaf(3)}, {0.2f, 0.3f, 0.5f});
    n.remove(c.removed);
    ASSERT_EQ(n.ratios.size(), 2u) << c.removed;
    EXPECT_FLOAT_EQ(n.ratios[0], c.ratios[0]) << c.removed;
    EXPECT_FLOAT_EQ(n.ratios[1], c.ratios[1]) << c.removed;
  }
}

TEST(SplitTree, RemovalFoldsOneChildNodesAndFlattensSameAxisNesting) {
  // [A, V[H[B, D], C]]: removing C folds V into H, which joins the root's axis.
  SplitNode h = split_of(SplitAxis::Horizontal, {leaf(2), leaf(4)}, {0.5f, 0.5f}, 10);
  SplitNode v = split_of(SplitAxis::Vertical, {h, leaf(3)}, {0.6f, 0.4f}, 11);
  SplitNode root = split_of(SplitAxis::Horizontal, {leaf(1), v}, {0.5f, 0.5f}, 12);
  root.remove(3);
  EXPECT_EQ(root.leaves(), (std::vector<uint64_t>{1, 2, 4}));
  EXPECT_EQ(root.axis, SplitAxis::Horizontal);
  ASSERT_EQ(root.ratios.size(), 3u);
  EXPECT_FLOAT_EQ(root.ratios[0], 0.5f);
  EXPECT_FLOAT_EQ(root.ratios[1], 0.25f);
  EXPECT_FLOAT_EQ(root.ratios[2], 0.25f);

  SplitNode two = split_of(SplitAxis::Vertical, {leaf(1), h}, {0.5f, 0.5f});
  two.remove(1);
  EXPECT_EQ(two, h);  // the remaining split keeps its id, axis and ratios
}

}  // namespace
