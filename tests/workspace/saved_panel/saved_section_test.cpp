// The Saved section driven through the window: groups named in place from the new-group
// button, from a drop on the header and from the explorer's "Save to" rows; the Saved
// menu's rows and what they do; and the folds growing and shrinking per toggle.
#include <gtest/gtest.h>

#include "editor/operations.h"
#include "ui/theme.h"
#include "workspace/explorer/explorer_harness.h"
#include "workspace/explorer/state.h"
#include "workspace/opening.h"
#include "workspace/saved_panel/state.h"
#include "workspace/saved_panel/store.h"
#include "workspace/tabs/root.h"

namespace {

using namespace workspace_test;
using workspace::saved_panel::Group;
using workspace::saved_panel::Item;

class SavedSectionTest : public ExplorerWindowTest {
 protected:
  // Groups stored for "proj" before it opens.
  void seed(const std::vector<Group>& groups) {
    fs::create_directories(proj());
    EXPECT_TRUE(workspace::saved_panel::save_groups(proj(), groups).ok());
  }
  static Item whole(const std::string& path) { return Item{path, std::nullopt, "", std::nullopt}; }
  const std::vector<Group>& groups() const { return active(ws())->groups; }
  std::vector<Group> stored() const { return workspace::saved_panel::load_groups(proj()); }
  const workspace::SavedPanelState& saved() const { return workspace::saved_panel::state(ws()); }
  bool naming() const { return saved().naming.has_value(); }
  std::string naming_text() const { return saved().naming->input.read(app->app()).text().str(); }
  void saved_menu(const std::string& label) {
    const auto items = menu_labels("saved-menu");
    auto found = std::find(items.begin(), items.end(), label);
    ASSERT_NE(found, items.end()) << label << " among " << ::testing::PrintToString(items);
    click("saved-menu-item-" + std::to_string(found - items.begin()));
    settle();
  }
  // Types into the focused input as keys do.
  void keys(const std::string& text) {
    window->simulate_input(text);
    frame();
  }
  void enter() {
    window->simulate_keystrokes("enter");
    frame();
  }
  float height(const std::string& id) {
    const auto b = window->bounds_of(id);
    return b ? b->size.height : -1;
  }
};

TEST_F(SavedSectionTest, TheNewGroupButtonNamesAGroupInPlace) {
  write("proj/a.txt", "a");
  open_project();
  // No group yet: the hint and the button, shown without hovering.
  EXPECT_NE(texts_in("saved-header").find("Saved"), std::string::npos);
  EXPECT_TRUE(window->bounds_of("saved-new-group"));
  click("saved-new-group");
  ASSERT_TRUE(naming());
  EXPECT_TRUE(saved().section_shown);  // the button did not fold the section
  EXPECT_TRUE(window->bounds_of("saved-naming"));
  // Only spaces: Enter does nothing; a name creates the group, stored at once.
  keys("   ");
  enter();
  EXPECT_TRUE(naming());
  EXPECT_TRUE(groups().empty());
  keys(" Work ");
  enter();
  EXPECT_FALSE(naming());
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(groups()[0].name, "Work");
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(saved().last_group, 0u);
  EXPECT_TRUE(workspace::explorer::state(ws()).focus.is_focused(window->window()));
  EXPECT_TRUE(window->bounds_of("saved-group-0"));
  // The same name again gets the next free one; Escape closes without a change.
  click("saved-new-group");
  keys("Work");
  enter();
  EXPECT_EQ(groups()[1].name, "Work 2");
  click("saved-new-group");
  keys("Gone");
  window->simulate_keystrokes("escape");
  frame();
  EXPECT_FALSE(naming());
  EXPECT_EQ(groups().size(), 2u);
}

TEST_F(SavedSectionTest, ADropOnTheHeaderGoesToTheCurrentGroupOrNamesTheFirst) {
  write("proj/a.txt", "a");
  write("proj/b.txt", "b");
  open_project();
  drag(row(proj() / "a.txt"), "saved-header");
  ASSERT_TRUE(naming());
  EXPECT_TRUE(groups().empty());
  keys("Inbox");
  enter();
  ASSERT_EQ(groups().size(), 1u);
  ASSERT_EQ(groups()[0].items.size(), 1u);
  EXPECT_EQ(groups()[0].items[0].path, "a.txt");
  // With a group, the drop lands in it; the explorer did not move the file.
  drag(row(proj() / "b.txt"), "saved-header");
  EXPECT_FALSE(naming());
  EXPECT_EQ(groups()[0].items.size(), 2u);
  EXPECT_TRUE(fs::exists(proj() / "b.txt"));
}

TEST_F(SavedSectionTest, TheMenuRenamesResetsRemovesAndDeletes) {
  write("proj/main.rs", "fn main() {}\n");
  seed({{"Work", {whole("main.rs")}, true}, {"Later", {}, true}});
  open_project();
  right_click("saved-group-0");
  EXPECT_FALSE(workspace::explorer::state(ws()).menu);  // the explorer's own menu stayed shut
  EXPECT_EQ(menu_labels("saved-menu"),
            (std::vector<std::string>{"New Group\u2026", "Rename\u2026", "Delete Group"}));
  saved_menu("Rename\u2026");
  ASSERT_TRUE(naming());
  EXPECT_EQ(naming_text(), "Work");
  keys("Focus");  // the whole old name was selected
  enter();
  EXPECT_EQ(groups()[0].name, "Focus");
  EXPECT_EQ(stored()[0].name, "Focus");

  // An entry without a label has two rows; named, it has three.
  right_click("saved-item-0-0");
  EXPECT_EQ(menu_labels("saved-menu"),
            (std::vector<std::string>{"Rename\u2026", "Remove from Group"}));
  saved_menu("Rename\u2026");
  EXPECT_EQ(naming_text(), "main.rs");
  keys("Entry point");
  enter();
  EXPECT_EQ(groups()[0].items[0].label, "Entry point");
  EXPECT_NE(texts_in("saved-item-0-0").find("Entry point"), std::string::npos);
  right_click("saved-item-0-0");
  EXPECT_EQ(menu_labels("saved-menu"),
            (std::vector<std::string>{"Rename\u2026", "Reset Name", "Remove from Group"}));
  saved_menu("Reset Name");
  EXPECT_FALSE(groups()[0].items[0].label);
  EXPECT_FALSE(stored()[0].items[0].label);
  // Naming an entry after its file leaves it without a label.
  right_click("saved-item-0-0");
  saved_menu("Rename\u2026");
  keys("main.rs");
  enter();
  EXPECT_FALSE(groups()[0].items[0].label);

  right_click("saved-item-0-0");
  saved_menu("Remove from Group");
  EXPECT_TRUE(groups()[0].items.empty());
  EXPECT_TRUE(stored()[0].items.empty());
  right_click("saved-group-0");
  saved_menu("Delete Group");
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(groups()[0].name, "Later");
  EXPECT_FALSE(saved().last_group);
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(SavedSectionTest, TheMenuClosesOnAPressOutsideAndFadesWithItsRows) {
  seed({{"Work", {}, true}});
  open_project();
  click("saved-new-group");
  ASSERT_TRUE(naming());
  // A right press on a row closes the name input and opens the menu.
  right_click("saved-group-0");
  EXPECT_FALSE(naming());
  const auto rows = menu_labels("saved-menu");
  ASSERT_EQ(rows.size(), 3u);
  window->simulate_mouse_down({1100, 700});
  window->simulate_mouse_up({1100, 700});
  frame();
  EXPECT_FALSE(saved().menu);
  EXPECT_EQ(menu_labels("saved-menu"), rows);
  click("saved-menu-item-2");  // "Delete Group" while fading: nothing happens
  EXPECT_EQ(groups().size(), 1u);
  app->advance_clock(gui::milliseconds(140));
  frame();
  EXPECT_TRUE(menu_labels("saved-menu").empty());
}

TEST_F(SavedSectionTest, TheExplorerMenuSavesToTheFirstSixGroupsOrANewOne) {
  write("proj/a.txt", "a");
  fs::create_directories(dir / "proj/lib");
  std::vector<Group> nine;
  for (int i = 1; i <= 9; ++i) nine.push_back({"g" + std::to_string(i), {}, true});
  seed(nine);
  open_project();
  right_click(row(proj() / "a.txt"));
  auto labels = menu_labels();
  const auto copy_path = std::find(labels.begin(), labels.end(), "Copy Path");
  ASSERT_NE(copy_path, labels.end());
  EXPECT_EQ(std::vector<std::string>(copy_path + 1, labels.end()),
            (std::vector<std::string>{"Save to \u201cg1\u201d", "Save to \u201cg2\u201d",
                                      "Save to \u201cg3\u201d", "Save to \u201cg4\u201d",
                                      "Save to \u201cg5\u201d", "Save to \u201cg6\u201d",
                                      "Save to New Group\u2026", "Delete"}));
  menu("Save to \u201cg3\u201d");
  ASSERT_EQ(groups()[2].items.size(), 1u);
  EXPECT_EQ(groups()[2].items[0].path, "a.txt");
  EXPECT_EQ(saved().last_group, 2u);

  // A folder has no "Save to" rows.
  right_click(row(proj() / "lib"));
  labels = menu_labels();
  EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                          [](const std::string& l) { return l.starts_with("Save to"); }),
            0);
  window->simulate_keystrokes("escape");
  settle();

