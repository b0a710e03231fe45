/*
 * Checks how the list of program folders is built from PATH plus fixed folders, and how programs
 * are found in it, handed to child processes and read from a login shell. PATH belongs to the
 * whole process, so the fixture saves it before each of its tests and puts it back afterwards.
 * Tests that need programs write small scripts into a temporary folder and point PATH there.
 */
#include "platform/tool_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/own_search_path.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using platform::extended_search_path;
using platform::find_executable;

namespace {

class ToolLookup : public testing::Test {
 protected:
  // The value is copied into a string because a later setenv may invalidate the pointer getenv
  // returned. An unset PATH is saved as an empty one.
  void SetUp() override { saved_path_ = getenv("PATH") ? getenv("PATH") : ""; }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }
  fs::path write_file(const std::string& name, const std::string& text, mode_t mode) {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    chmod(p.c_str(), mode);
    return p;
  }
  std::string saved_path_;
  test_support::TempDir box_;
  fs::path dir_ = box_.path();
};

}  // namespace

TEST_F(ToolLookup, PathEntriesComeFirstInOrderWithEmptyOnesKept) {
  // Splitting at each colon gives four entries: "/a", "", "/b" and "". The empty ones come from
  // the double colon and the trailing one, and they keep their places.
  setenv("PATH", "/a::/b:", 1);
  auto list = extended_search_path();
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[0], fs::path("/a"));
  EXPECT_EQ(list[1], fs::path(""));
  EXPECT_EQ(list[2], fs::path("/b"));
  EXPECT_EQ(list[3], fs::path(""));
  // Fixed folders follow, once each.
  EXPECT_EQ(std::count(list.begin(), list.end(), fs::path("/usr/bin")), 1);
}

TEST_F(ToolLookup, AddedFoldersAreSkippedWhenAlreadyListedButPathDuplicatesStay) {
  std::string home = getenv("HOME") ? getenv("HOME") : "/root";
  // The doubled and trailing slashes make this entry differ as text from the fixed .cargo/bin
  // folder. It must still count as that folder, so the list holds it once, while the repeated "/x"
  // from PATH itself stays twice.
  setenv("PATH", (home + "//.cargo/bin/:/x:/x").c_str(), 1);
  auto list = extended_search_path();
  int cargo = 0;
  for (auto& p : list) cargo += platform::same_folder(p, fs::path(home) / ".cargo/bin");
  EXPECT_EQ(cargo, 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), fs::path("/x")), 2);
}

// Repeated slashes, a trailing slash and "." make no difference. Letter case, a missing root and a
// backslash do, since a backslash is an ordinary character in a POSIX file name.
TEST(ToolLookupFolders, SameFolderComparesByComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Case& c : {Case{"/usr/bin", "/usr/bin/", true}, Case{"/usr//bin", "/usr/bin", true},
                        Case{"/usr/./bin", "/usr/bin", true}, Case{"/usr/bin", "/usr/Bin", false},
                        Case{"/usr/bin", "usr/bin", false}, Case{"a\\b", "a/b", false}}) {
    EXPECT_EQ(platform::same_folder(c.a, c.b), c.same) << c.a << " vs " << c.b;
  }
}

TEST_F(ToolLookup, FindsOnlyExecutableRegularFiles) {
  write_file("one/tool", "#!/bin/sh\n", 0644);    // not executable: skipped
  fs::create_directories(dir_ / "two" / "tool");  // a folder: skipped
  fs::path hit = write_file("three/tool", "#!/bin/sh\n", 0755);
  // Both unusable candidates stand before the good one, so the search has to go on past them
  // instead of stopping at the first matching name.
  setenv("PATH",
         ((dir_ / "one").string() + ":" + (dir_ / "two").string() + ":" + (dir_ / "three").string())
             .c_str(),
         1);
  EXPECT_EQ(find_executable("tool"), hit);
  EXPECT_EQ(find_executable(hit.string()), hit);  // an absolute name stands for itself
  EXPECT_FALSE(find_executable("orvane-surely-missing-tool"));
  EXPECT_FALSE(find_executable(""));
}

// A test that must not find the machine's programs searches only its own folders, and
// the usual ones come back once it is done.
TEST_F(ToolLookup, ATestsOwnSearchPathLeavesOutTheMachinesFolders) {
  const fs::path own = dir_ / "bin";
  {
    // The override lasts as long as this object, so the inner block decides when the usual folders
    // return. "sh" is looked up before and after the script is written, which shows that the
    // answer comes from this folder alone.
    const test_support::OwnSearchPath search_path(own);
    EXPECT_EQ(extended_search_path(), std::vector<fs::path>{own});
    EXPECT_FALSE(find_executable("sh"));
    const fs::path tool = write_file("bin/sh", "#!/bin/sh\n", 0755);
    EXPECT_EQ(find_executable("sh"), tool);
  }
  EXPECT_NE(getenv("PATH"), own.string());
  const std::vector<fs::path> usual = extended_search_path();
  EXPECT_EQ(std::count(usual.begin(), usual.end(), fs::path("/usr/bin")), 1);
}

TEST_F(ToolLookup, PathValueJoinsTheSearchList) {
  setenv("PATH", "/a:/b", 1);
  std::string value = platform::extended_path_env();
  EXPECT_EQ(value.rfind("/a:/b:", 0), 0u) << value;
  platform::SpawnOptions o;
  // The options already carry a PATH. It has to be replaced in place: a second entry would leave
  // two values for one name, hence the check that the size stays 1.
  o.env = {{"PATH", "/stale"}};
  platform::use_tool_path(o);
  ASSERT_EQ(o.env.size(), 1u);
  EXPECT_EQ(o.env[0].second, value);
}

TEST_F(ToolLookup, LoginShellPathIgnoresProfileChatter) {
  // The script evaluates its second argument, the command it is asked to run, after printing a
  // greeting and setting its own PATH. The greeting lands in the same output and must not turn up
  // among the entries.
  fs::path shell = write_file("fake-shell",
                              "#!/bin/sh\n"
                              "echo 'Welcome!'\n"
                              "PATH=/login/one:/login/two\n"
                              "eval \"$2\"\n",
                              0755);
  auto entries = platform::login_shell_path(shell.string());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], fs::path("/login/one"));
  EXPECT_EQ(entries[1], fs::path("/login/two"));

  // A shell that fails, like an empty shell name, gives an empty list.
  fs::path failing = write_file("bad-shell", "#!/bin/sh\nexit 1\n", 0755);
  EXPECT_TRUE(platform::login_shell_path(failing.string()).empty());
  EXPECT_TRUE(platform::login_shell_path("").empty());
}

TEST(CommandShell, RunsOneLineCommandsWithPosixSh) {
  const auto& shell = platform::command_shell();
  EXPECT_EQ(shell.program, fs::path("/bin/sh"));
  EXPECT_EQ(shell.args, std::vector<std::string>{"-c"});
}
