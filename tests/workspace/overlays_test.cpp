// The small overlays as a user drives them: every setting of the settings modal changed
// by a click or a drag and found in settings.json and in the window, the font pickers
// with their filter, a project renamed and given an icon through its tile's menu (and
// still so after a restart), a project removed after the confirmation, and the image
// panel's details for a good and a damaged image.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "editor/painted_texts.h"
#include "settings/fonts.h"
#include "settings/settings.h"
#include "support/element_host.h"
#include "ui/assets.h"
#include "ui/widgets.h"
#include "workspace/dock/state.h"
#include "workspace/init.h"
#include "workspace/orvane.h"
#include "workspace/overlays.h"
#include "workspace/project_menu/menu.h"
#include "workspace/servers/install_toast.h"
#include "workspace/settings_modal.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
namespace project_menu = workspace::project_menu;
using view_test::painted_texts;
using view_test::texts_inside;

// Compares whole texts: a painted text that merely contains the wanted one does not count.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Adds a start with the program's own key bindings and pictures, and helpers that find elements by
// their id. Settings belong to the process and not to the window, so they outlive a test unless
// they are put back.
class OverlaysTest : public WorkspaceTest {
 protected:
  // Puts the settings back as they were when the fixture was made, so that a test doesn't leave
  // its fonts or theme to the next one.
  ~OverlaysTest() override { settings::replace_current(saved_settings); }

  // A start in a window tall enough for the whole settings body.
  void start_window(gui::Size size = {1400, 2400}) {
    // The old window and the handle to its view are let go before the app they belong to is
    // replaced. The folders on disk stay, so a second call in one test acts as a restart.
    window.reset();
    root = {};
    app = std::make_unique<gui::test::TestApp>();
    app->app().set_asset_source(ui::asset_source());
    // The keys of the text fields too, as the program binds them at start.
    ui::init_widgets(app->app());
    app->app().bind_keys(workspace::key_bindings());
    window = std::make_unique<gui::test::TestWindow>(app->open_window(
        [&](gui::Window& w, gui::App& a) {
          // The view is kept in the fixture's handle, through which the tests look at its state.
          // No start path is given, so the saved projects decide what opens.
          root = a.create<workspace::Orvane>(
              [&](Cx& cx) { return workspace::Orvane(std::nullopt, w, cx); });
          return gui::AnyView(root);
        },
        size));
    // Elements have bounds only after a frame was drawn, and some tests ask for them right away.
    window->draw();
  }
  // Draws first, since the bounds come from the last frame and the state may have changed after
  // it.
  bool has(const std::string& id) {
    window->draw();
    return window->bounds_of(id).has_value();
  }
  // The frame before the click gives the element its place, and the one after shows the result.
  // The ASSERT ends just this helper: the failure is recorded and the test runs on.
  void click(const std::string& id) {
    window->draw();
    ASSERT_TRUE(window->click_element(id)) << id;
    window->draw();
  }
  // Gives the texts painted within the element's bounds. A missing element is reported as a
  // failure and gives an empty list, so the caller has nothing to dereference.
  std::vector<std::string> texts_of(const std::string& id) {
    window->draw();
    auto b = window->bounds_of(id);
    EXPECT_TRUE(b) << id;
    return b ? texts_inside(window->window(), *b) : std::vector<std::string>{};
  }
  // Empty text stands for no saved settings and gives an empty object, as the parser would throw
  // on it.
  nlohmann::json settings_file() {
    const std::string text = read(config() / "settings.json");
    return text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
  }
  // The key toggles the modal, so it must be closed when this is called: pressed on an open one,
  // it would close it and fail the check.
  void open_settings() {
    window->simulate_keystrokes("ctrl-,");
    window->draw();
    ASSERT_TRUE(ws().settings_open);
  }
  // A drag on a slider strip from one fraction of it to another, then the release.
  void drag(const std::string& id, float from, float to, bool release = true) {
    // With release set to false the button stays down, and the caller has to release it at held_at
    // after checking the state in the middle of the drag.
    window->draw();
    const gui::Bounds strip = *window->bounds_of(id);
    // Fraction 0 is the left end of the strip and 1 the right end, at half its height. On a strip
    // 200 wide that starts at 50, 0.5 gives x = 150.
    const auto at = [&](float f) {
      return gui::Point{strip.left() + f * strip.size.width, strip.center().y};
    };
    window->simulate_mouse_down(at(from));
    held_at = at(to);
    window->simulate_mouse_move(held_at, gui::MouseButton::Left);
    if (release) window->simulate_mouse_up(held_at);
    window->draw();
  }
  // Where the pointer stopped in the last drag, kept for a release that comes later.
  gui::Point held_at;

  // Filled while the fixture is built, before a test can change a setting.
  settings::Settings saved_settings = settings::current();
};

