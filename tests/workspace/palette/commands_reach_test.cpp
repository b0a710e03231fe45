// Every command the palette lists reaches a listener of the window it runs in: a row
// whose action no view handles would close the palette and do nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/window.h"
#include "workspace/facts.h"
#include "workspace/palette/palette.h"
#include "workspace/palette/root.h"
#include "workspace/workspace_harness.h"

namespace {

namespace palette = workspace::palette;

class PaletteCommandsReach : public workspace_test::WorkspaceTest {};

TEST_F(PaletteCommandsReach, EveryRowReachesAHandler) {
  const auto file = write("project/notes.txt", "one\ntwo\n");
  start(dir / "project");
  ASSERT_TRUE(open(file));
  // A confirmed row runs once the palette has handed the focus back to the editor.
  act([](workspace::Orvane& o, gui::Window& w, auto& cx) {
    workspace::palette::open_palette(o, ">", w, cx);
    workspace::palette::close_palette(o, w, cx);
  });
  const std::vector<gui::ActionTypeId> handled = window->window().available_actions();
  const std::vector<palette::PaletteCommand> commands = palette::commands();
  ASSERT_FALSE(commands.empty());
  for (const palette::PaletteCommand& command : commands)
    EXPECT_TRUE(std::find(handled.begin(), handled.end(), command.action->type_id()) !=
                handled.end())
        << "The palette's row \u201c" << command.label << "\u201d runs " << command.action->name()
        << ", which no listener the window reaches handles.";
  // And running one does what its row says.
  const auto& toggle = *std::find_if(commands.begin(), commands.end(), [](const auto& c) {
    return c.label == "Toggle Workspace Panel";
  });
  const bool open_before = workspace::workspace_open(ws());
  EXPECT_TRUE(window->window().dispatch_action_now(*toggle.action));
  EXPECT_NE(workspace::workspace_open(ws()), open_before);
}

}  // namespace
