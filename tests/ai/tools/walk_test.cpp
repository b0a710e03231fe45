/*
 * Builds small project trees on disk, walks them with ProjectWalk and compares the listed paths,
 * order included. TempProject makes the tree, walked() drains the walk into a list of display
 * paths, and each test states the whole list, so a missing, extra or misplaced entry fails.
 */
#include "ai/tools/walk.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_project.h"

using ai::tools::ProjectWalk;
using test_support::TempProject;

namespace {

std::vector<std::string> walked(const TempProject& p, const std::filesystem::path& start) {
  ProjectWalk walk(p.root(), start);
  std::vector<std::string> out;
  while (auto e = walk.next()) out.push_back(e->display);
  return out;
}

}  // namespace

TEST(ProjectWalk, DepthFirstInByteOrderSkippingBuildAndHiddenFolders) {
  TempProject p;
  for (const char* f :
       {"Zeta.txt", "alpha.txt", "Beta/b.txt", "Beta/A/a.txt", ".env", "src/.hidden.rs",
        ".git/config", ".venv/x.py", "dist/out.js", "target/debug/x", "__pycache__/m.pyc",
        "node_modules/pkg/index.js", "lib/node_modules.txt"})
    p.write(f, "x");
  p.mkdir("deps/node_modules_real/pkg");
  p.write("deps/node_modules_real/pkg/i.js", "");
  // Files reached through a linked folder are listed under the folder's real path, so i.js appears
  // three times below: from deps itself, from lib/node_modules and from this link.
  p.link("node_modules_link", "deps/node_modules_real");
  p.link("lib/node_modules", "../deps/node_modules_real");  // a link is entered whatever its name
  EXPECT_EQ(walked(p, p.root()),
            (std::vector<std::string>{".env", "Beta/A/a.txt", "Beta/b.txt", "Zeta.txt", "alpha.txt",
                                      "deps/node_modules_real/pkg/i.js",
                                      "deps/node_modules_real/pkg/i.js", "lib/node_modules.txt",
                                      "deps/node_modules_real/pkg/i.js", "src/.hidden.rs"}));
}

TEST(ProjectWalk, NeverLeavesTheProjectOrLoops) {
  TempProject p;
  p.write("a/file.txt", "");
  std::filesystem::create_directories(p.outside() / "secret");
  std::ofstream(p.outside() / "secret" / "key.txt") << "k";
  std::ofstream(p.outside() / "loose.txt") << "k";
  p.link("a/outside_dir", p.outside() / "secret");
  p.link("a/outside_file", p.outside() / "loose.txt");
  // parent and self lead back to folders the walk is already inside, so following them would go
  // round forever.
  p.link("a/parent", "..");
  p.link("a/self", ".");
  p.link("a/loop1", "loop2");
  p.link("a/loop2", "loop1");
  p.mkdir("b");
  p.link("a/to_b", "../b");
  p.link("b/to_a", "../a");  // a cycle through two links
  ASSERT_EQ(::mkfifo((p.root() / "a" / "pipe").c_str(), 0600), 0);
  // Under b the link to_a is entered: file.txt shows its real path a/file.txt, while loop1 and
  // loop2 can't be resolved and keep the path they were reached by.
  std::vector<std::string> files = walked(p, p.root());
  // Dangling and looping links are handed over as they are; nothing outside, no FIFO.
  EXPECT_EQ(files, (std::vector<std::string>{"a/file.txt", "a/loop1", "a/loop2", "a/file.txt",
                                             "b/to_a/loop1", "b/to_a/loop2"}));
}

TEST(ProjectWalk, StartPathsThatAreFilesOrMissingAreCandidates) {
  TempProject p;
  p.write("src/main.rs", "");
  EXPECT_EQ(walked(p, p.root() / "src" / "main.rs"), std::vector<std::string>{"src/main.rs"});
  EXPECT_EQ(walked(p, p.root() / "nope"), std::vector<std::string>{"nope"});
}