TEST_F(OverlaysTest, EachSwitchOfTheModalLandsInSettingsJsonAndTheWindow) {
  start_window();
  open_settings();
  struct Case {
    const char* row;
    const char* key;
    bool settings::Settings::*field;
  };
  // Each row joins the prefix of the element ids, the key in the file and the field in memory, so
  // one click can be checked in both places. The pill ending in "-1" turns the setting on and the
  // one ending in "-0" turns it off.
  const Case cases[] = {
      {"file-icons", "file_icons", &settings::Settings::file_icons},
      {"folder-icons", "folder_icons", &settings::Settings::folder_icons},
      {"blink", "cursor_blink", &settings::Settings::cursor_blink},
      {"format-on-save", "format_on_save", &settings::Settings::format_on_save},
      {"minimap", "minimap", &settings::Settings::minimap},
      {"ai-completions", "ai_completions", &settings::Settings::ai_completions},
  };
  for (const Case& c : cases) {
    // Each row's default value first, so that the selected pill is clicked again too,
    // which writes the file again.
    const bool first = settings::current().*c.field;
    // A setting that starts as true is clicked "on" and then "off". The second click leaves it at
    // the opposite of its first value.
    for (const bool value : {first, !first}) {
      SCOPED_TRACE(std::string(c.row) + (value ? " on" : " off"));
      // With the file gone, the value found below must have been written by this very click, and
      // not by an earlier one.
      fs::remove(config() / "settings.json");
      click(std::string(c.row) + (value ? "-1" : "-0"));
      EXPECT_EQ(settings::current().*c.field, value);
      EXPECT_EQ(settings_file()[c.key], value);
    }
  }
  // The theme: the window's background and the rows it brings.
  EXPECT_FALSE(has("opacity"));
  click("theme-1");
  // The opacity row was absent under the first theme and comes with this one.
  EXPECT_EQ(settings_file()["theme"], "transparent");
  EXPECT_NE(window->platform().background, gui::WindowBackgroundAppearance::Opaque);
  ASSERT_TRUE(has("opacity"));
  EXPECT_TRUE(contains(texts_of("settings-body"),
                       "Lets the desktop show through. Needs a "
                       "compositor; on X11 without one the window "
                       "stays dark"));
  click("blur-0");
  EXPECT_FALSE(settings::current().blur);
  EXPECT_EQ(settings_file()["blur"], false);
  // Back on the opaque theme the window's background follows and the row for the opacity leaves
  // again.
  click("theme-0");
  EXPECT_EQ(window->platform().background, gui::WindowBackgroundAppearance::Opaque);
  EXPECT_FALSE(has("opacity"));
}

// A slider has two effects at two times: moving it changes what is shown, and letting go writes
// the file. Holding the button between the two lets the test tell them apart.
TEST_F(OverlaysTest, SlidersApplyWhileDraggedAndSaveOnRelease) {
  fs::create_directories(dir / "p");
  write_projects("* " + (dir / "p").string() + "\n");
  start_window();
  ASSERT_TRUE(open(write("p/a.txt", "editor_marker\n")));
  // Reads the size from the painted line itself, so it shows what the editor really draws and not
  // just what the setting says. Without such a line it gives 0, which none of the expected sizes
  // is.
  const auto marker_size = [&] {
    window->draw();
    for (const auto& t : test_support::painted<gui::TextPrim>(window->window()))
      if (t.line && t.line->text == "editor_marker") return t.line->font_size;
    return 0.0f;
  };
  EXPECT_EQ(marker_size(), 12.5f);
  open_settings();
  EXPECT_TRUE(contains(texts_of("settings-body"), "12.5 px"));
  // Mid-drag: the running settings and the editor change, the file does not.
  drag("editor-font", 0.5f, 1.0f, false);
  // The right end of the strip stands for the largest size, 28.
  EXPECT_EQ(settings::current().editor_font_size, 28);
  EXPECT_EQ(marker_size(), 28);
  EXPECT_FALSE(settings_file().contains("editor_font_size"));
  // Letting go at the same point changes no value, so what appears in the file comes from the
  // release.
  window->simulate_mouse_up(held_at);
  EXPECT_EQ(settings_file()["editor_font_size"], settings::current().editor_font_size);
  drag("terminal-font", 0.5f, 0.0f);
  // The left end stands for the smallest size, 8.
  EXPECT_EQ(settings::current().terminal_font_size, 8);
  EXPECT_EQ(settings_file()["terminal_font_size"], 8);

  // The zoom follows the knob while it is held, and ends a panel resize under way.
  act([](auto& o, auto&, auto&) {
    // The resize is put in place by hand, as if a panel's edge were being dragged when the zoom
    // changes.
    workspace::dock::state(o).dock_resize = workspace::dock::DockResize{
        workspace::PanelKind::Workspace, workspace::DockSide::Left, 10, 304};
  });
  drag("zoom", 0.33f, 1.0f, false);
  // The right end is 200 percent, which doubles the text unit from 16 to 32.
  EXPECT_EQ(ws().zoom_percent, 200);
  EXPECT_EQ(window->window().rem_size(), 32);
  EXPECT_FALSE(workspace::dock::state(ws()).dock_resize);
  window->simulate_mouse_up(held_at);
  window->draw();
  // The release must leave the zoom where the drag put it, although the strip itself was laid out
  // anew at twice the size.
  EXPECT_EQ(ws().zoom_percent, 200);
  EXPECT_EQ(window->window().rem_size(), 32);

  // The opacity slider exists only under this theme, so the theme has to be chosen before the
  // drag. Its left end is 20, not 0.
  click("theme-1");
  drag("opacity", 0.5f, 0.0f);
  EXPECT_EQ(settings::current().opacity, 20);
  EXPECT_EQ(settings_file()["opacity"], 20);

  // Everything back, the zoom included.
  click("settings-reset");
  // A settings object built without arguments holds the defaults, so this compares all compared
  // fields at once.
  EXPECT_EQ(settings::current(), settings::Settings{});
  EXPECT_EQ(settings_file()["theme"], "dark");
  // The zoom is kept by the view and not in the settings object, so it needs a check of its own:
  // 16 is 100 percent.
  EXPECT_EQ(window->window().rem_size(), 16);
}

