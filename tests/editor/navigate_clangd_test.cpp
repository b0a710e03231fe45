// Definitions, references, rename and completion against a real clangd, through the root
// view: a small project whose main.cpp (open) uses a function of util.h (not open).
// Every wait is on a real event.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "lsp/json.h"
#include "platform/tool_lookup.h"
#include "support/temp_dir.h"
#include "view_harness.h"
#include "workspace/orvane.h"

namespace {

using editor::Editor;
using lsp::Json;
using test_support::read_all;
using test_support::write_all;
using text::BufferPos;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kUtil = "#pragma once\ninline int twice(int value) { return value * 2; }\n";
const std::string kMain =
    "#include \"util.h\"\nint use() {\n  int a = twice(1);\n  return twice(a);\n}\n"
    "int spare() { int unused = 0; return 0; }\n";

class ClangdNavigation : public view_test::ViewTest {
 protected:
  void SetUp() override {
    if (!platform::find_executable("clangd")) GTEST_SKIP() << "clangd isn't installed";
    write_all(main_file, kMain);
    write_all(util_file, kUtil);
    Json commands = Json::array();
    commands.push_back({{"directory", dir.path().string()},
                        {"file", main_file.string()},
                        {"arguments", {"c++", "-std=c++17", "-Wall", "-c", "main.cpp"}}});
    write_all(dir / "compile_commands.json", commands.dump());
    window.emplace(t.open_window([this](gui::Window& w, gui::App& app) {
      root = app.create<workspace::Orvane>(
          [&](gui::Context<workspace::Orvane>& cx) { return workspace::Orvane(main_file, w, cx); });
      return gui::AnyView(root);
    }));
    editor = *workspace::active_editor(root.read(t.app()));
    window->draw();
    ASSERT_TRUE(ed().lsp_document);
    // Ready and main.cpp parsed (its unused variable reported), so that answers reach
    // into util.h.
    ASSERT_TRUE(wait([&] {
      const auto& s = ed().lsp_document->server.read(t.app());
      return s.status().is_ready() && s.capabilities().rename && !ed().diagnostics.empty();
    }));
  }
  bool wait(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      t.run_until_parked();
      window->draw();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      t.app().foreground().wait_for_work(deadline);
    }
  }
  void keys(std::string_view strokes) {
    window->simulate_keystrokes(strokes);
    t.run_until_parked();
  }
  // One character at a time, as a keyboard does.
  void type(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      window->simulate_input(text.substr(i, 1));
      t.run_until_parked();
    }
  }
  std::optional<fs::path> active_path() {
    auto tab = workspace::active_editor(root.read(t.app()));
    if (!tab) return std::nullopt;
    return tab->read(t.app()).path;
  }

  fs::path main_file = dir / "main.cpp";
  fs::path util_file = dir / "util.h";
  gui::Entity<workspace::Orvane> root;
};

TEST_F(ClangdNavigation, ADefinitionInAnotherFileOpensItAndSelectsTheName) {
  place({2, 11});
  keys("f12");
  ASSERT_TRUE(
      wait([&] { return active_path() && editor::same_file_path(*active_path(), util_file); }));
  const auto& util = workspace::active_editor(root.read(t.app()))->read(t.app());
  EXPECT_EQ(util.anchor, (BufferPos{1, 11}));
  EXPECT_EQ(util.cursor, (BufferPos{1, 16}));
}

TEST_F(ClangdNavigation, ReferencesAreListedUnderTheirTitle) {
  place({3, 10});
  keys("shift-f12");
  ASSERT_TRUE(wait([&] { return root.read(t.app()).location_list.has_value(); }));
  const auto& list = *root.read(t.app()).location_list;
  // Both uses in main.cpp at least; the declaration too once clangd indexed util.h.
  ASSERT_GE(list.locations.size(), 2u);
  EXPECT_EQ(list.title, std::to_string(list.locations.size()) + " references to twice");
}

// The title names the identifier under the cursor only: right after the name, on the
// bracket, there is none, and the title ends after "to".
TEST_F(ClangdNavigation, ACursorRightAfterTheNameLeavesTheTitlesNameEmpty) {
  place({3, 14});  // "return twice|(a)"
  keys("shift-f12");
  ASSERT_TRUE(wait([&] { return root.read(t.app()).location_list.has_value(); }));
  const auto& list = *root.read(t.app()).location_list;
  EXPECT_EQ(list.title, std::to_string(list.locations.size()) + " references to ");
}

TEST_F(ClangdNavigation, ARenameChangesTheOpenTabAndTheFileOnDisk) {
  // clangd knows util.h's declaration once its index has it: ask for the references
  // until the declaration is among them.
  place({2, 12});
  for (int attempt = 0;; ++attempt) {
    root.update(t.app(), [](workspace::Orvane& o, auto&) { o.location_list.reset(); });
    keys("shift-f12");
    ASSERT_TRUE(wait([&] { return root.read(t.app()).location_list.has_value(); }));
    // The list opens in the palette; closing it gives the editor its keys back.
    keys("escape");
    if (root.read(t.app()).location_list->locations.size() == 3) break;
    ASSERT_LT(attempt, 2000) << "clangd never indexed util.h";
  }
  keys("f2");
  ASSERT_TRUE(ed().rename);
  EXPECT_EQ(std::string(ed().rename->input.read(t.app()).text().str()), "twice");
  ed().rename->input.update(t.app(), [](ui::text_input::TextInput& input, auto& icx) {
    input.set_text("  doubled ", icx);
  });
  keys("enter");
  ASSERT_TRUE(wait([&] { return !ed().rename; }));
  EXPECT_EQ(ed().buffer.text(),
            "#include \"util.h\"\nint use() {\n  int a = doubled(1);\n"
            "  return doubled(a);\n}\nint spare() { int unused = 0; return 0; }\n");
  EXPECT_TRUE(is_modified(ed()));
  EXPECT_EQ(read_all(util_file),
            "#pragma once\ninline int doubled(int value) { return value * 2; }\n");
  ASSERT_TRUE(ed().notice);
  EXPECT_EQ(ed().notice->text, "Renamed 3 places in 2 files");
  // One undo in the open tab brings the old name back there.
  keys("secondary-z");
  EXPECT_EQ(ed().buffer.text(), kMain);
}

TEST_F(ClangdNavigation, CompletionFromClangdReplacesTheTypedWord) {
  place({3, 0});
  type("  int b = twi");
  ASSERT_TRUE(wait([&] {
    if (!ed().completion) return false;
    const auto* item = ed().completion->selected_item();
    return item && item->label.find("twice") != std::string::npos;
  }));
  keys("tab");
  const std::string line(line_text(ed(), 3));
  EXPECT_TRUE(line.starts_with("  int b = twice")) << line;
  EXPECT_FALSE(line.starts_with("  int b = twicetwi")) << line;
  EXPECT_FALSE(ed().completion);
}

}  // namespace
