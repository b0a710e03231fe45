// The root view's one editor: the file named on the command line with its text, a new
// file that the first save creates, and a file that can't be read, which opens untitled
// after a warning so that a save never empties it.
#include <gtest/gtest.h>

#include <fstream>

#include "gui/test.h"
#include "support/temp_dir.h"
#include "workspace/orvane.h"

namespace {

namespace fs = std::filesystem;

struct OpenCase {
  const char* name;
  std::optional<std::string> on_disk;  // none: the file does not exist
  std::string text;                    // what the editor shows
  bool keeps_path;
  bool warns;
};

TEST(RootView, OpensTheNamedFileOrAnUntitledOneWhenItCannotBeRead) {
  const OpenCase cases[] = {
      {"readable", std::string("int x;\n"), "int x;\n", true, false},
      {"missing", std::nullopt, "", true, false},
      {"binary", std::string("a\0b", 3), "", false, true},
  };
  for (const auto& c : cases) {
    test_support::TempDir dir;
    fs::path file = dir / "main.cpp";
    if (c.on_disk) std::ofstream(file, std::ios::binary) << *c.on_disk;
    gui::test::TestApp t;
    gui::Window window(t.app(), t.app().next_window_id());
    auto root = t.app().create<workspace::Orvane>(
        [&](gui::Context<workspace::Orvane>& cx) { return workspace::Orvane(file, window, cx); });
    const editor::Editor& e = root.read(t.app()).editor().read(t.app());
    EXPECT_EQ(e.buffer.text(), c.text) << c.name;
    EXPECT_EQ(e.path.has_value(), c.keeps_path) << c.name;
    if (c.keeps_path) EXPECT_EQ(*e.path, file) << c.name;
    EXPECT_EQ(t.platform().prompts.size(), c.warns ? 1u : 0u) << c.name;
    if (c.on_disk) EXPECT_EQ(fs::file_size(file), c.on_disk->size()) << c.name;
  }
}

}  // namespace