TEST_F(OverlaysTest, ModalClosesByEscapeBackdropAndButtonButNotOnTheCard) {
  start_window({1200, 800});
  open_settings();
  // The card's bounds are taken once and serve for a point inside it and one outside.
  const gui::Bounds card = *window->bounds_of("settings-card");
  // Four pixels in from the corner is on the card itself. The press must stop there and not reach
  // the backdrop behind it.
  window->simulate_click({card.left() + 4, card.top() + 4});
  EXPECT_TRUE(has("settings-card"));
  // Twenty pixels to the left of the card is the backdrop, where a press closes the modal.
  window->simulate_click({card.left() - 20, card.center().y});
  EXPECT_FALSE(ws().settings_open);
  EXPECT_FALSE(has("settings-backdrop"));

  open_settings();
  window->simulate_keystrokes("escape");
  EXPECT_FALSE(ws().settings_open);
  open_settings();
  click("settings-close");
  EXPECT_FALSE(ws().settings_open);
  // The toggle closes it with a picker unfolded; the next opening shows it folded.
  open_settings();
  click("ui-font");
  EXPECT_TRUE(workspace::font_picker(ws()));
  // The key is pressed while the list of fonts is open, so this way of closing has to fold the
  // list as well.
  window->simulate_keystrokes("ctrl-,");
  open_settings();
  EXPECT_FALSE(workspace::font_picker(ws()));
}

// The window under the modal is not drawn again for it: the rail's settings button still
// shows pressed while the modal is open (under its backdrop), and plain once it closes.
TEST_F(OverlaysTest, RailSettingsButtonShowsPressedOnlyWhileTheModalIsOpen) {
  start_window({1200, 800});
  const std::optional<gui::Bounds> button = window->bounds_of("settings");
  ASSERT_TRUE(button);
  // A point close to the top edge, away from the middle of the button, so that its face is
  // measured.
  const gui::Point edge{button->center().x, button->top() + 2};
  const uint32_t plain = window->pixel(edge);
  // Takes one channel of 8 bits out of the pixel. The shifts 0, 8 and 16 used below are the three
  // colours, and the top byte, the alpha, is not compared.
  const auto channel = [](uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); };
  open_settings();
  // The pressed face (0x313131) under the backdrop's 45% black.
  const uint32_t pressed = window->pixel(edge);
  // Black at 45 percent leaves 55 percent of the colour: 0x31 is 49, and 49 * 55 / 100 gives 26.
  // The 3 allows for rounding.
  for (int shift : {0, 8, 16}) EXPECT_NEAR(channel(pressed, shift), 0x31 * 55 / 100, 3);
  window->simulate_keystrokes("escape");
  window->draw();
  // The pixel must be exactly as before, not just close to it.
  EXPECT_EQ(window->pixel(edge), plain);
}

