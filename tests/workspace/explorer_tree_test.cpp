// The explorer's listings and rows: folders first, names by lower case, opened folders
// followed by their entries, and the window of rows built for a long tree.
#include "workspace/explorer/tree.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace explorer = workspace::explorer;

TEST(ExplorerTreeTest, RowsComeFoldersFirstWithOpenedFoldersInside) {
  test_support::TempDir dir;
  for (const char* f : {"b.txt", "A.txt", ".DS_Store", "src/z.rs", "src/Lib/m.rs", "docs/x.md"}) {
    fs::create_directories((dir / f).parent_path());
    std::ofstream(dir / f);
  }
  fs::create_directory_symlink(dir / "docs", dir / "alias");
  explorer::ListingCache cache;
  std::vector<explorer::TreeRow> rows;
  explorer::collect_tree_rows(dir.path(), 0, {dir / "src", dir / "src/Lib"}, cache, rows);
  std::vector<std::string> seen;
  for (const auto& r : rows)
    seen.push_back(std::string(r.depth, ' ') + r.entry->name.str() + (r.entry->is_dir ? "/" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"alias/", "docs/", "src/", " Lib/", "  m.rs", " z.rs",
                                            "A.txt", "b.txt"}));
  // Listed once, then drawn from the cache.
  EXPECT_EQ(cache.size(), 3u);
}

TEST(ExplorerTreeTest, LongTreesBuildTheRowsAroundTheView) {
  const gui::Bounds view{{0, 100}, {300, 480}};  // 20 rows of 24 px
  struct Case {
    size_t count;
    std::optional<float> rows_top;
    float offset;
    size_t start, end;
  };
  const Case cases[] = {
      {299, 100, 0, 0, 299},           // below the threshold: everything
      {300, std::nullopt, 0, 0, 300},  // no layout yet: everything
      {300, 100, 0, 0, 60},            // at the top: the view and 40 below
      {1000, 100, -2400, 60, 160},     // 100 rows down: 40 either side
      {1000, 100, -23520, 940, 1000},  // at the end
  };
  for (const Case& c : cases) {
    const auto w = explorer::row_window(c.count, view, c.rows_top, c.offset, 1);
    EXPECT_EQ(w.start, c.start) << c.count << " " << c.offset;
    EXPECT_EQ(w.end, c.end) << c.count << " " << c.offset;
  }
  // At zoom 200 the rows are twice as tall.
  EXPECT_EQ(explorer::row_window(1000, view, 100, -4800, 2).start, 60u);
}

// A pass of the re-listing reports only the folders whose entries changed, with their new
// entries in the tree's order, and says which kept listing each one replaces.
TEST(ExplorerTreeTest, ListingAgainReportsOnlyTheFoldersThatChanged) {
  test_support::TempDir dir;
  for (const char* f : {"same/a.txt", "same/B", "grows/a.txt", "renamed/old.txt"}) {
    fs::create_directories((dir / f).parent_path());
    std::ofstream(dir / f);
  }
  std::vector<workspace::KeptListing> kept;
  for (const char* folder : {"same", "grows", "renamed"})
    kept.emplace_back(dir / folder, std::make_shared<const std::vector<workspace::DirEntry>>(
                                        workspace::read_dir_sorted(dir / folder)));
  EXPECT_TRUE(workspace::relist_changed(kept).empty());

  std::ofstream(dir / "grows/Z.txt");
  fs::rename(dir / "renamed/old.txt", dir / "renamed/new.txt");
  const auto changed = workspace::relist_changed(kept);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].folder, dir / "grows");
  EXPECT_EQ(changed[0].was, kept[1].second);
  EXPECT_EQ(changed[0].entries, workspace::read_dir_sorted(dir / "grows"));
  ASSERT_EQ(changed[0].entries.size(), 2u);
  EXPECT_EQ(changed[0].entries[1].path, dir / "grows/Z.txt");
  EXPECT_EQ(changed[1].folder, dir / "renamed");
  ASSERT_EQ(changed[1].entries.size(), 1u);
  EXPECT_EQ(changed[1].entries[0].name.str(), "new.txt");
}
