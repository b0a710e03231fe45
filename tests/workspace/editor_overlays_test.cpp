// The editor's overlays in the whole window: the "Edit with AI" hint after a jump to a
// definition, and the hover card once the pointer goes to another part of the window.
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/navigate.h"
#include "workspace/project.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using editor::Editor;
using ECx = gui::Context<Editor>;

class EditorOverlaysTest : public WorkspaceTest {
 protected:
  // A project with a text file of a few lines open in the front editor; no language
  // server answers behind it.
  void open_file() {
    std::string text;
    for (int i = 0; i < 40; ++i)
      text += "int function_" + std::to_string(i) + "(int a) { return a + " + std::to_string(i) +
              "; }\n";
    file = write("proj/notes.txt", text);
    write_projects("* " + (dir / "proj").string() + "\n");
    start();
    tab = open(file);
    ASSERT_TRUE(tab);
    settle();
  }
  void settle() {
    app->run_until_parked();
    app->advance_clock(gui::milliseconds(400));
    window->draw();
  }
  void edit(const std::function<void(Editor&, gui::Window&, ECx&)>& fn) {
    tab->update(app->app(), [&](Editor& e, ECx& cx) { fn(e, window->window(), cx); });
    settle();
  }
  const Editor& ed() const { return tab->read(app->app()); }
  // The middle of the line's first character.
  gui::Point over_line(size_t line) {
    const auto& l = *ed().layout;
    return {l.text_origin_x + 4,
            l.bounds.top() + (float(line) + 0.5f) * l.line_height - ed().scroll_y};
  }
  bool shows(const char* id) const { return window->bounds_of(id).has_value(); }

  fs::path file;
  std::optional<workspace::Tab> tab;
};

// The name a definition's answer selects marks where the jump landed; the hint would
// cover the lines above it. The user's own change of the selection brings it back.
TEST_F(EditorOverlaysTest, TheEditWithAiHintWaitsAfterAJumpToADefinition) {
  open_file();
  edit([](Editor& e, gui::Window& w, ECx&) { e.focus_handle.focus(w); });
  lsp::Location at{file, {{20, {4}}, {20, {15}}}};
  edit([&](Editor& e, gui::Window&, ECx& cx) {
    show_definitions(e, std::vector<lsp::Location>{at}, cx);
  });
  ASSERT_EQ(ed().anchor, (text::BufferPos{20, 4}));
  ASSERT_EQ(ed().cursor, (text::BufferPos{20, 15}));
  EXPECT_FALSE(shows("selection-hint"));
  edit([](Editor& e, gui::Window&, ECx& cx) {
    e.cursor.column += 1;
    cx.notify();
  });
  EXPECT_TRUE(shows("selection-hint"));
}

// The card of a word under a warning closes once the pointer goes on to the status bar
// or out of the window; moving onto the card keeps it.
TEST_F(EditorOverlaysTest, TheHoverCardClosesWhenThePointerLeavesTheEditor) {
  open_file();
  edit([](Editor& e, gui::Window&, ECx& cx) {
    editor::EditorDiagnostic d;
    d.start = {0, 0};
    d.end = {0, 14};
    d.severity = editor::kSeverityWarning;
    d.message = "unused function";
    e.diagnostics = {d};
    cx.notify();
  });
  const auto hover_word = [&] {
    window->simulate_mouse_move(over_line(0));
    app->run_until_parked();
    settle();
    return window->bounds_of("hover-card");
  };
  const gui::Bounds status = window->bounds_of("status-bar").value();
  ASSERT_TRUE(hover_word());
  window->simulate_mouse_move(status.center());
  settle();
  EXPECT_FALSE(shows("hover-card")) << "after a move to the status bar";

  ASSERT_TRUE(hover_word());
  window->window().dispatch_mouse_exit();
  settle();
  EXPECT_FALSE(shows("hover-card")) << "after the pointer left the window";

  const auto card = hover_word();
  ASSERT_TRUE(card);
  window->simulate_mouse_move(card->center());
  settle();
  EXPECT_TRUE(shows("hover-card")) << "with the pointer on the card";
}

}  // namespace