TEST_F(OverlaysTest, FontChosenFromTheFilteredList) {
  start_window();
  open_settings();
  click("code-font");
  ASSERT_EQ(workspace::font_picker(ws()), workspace::FontPickerKind::Code);
  // The row of the default has the number -1, so its id ends in two dashes and a 1.
  EXPECT_TRUE(has("code-font-" + std::to_string(int64_t{-1})));  // "System default"
  // The text goes to the filter without a click on it first, since unfolding the list gives it the
  // keys. It is typed in capitals to show that case doesn't matter.
  window->simulate_input("DEJAVU SANS M");
  window->draw();
  EXPECT_FALSE(has("code-font-" + std::to_string(int64_t{-1})));
  // The expected list comes from the machine's own fonts through the same filter, so the test
  // doesn't depend on which families are installed beyond a first match.
  const auto listed =
      workspace::settings_modal::matching_fonts("DEJAVU SANS M", settings::installed_fonts());
  ASSERT_FALSE(listed.empty());
  EXPECT_TRUE(contains(texts_of("code-font-1"), std::string(listed[0].view())));
  // Choosing a family applies it, saves it, folds the list and gives the focus back to the modal,
  // so that the next key reaches the modal again.
  click("code-font-1");
  ASSERT_TRUE(settings::current().code_font);
  EXPECT_EQ(settings::current().code_font->view(), listed[0].view());
  EXPECT_EQ(settings_file()["code_font"], std::string(listed[0].view()));
  EXPECT_FALSE(workspace::font_picker(ws()));
  EXPECT_TRUE(ws().settings_focus.is_focused(window->window()));

  // Enter takes the first listed family; a filter of nothing installed lists none.
  click("ui-font");
  window->simulate_input("qqqq-none");
  EXPECT_TRUE(contains(texts_of("ui-font-0"), "No installed fonts match"));
  window->simulate_keystrokes("enter");
  // With nothing listed Enter has nothing to take, and the list stays unfolded.
  EXPECT_EQ(workspace::font_picker(ws()), workspace::FontPickerKind::Interface);
  // The first click folds the list that is still open and the second unfolds it again. The filter
  // starts empty then: otherwise the next text would follow "qqqq-none" and match nothing.
  click("ui-font");
  click("ui-font");
  // A family the install step brings (fonts-dejavu-core), so the test holds on a fresh
  // machine.
  window->simulate_input("dejavu serif");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(settings::current().ui_font);
  // Just the first 12 characters are compared, the length of "DejaVu Serif", because a longer
  // family name such as a condensed one may be listed first.
  EXPECT_EQ(settings::current().ui_font->view().substr(0, 12), "DejaVu Serif");
  // Escape folds the picker first, then closes the modal.
  click("ui-font");
  window->simulate_keystrokes("escape");
  EXPECT_FALSE(workspace::font_picker(ws()));
  EXPECT_TRUE(ws().settings_open);
  window->simulate_keystrokes("escape");
  EXPECT_FALSE(ws().settings_open);
}

TEST(FontFilter, MatchesLowerCasedSubstringsInOrderUpTo200) {
  // The last name has letters outside ASCII, for which lowering the case byte by byte would not be
  // enough.
  std::vector<gui::SharedString> installed;
  for (const char* f : {"Alpha Mono", "Beta", "DejaVu Sans Mono", "Ñandú Mono"})
    installed.emplace_back(f);
  const auto names = [&](std::string_view filter) {
    std::vector<std::string> out;
    for (const auto& f : workspace::settings_modal::matching_fonts(filter, installed))
      out.emplace_back(f.view());
    return out;
  };
  // The matches keep the order of the installed list.
  EXPECT_EQ(names("MONO"),
            (std::vector<std::string>{"Alpha Mono", "DejaVu Sans Mono", "Ñandú Mono"}));
  // A filter of nothing but spaces counts as empty and lists each family.
  EXPECT_EQ(names("   "),
            (std::vector<std::string>{"Alpha Mono", "Beta", "DejaVu Sans Mono", "Ñandú Mono"}));
  EXPECT_EQ(names("ÑANDÚ"), (std::vector<std::string>{"Ñandú Mono"}));
  EXPECT_TRUE(names("zzz").empty());
  std::vector<gui::SharedString> many;
  // 250 families are more than the list shows. The first 200 are kept, numbered 0 to 199, and the
  // rest are cut off.
  for (int i = 0; i < 250; ++i) many.emplace_back("Family " + std::to_string(i));
  const auto listed = workspace::settings_modal::matching_fonts("", many);
  ASSERT_EQ(listed.size(), 200u);
  EXPECT_EQ(listed.back().view(), "Family 199");
}

TEST(SettingsFormats, PercentAndPixelTexts) {
  using workspace::settings_modal::format_percent;
  using workspace::settings_modal::format_px;
  EXPECT_EQ(format_percent(80), "80%");
  // Percentages are rounded and not cut: 79.6 gives 80.
  EXPECT_EQ(format_percent(79.6f), "80%");
  EXPECT_EQ(format_px(12.5f), "12.5 px");
  // A whole number of pixels is shown without a decimal, while 12.5 and 8.1 keep one.
  EXPECT_EQ(format_px(13), "13 px");
  EXPECT_EQ(format_px(8.1f), "8.1 px");
}

// Starts with two projects, "alpha" active at index 0 and "beta" at index 1, and works on their
// tiles in the rail.
class ProjectMenuTest : public OverlaysTest {
 protected:
  void SetUp() override {
    // The folders must exist before the start, as a line whose folder is missing doesn't become a
    // project.
    fs::create_directories(dir / "alpha");
    fs::create_directories(dir / "beta");
    write_projects("* " + (dir / "alpha").string() + "\n" + (dir / "beta").string() + "\n");
    start_window({1200, 800});
  }
  // A tile's element id is the full path of its project's root, so it stays the same when the
  // project is renamed.
  std::string tile(const char* name) { return (dir / name).string(); }
  // Presses and releases the right button on the middle of the element, which opens the menu
  // there.
  void right_press(const std::string& id) {
    window->draw();
    const gui::Point at = window->center_of(id);
    window->simulate_mouse_down(at, gui::MouseButton::Right);
    window->simulate_mouse_up(at, gui::MouseButton::Right);
    window->draw();
  }
  std::string projects_txt() { return read(config() / "projects.txt"); }
  // A closed menu or editor fades for 0.13 s before it is no longer drawn.
  void fade_out() { app->advance_clock(gui::milliseconds(130)); }
};

