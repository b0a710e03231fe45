#include "workspace/init.h"

#include "actions/actions.h"
#include "gui/app.h"
#include "terminal/terminal.h"
#include "workspace/browser_page/view.h"
#include "workspace/explorer/state.h"
#include "workspace/git_panel/key_bindings.h"
#include "workspace/launcher/view.h"
#include "workspace/palette/palette.h"
#include "workspace/palette/view.h"

namespace workspace {

std::vector<Result<gui::KeyBinding>> key_bindings() {
  using gui::KeyBinding;
  using namespace orvane;
  return {
      KeyBinding::make<ToggleWorkspace>("secondary-b"),
      KeyBinding::make<ToggleAssistant>("secondary-l"),
      KeyBinding::make<ToggleTerminal>("secondary-j"),
      KeyBinding::make<NewTerminal>("secondary-shift-j"),
      KeyBinding::make<ToggleProblems>("secondary-shift-m"),
      KeyBinding::make<NewFile>("secondary-n"),
      KeyBinding::make<OpenFolder>("secondary-o"),
      KeyBinding::make<CloseTab>("secondary-w"),
      KeyBinding::make<FocusSearch>("secondary-shift-f"),
      KeyBinding::make<NextTab>("ctrl-tab"),
      KeyBinding::make<PreviousTab>("ctrl-shift-tab"),
      KeyBinding::make<NextTab>("secondary-shift-]"),
      KeyBinding::make<PreviousTab>("secondary-shift-["),
      // The keys the settings modal names, pressed without Shift: no other context binds
      // them and the terminal sends no byte for them. Before the shifted ones, which the
      // menus show.
      KeyBinding::make<ZoomIn>("secondary-="),
      KeyBinding::make<ZoomOut>("secondary--"),
      KeyBinding::make<ZoomIn>("secondary-shift-+"),
      KeyBinding::make<ZoomIn>("secondary-shift-="),
      KeyBinding::make<ZoomIn>("secondary-+"),
      KeyBinding::make<ZoomOut>("secondary-shift--"),
      KeyBinding::make<ZoomOut>("secondary-shift-_"),
      KeyBinding::make<ZoomOut>("secondary-_"),
      KeyBinding::make<ResetZoom>("secondary-0"),
      KeyBinding::make<ToggleFullScreen>("f11"),
      KeyBinding::make<CancelSidebarDrag>("escape"),
      KeyBinding::make<ToggleSettings>("secondary-,"),
      KeyBinding::make<SplitRight>("secondary-\\"),
      KeyBinding::make<SplitDown>("secondary-shift-\\"),
      KeyBinding::make<SplitDown>("secondary-|"),
      KeyBinding::make<CloseSettings>("escape", "Settings"),
  };
}

void init(gui::App& app) {
  // The explorer, palette, launcher and browser page register theirs here, in this
  // order, once they exist; selectable text binds with the widgets.
  app.bind_keys({gui::KeyBinding::make<saved::SaveToGroup>("secondary-alt-s", "Editor")});
  explorer::key_bindings(app);
  app.bind_keys(palette::key_bindings());
  app.bind_keys(launcher::launcher_key_bindings());
  terminal::key_bindings(app);
  git_panel::key_bindings(app);
  browser_page::key_bindings(app);
  app.bind_keys(key_bindings());
}

}  // namespace workspace
