// projects.txt: the grammar's skips and merges, the markers, the fields, and the text
// written back; the icon vocabulary.
#include "workspace/project_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/project.h"

namespace {

namespace fs = std::filesystem;
using workspace::ProjectList;

// Each test gets its own temporary folder, and XDG_CONFIG_HOME points below it, so load and save
// work on a projects.txt there. Folders a and b must exist because parse makes roots only of
// folders it finds. The config folder is not created, so a test starts with no list file.
class ProjectListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_CONFIG_HOME", (dir / "config").string());
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
  }
  std::string a() const { return (dir / "a").string(); }
  std::string b() const { return (dir / "b").string(); }
  test_support::TempDir dir;
  // Declared after dir and so destroyed before it, while the folder the variable names still
  // exists.
  test_support::ScopedEnv env;
};

TEST_F(ProjectListFile, KeepsExistingFoldersOnceWithTheirFields) {
  // The marker is a star and a space. "*" directly before b's path makes a relative path that
  // names no folder, so that line is dropped and b enters only with the last line. That is why the
  // absent folder has one project before it, not two. The third and fourth lines spell a's path
  // differently, and their names do not replace "Second".
  const std::string text = "* " + a() + "\tname=First\tcolor=red\tname=Second\r\n" +  //
                           "*" + b() + "\n" +                                         //
                           a() + "/\tname=Duplicate\n" +                              //
                           dir.path().string() + "/./a/.\tname=Dotted\n" +            //
                           (dir / "missing").string() + "\n" +                        //
                           "\n" +                                                     //
                           "* " + b() + "\tname=\ticon=glyph:zap";
  ProjectList list = ProjectList::parse(text);
  ASSERT_EQ(list.roots.size(), 2u);
  EXPECT_EQ(list.roots[0], fs::path(a()));
  EXPECT_EQ(list.roots[1], fs::path(b()));
  EXPECT_EQ(list.active, 1u);  // the later marked line wins
  EXPECT_EQ(list.custom.at(a()).name, "Second");
  EXPECT_FALSE(list.custom.at(a()).icon);
  EXPECT_EQ(list.custom.at(b()).name, "");
  EXPECT_EQ(list.custom.at(b()).icon, "glyph:zap");
  // The absent folder's line is kept for writing back, after the one project before it.
  EXPECT_EQ(
      list.absent,
      (std::vector<workspace::AbsentProject>{{1, dir / "missing", (dir / "missing").string()}}));
}

TEST_F(ProjectListFile, AListOfAbsentFoldersIsReplacedWithoutBeingSetAside) {
  const std::string text = (dir / "unmounted").string() + "\tname=Disk\n";
  // An absolute path counts even when its folder is absent; a relative one that finds no folder
  // does not.
  EXPECT_TRUE(ProjectList::usable(text));
  EXPECT_FALSE(ProjectList::usable("relative/only\n"));
}

TEST(ProjectListSpellings, EverySpellingOfTheWorkingFolderIsOneRoot) {
  // Relative lines name the folder the program runs in; the fuzzer found "." and "./"
  // kept twice.
  for (const char* text : {".\n./\n", "./\n.\n", ".\n./.\n.//\n", "./.\n."}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ProjectList::parse(text).roots.size(), 1u);
  }
}

TEST_F(ProjectListFile, APathWithANulNamesNoFolder) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes from the NUL on. A plain literal would stop there and lose the
  // line break too, joining both paths into one line.
  ProjectList list = ProjectList::parse(a() + "\0b\n"s + b() + "\0\r"s);
  EXPECT_TRUE(list.roots.empty());
}

TEST_F(ProjectListFile, MissingOrInvalidFilesGiveNoneAndAnEmptyFileAnEmptyList) {
  EXPECT_FALSE(ProjectList::load());
  fs::create_directories(dir / "config" / "orvane-ide");
  // The temporary stream closes at the end of the statement, so the bytes, which are not valid
  // UTF-8, are on disk before load runs.
  std::ofstream(dir / "config" / "orvane-ide" / "projects.txt") << "\xff\xfe";
  EXPECT_FALSE(ProjectList::load());
  // Opening with trunc and writing nothing leaves a file of zero bytes.
  std::ofstream(dir / "config" / "orvane-ide" / "projects.txt", std::ios::trunc);
  auto empty = ProjectList::load();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->roots.empty());
}

TEST_F(ProjectListFile, WritesOneLinePerProjectWithTheMarkerAndFields) {
  std::vector<workspace::Project> projects;
  projects.emplace_back(a());
  projects.emplace_back(b());
  projects[0].set_name("Demo");
  projects[1].icon = "logo:rust";
  EXPECT_EQ(ProjectList::to_text(projects, 0),
            "* " + a() + "\tname=Demo\n" + b() + "\ticon=logo:rust\n");
  EXPECT_EQ(ProjectList::to_text(projects, std::nullopt),
            a() + "\tname=Demo\n" + b() + "\ticon=logo:rust\n");
  EXPECT_EQ(ProjectList::to_text({}, std::nullopt), "");
  // Save has to create the config folder itself here. Index 1 puts the marker on the second line,
  // which load must read back.
  EXPECT_TRUE(ProjectList::save(projects, 1).ok());
  auto back = ProjectList::load();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->roots.size(), 2u);
  EXPECT_EQ(back->active, 1u);
}

TEST(ProjectIcons, AcceptOnlyTheirOwnPrefixes) {
  EXPECT_TRUE(workspace::name_in_list("glyph:zap"));
  EXPECT_TRUE(workspace::name_in_list("logo:rust"));
  // Each prefix has its own names, so swapping them fails, and case matters.
  EXPECT_FALSE(workspace::name_in_list("glyph:rust"));
  EXPECT_FALSE(workspace::name_in_list("logo:zap"));
  EXPECT_FALSE(workspace::name_in_list("zap"));
  EXPECT_FALSE(workspace::name_in_list("glyph:Zap"));
}

}  // namespace