TEST_F(ProjectMenuTest, RenamedAndGivenAnIconSurvivingARestart) {
  right_press(tile("beta"));
  ASSERT_TRUE(has("project-menu"));
  click("project-menu-item-0");
  ASSERT_TRUE(has("project-editor"));
  // The editor is already open while the menu is still fading, so both are drawn for a moment.
  EXPECT_TRUE(has("project-menu"));
  fade_out();
  EXPECT_FALSE(has("project-menu"));
  // The whole name is selected: typing replaces it, and the project follows at once.
  window->simulate_input("Gamma");
  EXPECT_EQ(ws().projects[1].name, "Gamma");
  // The name follows the typing in memory, but the file waits until the editor is closed. The
  // icon, in contrast, is written as soon as it is clicked.
  EXPECT_EQ(projects_txt().find("name="), std::string::npos);
  click("project-icon-8");
  EXPECT_EQ(ws().projects[1].icon, "glyph:git-branch");
  EXPECT_NE(projects_txt().find("\ticon=glyph:git-branch"), std::string::npos);
  // The highlight slides from cell 0 to column 0 of row 1 over 0.11 s.
  EXPECT_TRUE(workspace::overlay_state(ws()).project_icon_change.changed_at);
  window->simulate_keystrokes("enter");
  // The state is cleared at once by Enter, while the element is drawn until its fade is over,
  // hence the two separate checks.
  EXPECT_FALSE(workspace::overlay_state(ws()).project_editor);
  fade_out();
  EXPECT_FALSE(has("project-editor"));
  EXPECT_NE(projects_txt().find("\tname=Gamma"), std::string::npos);

  // The new start has nothing but the saved list to take the name and the icon from.
  start_window({1200, 800});
  ASSERT_EQ(ws().projects.size(), 2u);
  EXPECT_EQ(ws().projects[1].name, "Gamma");
  EXPECT_EQ(ws().projects[1].icon, "glyph:git-branch");
}

TEST_F(ProjectMenuTest, ADoubleClickOnTheRailButtonActivatesAndOpensTheEditorToRename) {
  window->draw();
  const gui::Point at = window->center_of(tile("beta"));
  // The last argument is the number of the click in its series: 1 and then 2 at the same point
  // make a double click. The first activates the project and the second opens the editor.
  window->simulate_click(at, 1);
  window->simulate_click(at, 2);
  window->draw();
  EXPECT_EQ(ws().active_project, 1u);
  ASSERT_TRUE(workspace::overlay_state(ws()).project_editor);
  EXPECT_EQ(workspace::overlay_state(ws()).project_editor->root, dir / "beta");
  // The editor opens at the point of the click.
  EXPECT_EQ(workspace::overlay_state(ws()).project_editor->position, at);
  // The whole name is selected: typing replaces it.
  window->simulate_input("Gamma");
  EXPECT_EQ(ws().projects[1].name, "Gamma");
}

TEST_F(ProjectMenuTest, ASingleClickOnTheRailButtonOpensNoEditor) {
  window->draw();
  window->simulate_click(window->center_of(tile("beta")), 1);
  EXPECT_EQ(ws().active_project, 1u);
  EXPECT_FALSE(workspace::overlay_state(ws()).project_editor);
}

