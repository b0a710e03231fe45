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

// Windows of one account share the file. Each window is (what it restored, what it shows
// now); a window writes only the records it changed, so no window's stale view of another
// project replaces what that project's window wrote.
TEST(SessionFile, EachWindowWritesOnlyTheProjectsItChanged) {
  test_support::TempDir dir;
  test_support::ScopedEnv env("XDG_CONFIG_HOME", dir.path().string());
  using workspace::ProjectSession;
  auto project = [](const char* root, std::vector<const char*> files) {
    ProjectSession p{root, {}, std::nullopt, {}};
    for (const char* f : files) p.files.push_back({fs::path(root) / f, 0, 0});
    return p;
  };
  auto session = [](std::vector<ProjectSession> projects) {
    Session s;
    s.zoom = 100;
    s.projects = std::move(projects);
    return s;
  };
  auto files_of = [](const char* root) {
    std::vector<std::string> out;
    const Session file = Session::load();
    const ProjectSession* p = file.project(root);
    if (!p) return std::vector<std::string>{"none"};
    for (const auto& f : p->files) out.push_back(f.path.filename().string());
    return out;
  };
  using Files = std::vector<std::string>;

  // Three windows, each on its own project, quit in the order A, B, C.
  const Session empty = session({});
  ASSERT_TRUE(Session::save_merged(session({project("/a", {"a1"})}), empty));
  ASSERT_TRUE(Session::save_merged(session({project("/b", {"b1"})}), empty));
  ASSERT_TRUE(Session::save_merged(session({project("/c", {"c1"})}), empty));
  EXPECT_EQ(files_of("/a"), Files{"a1"});
  EXPECT_EQ(files_of("/b"), Files{"b1"});
  EXPECT_EQ(files_of("/c"), Files{"c1"});

  // Two windows that both show A and B, restored from one file: B's window opens B2, then
  // A's window opens A2; A quits first, then B.
  const Session both = session({project("/a", {"a1"}), project("/b", {"b1"})});
  ASSERT_TRUE(Session::save(both));
  const Session a_window = session({project("/a", {"a1", "a2"}), project("/b", {"b1"})});
  const Session b_window = session({project("/a", {"a1"}), project("/b", {"b1", "b2"})});
  ASSERT_TRUE(Session::save_merged(b_window, both));
  ASSERT_TRUE(Session::save_merged(a_window, both));
  ASSERT_TRUE(Session::save_merged(b_window, b_window));
  EXPECT_EQ(files_of("/a"), (Files{"a1", "a2"}));
  EXPECT_EQ(files_of("/b"), (Files{"b1", "b2"}));

  // A project the window showed and closed since goes; one it never showed stays.
  ASSERT_TRUE(Session::save_merged(session({project("/c", {"c1"})}), empty));
  ASSERT_TRUE(Session::save_merged(session({project("/b", {"b1", "b2"})}), b_window));
  EXPECT_EQ(files_of("/a"), Files{"none"});
  EXPECT_EQ(files_of("/c"), Files{"c1"});
}

}  // namespace
