// Finding a picked element's code: hints cleaned and resolved (relative ones inside the project),
// the suffix search, and the scored search over the project's web sources.
#include <gtest/gtest.h>

#include <fstream>

#include "browser/locate.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using browser::Picked;
using browser::Source;
using browser::locate::ElementLocation;

// The project is a subfolder of the temporary directory, which leaves room beside it for files
// that lie outside the project yet really exist.
class LocateTest : public ::testing::Test {
 protected:
  fs::path root() { return dir.path() / "proj"; }
  // The path is taken from the temporary directory, not from root(): a "proj/" prefix puts the
  // file inside the project, and leaving it off puts it outside.
  fs::path write(const fs::path& rel, const std::string& text) {
    fs::path p = dir.path() / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::optional<ElementLocation> locate(Picked p) {
    return browser::locate::locate_element(root(), p);
  }
  test_support::TempDir dir;
};

TEST_F(LocateTest, HintsResolveUnderTheRootAfterCleaning) {
  const fs::path app = write("proj/src/App.tsx", "export default 1;\n");
  struct Case {
    const char* file;
    std::optional<uint64_t> line;
    uint64_t want_line;
  };
  // A line of 0 comes back as 1 while 12 and 7 stay as they are. The query, the scheme and the
  // parenthesised segment must all be gone before the path can match src/App.tsx.
  for (const Case& c : {Case{"webpack-internal:///./src/App.tsx", 12, 12},
                        Case{"http://localhost:3000/src/App.tsx?t=1", 0, 1},
                        Case{"webpack-internal:///(app-pages-browser)/./src/App.tsx", 7, 7}}) {
    Picked p;
    // Matches the scheme, host and port that the second case's hint starts with.
    p.origin = "http://localhost:3000";
    // The first hint names no file and the second a file that was never written, so the search
    // must pass over both and go on to the third. That one has no column, and 1 is expected in its
    // place.
    p.sources = {Source{"./", 1, 1, true}, Source{"node_modules/x.js", 1, 1, true},
                 Source{c.file, c.line, std::nullopt, true}};
    auto found = locate(p);
    ASSERT_TRUE(found) << c.file;
    EXPECT_EQ(*found, (ElementLocation{app, c.want_line, 1})) << c.file;
  }
}

// A dev server names a sibling package of a monorepo by its absolute path, through
// "/@fs/" or not: the file it names is the hint's file.
TEST_F(LocateTest, AnAbsoluteHintNamesItsFileOutsideTheProjectToo) {
  const fs::path sibling = write("packages/ui/Button.jsx", "<div id=\"x\">\n");
  // The sibling file lies outside the project, so nothing has created the root yet.
  fs::create_directories(root() / "src");
  for (std::string file : {sibling.string(), "/@fs" + sibling.string()}) {
    Picked p;
    p.sources = {Source{file, 3, 2, true}};
    EXPECT_EQ(locate(p), (ElementLocation{sibling, 3, 2})) << file;
  }
}

TEST_F(LocateTest, RelativeHintsNeverLeadOutsideTheProject) {
  const fs::path outside = write("secret/App.jsx", "<div id=\"x\">\n");
  fs::create_directories(root() / "src");
  // This hint has no ".." in it and its path lies inside the project; only following the link
  // shows that the file is outside.
  fs::create_symlink(outside, root() / "src" / "Linked.jsx");
  for (std::string file : {std::string("../secret/App.jsx"), std::string("src/Linked.jsx")}) {
    Picked p;
    p.sources = {Source{file, 1, 1, true}};
    // Both hints lead to a file that exists, so an empty result means the hint was refused, not
    // that its target was missing.
    EXPECT_FALSE(locate(p)) << file;
  }
}

TEST_F(LocateTest, SuffixSearchMatchesWholeTrailingSegments) {
  // Ends in the same characters as the hint but not at a folder boundary: "mycomponents" is a
  // different segment from "components".
  write("proj/lib/mycomponents/Button.tsx", "x\n");
  const fs::path button = write("proj/lib/components/Button.tsx", "x\n");
  write("proj/styles/components/Button.css", "x\n");
  Picked p;
  p.sources = {Source{"/components/Button.tsx", 4, 2, true}};
  EXPECT_EQ(locate(p), (ElementLocation{button, 4, 2}));
  // The stylesheet exists with exactly this trailing path, yet the suffix search must not return
  // it.
  p.sources = {Source{"/components/Button.css", 4, 2, true}};
  EXPECT_FALSE(locate(p));
}

TEST_F(LocateTest, ScoredSearchTakesTheBestLineAndSkipsIgnoredPlaces) {
  write("proj/dist/page.html", "<button class=\"btn primary\">Save changes</button>\n");
  write("proj/.cache/page.html", "<button class=\"btn primary\">Save changes</button>\n");
  write("proj/a.min.js", "<button class=\"btn primary\">Save changes</button>\n");
  // Here "btn-primary" is a single class name, so the line matches tag and text but neither of the
  // two classes asked for.
  write("proj/b.html", "<p>\n  <button class=\"btn-primary\">Save changes</button>\n");
  const fs::path best = write(
      "proj/c/Form.VUE", "<form>\n<div>\n  <button class=\"btn primary\">Save changes</button>\n");
  write("proj/d.html",
        std::string(2001, 'x') + "\n<button class=\"btn primary\">Save changes</button>\n");
  Picked p;
  p.tag = "button";
  p.classes = {"btn", "primary"};
  p.text = "Save changes";
  EXPECT_EQ(locate(p), (ElementLocation{best, 3, 3}));
  // Tag and one class score 4 and do not qualify; with two classes they do.
  p.text.clear();
  EXPECT_FALSE(browser::locate::best_line("<button class=\"btn\">", p, false, 0));
  EXPECT_TRUE(browser::locate::best_line("<button class=\"btn primary\">", p, false, 0));
  // Equal scores: the line nearer the hint's line wins only when asked to.
  const std::string text = std::string(9, '\n') + "<button class=\"btn primary\">\n" +
                           std::string(31, '\n') + "<button class=\"btn primary\">\n";
  EXPECT_EQ(browser::locate::best_line(text, p, true, 40)->line, 42u);
  EXPECT_EQ(browser::locate::best_line(text, p, false, 0)->line, 10u);
}

}  // namespace