TEST_F(ProjectMenuTest, EscapeRestoresNameAndIconAndResetClearsThem) {
  right_press(tile("alpha"));
  // The menu's items are numbered from 0: rename, change the icon, remove.
  click("project-menu-item-1");
  ASSERT_TRUE(has("project-editor"));
  // The project has neither a name nor an icon of its own yet, so there is nothing to reset.
  EXPECT_FALSE(has("project-reset"));
  // "Change Icon…" leaves the caret after the name.
  window->simulate_input("X");
  EXPECT_EQ(ws().projects[0].name, "alphaX");
  click("project-icon-24");
  EXPECT_EQ(ws().projects[0].icon, "logo:rust");
  // Escape takes back both changes, the typed name and the chosen icon, and the list on disk must
  // lose the icon too.
  window->simulate_keystrokes("escape");
  EXPECT_FALSE(workspace::overlay_state(ws()).project_editor);
  EXPECT_EQ(ws().projects[0].name, "alpha");
  EXPECT_FALSE(ws().projects[0].icon);
  EXPECT_EQ(projects_txt().find("icon="), std::string::npos);

  right_press(tile("alpha"));
  // Renaming selects the whole name, so "Named" replaces it and isn't put after it.
  click("project-menu-item-0");
  window->simulate_input("Named");
  click("project-icon-7");
  ASSERT_TRUE(has("project-reset"));
  click("project-reset");
  // Without a name of its own the project is called after its folder again. The editor stays open,
  // and its reset button goes away.
  EXPECT_EQ(ws().projects[0].name, "alpha");
  EXPECT_FALSE(ws().projects[0].custom_name);
  EXPECT_FALSE(ws().projects[0].icon);
  EXPECT_EQ(projects_txt().find("name="), std::string::npos);
  EXPECT_FALSE(has("project-reset"));
  // A press outside keeps what is there and closes.
  window->simulate_input("Kept");
  // An empty spot of the window, away from the rail and the editor. Unlike Escape, such a press
  // saves what was typed: it went after the restored name, hence "alphaKept".
  window->simulate_click({600, 700});
  EXPECT_FALSE(workspace::overlay_state(ws()).project_editor);
  fade_out();
  EXPECT_FALSE(has("project-editor"));
  EXPECT_NE(projects_txt().find("\tname=alphaKept"), std::string::npos);
}

TEST_F(ProjectMenuTest, RemovedAfterTheConfirmation) {
  right_press(tile("beta"));
  click("project-menu-item-2");
  // The first round is cancelled and must leave both projects in place.
  gui::PromptRequest asked = answer(1);  // "Cancel"
  EXPECT_EQ(asked.message, "Remove \u201cbeta\u201d from the sidebar?");
  EXPECT_EQ(asked.detail, "The folder and its files stay on disk.");
  EXPECT_EQ(ws().projects.size(), 2u);

  right_press(tile("beta"));
  click("project-menu-item-2");
  answer(0);  // "Remove"
  ASSERT_EQ(ws().projects.size(), 1u);
  EXPECT_EQ(ws().projects[0].root, dir / "alpha");
  EXPECT_EQ(projects_txt().find("beta"), std::string::npos);
  // Removing concerns just the list of projects: the folder is still on disk.
  EXPECT_TRUE(fs::exists(dir / "beta"));
}

TEST_F(ProjectMenuTest, AnAbsentFoldersLineStaysUntilItsProjectIsRemoved) {
  // A disk that is not mounted now: its line keeps its place, name and icon.
  const std::string disk = (dir / "disk").string();
  // The folder of the middle line is not created yet. The name and the icon follow the path on the
  // same line, each after a tab.
  write_projects("* " + (dir / "alpha").string() + "\n" + disk +
                 "\tname=Backups\ticon=glyph:zap\n" + (dir / "beta").string() + "\n");
  start_window({1200, 800});
  // Three lines give two projects, so "beta" is the second project although its line is the third.
  ASSERT_EQ(ws().projects.size(), 2u);
  // The start leaves the file as it was, with the absent folder in the middle.
  EXPECT_EQ(projects_txt(), "* " + (dir / "alpha").string() + "\n" + disk +
                                "\tname=Backups\ticon=glyph:zap\n" + (dir / "beta").string() +
                                "\n");
  right_press(tile("beta"));
  click("project-menu-item-2");
  answer(0);  // "Remove"
  // Removing "beta" rewrites the list, and the line of the absent folder has to be carried over
  // though no project stands for it.
  EXPECT_EQ(projects_txt(),
            "* " + (dir / "alpha").string() + "\n" + disk + "\tname=Backups\ticon=glyph:zap\n");

  // Mounted again, it is a project of the next start, and removing it drops the line.
  fs::create_directories(disk);
  // Now that the folder exists, the same line gives a project with the name and icon it kept.
  start_window({1200, 800});
  ASSERT_EQ(ws().projects.size(), 2u);
  EXPECT_EQ(ws().projects[1].name, "Backups");
  EXPECT_EQ(ws().projects[1].icon, "glyph:zap");
  right_press(disk);
  click("project-menu-item-2");
  answer(0);
  EXPECT_EQ(projects_txt(), "* " + (dir / "alpha").string() + "\n");
}

TEST_F(ProjectMenuTest, SecondTileMovesTheMenuAndAPressOutsideClosesIt) {
  // The menu opens down and to the right of the lower tile, clear of the upper one.
  right_press(tile("beta"));
  ASSERT_TRUE(workspace::overlay_state(ws()).project_menu);
  EXPECT_EQ(workspace::overlay_state(ws()).project_menu->root, dir / "beta");
  // The second press comes while the first menu is still open: one menu is left, and it belongs to
  // the tile pressed last.
  right_press(tile("alpha"));
  ASSERT_TRUE(workspace::overlay_state(ws()).project_menu);
  EXPECT_EQ(workspace::overlay_state(ws()).project_menu->root, dir / "alpha");
  EXPECT_EQ(workspace::overlay_state(ws()).project_menu->position,
            window->center_of(tile("alpha")));
  window->simulate_click({600, 700});
  EXPECT_FALSE(workspace::overlay_state(ws()).project_menu);
}

