// session.json: the object and array forms, what makes a file unusable, the written form
// and its key order, the component order of expanded folders, and the set-aside of a
// file that does not parse.
#include "workspace/session.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using workspace::Session;

TEST(SessionFile, ReadsTheObjectAndTheArrayForms) {
  auto object = Session::parse(R"({"zoom": 120, "panel_open": false, "extra": [1],
      "projects": [{"root": "/p", "files": [{"path": "/p/a", "row": 3}], "active_file": null,
                    "expanded": ["/p/src"]}]})");
  ASSERT_TRUE(object) << object.message();
  EXPECT_EQ(object->zoom, 120);
  EXPECT_EQ(object->panel_open, false);
  EXPECT_FALSE(object->assistant_open);
  ASSERT_EQ(object->projects.size(), 1u);
  EXPECT_EQ(object->projects[0].files[0].row, 3u);
  EXPECT_EQ(object->projects[0].files[0].col, 0u);

  auto array = Session::parse(R"([120, false, null, [["/p", [["/p/a", 3]], null, ["/p/src"]]]])");
  ASSERT_TRUE(array) << array.message();
  EXPECT_TRUE(workspace::ProjectSession::list_eq(array->projects, object->projects));
  EXPECT_TRUE(Session::parse("{}"));
}

TEST(SessionFile, RefusesWrongShapesWhole) {
  for (const char* text : {
           R"({"zoom": 1.5})",
           R"({"zoom": 3000000000})",
           R"({"projects": [{"root": "/p", "files": [{"path": "/a", "row": -1}]}]})",
           R"({"zoom": 1, "zoom": 2})",
           R"({"projects": [{"files": []}]})",
           R"({"projects": [{"root": "/p", "files": [{"row": 1}]}]})",
           R"({"projects": [[]]})",
           R"([1, true, true, [], 5])",
           R"({} x)",
           R"({"panel_open": "yes"})",
       })
    EXPECT_FALSE(Session::parse(text)) << text;
}

TEST(SessionFile, WritesEveryKeyInOrderAndSetsAnUnusableFileAside) {
  test_support::TempDir dir;
  test_support::ScopedEnv env("XDG_CONFIG_HOME", dir.path().string());
  fs::create_directories(dir / "orvane-ide");
  const fs::path file = dir / "orvane-ide" / "session.json";
  std::ofstream(file) << "{ not json";
  Session s;
  s.zoom = 100;
  s.panel_open = true;
  s.assistant_open = false;
  s.projects.push_back({"/p", {{"/p/a", 1, 2}}, std::nullopt, {}});
  ASSERT_TRUE(Session::save(s));
  std::ifstream aside(dir / "orvane-ide" / "session.json.invalid");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), "{ not json");
  const std::string expected = R"({
  "zoom": 100,
  "panel_open": true,
  "assistant_open": false,
  "projects": [
    {
      "root": "/p",
      "files": [
        {
          "path": "/p/a",
          "row": 1,
          "col": 2
        }
      ],
      "active_file": null,
      "expanded": []
    }
  ]
})";
  std::ifstream written(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), expected);
  EXPECT_TRUE(workspace::ProjectSession::list_eq(Session::load().projects, s.projects));
}

TEST(SessionFile, ExpandedFoldersSortByComponentsAndMissingOnesAreDropped) {
  test_support::TempDir dir;
  fs::create_directories(dir / "src" / "b");
  fs::create_directories(dir / "src-x");
  workspace::FolderSet expanded;
  workspace::restore_expanded(expanded, {dir / "src-x", dir / "gone", dir / "src" / "b"});
  EXPECT_EQ(std::vector<fs::path>(expanded.begin(), expanded.end()),
            (std::vector<fs::path>{dir / "src" / "b", dir / "src-x"}));
}

TEST(SessionFile, ListsCompareByPathComponents) {
  std::vector<workspace::ProjectSession> a{{"/p/", {{"/p//a", 1, 2}}, "/p/a", {}}};
  std::vector<workspace::ProjectSession> b{{"/p", {{"/p/a", 1, 2}}, "/p/a/", {}}};
  EXPECT_TRUE(workspace::ProjectSession::list_eq(a, b));
  b[0].files[0].col = 3;
  EXPECT_FALSE(workspace::ProjectSession::list_eq(a, b));
}

}  // namespace
