/*
 * Builds the application, window and root view a test drives, and reaches the root's state for it.
 * A test calls start first, since the other window and root methods use what it creates; act then
 * carries changes to the root and drains the UI queue.
 */
#include "workspace/workspace_harness.h"

#include "editor/facts.h"
#include "editor/operations.h"
#include "settings/settings.h"
#include "ui/assets.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"

namespace workspace_test {

void WorkspaceTest::load_own_settings() {
  // The capture is evaluated before the load below, so the destructor puts back the settings found
  // here.
  restore_settings = [found = settings::current()] { settings::replace_current(found); };
  settings::load();
}

void WorkspaceTest::start(std::optional<fs::path> arg) {
  // The window and root handle are dropped while the application they belong to still exists.
  window.reset();
  root = {};
  app = std::make_unique<gui::test::TestApp>();
  if (with_icons) app->app().set_asset_source(ui::asset_source());
  open_root(std::move(arg));
}

void WorkspaceTest::open_root(std::optional<fs::path> arg) {
  window = std::make_unique<gui::test::TestWindow>(app->open_window(
      [&](gui::Window& w, gui::App& a) {
        // Kept so that ws and act reach the newest window's root.
        root = a.create<workspace::Orvane>([&](Cx& cx) { return workspace::Orvane(arg, w, cx); });
        return gui::AnyView(root);
      },
      window_size));
}

const workspace::Orvane& WorkspaceTest::ws() const {
  return root.read(app->app());
}

void WorkspaceTest::act(const std::function<void(workspace::Orvane&, gui::Window&, Cx&)>& fn) {
  root.update(app->app(), [&](workspace::Orvane& o, Cx& cx) { fn(o, window->window(), cx); });
  app->run_until_parked();
}

std::optional<workspace::Tab> WorkspaceTest::open(const fs::path& path) {
  std::optional<workspace::Tab> tab;
  act([&](auto& o, auto& w, auto& cx) { tab = workspace::open_path(o, path, w, cx); });
  return tab;
}

void WorkspaceTest::type_into(const workspace::Tab& tab, const std::string& text) {
  // Unlike act, this leaves the UI queue undrained.
  tab.update(app->app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    editor::insert_text(e, text, editor::EditKind::Typing, cx);
  });
}

std::vector<std::string> WorkspaceTest::tab_names(const workspace::Project& p) const {
  std::vector<std::string> names;
  // Every tab needs a path; p/a.rs gives "a.rs".
  for (const auto& t : p.tabs)
    names.push_back(editor::path_of(t.read(app->app()))->filename().string());
  return names;
}

}  // namespace workspace_test