// Saved icons are names, while the elements are numbered, so the order of this list is fixed here.
// The other tests click by these indices, as 8 for the branch and 24 for the Rust logo.
TEST(ProjectIcons, ChoicesIndicesAndCells) {
  const auto& choices = project_menu::icon_choices();
  ASSERT_EQ(choices.size(), 48u);
  // The first choice is no icon, which is why a project without one has the index 0.
  EXPECT_FALSE(choices[0]);
  EXPECT_EQ(choices[8], "glyph:git-branch");
  EXPECT_EQ(choices[24], "logo:rust");
  EXPECT_EQ(choices[47], "logo:database");
  EXPECT_EQ(project_menu::icon_choice_index(std::nullopt), 0u);
  EXPECT_EQ(project_menu::icon_choice_index("glyph:zap"), 7u);
  // A name that is not among the choices has no index, which keeps it apart from index 0.
  EXPECT_FALSE(project_menu::icon_choice_index("glyph:unknown"));
  // Eight cells make a row, each 1.75 from the next. Index 7 is the last of row 0, at 7 * 1.75 =
  // 12.25, and index 24 begins row 3, at 3 * 1.75 = 5.25.
  EXPECT_EQ(project_menu::icon_cell_position(7), (gui::Point{12.25f, 0}));
  EXPECT_EQ(project_menu::icon_cell_position(24), (gui::Point{0, 5.25f}));
}

// Opens pictures in a project that holds nothing else, and reads the panel's texts once it has
// come to rest.
class ImagePanelTest : public OverlaysTest {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "pics");
    write_projects("* " + (dir / "pics").string() + "\n");
    start_window({1200, 800});
  }
  // The texts once the panel's slide and the picture's fade have run.
  std::vector<std::string> drawn() {
    // One second on the manual clock takes the place of real waiting.
    app->advance_clock(gui::milliseconds(1000));
    window->draw();
    std::vector<std::string> out;
    for (const auto& t : painted_texts(window->window())) out.push_back(t.text);
    return out;
  }
};

// A 3 × 2 PNG, 73 bytes.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03"
    "\x00\x00\x00\x02\x08\x02\x00\x00\x00\x12\x16\xf1\x4d\x00\x00\x00\x10\x49\x44\x41"
    "\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x41\x0c\x70\x16\x00\x41\xd2\x05\xfb\x87\xf0\xb9"
    "\x48\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    73);

// A picture that cannot be decoded leaves its frame empty: nothing is drawn in its place.
TEST_F(ImagePanelTest, ImageShowsSizeAndDimensionsAndADamagedOneAnEmptyFrame) {
  // The capitals in the ending show that its case doesn't matter here either.
  const fs::path good = write("pics/dot.PNG", kPng);
  open(good);
  ASSERT_TRUE(ws().image_view);
  EXPECT_EQ(ws().image_view->pixel_size, (std::pair<uint32_t, uint32_t>{3, 2}));
  app->run_until_parked();
  const auto texts = drawn();
  EXPECT_TRUE(contains(texts, "dot.PNG"));
  // The line joins the width, the height and the file's length: 3 by 2 pixels and the 73 bytes of
  // the constant above.
  EXPECT_TRUE(contains(texts, "3 \u00d7 2 \u00b7 73 B"));
  EXPECT_FALSE(contains(texts, "Couldn't show this image"));

  const fs::path bad = write("pics/broken.png", "this is text, not a picture");
  open(bad);
  // The dimensions come from the content, so a text under a picture's name has none. The panel
  // then shows the length alone, 27 bytes.
  EXPECT_FALSE(ws().image_view->pixel_size);
  window->draw();
  app->run_until_parked();
  const auto after = drawn();
  EXPECT_TRUE(contains(after, "broken.png"));
  EXPECT_TRUE(contains(after, "27 B"));
  const auto panel = window->bounds_of("image-sidebar");
  ASSERT_TRUE(panel);
  std::vector<std::string> in_panel = view_test::texts_inside(window->window(), *panel);
  // Sorted so that the order of painting doesn't matter. Capitals sort before small letters, which
  // puts "Image" ahead of the file's name.
  std::sort(in_panel.begin(), in_panel.end());
  // The complete list is compared, so a message drawn in place of the picture would fail here.
  EXPECT_EQ(in_panel, (std::vector<std::string>{"27 B", "Image", "broken.png", "broken.png"}));

  // A missing file keeps only its name.
  open(dir / "pics" / "gone.webp");
  // With no file to ask, neither the length nor the dimensions are known.
  EXPECT_FALSE(ws().image_view->file_size);
  EXPECT_FALSE(ws().image_view->pixel_size);
}

}  // namespace

