/*
 * Runs the settings store against real files in a temporary folder. A test puts text in place,
 * calls settings::load and looks at settings::current, or calls settings::save and reads the file
 * back; save leaves the store alone, so a load is needed to see its effect there. The store and
 * the environment belong to the whole process, so the fixture points XDG_CONFIG_HOME at its own
 * folder before the first load and resets both after the test.
 */
#include "settings/settings.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "settings/settings_file.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using settings::Settings;
using test_support::read_all;
using test_support::write_all;

namespace {

// Settings files in a folder of the test's own; the store reloaded from there.
class SettingsStore : public testing::Test {
 protected:
  // The variable is set before the load. No settings file exists there yet, so each test begins
  // with the defaults.
  void SetUp() override {
    env_.set("XDG_CONFIG_HOME", (dir_ / "config").string());
    settings::load();
  }
  // With both variables gone the load finds no path, which puts the defaults back for whatever
  // runs next.
  void TearDown() override {
    env_.unset("XDG_CONFIG_HOME").unset("HOME");
    settings::load();
  }
  fs::path folder() const { return dir_ / "config/orvane-ide"; }
  fs::path file() const { return folder() / "settings.json"; }
  void put_file(const std::string& text) {
    fs::create_directories(folder());
    write_all(file(), text);
  }

  test_support::TempDir dir_;
  test_support::ScopedEnv env_;
};

}  // namespace

TEST_F(SettingsStore, TheFileLivesInTheConfigFolder) {
  EXPECT_EQ(settings::settings_path(), file());
  env_.unset("XDG_CONFIG_HOME").set("HOME", dir_.path().string());
  EXPECT_EQ(settings::settings_path(), dir_ / ".config/orvane-ide/settings.json");
  env_.unset("HOME");
  EXPECT_FALSE(settings::settings_path());
}

TEST_F(SettingsStore, LoadClampsWhatTheFileHolds) {
  struct Case {
    const char* text;
    int opacity;
    float editor;
    float terminal;
  };
  // 250 fits in eight bits, so the file is read and opacity clamped to 100; 300 does not fit, the
  // file is rejected and the default 80 stands. 1e39 is beyond the range of a float and still ends
  // at the limit of 28.
  const Case cases[] = {
      {R"({"opacity": 5})", 20, 12.5f, 12.5f},
      {R"({"opacity": 250})", 100, 12.5f, 12.5f},
      {R"({"opacity": 300})", 80, 12.5f, 12.5f},
      {R"({"editor_font_size": 40, "terminal_font_size": 7.5})", 80, 28.0f, 8.0f},
      {R"({"editor_font_size": 1e39, "terminal_font_size": -1e39})", 80, 28.0f, 8.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    put_file(c.text);
    settings::load();
    const Settings s = settings::current();
    EXPECT_EQ(s.opacity, c.opacity);
    EXPECT_EQ(s.editor_font_size, c.editor);
    EXPECT_EQ(s.terminal_font_size, c.terminal);
  }
}

TEST_F(SettingsStore, AMissingOrInvalidFileGivesDefaultsAndStaysAsItWas) {
  // A value other than the default goes in first; otherwise a load that did nothing would pass.
  settings::replace_current(settings::clamped(Settings{.opacity = 42}));
  settings::load();
  EXPECT_EQ(settings::current(), Settings{});
  EXPECT_FALSE(fs::exists(folder()));

  for (const char* text :
       {"", "   ", "\xEF\xBB\xBF{\"minimap\": true}", "{\"blur\": 1, \"minimap\": true}"}) {
    SCOPED_TRACE(text);
    put_file(text);
    settings::replace_current(settings::clamped(Settings{.opacity = 42}));
    settings::load();
    EXPECT_EQ(settings::current(), Settings{});
    EXPECT_EQ(read_all(file()), text);
    // One entry means that loading made no set-aside copy; that is left to save.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), {}), 1);
  }
}

TEST_F(SettingsStore, SaveWritesTheExactFileAndMakesAPrivateFolder) {
  Settings s;
  s.minimap = true;
  EXPECT_TRUE(settings::save(s).ok());
  EXPECT_EQ(read_all(file()), settings::render_settings(s));
  struct stat st;
  ASSERT_EQ(stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), {}), 1) << "no temporary is left";
  EXPECT_EQ(settings::current(), Settings{}) << "saving does not touch the store";
  settings::load();
  EXPECT_TRUE(settings::current().minimap);
}

TEST_F(SettingsStore, SavingOverAnInvalidFileSetsItAsideFirst) {
  // The capital in Dark rejects the file, so the defaults are what gets saved, and the user's
  // minimap choice would be lost without the copy.
  put_file("{\"minimap\": true, \"theme\": \"Dark\"}");
  settings::load();
  EXPECT_TRUE(settings::save(settings::current()).ok());
  EXPECT_EQ(read_all(folder() / "settings.json.invalid"),
            "{\"minimap\": true, \"theme\": \"Dark\"}");
  EXPECT_EQ(read_all(file()), settings::render_settings(Settings{}));

  // A valid file is simply replaced.
  fs::remove(folder() / "settings.json.invalid");
  EXPECT_TRUE(settings::save(Settings{.blur = false}).ok());
  EXPECT_FALSE(fs::exists(folder() / "settings.json.invalid"));
  settings::load();
  EXPECT_FALSE(settings::current().blur);
}

TEST_F(SettingsStore, SavingKeepsKeysTheRecordDoesNotOwnInTheirPlaces) {
  // The brackets and the escaped quote inside the string must not end the nested value early, and
  // its text must come back unchanged.
  put_file(
      "{\"// note\": \"mine\", \"theme\": \"dark\",\n"
      "\"future\": {\"a\": [1, {\"b\": \"}]\\\"\"}]}, \"minimap\": true, \"zzz\": null}");
  settings::load();
  Settings s = settings::current();
  s.blur = false;
  EXPECT_TRUE(settings::save(s).ok());
  std::string expected = settings::render_settings(s);
  const auto insert_after = [&](const std::string& line, const std::string& member) {
    const size_t at = expected.find(line) + line.size();
    expected.insert(at, member);
  };
  insert_after("{\n", "  \"// note\": \"mine\",\n");
  insert_after("\"theme\": \"dark\",\n", "  \"future\": {\"a\": [1, {\"b\": \"}]\\\"\"}]},\n");
  // minimap is the last key of the record, so here the comma goes before the added member.
  insert_after("\"minimap\": true", ",\n  \"zzz\": null");
  EXPECT_EQ(read_all(file()), expected);
  settings::load();
  EXPECT_EQ(settings::current(), s);
  // Kept again by the next write, and never twice.
  EXPECT_TRUE(settings::save(s).ok());
  EXPECT_EQ(read_all(file()), expected);
}

TEST_F(SettingsStore, WithoutAConfigFolderNothingIsReadOrWritten) {
  env_.unset("XDG_CONFIG_HOME").unset("HOME");
  EXPECT_TRUE(settings::save(Settings{.minimap = true}).ok());
  settings::load();
  EXPECT_EQ(settings::current(), Settings{});
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(SettingsStore, ReadersOnOtherThreadsSeeOnlyWholeRecords) {
  // The two records differ in four fields, so a mixture of them equals neither. The store starts
  // with the defaults, which equal a, so an early read counts as whole too.
  const Settings a;
  Settings b;
  b.theme = settings::Theme::Transparent;
  b.opacity = 30;
  b.code_font = gui::SharedString("Mono");
  b.minimap = true;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const Settings seen = settings::current();
      if (seen != a && seen != b) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) settings::replace_current(i % 2 ? a : b);
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}
