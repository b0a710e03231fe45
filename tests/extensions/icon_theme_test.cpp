// The installed list and icon themes: the scan (hidden folders, invalid ones, order by
// name), the icon files found, and the file, folder and root lookups through the file
// icons of the explorer and tabs.
#include <gtest/gtest.h>

#include <fstream>

#include "extensions/installed.h"
#include "settings/settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/file_icons.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;

// Each test builds extension folders under a private data directory, has the extensions module
// scan them, and checks the installed list or the icon paths that come out. The order of steps
// matters: files are written first, then extensions::reload picks them up, then use_theme selects
// a theme by id, and then icons are looked up. The fixture points XDG_DATA_HOME at the private
// directory before the test body starts. The settings are shared by the whole process, so the
// fixture saves them and puts them back.
void write(const fs::path& file, const std::string& text = "") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class IconThemeTest : public ::testing::Test {
 protected:
  IconThemeTest() : env_("XDG_DATA_HOME", data_.path().string()), saved_(settings::current()) {}
  ~IconThemeTest() override {
    settings::replace_current(saved_);
    extensions::reload();
  }

  fs::path ext_dir(const std::string& folder) {
    return data_.path() / "orvane-ide" / "extensions" / folder;
  }
  // The icon files are empty, since the lookups go by name. They go into "icons", the default
  // directory, whatever the manifest says. A name may hold a subfolder, as write creates the
  // missing parents.
  void add(const std::string& folder, const std::string& manifest,
           std::initializer_list<std::string> icons = {}) {
    write(ext_dir(folder) / "extension.toml", manifest);
    for (const auto& icon : icons) write(ext_dir(folder) / "icons" / icon);
  }
  // The lookups return optionals that the tests dereference, so both icon switches are turned on
  // here and the result doesn't hang on the settings the test started with.
  void use_theme(std::optional<std::string> id) {
    auto s = settings::current();
    s.icon_theme = id ? std::optional<gui::SharedString>(*id) : std::nullopt;
    s.file_icons = true;
    s.folder_icons = true;
    settings::replace_current(s);
  }

  // The order of these members matters: env_ is built from the path of data_, so data_ has to come
  // first, and it is destroyed after env_.
  TempDir data_;
  ScopedEnv env_;
  settings::Settings saved_;
};

// Keeps the order of the list, so one comparison checks both which extensions were found and how
// they are sorted.
std::vector<std::string> names(const extensions::InstalledList& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e->manifest.name);
  return out;
}

// Five entries go in and two come out: the dot folder is hidden, "Bad" is no valid id because of
// its capital, and loose.toml is a plain file, not a folder.
TEST_F(IconThemeTest, TheScanSkipsHiddenAndInvalidFoldersAndSortsByName) {
  add("b", "id = \"b\"\nname = \"beta\"\n");
  add("a", "id = \"a\"\nname = \"Alpha\"\n");
  add(".staging-1", "id = \"s\"\nname = \"Staged\"\n");
  add("bad", "id = \"Bad\"\nname = \"Bad\"\n");
  write(ext_dir("loose.toml"), "id = \"l\"\nname = \"Loose\"\n");
  write(ext_dir("a") / ".source", "acme/alpha@main\n");
  extensions::reload();
  const auto list = extensions::installed();
  EXPECT_EQ(names(list), (std::vector<std::string>{"Alpha", "beta"}));
  // The source is the text of the .source file without its line feed; an extension that has no
  // such file has no source.
  EXPECT_EQ(list[0]->source, "acme/alpha@main");
  EXPECT_FALSE(list[1]->source);
}

TEST_F(IconThemeTest, AvailableIconsAreTheSvgFilesOfTheIconFolder) {
  add("t", "id = \"t\"\nname = \"T\"\n[icons]\n[icons.file_names]\nMakefile = \"make\"\n",
      {"a.svg", "B.svg", "c.SVG", "d.txt", "sub/x.svg"});
  extensions::reload();
  const auto list = extensions::installed();
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(list[0]->icons);
  // Names are file names without .svg and keep their case, so "B" stays. The ending itself must be
  // lowercase, which drops c.SVG, and subfolders aren't entered, which drops sub/x.svg.
  EXPECT_EQ(list[0]->icons->available, (std::unordered_set<std::string>{"a", "B"}));
  // The manifest says Makefile, but table keys are stored in lowercase so that a lookup can ignore
  // case.
  EXPECT_EQ(list[0]->icons->file_names.count("makefile"), 1u);
}

