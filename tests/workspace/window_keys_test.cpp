// The window's keys with every table bound as the program binds them at start: a key
// does what the palette shows for it wherever the focus is.
#include <gtest/gtest.h>

#include "editor/facts.h"
#include "editor/operations.h"
#include "startup/start.h"
#include "workspace/facts.h"
#include "workspace/project.h"
#include "workspace/tabs/root.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

class WindowKeys : public WorkspaceTest {
 protected:
  void start_bound() {
    start();
    startup::bind_default_keys(app->app());
  }
};

// The palette shows "Split Editor Down Ctrl+|"; in an editor the key splits too, though
// the editor binds the same key to Jump to Matching Bracket.
TEST_F(WindowKeys, SplitDownSplitsFromAnEditor) {
  const fs::path a = write("p/a.rs", "f(a, (b))\n");
  write("p/b.rs", "b\n");
  write_projects((dir / "p").string() + "\n");
  start_bound();
  open(dir / "p" / "b.rs");
  auto tab = open(a);
  ASSERT_TRUE(tab);
  tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    editor::select_in_line(e, 0, 1, 0, cx);
  });
  for (const char* key : {"ctrl-|", "ctrl-shift-\\"}) {
    act([](auto& o, auto& w, auto& cx) { workspace::tabs::join_panes(o, w, cx); });
    editor::focus_handle_of(tab->read(app->app())).focus(window->window());
    window->simulate_keystrokes(key);
    app->run_until_parked();
    ASSERT_TRUE(active(ws())->layout) << key;
    EXPECT_EQ(active(ws())->layout->root.axis, workspace::SplitAxis::Vertical) << key;
    EXPECT_EQ(editor::cursor_of(tab->read(app->app())), (text::BufferPos{0, 1})) << key;
  }
}

}  // namespace
