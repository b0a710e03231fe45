// The explorer's listings and rows: folders first, names by lower case, opened folders
// followed by their entries, and the window of rows built for a long tree.
#include "workspace/explorer/tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>

#include "platform/listing.h"
#include "support/temp_dir.h"
#include "workspace/session.h"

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

TEST(ExplorerTreeTest, NamesEqualUnderBothKeysKeepTheSystemsOrder) {
  test_support::TempDir dir;
  // Every casing of "abcde" is one key; enough of them that an unstable sort reorders.
  for (int bits = 0; bits < 32; ++bits) {
    std::string name = "abcde";
    for (int i = 0; i < 5; ++i)
      if (bits & (1 << i)) name[i] = static_cast<char>(name[i] - 'a' + 'A');
    std::ofstream(dir / name);
  }
  fs::create_directory(dir / "Zeta");
  std::vector<std::string> system_order;
  for (const auto& e : platform::list_folder(dir.path().string()))
    if (e.name != "Zeta") system_order.push_back(e.name);
  std::vector<std::string> listed;
  for (const auto& e : workspace::read_dir_sorted(dir.path())) listed.push_back(e.name.str());
  ASSERT_EQ(listed.size(), 33u);
  EXPECT_EQ(listed.front(), "Zeta");
  EXPECT_EQ(std::vector<std::string>(listed.begin() + 1, listed.end()), system_order);
}

TEST(ExplorerTreeTest, AFolderWithATrailingSeparatorIsTheSameFolder) {
  test_support::TempDir dir;
  for (const char* f : {"src/a.rs", "src/inner/b.rs"}) {
    fs::create_directories((dir / f).parent_path());
    std::ofstream(dir / f);
  }
  // As a restored session can hold them.
  workspace::FolderSet expanded;
  workspace::restore_expanded(expanded,
                              {fs::path(dir.path().string() + "/src/"), dir / "src/./inner//"});
  explorer::ListingCache cache;
  std::vector<explorer::TreeRow> rows;
  explorer::collect_tree_rows(fs::path(dir.path().string() + "/"), 0, expanded, cache, rows);
  std::vector<std::string> seen;
  for (const auto& r : rows) seen.push_back(std::string(r.depth, ' ') + r.entry->name.str());
  EXPECT_EQ(seen, (std::vector<std::string>{"src", " inner", "  b.rs", " a.rs"}));
  // The root's two spellings share one listing.
  explorer::cached_listing(dir.path(), cache);
  EXPECT_EQ(cache.size(), 3u);
}

TEST(ExplorerTreeTest, AnExpandedFolderIsFoundWhateverItsSpelling) {
  test_support::TempDir dir;
  for (const char* f : {"src/a.rs", "src/inner/b.rs", "lib/c.rs"}) {
    fs::create_directories((dir / f).parent_path());
    std::ofstream(dir / f);
  }
  // Put there as another writer may spell them, not through the session's reader.
  workspace::FolderSet expanded{fs::path(dir.path().string() + "/src/"),
                                fs::path(dir.path().string() + "//src/./inner")};
  EXPECT_TRUE(expanded.contains(dir / "src"));
  EXPECT_FALSE(expanded.contains(dir / "lib"));
  EXPECT_FALSE(expanded.insert(dir / "src").second);
  explorer::ListingCache cache;
  std::vector<explorer::TreeRow> rows;
  explorer::collect_tree_rows(dir.path(), 0, expanded, cache, rows);
  std::vector<std::string> seen;
  for (const auto& r : rows) seen.push_back(std::string(r.depth, ' ') + r.entry->name.str());
  EXPECT_EQ(seen, (std::vector<std::string>{"lib", "src", " inner", "  b.rs", " a.rs"}));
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
  // Rows 100-599 half grown: 100 rows down is row 100, 200 rows down is row 300.
  std::vector<float> tops;
  for (size_t i = 0; i <= 1000; ++i)
    tops.push_back(i <= 100 ? float(i) : i <= 600 ? 100 + (float(i) - 100) / 2 : float(i) - 250);
  const auto at = [&](float rows_down) {
    return explorer::rows_in_view(1000, view, 100, -24 * rows_down, 1, tops);
  };
  EXPECT_EQ(at(100).start, 99u);
  EXPECT_EQ(at(100).end, 142u);  // 20 rows of view reach 40 half rows in
  EXPECT_EQ(at(200).start, 299u);
  EXPECT_EQ(at(400).start, 649u);  // past them: 150 rows' height fewer
  EXPECT_EQ(explorer::row_window(1000, view, 100, -2400, 1, tops).end, 181u);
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
  EXPECT_EQ(*changed[0].entries, workspace::read_dir_sorted(dir / "grows"));
  ASSERT_EQ(changed[0].entries->size(), 2u);
  EXPECT_EQ((*changed[0].entries)[1].path, dir / "grows/Z.txt");
  EXPECT_EQ(changed[1].folder, dir / "renamed");
  ASSERT_EQ(changed[1].entries->size(), 1u);
  EXPECT_EQ((*changed[1].entries)[0].name.str(), "new.txt");
}