TEST_F(IconThemeTest, FileIconsFollowTheTablesThenTheBuiltInNameThenTheDefault) {
  add("ocean",
      "id = \"ocean\"\nname = \"Ocean\"\n[icons]\n"
      "[icons.file_extensions]\nrs = \"rust\"\n\"d.ts\" = \"typings\"\nts = \"ts\"\n"
      "[icons.file_names]\n\"readme.md\" = \"readme\"\n",
      {"rust.svg", "ts.svg", "file.svg", "readme.svg", "markdown.svg"});
  extensions::reload();
  use_theme("ocean");
  const fs::path icons = ext_dir("ocean") / "icons";
  auto theme_file = [](std::string_view path) {
    return ui::file_icons::file_icon_source(path)->theme_file;
  };
  // The extension is matched without regard to case and apart from the folder: RS finds the key
  // rs, which names rust.svg.
  EXPECT_EQ(theme_file("src/Main.RS"), icons / "rust.svg");
  // The file name table goes before the extension: .md alone would give markdown.svg, as notes.md
  // does below.
  EXPECT_EQ(theme_file("docs/README.md"), icons / "readme.svg");
  // The d.ts icon file is missing: no fall back to "ts", but to the built-in name.
  const auto typings = extensions::active_icon_theme()->icons->file_icon("index.d.ts", "none");
  // The longer extension d.ts wins over ts and settles the name "typings". Neither typings.svg nor
  // none.svg, for the built-in name passed in, exists, so the default is left.
  EXPECT_EQ(typings, icons / "file.svg");
  EXPECT_EQ(theme_file("notes.md"), icons / "markdown.svg");
  EXPECT_EQ(theme_file("data.bin"), icons / "file.svg");
  // "Ocean" is the display name, while the id is "ocean". No theme is active then, yet
  // file_icon_source still returns a source, only without a theme file.
  use_theme("Ocean");
  EXPECT_FALSE(extensions::active_icon_theme());
  EXPECT_FALSE(theme_file("src/main.rs"));
}

TEST_F(IconThemeTest, FolderAndRootIcons) {
  add("f", "id = \"f\"\nname = \"F\"\n[icons]\n[icons.folder_names]\nSrc = \"source\"\n",
      {"folder.svg", "folder_open.svg", "source.svg"});
  add("g", "id = \"g\"\nname = \"G\"\n[icons]\n", {"folder_open.svg", "root_open.svg"});
  extensions::reload();
  use_theme("f");
  const fs::path f = ext_dir("f") / "icons";
  auto folder = [](std::string_view name, bool open) {
    return ui::file_icons::folder_icon_source(name, open)->theme_file;
  };
  EXPECT_EQ(folder("notes", true), f / "folder_open.svg");
  EXPECT_EQ(folder("notes", false), f / "folder.svg");
  // There is no source_open.svg, so an open src folder keeps its own closed icon rather than
  // taking the general folder_open.svg.
  EXPECT_EQ(folder("src", true), f / "source.svg");
  // Without a root_open.svg the root is shown as an ordinary open folder.
  EXPECT_EQ(extensions::active_icon_theme()->icons->root_icon(), f / "folder_open.svg");
  EXPECT_EQ(ui::file_icons::root_icon_source()->theme_file, f / "folder_open.svg");
  use_theme("g");
  const fs::path g = ext_dir("g") / "icons";
  EXPECT_EQ(folder("notes", true), g / "folder_open.svg");
  // Theme g has no folder.svg, and the open icon doesn't stand in for a closed folder.
  EXPECT_FALSE(folder("notes", false));
  EXPECT_EQ(extensions::active_icon_theme()->icons->root_icon(), g / "root_open.svg");
  EXPECT_EQ(ui::file_icons::root_icon_source(),
            (ui::file_icons::IconSource{g / "root_open.svg", "root_open"}));
}

// One directory is absolute and the other climbs out with "..". Both hold a real file.svg, so an
// empty icon set means that the place was refused, not that nothing was there. The extensions
// themselves stay installed.
TEST_F(IconThemeTest, AnIconFolderOutsideItsExtensionShowsNothing) {
  TempDir elsewhere;
  write(elsewhere / "file.svg");
  add("out",
      "id = \"out\"\nname = \"Out\"\n[icons]\ndirectory = \"" + elsewhere.path().string() + "\"\n");
  add("up", "id = \"up\"\nname = \"Up\"\n[icons]\ndirectory = \"../out-icons\"\n");
  write(ext_dir("out-icons") / "file.svg");
  extensions::reload();
  for (const auto& e : extensions::installed()) {
    ASSERT_TRUE(e->icons) << e->manifest.id;
    EXPECT_TRUE(e->icons->available.empty()) << e->manifest.id;
  }
}

}  // namespace
