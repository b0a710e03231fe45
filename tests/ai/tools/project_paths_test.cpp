#include "ai/tools/project_paths.h"

#include <gtest/gtest.h>

#include "temp_project.h"

using namespace ai::tools;
using test_support::TempProject;

namespace {

// The resolved path relative to the canonical root, or the message.
std::string resolved(const TempProject& p, std::string_view text) {
  auto r = resolve_path(p.root(), text);
  if (!r) return "error: " + r.message();
  return display_path(p.root(), *r);
}

}  // namespace

TEST(ToolPaths, ResolvesInsideTheProject) {
  TempProject p;
  p.write("src/main.rs", "fn main() {}\n");
  struct Case {
    const char* text;
    std::string expected;
  };
  const std::string abs_main = (p.root() / "src/main.rs").string();
  for (const Case& c :
       {Case{"", ""}, Case{"   ", ""}, Case{".", ""}, Case{"./", ""},
        Case{" ./src/../src/main.rs ", "src/main.rs"}, Case{"src//main.rs", "src/main.rs"},
        Case{"new/dir/file.txt", "new/dir/file.txt"}, Case{"../proj/src", "src"},
        Case{abs_main.c_str(), "src/main.rs"}})
    EXPECT_EQ(resolved(p, c.text), c.expected) << c.text;
}

TEST(ToolPaths, RefusesWhatLeadsOutside) {
  TempProject p;
  p.write("src/main.rs", "");
  std::filesystem::create_directories(p.outside() / "other");
  std::filesystem::create_directories(p.outside() / "project");
  p.link("out", p.outside() / "other");
  p.link("dangling", p.outside() / "other" / "new.txt");
  p.link("relative_out", "../other");
  p.link("src/up", "..");  // a link to a parent folder inside the project
  p.link("loop_a", "loop_b");
  p.link("loop_b", "loop_a");
  struct Case {
    std::string text;
    std::string expected;
  };
  for (const Case& c : {
           Case{"../other", "error: “../other” is outside the project."},
           Case{"../project/x", "error: “../project/x” is outside the project."},
           Case{"/etc/passwd", "error: “/etc/passwd” is outside the project."},
           Case{p.outside().string(),
                "error: “" + p.outside().string() + "” is outside the project."},
           Case{"out/x.txt", "error: “out/x.txt” points outside the project."},
           Case{"out", "error: “out” points outside the project."},
           Case{"relative_out/new", "error: “relative_out/new” points outside the project."},
           // A file created through a dangling link would land where the link points.
           Case{"dangling", "error: “dangling” points outside the project."},
           Case{"src/up/src/main.rs", "src/main.rs"},
           Case{"src/up/src/up/src/main.rs", "src/main.rs"},
           Case{"loop_a", "error: Can't resolve “loop_a”."},
           Case{"loop_a/x", "error: Can't resolve “loop_a/x”."},
       })
    EXPECT_EQ(resolved(p, c.text), c.expected) << c.text;
}

TEST(ToolPaths, LinkedProjectRootResolvesToItsTarget) {
  TempProject p;
  p.write("a.txt", "");
  std::filesystem::path alias = p.outside() / "alias";
  std::filesystem::create_symlink(p.root(), alias);
  auto r = resolve_path(alias, "a.txt");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(*r, std::filesystem::canonical(p.root() / "a.txt"));
  EXPECT_EQ(display_path(alias, *r), "a.txt");
  EXPECT_EQ(display_path(alias, alias / "b" / "c.txt"), "b/c.txt");
}

TEST(ToolPaths, AWalkStartsAtTheCanonicalRootUnlessAPathIsGiven) {
  TempProject p;
  p.write("src/main.rs", "");
  std::filesystem::path alias = p.outside() / "alias";
  std::filesystem::create_symlink(p.root(), alias);
  const auto canonical = std::filesystem::canonical(p.root());
  for (std::optional<std::string_view> none : {std::optional<std::string_view>(), {" \t"}})
    EXPECT_EQ(*walk_start(alias, none), canonical);
  EXPECT_EQ(*walk_start(alias, "src"), canonical / "src");
  EXPECT_FALSE(walk_start(alias, "../..").ok());
}

TEST(ToolPaths, DisplayTexts) {
  TempProject p;
  EXPECT_EQ(display_path(p.root(), p.root()), "");
  EXPECT_EQ(display_path(p.root(), p.root() / "src" / "main.rs"), "src/main.rs");
  EXPECT_EQ(display_path(p.root(), "/usr/include/stdio.h"), "/usr/include/stdio.h");
  // A sibling whose name merely starts with the root's name is outside.
  std::string sibling = p.root().string() + "ect/x";
  EXPECT_EQ(display_path(p.root(), sibling), sibling);
  EXPECT_EQ(display_path(p.root(), p.root() / "bad\xFFname"), "bad\xEF\xBF\xBDname");
}
