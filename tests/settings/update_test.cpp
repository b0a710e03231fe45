/*
 * Checks the operations that change settings on behalf of a window. An operation such as set_theme
 * takes the window and a last argument that says whether to write the file. A written change goes
 * in a fixed order: the file, the window background, the store, the redraw. FakeWindow shows that
 * order by copying the store and the file inside its callbacks. The later tests put the file at
 * odds with the store, by hand edits and failed writes; a change that could not be written stays
 * pending until write_unwritten gets it through.
 */
#include "settings/update.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "settings/settings_file.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using settings::Settings;
using settings::Theme;
using settings::WindowBackground;
using test_support::read_all;

namespace {

// A window that notes what each update asked of it, and what the world looked like then.
class FakeWindow : public settings::SettingsWindow {
 public:
  explicit FakeWindow(fs::path file) : file_(std::move(file)) {}

  // The copies are taken inside the call, since the order of file, background and store cannot be
  // told once the operation has returned.
  void set_background_appearance(WindowBackground background) override {
    backgrounds.push_back(background);
    store_at_background = settings::current();
    file_at_background = fs::is_regular_file(file_) ? read_all(file_) : "";
  }
  void refresh() override {
    ++refreshes;
    store_at_refresh = settings::current();
  }
  void report_failure(const std::string& sentence) override { failures.push_back(sentence); }

  std::vector<WindowBackground> backgrounds;
  std::vector<std::string> failures;
  int refreshes = 0;
  Settings store_at_background;
  Settings store_at_refresh;
  std::string file_at_background;

 private:
  fs::path file_;
};

class SettingsUpdate : public testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_CONFIG_HOME", dir_.path().string());
    settings::load();
  }
  void TearDown() override {
    env_.unset("XDG_CONFIG_HOME");
    settings::load();
  }
  fs::path file() const { return dir_ / "orvane-ide/settings.json"; }
  // A file that cannot be parsed comes back with opacity 0, which is below the lowest stored value
  // of 20, so it cannot equal a record that an operation saved.
  Settings on_disk() const {
    return settings::parse_settings(read_all(file())).value_or(Settings{.opacity = 0});
  }

  test_support::TempDir dir_;
  test_support::ScopedEnv env_;
  // Members are built in the order they are declared, so this one must stay below dir_, which its
  // initializer uses.
  FakeWindow window_{dir_ / "orvane-ide/settings.json"};
};

}  // namespace

TEST(SettingsBackground, FollowsThemeAndBlur) {
  struct Case {
    Theme theme;
    bool blur;
    WindowBackground expected;
  };
  // Blur counts only with the transparent theme; the dark one is opaque either way.
  const Case cases[] = {{Theme::Dark, true, WindowBackground::Opaque},
                        {Theme::Dark, false, WindowBackground::Opaque},
                        {Theme::Transparent, true, WindowBackground::Blurred},
                        {Theme::Transparent, false, WindowBackground::Transparent}};
  for (const Case& c : cases) {
    Settings s;
    s.theme = c.theme;
    s.blur = c.blur;
    EXPECT_EQ(settings::window_background(s), c.expected);
  }
}

TEST_F(SettingsUpdate, WritesTheFileThenSwapsTheStoreThenRedraws) {
  settings::set_theme(window_, Theme::Transparent, true);
  ASSERT_EQ(window_.backgrounds, std::vector{WindowBackground::Blurred});
  EXPECT_NE(window_.file_at_background.find("\"theme\": \"transparent\""), std::string::npos)
      << "the file is written before the window changes";
  EXPECT_EQ(window_.store_at_background.theme, Theme::Dark) << "the store changes after that";
  EXPECT_EQ(window_.store_at_refresh.theme, Theme::Transparent) << "the redraw sees the new value";
  EXPECT_EQ(window_.refreshes, 1);

  // Blur is not a theme change, yet it must update the background too: the same transparent theme
  // goes from Blurred to Transparent.
  settings::update_flag(
      window_, [](Settings& s, bool v) { s.blur = v; }, false, true);
  settings::set_theme(window_, Theme::Dark, true);
  EXPECT_EQ(window_.backgrounds,
            (std::vector{WindowBackground::Blurred, WindowBackground::Transparent,
                         WindowBackground::Opaque}));
  EXPECT_EQ(on_disk().theme, Theme::Dark);
  EXPECT_FALSE(on_disk().blur);
}

