// saved.json and the rules of saved entries: the file's layout and its strict reading,
// saving one root while keeping the others, setting aside a file that does not parse,
// free group names, range labels, finding a range again and following a rename.
#include "workspace/saved_panel/store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace saved = workspace::saved_panel;

namespace {

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SavedStoreTest : public ::testing::Test {
 protected:
  SavedStoreTest() { env.set("XDG_CONFIG_HOME", (dir / "config").string()); }
  fs::path file() const { return dir / "config/orvane-ide/saved.json"; }
  test_support::TempDir dir;
  test_support::ScopedEnv env;
};

}  // namespace

TEST_F(SavedStoreTest, WritesEveryRootInOrderAndKeepsTheOthers) {
  EXPECT_TRUE(saved::load_groups("/work/b").empty());
  EXPECT_TRUE(saved::save_groups("/work/b",
                                 {{"Saved",
                                   {saved::Item::for_lines("src/main.rs", 19, 11, "  fn main() {"),
                                    saved::Item{"README.md", {}, "", {}}},
                                   true}})
                  .ok());
  EXPECT_TRUE(saved::save_groups(
                  "/work/a", {{"Other", {saved::Item{"x", std::pair{4, 4}, "y", "Mine"}}, false}})
                  .ok());
  EXPECT_EQ(read(file()), R"({
  "/work/a": [
    {
      "name": "Other",
      "items": [
        {
          "path": "x",
          "lines": [
            4,
            4
          ],
          "anchor": "y",
          "label": "Mine"
        }
      ],
      "open": false
    }
  ],
  "/work/b": [
    {
      "name": "Saved",
      "items": [
        {
          "path": "src/main.rs",
          "lines": [
            11,
            19
          ],
          "anchor": "fn main() {"
        },
        {
          "path": "README.md"
        }
      ],
      "open": true
    }
  ]
})");
  const auto b = saved::load_groups("/work/b");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].items[0].range_label(), "12\u201320");
  EXPECT_EQ(saved::load_groups("/work/a")[0].items[0].range_label(), "5");
  EXPECT_TRUE(saved::save_groups("/work/a", {}).ok());
  EXPECT_TRUE(saved::save_groups("/work/b", {}).ok());
  EXPECT_EQ(read(file()), "{}");
}

TEST_F(SavedStoreTest, ReadsStrictlyAndSetsAsideWhatItCannotRead) {
  struct Case {
    const char* text;
    size_t groups;  // of "/r"; 0 also for a file read as empty
  };
  const Case cases[] = {
      {R"({"/r": [{"name": "a"}]})", 1},               // items and open default
      {R"({"/r": [["a", [["p", [1, 2]]]]]})", 1},      // the array form
      {R"({"/r": [{"items": []}]})", 0},               // no name
      {R"({"/r": [{"name": "a", "name": "b"}]})", 0},  // a key twice
      {R"({"/r": [{"name": "a", "items": [{"path": "p", "path": "q"}]}]})", 0},
      {R"({"/r": [{"name": "a", "x": 1, "x": 2}]})", 1},  // an ignored key twice
      {R"({"/r": [], "/r": [{"name": "a"}]})", 1},        // the later root wins
      {R"({"/r": [{"name": "a"}], "/r": []})", 0},
      {R"({"/r": [{"name": "a", "items": [{"path": "p", "lines": [1.5, 2]}]}]})", 0},
      {R"({"/r": [{"name": "a", "items": [{"path": "p", "lines": [-1, 2]}]}]})", 0},
      {R"({"/r": [["a", [], true, 4]]})", 0},  // more values than fields
      {R"({"/r": []} x)", 0},                  // trailing characters
  };
  for (const Case& c : cases) {
    auto map = saved::parse(c.text);
    EXPECT_EQ(map ? (*map)["/r"].size() : 0u, c.groups) << c.text;
  }
  // A member nested this deep is refused, not copied level by level as the group grows.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_FALSE(saved::parse(R"({"/r": [{"x": )" + deep + R"(, "name": "a"}]})"));
  auto open = saved::parse(R"({"/r": [{"name": "a"}]})");
  EXPECT_TRUE((*open)["/r"][0].open);

  fs::create_directories(file().parent_path());
  std::ofstream(file()) << "{ not json";
  EXPECT_TRUE(saved::load_groups("/r").empty());
  EXPECT_TRUE(saved::save_groups("/r", {{"G", {}, true}}).ok());
  EXPECT_EQ(read(fs::path(file().string() + ".invalid")), "{ not json");
  EXPECT_EQ(saved::load_groups("/r").size(), 1u);
}

TEST(SavedRulesTest, GroupNamesEntryNamesAndRanges) {
  const std::vector<saved::Group> groups = {{"Saved", {}, true}, {"Saved 2", {}, true}};
  EXPECT_EQ(saved::unique_group_name(groups, "Saved"), "Saved 3");
  EXPECT_EQ(saved::unique_group_name({{"saved", {}, true}}, "Saved"), "Saved");
  saved::Item item{"src/lib.rs", {}, "", {}};
  EXPECT_EQ(item.display_name(), "lib.rs");
  EXPECT_FALSE(item.range_label());
  item.label = "Entry";
  EXPECT_EQ(item.display_name(), "Entry");
}

TEST(SavedRulesTest, RangesAreFoundAgainByTheirAnchor) {
  struct Case {
    uint64_t first, last;
    const char* anchor;
    const char* text;
    uint64_t want_first, want_last;
  };
  const Case cases[] = {
      {2, 3, "x", "a\nb\nx\nc\n", 2, 3},           // still in place
      {2, 3, "x", "x\na\nb\nc\nx\n", 0, 1},        // two above and two below: above wins
      {1, 2, "x", "a\nb\nc\n  x  \r\ny\n", 3, 4},  // moved down, keeping its length
      {5, 8, "gone", "a\nb\nc\n", 2, 2},           // no anchor, file shrank: clamped
      {3, 4, "x", "only line", 0, 0},              // one line: no search, clamped
      {0, 0, "", "", 0, 0},                        // nothing at all
  };
  for (const Case& c : cases) {
    saved::Item item{"f", std::pair{c.first, c.last}, c.anchor, {}};
    EXPECT_EQ(saved::relocate_lines(item, c.text), std::pair(c.want_first, c.want_last)) << c.text;
  }
  EXPECT_FALSE(saved::relocate_lines(saved::Item{"f", {}, "", {}}, "a\n"));
}

TEST(SavedRulesTest, EntriesFollowARenamedFolder) {
  std::vector<saved::Group> groups = {
      {"G", {{"src/a.rs", {}, "", {}}, {"src", {}, "", {}}, {"srcs/b.rs", {}, "", {}}}, true}};
  EXPECT_TRUE(saved::retarget(groups, "src", "source"));
  EXPECT_EQ(groups[0].items[0].path, "source/a.rs");
  EXPECT_EQ(groups[0].items[1].path, "source");
  EXPECT_EQ(groups[0].items[2].path, "srcs/b.rs");
  EXPECT_FALSE(saved::retarget(groups, "other", "x"));
}