  right_click(row(proj() / "a.txt"));
  menu("Save to New Group\u2026");
  ASSERT_TRUE(naming());
  keys("Fresh");
  enter();
  ASSERT_EQ(groups().size(), 10u);
  EXPECT_EQ(groups()[9].name, "Fresh");
  ASSERT_EQ(groups()[9].items.size(), 1u);
  EXPECT_EQ(saved().last_group, 9u);
}

TEST_F(SavedSectionTest, FoldsGrowAndShrinkOncePerToggle) {
  for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) write(std::string("proj/") + f, "");
  seed({{"Open", {whole("a.txt"), whole("b.txt"), whole("c.txt"), whole("d.txt")}, true},
        {"Shut", {whole("a.txt")}, false}});
  open_project();
  // Never toggled: as stored, with no animation.
  EXPECT_TRUE(window->bounds_of("saved-item-0-3"));
  EXPECT_FALSE(window->bounds_of("saved-item-1-0"));
  EXPECT_FALSE(window->bounds_of("saved-fold-group-0-0"));

  const float full = 4 * 24;
  click("saved-group-0");
  EXPECT_FALSE(groups()[0].open);
  EXPECT_FALSE(stored()[0].open);
  EXPECT_NEAR(height("saved-fold-group-0-1"), full, 0.5f);
  app->advance_clock(gui::milliseconds(40));
  frame();
  const float closing = height("saved-fold-group-0-1");
  EXPECT_GT(closing, 0);
  EXPECT_LT(closing, full * 0.5f);
  app->advance_clock(gui::milliseconds(120));
  frame();
  EXPECT_NEAR(height("saved-fold-group-0-1"), 0, 0.5f);

  // Opened again: a new fold grows from nothing over 200 ms, then takes its natural height.
  click("saved-group-0");
  EXPECT_NEAR(height("saved-fold-group-0-2"), 0, 0.5f);
  app->advance_clock(gui::milliseconds(60));
  frame();
  const float opening = height("saved-fold-group-0-2");
  EXPECT_GT(opening, full * 0.5f);
  EXPECT_LT(opening, full);
  settle();
  EXPECT_NEAR(height("saved-fold-group-0-2"), full, 0.5f);

  // An entry added to the untoggled, shut group opens it from zero height once.
  right_click(row(proj() / "b.txt"));
  const auto labels = menu_labels();
  const auto shut = std::find(labels.begin(), labels.end(), "Save to \u201cShut\u201d");
  ASSERT_NE(shut, labels.end());
  click("explorer-menu-item-" + std::to_string(shut - labels.begin()));
  EXPECT_TRUE(groups()[1].open);
  EXPECT_NEAR(height("saved-fold-group-1-0"), 0, 0.5f);
  settle();
  EXPECT_NEAR(height("saved-fold-group-1-0"), 2 * 24, 0.5f);

  // The header folds the whole section: its rows shrink away together.
  click("saved-header");
  EXPECT_FALSE(saved().section_shown);
  app->advance_clock(gui::milliseconds(40));
  frame();
  EXPECT_LT(height("saved-fold-section-1"), (2 + 4 + 2) * 24 * 0.5f);
  settle();
  EXPECT_NEAR(height("saved-fold-section-1"), 0, 0.5f);
}