TEST_F(SettingsUpdate, ValuesAreClampedBeforeTheyAreStored) {
  // The setters assign the number as given; the limits are applied afterwards, on the way into the
  // store and the file.
  const auto editor = [](Settings& s, float v) { s.editor_font_size = v; };
  const auto opacity = [](Settings& s, float v) { s.opacity = static_cast<uint8_t>(v); };
  const std::function<float(const Settings&)> read_editor = [](const Settings& s) {
    return s.editor_font_size;
  };
  const std::function<float(const Settings&)> read_opacity = [](const Settings& s) {
    return float(s.opacity);
  };
  struct Case {
    settings::NumberSetter setter;
    float value;
    std::function<float(const Settings&)> read;
    float stored;
  };
  // Font sizes end between 8 and 28 and opacity between 20 and 100. NAN compares unequal to
  // itself, so it has to be replaced by a real number, here the lower limit 8, for both checks to
  // hold.
  const Case cases[] = {{editor, 40, read_editor, 28},  {editor, 7, read_editor, 8},
                        {editor, 13, read_editor, 13},  {editor, NAN, read_editor, 8},
                        {opacity, 5, read_opacity, 20}, {opacity, 255, read_opacity, 100},
                        {opacity, 64, read_opacity, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    settings::update_number(window_, c.setter, c.value, true);
    EXPECT_EQ(c.read(settings::current()), c.stored);
    EXPECT_EQ(c.read(on_disk()), c.stored);
  }
}

TEST_F(SettingsUpdate, ADragWritesOnlyItsFinalStep) {
  const auto terminal = [](Settings& s, float v) { s.terminal_font_size = v; };
  // Sizes run from 9 to 19.5, which is 22 steps and as many redraws. Halves are exact in binary,
  // so neither the loop count nor the comparison suffers from rounding.
  for (float size = 9; size < 20; size += 0.5f) {
    settings::update_number(window_, terminal, size, false);
    EXPECT_EQ(settings::current().terminal_font_size, size);
  }
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(window_.refreshes, 22);
  // The store already holds 19.5, so the write must not be skipped because the value is unchanged.
  settings::update_number(window_, terminal, 19.5f, true);
  EXPECT_EQ(on_disk().terminal_font_size, 19.5f);
}

TEST_F(SettingsUpdate, ResetWritesTheDefaultFileAndMakesTheWindowOpaque) {
  // These two changes stay in memory, so the file checked below comes from the reset alone.
  settings::set_theme(window_, Theme::Transparent, false);
  settings::set_font(window_, {gui::SharedString("Mono"), settings::FontRole::Code}, false);
  settings::reset(window_, true);
  EXPECT_EQ(read_all(file()), settings::render_settings(Settings{}));
  EXPECT_EQ(window_.backgrounds.back(), WindowBackground::Opaque);
  EXPECT_EQ(settings::current(), Settings{});
}

TEST_F(SettingsUpdate, ToggleMinimapTwiceWritesTwiceAndEndsWhereItStarted) {
  settings::toggle_minimap(window_, true);
  EXPECT_TRUE(on_disk().minimap);
  settings::toggle_minimap(window_, true);
  EXPECT_FALSE(on_disk().minimap);
  EXPECT_FALSE(settings::current().minimap);
}

TEST_F(SettingsUpdate, FontChoicesChangeOnlyTheirRole) {
  settings::set_font(window_, {gui::SharedString("Code Face"), settings::FontRole::Code}, true);
  settings::set_font(window_, {gui::SharedString("Ui Face"), settings::FontRole::Interface}, true);
  settings::set_font(window_, {std::nullopt, settings::FontRole::Interface}, true);
  EXPECT_EQ(on_disk().code_font, gui::SharedString("Code Face"));
  EXPECT_EQ(on_disk().ui_font, std::nullopt);
  EXPECT_NE(read_all(file()).find("\"ui_font\": null,"), std::string::npos);
}

TEST_F(SettingsUpdate, EachOperationChangesItsFieldAndWritesOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::function<void(settings::SettingsWindow&, bool)> apply;
    std::function<bool(const Settings&)> changed;
  };
  // Each apply sets a fixed value, so calling it twice gives the same result and the second call
  // adds nothing but the write. A toggle would undo itself and does not fit this table.
  const Case cases[] = {
      {"enable_format_on_save", settings::enable_format_on_save,
       [](const Settings& s) { return s.format_on_save; }},
      {"set_icon_theme",
       [](auto& w, bool p) { settings::set_icon_theme(w, gui::SharedString("ext.icons"), p); },
       [](const Settings& s) { return s.icon_theme == gui::SharedString("ext.icons"); }},
      {"update_flag cursor_blink",
       [](auto& w, bool p) {
         settings::update_flag(
             w, [](Settings& s, bool v) { s.cursor_blink = v; }, false, p);
       },
       [](const Settings& s) { return !s.cursor_blink; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both steps are needed between cases: the reset puts the store back to defaults without
    // writing, and the removal takes away the file of the previous case.
    settings::reset(window_, false);
    fs::remove(file());
    c.apply(window_, false);
    EXPECT_TRUE(c.changed(settings::current()));
    EXPECT_FALSE(fs::exists(file()));
    c.apply(window_, true);
    EXPECT_TRUE(c.changed(on_disk()));
  }
}

TEST_F(SettingsUpdate, ClearingTheIconThemeAlwaysWrites) {
  ASSERT_FALSE(fs::exists(file()));
  settings::clear_icon_theme(window_);
  EXPECT_EQ(read_all(file()), settings::render_settings(Settings{}));
  settings::set_icon_theme(window_, gui::SharedString("ext.icons"), true);
  settings::clear_icon_theme(window_);
  EXPECT_EQ(on_disk().icon_theme, std::nullopt);
}

TEST_F(SettingsUpdate, AHandEditOfTheFileIsKeptWhenTheModalChangesAnotherOption) {
  settings::toggle_minimap(window_, true);
  // The user turns format on save on by hand, as the README says, while the program runs.
  std::string text = read_all(file());
  const std::string off = "\"format_on_save\": false";
  ASSERT_NE(text.find(off), std::string::npos);
  text.replace(text.find(off), off.size(), "\"format_on_save\": true");
  test_support::write_all(file(), text);
  settings::set_theme(window_, Theme::Transparent, true);
  EXPECT_TRUE(on_disk().format_on_save);
  EXPECT_TRUE(on_disk().minimap);
  EXPECT_EQ(on_disk().theme, Theme::Transparent);
  EXPECT_TRUE(settings::current().format_on_save) << "the running program takes it too";

  // Only the option being changed goes on top of the file's values.
  test_support::write_all(file(), R"({"opacity": 30, "minimap": false})");
  // The store has the transparent theme at this point, but the new file names no theme, so the
  // result is the default Dark: a key the file lacks does not fall back to the store.
  settings::update_number(
      window_, [](Settings& s, float v) { s.opacity = static_cast<uint8_t>(v); }, 55, true);
  EXPECT_EQ(on_disk().opacity, 55);
  EXPECT_FALSE(on_disk().minimap);
  EXPECT_EQ(on_disk().theme, Theme::Dark);

  // A file written by hand where there was none counts as an edit as well.
  fs::remove(file());
  test_support::write_all(file(), R"({"blur": false})");
  // The minimap is off, since the file does not name it, so the toggle turns it on, and blur comes
  // from the file.
  settings::toggle_minimap(window_, true);
  EXPECT_FALSE(on_disk().blur);
  EXPECT_TRUE(on_disk().minimap);
}

TEST_F(SettingsUpdate, AChangeThatCannotBeWrittenIsSaidInOneLineAndStillApplies) {
  // The process may write no file past a few bytes while `apply` runs: the write fails
  // part way, as on a full disk.
  const auto with_small_file_limit = [](const std::function<void()>& apply) {
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 16;
    // By default this signal ends the process. Ignored, it lets the write past 16 bytes fail with
    // EFBIG instead, which gives the "File too large" of the expected sentence.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    apply();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<void(const std::function<void()>&)> around;
    std::string said;
  };
  const auto plain = [](const std::function<void()>& apply) { apply(); };
  const Case cases[] = {
      {"the disk takes no more", [] {}, with_small_file_limit,
       "Couldn't save settings: File too large"},
      {"a read-only file",
       [&] {
         test_support::write_all(file(), "{}");
         ::chmod(file().c_str(), 0444);
       },
       plain, "Couldn't save settings: settings.json is read-only"},
      {"a folder in its place", [&] { fs::create_directories(file()); }, plain,
       "Couldn't save settings: settings.json is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all clears a file as well as the folder that the last case makes; the next line makes
    // sure of the parent that prepare needs.
    fs::remove_all(file());
    fs::create_directories(file().parent_path());
    c.prepare();
    // The window is shared by the cases, so old sentences go first and the counts of one below
    // belong to this case.
    window_.failures.clear();
    c.around([&] { settings::toggle_minimap(window_, true); });
    EXPECT_EQ(window_.failures, std::vector<std::string>{c.said});
    EXPECT_TRUE(settings::current().minimap) << "the window keeps the change";
    // A change that is not written says nothing.
    settings::toggle_minimap(window_, false);
    EXPECT_EQ(window_.failures.size(), 1u);
    // Changes the store but not the file, so what is still to be written is the plain defaults.
    settings::reset(window_, false);
    // With the fault gone, the next chance writes what the window holds.
    fs::remove_all(file());
    settings::write_unwritten(window_);
    EXPECT_FALSE(settings::unwritten_failure());
    EXPECT_EQ(on_disk(), Settings{});
    EXPECT_EQ(window_.failures.size(), 1u);
  }
}

// On a full disk each change holds in the window and the failure is said once; the next
// chance once there is room writes them all, on top of what another window or a hand
// edit wrote meanwhile, and says nothing more.
TEST_F(SettingsUpdate, ChangesThatCouldNotBeWrittenAreSaidOnceAndWrittenOnceThereIsRoom) {
  settings::toggle_minimap(window_, true);
  // The simulated full disk is not tied to the test, so the destructor lifts it on any way out,
  // including after the last step, which leaves it on.
  struct Room {
    ~Room() { platform::simulate_full_disk(std::nullopt); }
  } room;
  platform::simulate_full_disk(file().parent_path());
  // Two changes fail in a row, but just the first is reported; both must be remembered for the
  // retry.
  settings::set_theme(window_, Theme::Transparent, true);
  settings::update_number(
      window_, [](Settings& s, float v) { s.opacity = static_cast<uint8_t>(v); }, 55, true);
  const std::string said = "Couldn't save settings: No space left on device";
  EXPECT_EQ(window_.failures, std::vector<std::string>{said});
  EXPECT_EQ(settings::unwritten_failure(), said);
  settings::write_unwritten(window_);
  EXPECT_EQ(window_.failures.size(), 1u) << "a failed retry says nothing";
  EXPECT_EQ(on_disk().theme, Theme::Dark);

  platform::simulate_full_disk(std::nullopt);
  // This text has format_on_save on and lacks theme and opacity. The retry reads it and puts the
  // two pending changes on top, giving transparent, 55 and format_on_save still on.
  test_support::write_all(file(), R"({"minimap": true, "format_on_save": true})");
  settings::write_unwritten(window_);
  EXPECT_FALSE(settings::unwritten_failure());
  EXPECT_EQ(window_.failures.size(), 1u);
  EXPECT_EQ(on_disk().theme, Theme::Transparent);
  EXPECT_EQ(on_disk().opacity, 55);
  EXPECT_TRUE(on_disk().format_on_save) << "the file's own values are kept";
  EXPECT_TRUE(settings::current().format_on_save) << "and the window takes them";
  // Written: the next failure is said again.
  platform::simulate_full_disk(file().parent_path());
  settings::toggle_minimap(window_, true);
  EXPECT_EQ(window_.failures.size(), 2u);
}