namespace {

using workspace::servers::InstallOffer;
using workspace::servers::Installs;
using workspace::servers::InstallStatus;

// The toast in a window of its own, drawn from an `Installs` entity.
class InstallToastTest : public ::testing::Test {
 protected:
  // The entities come first, because the window's content reads them. The card is built from their
  // present state, and without an offer there is no card and the window stays empty.
  void SetUp() override {
    installs = t.app().create<Installs>([](gui::Context<Installs>&) { return Installs(); });
    busy = t.app().create<workspace::servers::BusyDot>(
        [](auto& cx) { return workspace::servers::BusyDot::create(cx); });
    w.emplace(test_support::open_built(t, [this](gui::Window& window) {
      gui::Div root = gui::div().relative().size_full();
      if (auto card = workspace::servers::render(installs, busy, window, t.app()))
        root.child(std::move(*card));
      return gui::AnyElement(std::move(root));
    }));
  }
  // Puts an offer in place for a made-up server. Just the name and the command vary, as the texts
  // of the card are built from them.
  void offer(std::string name, std::optional<std::string> command) {
    lsp::ServerSpec server;
    server.id = "srv";
    server.name = std::move(name);
    server.install_command = std::move(command);
    installs.update(t.app(), [&](Installs& i, auto& cx) {
      i.offer_install(InstallOffer{InstallOffer::Server{server}}, cx);
    });
  }
  // Needs an offer made before, as it changes the toast that the offer created. The notification
  // tells observers that the state has changed.
  void set_status(InstallStatus status) {
    installs.update(t.app(), [&](Installs& i, auto& cx) {
      i.install_toast->status = status;
      cx.notify();
    });
  }
  // Asks for a new frame explicitly, draws it, and gives the painted texts in their order.
  std::vector<std::string> texts() {
    w->window().refresh();
    w->draw();
    std::vector<std::string> out;
    for (const auto& p : view_test::painted_texts(w->window())) out.push_back(p.text);
    return out;
  }
  // Looks at the last frame and draws none itself, so a call of texts() has to come between a
  // change and this check.
  bool has(const std::string& id) { return w->bounds_of(id).has_value(); }

  // Members are destroyed in reverse order, so the window goes first, then the entities, and the
  // app they live in goes last.
  gui::test::TestApp t;
  gui::Entity<Installs> installs;
  gui::Entity<workspace::servers::BusyDot> busy;
  std::optional<gui::test::TestWindow> w;
};

// Walks one offer through its states by setting each by hand, so no install command is run.
TEST_F(InstallToastTest, EachStatusShowsItsTitleBodyAndButtons) {
  offer("rust-analyzer", "cargo install rust-analyzer");
  auto shown = texts();
  EXPECT_TRUE(contains(shown, "rust-analyzer isn't installed"));
  EXPECT_TRUE(contains(shown, "cargo install rust-analyzer"));
  EXPECT_TRUE(contains(shown, "Not now"));
  EXPECT_TRUE(has("server-install-confirm"));

  set_status({InstallStatus::Kind::Installing, {}});
  shown = texts();
  // While the command runs the card says so, and it can't be dismissed.
  EXPECT_TRUE(contains(shown, "Installing rust-analyzer…"));
  // The note about the time belongs to a command that starts with "cargo install".
  EXPECT_TRUE(contains(shown, "This builds it from source, which takes a minute or two."));
  EXPECT_FALSE(has("server-install-dismiss"));

  set_status({InstallStatus::Kind::Installed, {}});
  EXPECT_TRUE(contains(texts(), "rust-analyzer installed"));
  EXPECT_FALSE(has("server-install-confirm"));

  // The reason that comes with the failure is shown as the card's text, and the first button now
  // offers another try.
  set_status({InstallStatus::Kind::Failed, "npm isn't installed, so this can't run."});
  shown = texts();
  EXPECT_TRUE(contains(shown, "Couldn't install rust-analyzer"));
  EXPECT_TRUE(contains(shown, "npm isn't installed, so this can't run."));
  EXPECT_TRUE(contains(shown, "Retry"));

  // The secondary button starts the exit; the card keeps its look for 0.13 s.
  ASSERT_TRUE(w->click_element("server-install-dismiss"));
  t.advance_clock(gui::milliseconds(60));
  EXPECT_TRUE(contains(texts(), "Retry"));
  // 60 and 80 ms make 140, just past the 130 ms of the exit.
  t.advance_clock(gui::milliseconds(80));
  // Called for the frame it draws: the check below would otherwise look at the old one.
  texts();
  EXPECT_FALSE(has("server-install-toast"));
}

TEST_F(InstallToastTest, ShortCommandHasNoFromSourceNote) {
  // "cargo inst" has 10 characters and is just the beginning of "cargo install". It must not count
  // as a build from source, nor be read past its end.
  offer("gopls", "cargo inst");
  set_status({InstallStatus::Kind::Installing, {}});
  const auto shown = texts();
  EXPECT_TRUE(contains(shown, "Installing gopls…"));
  EXPECT_FALSE(contains(shown, "This builds it from source, which takes a minute or two."));
}

}  // namespace