// A saved row marks where the active editor stands: its file, or for a range the cursor's
// line within it. The explorer draws again for a tab switch or a cursor move only when a
// mark moves, and not at all for typing.
TEST_F(SavedSectionTest, TheExplorerDrawsAgainOnlyWhenASavedRowsMarkMoves) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line " + std::to_string(i) + "\n";
  for (const char* f : {"a.txt", "b.txt", "far/c.txt", "far/d.txt"})
    write(std::string("proj/") + f, lines);
  seed({{"Work",
         {whole("a.txt"), Item{"b.txt", std::pair<uint64_t, uint64_t>{5, 9}, "", {}}},
         true}});
  open_project();
  for (const char* f : {"a.txt", "b.txt", "far/c.txt", "far/d.txt"}) {
    act([&](auto& o, auto& w, auto& cx) { workspace::open_path(o, proj() / f, w, cx); });
    settle();
  }
  const gui::EntityId explorer = workspace::explorer::state(ws()).view.id();
  const auto drew = [&](const std::function<void()>& step) {
    const uint64_t before = window->window().renders_of(explorer);
    step();
    settle();
    return window->window().renders_of(explorer) > before;
  };
  const auto to_tab = [&](size_t tab) {
    return [this, tab] {
      act([&](auto& o, auto& w, auto& cx) { workspace::tabs::activate_tab(o, tab, w, cx); });
    };
  };
  const auto in_active =
      [&](const std::function<void(editor::Editor&, gui::Context<editor::Editor>&)>& fn) {
        return [this, fn] {
          active_editor(ws())->update(app->app(), fn);
          app->run_until_parked();
        };
      };
  const auto cursor_to = [&](size_t line) {
    return in_active([line](auto& e, auto& cx) { editor::move_cursor(e, {line, 0}, false, cx); });
  };
  const auto type = in_active(
      [](auto& e, auto& cx) { editor::insert_text(e, "x", editor::EditKind::Typing, cx); });
  // Which rows show the mark, away from the pointer's hover.
  const auto marked = [&](const std::string& id) {
    const auto b = window->bounds_of(id);
    return b && (window->pixel({b->right() - 4, b->center().y}) & 0xffffff) == ui::theme::selected;
  };
  // Neither file of the switch is saved, nor a row of the tree (their folder is shut).
  EXPECT_FALSE(drew(to_tab(2))) << "far/d.txt to far/c.txt";
  EXPECT_TRUE(drew(to_tab(0))) << "to a.txt, saved whole";
  EXPECT_TRUE(marked("saved-item-0-0"));
  EXPECT_FALSE(drew(type)) << "typing in a.txt";
  EXPECT_TRUE(drew(to_tab(1))) << "to b.txt, whose lines 6-10 are saved";
  EXPECT_FALSE(drew(type)) << "typing in b.txt, on its first line";
  EXPECT_FALSE(marked("saved-item-0-1"));
  EXPECT_TRUE(drew(cursor_to(6))) << "into the saved lines";
  EXPECT_TRUE(marked("saved-item-0-1"));
  EXPECT_FALSE(marked("saved-item-0-0"));
  EXPECT_FALSE(drew(cursor_to(8))) << "within them";
  EXPECT_FALSE(drew(type)) << "typing within them";
  EXPECT_TRUE(drew(cursor_to(12))) << "out of them";
}

}  // namespace
