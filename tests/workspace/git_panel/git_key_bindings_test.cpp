#include "workspace/git_panel/key_bindings.h"

#include <gtest/gtest.h>

#include "actions/git_commands.h"
#include "gui/app.h"

TEST(GitKeyBindings, BranchesAndHistoryAreGlobalChords) {
  gui::App app;
  workspace::git_panel::key_bindings(app);
  struct Case {
    const char* pressed;
    std::string_view action;
  };
  for (const Case& c : {Case{"ctrl-alt-b", git::SwitchBranch::kName},
                        Case{"ctrl-alt-h", git::ShowHistory::kName}}) {
    auto press = gui::Keystroke::parse(c.pressed);
    ASSERT_TRUE(press.ok());
    // No key context at all, as when nothing has focus.
    auto match = app.keymap().match({*press}, {});
    ASSERT_EQ(match.bindings.size(), 1u) << c.pressed;
    EXPECT_EQ(match.bindings[0]->action->name(), c.action);
    EXPECT_TRUE(match.bindings[0]->context.empty());
    EXPECT_EQ(app.keymap().match({*press}, {gui::KeyContext::parse("Editor")}).bindings.size(), 1u);
  }
}
