// The history list's pieces over plain data: which ref chips a commit shows, when the
// undo button appears, which rows a scrolled list builds, the footer at the limit, and
// what the graph painters draw.
#include <gtest/gtest.h>

#include "workspace/history_panel/graph.h"
#include "workspace/history_panel/history_list.h"

namespace {

using namespace workspace::history_panel;
using git::RefKind;

// A commit carrying only a hash and refs. It is not marked as the head commit, which the last undo
// case depends on.
git::Commit decorated(std::vector<git::RefLabel> refs) {
  git::Commit c;
  c.hash = "abc";
  c.refs = std::move(refs);
  return c;
}

// The flag in a chip says whether a remote branch of the same name was folded into it. Names are
// matched after the remote's own part, up to the first slash: origin/a/b belongs to a/b and leaves
// the branch b unsynced.
TEST(HistoryChips, RemoteBranchesFoldIntoTheirLocalBranch) {
  struct Case {
    std::vector<git::RefLabel> refs;
    std::vector<Chip> chips;
  };
  const Case cases[] = {
      {{{"main", RefKind::Local}, {"origin/main", RefKind::Remote}},
       {{"main", RefKind::Local, true}}},
      {{{"origin/feature", RefKind::Remote}}, {{"origin/feature", RefKind::Remote, false}}},
      {{{"main", RefKind::Head}, {"up/main", RefKind::Remote}, {"v1", RefKind::Tag}},
       {{"main", RefKind::Head, true}, {"v1", RefKind::Tag, false}}},
      {{{"origin/a/b", RefKind::Remote}, {"a/b", RefKind::Local}, {"b", RefKind::Local}},
       {{"a/b", RefKind::Local, true}, {"b", RefKind::Local, false}}},
      // A tag never marks a branch synced, and a remote never hides a tag.
      {{{"main", RefKind::Tag}, {"origin/main", RefKind::Remote}},
       {{"main", RefKind::Tag, false}, {"origin/main", RefKind::Remote, false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ref_chips(decorated(c.refs)), c.chips);
}

TEST(HistoryUndo, OnlyTheHeadCommitOnTopWithNothingPushed) {
  git::Commit head = decorated({});
  head.is_head = true;
  const auto repo = [](std::optional<std::string> upstream, uint32_t ahead) {
    git::RepoInfo info;
    info.status = git::BranchStatus{std::string("main"), std::move(upstream), ahead, 0, true};
    return info;
  };
  // A status with neither branch name nor upstream. It differs from an empty RepoInfo, which has
  // no status at all and gets no button.
  git::RepoInfo detached;
  detached.status = git::BranchStatus{};
  // Without an upstream nothing can have been pushed, so the ahead count of 0 does not matter
  // here. With an upstream it decides: 2 ahead shows the button, 0 ahead means the commit is
  // already there.
  EXPECT_TRUE(shows_undo(0, head, repo(std::nullopt, 0)));
  EXPECT_TRUE(shows_undo(0, head, repo("origin/main", 2)));
  EXPECT_TRUE(shows_undo(0, head, detached));
  EXPECT_FALSE(shows_undo(0, head, repo("origin/main", 0)));
  // The remaining refusals each break one condition: the row is not the top one, the repository
  // has no status, or the commit is not the head.
  EXPECT_FALSE(shows_undo(1, head, repo(std::nullopt, 0)));
  EXPECT_FALSE(shows_undo(0, head, git::RepoInfo{}));
  EXPECT_FALSE(shows_undo(0, decorated({}), repo(std::nullopt, 0)));
}

TEST(HistoryRows, OnlyRowsNearTheViewAreBuilt) {
  struct Case {
    float offset;
    float viewport;
    std::optional<size_t> expanded;
    // In order: the first row built, one past the last, and the pixels of empty space that stand
    // in for the rows above and below.
    RowSpan span;
  };
  // 10 px rows, 1000 of them; the expanded row is followed by 50 px of files.
  const Case cases[] = {
      {0, 100, std::nullopt, {0, 41, 0, 9590}},
      {5000, 100, std::nullopt, {470, 541, 4700, 4590}},
      {9950, 100, std::nullopt, {965, 1000, 9650, 0}},
      // Rows below the expanded one move down by its files.
      {5000, 100, 10, {465, 536, 4700, 4640}},
      {5000, 100, 800, {470, 541, 4700, 4640}},
      // Inside the files the expanded row counts as seen.
      {125, 20, 10, {0, 41, 0, 9590}},
      // Before the first frame a screenful is built.
      {0, 0, std::nullopt, {0, 231, 0, 7690}},
      // An expanded hash no longer loaded expands nothing.
      {0, 100, 5000, {0, 41, 0, 9590}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(visible_rows(1000, 10, c.expanded, 50, c.offset, c.viewport), c.span)
        << c.offset << " " << c.viewport;
  // An empty list must give an empty span, with no row index built and no space reserved.
  EXPECT_EQ(visible_rows(0, 10, std::nullopt, 0, 0, 100), (RowSpan{0, 0, 0, 0}));
}

TEST(HistoryRows, FooterAtTheLimitAndFileAreaHeights) {
  EXPECT_EQ(footer_text(399), std::nullopt);
  EXPECT_EQ(footer_text(400), "Showing the latest 400 commits");
  // A null list and an empty one take the same height, so the area does not jump when one replaces
  // the other.
  EXPECT_EQ(files_px(nullptr), 30);
  EXPECT_EQ(files_px(std::make_shared<const std::vector<git::CommitFileChange>>()), 30);
  EXPECT_EQ(files_px(std::make_shared<const std::vector<git::CommitFileChange>>(3)), 74);
}

// A row with just what the graph reads. Colour 7 lies past the six palette entries on purpose, so
// that dots have to wrap it, and the parent count decides whether the row is a merge.
git::HistoryRow row_of(uint32_t lane, uint32_t width, std::vector<git::GraphEdge> edges,
                       size_t parents = 1) {
  git::HistoryRow row;
  row.commit.hash = "h";
  row.commit.parents.assign(parents, "p");
  row.lane = lane;
  row.width = width;
  row.color = 7;
  row.edges = std::move(edges);
  return row;
}

TEST(HistoryGraph, CellWidthIsCappedButWideLanesStillPaint) {
  // The widest row sets the lane count, capped at 16: a row of 20 lanes still gives 16. The width
  // in units is 8 + 12 × lanes, hence 200.
  EXPECT_EQ(cell_lanes({row_of(0, 3, {}), row_of(1, 20, {})}), 16u);
  EXPECT_EQ(cell_units(16), 200);
  EXPECT_EQ(cell_lanes({row_of(0, 2, {})}), 2u);

  // An edge holds the lane it comes from, the lane it goes to, its colour and whether it lies in
  // the lower half of the row. This one is an upper half, so it runs from y 0 to the middle at 13.
  const git::HistoryRow wide = row_of(19, 20, {{19, 19, 3, false}});
  const GraphPrims prims = paint_row_graph({{100, 0}, {200, 26}}, row_graph(wide, false));
  ASSERT_EQ(prims.paths.size(), 1u);
  const auto& ops = prims.paths[0].path.ops;
  ASSERT_EQ(ops.size(), 2u);
  // Lane 19's centre: 8 + 12 × 19.5 units from the left edge, past the 200 unit cell.
  EXPECT_FLOAT_EQ(ops[0].p.x, 100 + 242);
  EXPECT_FLOAT_EQ(ops[0].p.y, 0);
  EXPECT_FLOAT_EQ(ops[1].p.y, 13);
  EXPECT_EQ(prims.paths[0].color, gui::rgb(kLanePalette[3]));
  EXPECT_FLOAT_EQ(prims.paths[0].stroke_width, 1.5f);
}

TEST(HistoryGraph, CurvesBendHalfwayAndDotsFollowTheCommit) {
  // Twice the default size: every length doubles.
  const gui::Bounds cell{{0, 0}, {64, 52}};
  const git::HistoryRow merge =
      row_of(0, 2, {{0, 0, 0, false}, {0, 0, 0, true}, {0, 1, 8, true}}, 2);
  const GraphPrims prims = paint_row_graph(cell, row_graph(merge, false));
  ASSERT_EQ(prims.paths.size(), 3u);
  // The third edge leaves lane 0 at the row's middle and reaches lane 1 at the bottom. The centres
  // are 2 × 14 = 28 and 2 × 26 = 52. Both control points sit at y 39, halfway between 26 and 52,
  // so the curve leaves and arrives vertically.
  const auto& curve = prims.paths[2].path.ops;
  ASSERT_EQ(curve.size(), 2u);
  EXPECT_EQ(curve[1].kind, gui::Path::Op::Cubic);
  EXPECT_FLOAT_EQ(curve[0].p.x, 28);
  EXPECT_FLOAT_EQ(curve[0].p.y, 26);
  EXPECT_FLOAT_EQ(curve[1].c1.x, 28);
  EXPECT_FLOAT_EQ(curve[1].c1.y, 39);
  EXPECT_FLOAT_EQ(curve[1].c2.x, 52);
  EXPECT_FLOAT_EQ(curve[1].c2.y, 39);
  EXPECT_FLOAT_EQ(curve[1].p.x, 52);
  EXPECT_FLOAT_EQ(curve[1].p.y, 52);
  // Edge colours wrap around the palette as well: 8 % 6 = 2.
  EXPECT_EQ(prims.paths[2].color, gui::rgb(kLanePalette[2]));
  EXPECT_FLOAT_EQ(prims.paths[2].stroke_width, 3);
  ASSERT_EQ(prims.dots.size(), 1u);
  EXPECT_FLOAT_EQ(prims.dots[0].bounds.size.width, 12);  // radius 3 for a merge
  EXPECT_EQ(prims.dots[0].background, gui::rgb(kLanePalette[7 % 6]));

  git::HistoryRow head = row_of(0, 1, {});
  head.commit.is_head = true;
  const GraphPrims hollow = paint_row_graph({{0, 0}, {20, 26}}, row_graph(head, true));
  // The head commit is drawn as two dots, a 9 px one and a 5 px one on top of it that leaves a
  // ring. An ordinary commit has a single dot of 7 px.
  ASSERT_EQ(hollow.dots.size(), 2u);
  EXPECT_FLOAT_EQ(hollow.dots[0].bounds.size.width, 9);
  EXPECT_FLOAT_EQ(hollow.dots[1].bounds.size.width, 5);
  EXPECT_EQ(hollow.dots[1].background, gui::rgb(0x151615).with_alpha(0.35f));
  EXPECT_FLOAT_EQ(paint_row_graph({{0, 0}, {20, 26}}, row_graph(row_of(0, 1, {}), false))
                      .dots[0]
                      .bounds.size.width,
                  7);
}

TEST(HistoryGraph, TheStripBesideTheFilesContinuesTheLowerLanes) {
  const std::vector<git::GraphEdge> edges = {{2, 2, 5, false}, {0, 0, 4, false}, {0, 2, 5, true},
                                             {0, 0, 4, true},  {1, 2, 3, true},  {2, 2, 6, true},
                                             {3, 1, 9, true}};
  // Only lower edges count, keyed by the lane they arrive in and sorted by it. Lane 2 is reached
  // by colours 5, 3 and 6 and keeps the lowest, 3, whatever the order of the edges. Lane 1 takes
  // colour 9 from the edge that comes over from lane 3.
  EXPECT_EQ(continuing_lanes(edges),
            (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}, {1, 9}, {2, 3}}));
  const GraphPrims strip = paint_lane_strip({{0, 10}, {88, 30}}, 3, continuing_lanes(edges));
  ASSERT_EQ(strip.paths.size(), 3u);
  // The strip is twice the 44 unit cell: lane 1's centre lies at 2 × 26.
  EXPECT_FLOAT_EQ(strip.paths[1].path.ops[0].p.x, 52);
  // The lines run the full height of the strip, from its top at 10 to 10 + 30.
  EXPECT_FLOAT_EQ(strip.paths[1].path.ops[0].p.y, 10);
  EXPECT_FLOAT_EQ(strip.paths[1].path.ops[1].p.y, 40);
  EXPECT_FLOAT_EQ(strip.paths[1].stroke_width, 3);
  EXPECT_TRUE(strip.dots.empty());
}

}  // namespace