// A folder whose modification time lies in the past is read once and then not again
// while its stamp stays; one changed just now is read at every pass until its time has
// settled, since a change within the same time step would not move it.
TEST(ExplorerTreeTest, AFolderAtRestIsNotListedAgainWhileItsStampStays) {
  test_support::TempDir dir;
  for (const char* f : {"rest/a.txt", "busy/a.txt"}) {
    fs::create_directories((dir / f).parent_path());
    std::ofstream(dir / f);
  }
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(dir / "rest", an_hour_ago);
  // A time yet to come stands for one changed just now, however slowly the test runs.
  fs::last_write_time(dir / "busy", fs::file_time_type::clock::now() + std::chrono::hours(1));
  std::vector<workspace::KeptListing> kept;
  for (const char* folder : {"rest", "busy"})
    kept.emplace_back(dir / folder, std::make_shared<const std::vector<workspace::DirEntry>>(
                                        workspace::read_dir_sorted(dir / folder)));
  workspace::SeenFolders seen;
  EXPECT_TRUE(workspace::relist_changed(kept, seen).empty());
  for (int pass = 0; pass < 3; ++pass) {
    const size_t before = workspace::folders_listed();
    EXPECT_TRUE(workspace::relist_changed(kept, seen).empty());
    EXPECT_EQ(workspace::folders_listed() - before, 1u) << "only the busy folder is read";
  }

  // A new entry moves the folder's time: it is read and the change found.
  std::ofstream(dir / "rest/b.txt");
  const auto changed = workspace::relist_changed(kept, seen);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].folder, dir / "rest");
  EXPECT_EQ(changed[0].entries->size(), 2u);
  // Once that listing is the kept one and the time has settled, the folder rests again.
  kept[0].second = changed[0].entries;
  fs::last_write_time(dir / "rest", an_hour_ago);
  EXPECT_TRUE(workspace::relist_changed(kept, seen).empty());
  const size_t before = workspace::folders_listed();
  EXPECT_TRUE(workspace::relist_changed(kept, seen).empty());
  EXPECT_EQ(workspace::folders_listed() - before, 1u);
  // A listing other than the one the stamp was taken for is compared again.
  kept[0].second = std::make_shared<const std::vector<workspace::DirEntry>>();
  EXPECT_EQ(workspace::relist_changed(kept, seen).size(), 1u);
}

// Every name a folder holds is listed: shown on one line (invalid bytes as U+FFFD,
// control characters escaped), with the real bytes in the path the operations act on.
TEST(ExplorerTreeTest, EveryNameIsListedOnOneLineWithItsRealBytesInThePath) {
  test_support::TempDir dir;
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"a-plain.txt", "a-plain.txt"},
      {"b-bad\xff.txt", "b-bad\xef\xbf\xbd.txt"},
      {"c-two\nlines.txt", "c-two\\nlines.txt"},
      {"d-tab\there\r", "d-tab\\there\\r"},
      {"e-esc\x1b[1m\x7f", "e-esc\\x1b[1m\\x7f"},
      {"f-c1\xc2\x85next", "f-c1\\u0085next"},
      {"g-caf\xc3\xa9", "g-caf\xc3\xa9"},
  };
  for (const Case& c : cases) std::ofstream(dir / c.name);
  const auto entries = workspace::read_dir_sorted(dir.path());
  ASSERT_EQ(entries.size(), std::size(cases));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name.str(), cases[i].shown);
    EXPECT_EQ(entries[i].path, dir / cases[i].name);
    EXPECT_TRUE(fs::exists(entries[i].path)) << cases[i].shown;
  }
  // Two names shown alike are two entries: renaming one into the other is a change.
  std::vector<workspace::KeptListing> kept = {
      {dir.path(), std::make_shared<const std::vector<workspace::DirEntry>>(entries)}};
  fs::rename(dir / "b-bad\xff.txt", dir / "b-bad\xfe.txt");
  const auto changed = workspace::relist_changed(kept);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ((*changed[0].entries)[1].path, dir / "b-bad\xfe.txt");
}

// What a killed copy or save left in a folder (a full-size hidden file, a half-built
// folder) is removed when the folder is listed, and no writer's temporary is ever shown.
TEST(ExplorerTreeTest, WritersTemporariesAreNeverListedAndDeadWritersOnesAreRemoved) {
  long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  const std::string dead = std::to_string(pid_max + 1);
  const std::string live = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool folder;
    bool listed;
    bool stays;
  };
  const std::vector<Case> cases = {
      {".big copy.bin." + dead + ".3.tmp", false, false, false},
      {".tree copy." + dead + ".0.tmp", true, false, false},
      {".notes.txt." + live + ".1.tmp", false, false, true},  // a save under way
      {".notes.txt." + dead + ".0.old", false, true, true},   // maybe all that is left
      {"notes.txt", false, true, true},
      {".notes.txt." + dead + ".x.tmp", false, true, true},
      {".." + dead + ".0.tmp", false, true, true},
      {"big." + dead + ".0.tmp", false, true, true},
  };
  test_support::TempDir dir;
  for (const Case& c : cases) {
    if (c.folder) {
      fs::create_directories(dir / c.name / "sub");
      std::ofstream(dir / c.name / "sub" / "part.bin") << "part";
    } else {
      std::ofstream(dir / c.name) << "part";
    }
  }
  std::set<std::string> listed;
  for (const workspace::DirEntry& e : workspace::read_dir_sorted(dir.path()))
    listed.insert(e.name.str());
  for (const Case& c : cases) {
    EXPECT_EQ(listed.contains(c.name), c.listed) << c.name;
    EXPECT_EQ(fs::exists(dir / c.name), c.stays) << c.name;
  }
}
