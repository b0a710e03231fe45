/*
 * Checks which built-in icon name a file or folder name maps to, and how the source functions
 * combine that mapping with the settings and a folder's open state. The builtin functions depend
 * on the name alone, so their tests are plain tables. The source functions also read the global
 * settings, so the last test swaps those settings, checks the results and puts the saved ones back
 * at its end.
 */
#include "ui/file_icons.h"

#include <gtest/gtest.h>

#include "settings/settings.h"

// Many rows fit more than one rule, so they pin the order as well as the mapping. "foo.test.d.ts"
// must meet the ".d.ts" rule before the ".test.ts" one, and ".envrc" must get its own icon before
// the ".env" prefix rule, which takes even ".envx". A name that no rule takes gives "file", as
// does the empty name.
TEST(FileIconsTest, BuiltinFileIconFollowsTheRulesInOrder) {
  struct Case {
    std::string_view name;
    std::string_view icon;
  };
  const Case cases[] = {
      // Exact names, any case, after the last "/".
      {"Cargo.toml", "cargo"},
      {"src/Cargo.toml", "cargo"},
      {"CMakeLists.txt", "cmake"},
      {".DS_Store", "macos"},
      {"jsconfig.json", "typescript-config"},
      {"readme", "readme"},
      {"MAKEFILE", "makefile"},
      {"go.work.sum", "go-mod"},
      // Name rules.
      {"README.md", "readme"},
      {"Readme.rst", "readme"},
      {"LICENSE-MIT", "license"},
      {"COPYING", "license"},
      {"licence", "license"},
      {"tsconfig.json", "typescript-config"},
      {"TSCONFIG.BASE.JSON", "typescript-config"},
      {"x.project.json", "rojo"},
      {"project.json", "json"},
      {"Dockerfile.dev", "docker"},
      {"Dockerfile", "docker"},
      {"darklua.json", "darklua"},
      {".env", "env"},
      {".env.production", "env"},
      {".envx", "env"},
      {".envrc", "envrc"},
      {"foo.test.d.ts", "typescript-def"},
      {"a.d.ts", "typescript-def"},
      // Compound extensions.
      {"foo.test.ts", "typescript-test"},
      {".test.ts", "typescript-test"},
      {"foo.spec.jsx", "javascript-test"},
      {"init.server.lua", "lua-server"},
      {"init.client.luau", "luau-client"},
      {"x.spec.luau", "luau-test"},
      {"x.other.lua", "lua"},
      {"test.ts", "typescript"},
      // Last extension.
      {"foo.tar.gz", "zip"},
      {"foo.min.js", "javascript"},
      {"main.RS", "rust"},
      {"lib.c++", "cpp"},
      {".eslintrc.cjs", "javascript"},
      {"a.d.ts.map", "file"},
      {"Makefile.am", "file"},
      {"name.", "file"},
      {"noext", "file"},
      {"", "file"},
      // Only "/" separates; a backslash is part of the name.
      {"dir\\package.json", "json"},
      {"dir/package.json", "package-json"},
      // Non-ASCII bytes are not case-folded.
      {"ÄBC.TXT", "text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::file_icons::builtin_file_icon(c.name), c.icon) << c.name;
  }
}

TEST(FileIconsTest, ShortNamesSkipTheLongerNameRules) {
  // "readm" is too short for the readme rule; ".d.ts" is exactly long enough.
  EXPECT_EQ(ui::file_icons::builtin_file_icon("readm"), "file");
  EXPECT_EQ(ui::file_icons::builtin_file_icon(".d.ts"), "typescript-def");
  // Four characters, one fewer than ".d.ts": a minimum length of five put before all the name
  // rules would lose this match.
  EXPECT_EQ(ui::file_icons::builtin_file_icon(".env"), "env");
  EXPECT_EQ(ui::file_icons::builtin_file_icon(".en"), "file");
}

// A folder name is not cut at "/" as a file name is, so "src/" gets the plain "folder". The
// leading dot counts too: ".vscode" matches and "VSCode" does not.
TEST(FileIconsTest, BuiltinFolderIconMatchesWholeNamesIgnoringAsciiCase) {
  struct Case {
    std::string_view name;
    std::string_view icon;
  };
  const Case cases[] = {
      {"Src", "folder_src"},
      {".GitHub", "folder_github"},
      {"node_modules", "folder_node"},
      {"VSCode", "folder"},
      {".vscode", "folder_vscode"},
      {"src/", "folder"},
      {"__tests__", "folder_tests"},
      {"@types", "folder_types"},
      {"ServerScriptService", "folder_server"},
      {"", "folder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::file_icons::builtin_folder_icon(c.name), c.icon) << c.name;
  }
}

TEST(FileIconsTest, SourcesFollowTheSettingsAndTheOpenState) {
  // This has to be a copy, because replace_current changes what current() gives later. The checks
  // below are EXPECT, which carries on after a failure; an ASSERT would return early and leave the
  // changed settings to later tests.
  const settings::Settings saved = settings::current();
  settings::Settings s = saved;
  s.file_icons = true;
  s.folder_icons = true;
  settings::replace_current(s);
  EXPECT_EQ(ui::file_icons::file_icon_source("src/main.rs"),
            (ui::file_icons::IconSource{std::nullopt, "rust"}));
  EXPECT_EQ(ui::file_icons::folder_icon_source("src", false),
            (ui::file_icons::IconSource{std::nullopt, "folder_src"}));
  // An open folder gets the closed name with "_open" added. "misc" has no icon of its own, so it
  // falls back to "folder" first and becomes "folder_open".
  EXPECT_EQ(ui::file_icons::folder_icon_source("src", true),
            (ui::file_icons::IconSource{std::nullopt, "folder_src_open"}));
  EXPECT_EQ(ui::file_icons::folder_icon_source("misc", true),
            (ui::file_icons::IconSource{std::nullopt, "folder_open"}));
  EXPECT_EQ(ui::file_icons::root_icon_source(),
            (ui::file_icons::IconSource{std::nullopt, "root_open"}));

  // The flags go off one at a time, to show that a folder keeps its icon while files have none. s
  // is a local copy, so a change takes effect only after replace_current.
  s.file_icons = false;
  settings::replace_current(s);
  EXPECT_FALSE(ui::file_icons::file_icon_source("main.rs"));
  EXPECT_TRUE(ui::file_icons::folder_icon_source("src", false));
  s.folder_icons = false;
  settings::replace_current(s);
  EXPECT_FALSE(ui::file_icons::folder_icon_source("src", false));
  EXPECT_FALSE(ui::file_icons::root_icon_source());
  settings::replace_current(saved);
}
