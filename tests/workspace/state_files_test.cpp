// The state files of the config folder as users leave them: linked to a device to switch
// them off, broken by hand or by a crash. Nothing the user had is lost to the next write,
// and no device is ever replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <functional>

#include "ai/config.h"
#include "editor/facts.h"
#include "editor/operations.h"
#include "platform/fs.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "workspace/dock/dock.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_session.h"
#include "workspace/project.h"
#include "workspace/project_list.h"
#include "workspace/saved_panel/store.h"
#include "workspace/session.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using test_support::read_all;
using test_support::write_all;

class StateFiles : public WorkspaceTest {
 protected:
  ~StateFiles() override { settings::load(); }
};

bool is_char_device(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Overwrites `file` with invalid bytes while keeping its stamp (inode, size, modification
// time): only a reader of the file could tell.
void break_unseen(const fs::path& file) {
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string garbage(static_cast<size_t>(st.st_size), '\xff');
  ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), 0), st.st_size);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

}  // namespace

TEST_F(StateFiles, AStateFileLinkedToADeviceLeavesTheDeviceAlone) {
  // A device node of the test's own stands for /dev/null.
  const fs::path node = dir / "dev" / "null";
  fs::create_directories(node.parent_path());
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device nodes here: " << std::strerror(errno);
  const int probe = ::open(node.c_str(), O_WRONLY | O_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "device nodes can't be opened here: " << std::strerror(errno);
  ::close(probe);
  const char* names[] = {"session.json", "projects.txt", "settings.json", "sidebar-layout.txt"};
  for (const char* name : names) fs::create_symlink(node, config() / name);
  fs::create_directories(dir / "project");

  start(dir / "project");  // writes the project list
  act([](workspace::Orvane& o, gui::Window&, Cx& cx) { workspace::save_session(o, cx.app()); });
  settings::load();
  (void)settings::save(settings::Settings{.minimap = true});
  EXPECT_TRUE(workspace::dock::DockLayout::save(workspace::default_dock_layout()).ok());

  EXPECT_TRUE(is_char_device(node));
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(config() / name)) << "a file switched off stays off";
    EXPECT_FALSE(fs::exists(config() / (std::string(name) + ".invalid")));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(node.parent_path()), {}), 1) << "no temporaries";
}

TEST_F(StateFiles, AProjectListThatCannotBeReadIsSetAsideBeforeItIsReplaced) {
  fs::create_directories(dir / "kept");
  const std::string kept = (dir / "kept").string();
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"a byte of invalid UTF-8 in a path", kept + "\n" + kept + "-\xff\n"},
      {"a byte-order mark", "\xEF\xBB\xBF" + kept + "\n"},
      {"garbage", "\x01\x02 not a folder \x7f\n\tname=x\n"},
      {"over 4 MiB", kept + "\n" + std::string(size_t{4} << 20, '#') + "\n"},
  };
  fs::create_directories(dir / "current");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(config())) fs::remove_all(entry.path());
    write_all(config() / "projects.txt", c.text);
    start(dir / "current");
    EXPECT_EQ(read_all(config() / "projects.txt.invalid"), c.text);
    EXPECT_EQ(read_all(config() / "projects.txt"), "* " + (dir / "current").string() + "\n");
  }
}

TEST_F(StateFiles, AReadableProjectListIsReplacedAsBefore) {
  fs::create_directories(dir / "current");
  write_all(config() / "projects.txt", (dir / "gone").string() + "\n" + (dir / "current").string());
  start(dir / "current");
  EXPECT_FALSE(fs::exists(config() / "projects.txt.invalid"));
  // The absent folder's line stays where it was: an unmounted disk comes back.
  EXPECT_EQ(read_all(config() / "projects.txt"),
            (dir / "gone").string() + "\n* " + (dir / "current").string() + "\n");
}

TEST_F(StateFiles, ARejectedLayoutFileIsSetAsideBeforeTheDefaultReplacesIt) {
  write_all(config() / "sidebar-layout.txt", "workspace left 304\n");
  EXPECT_TRUE(workspace::dock::DockLayout::save(workspace::default_dock_layout()).ok());
  EXPECT_EQ(read_all(config() / "sidebar-layout.txt.invalid"), "workspace left 304\n");
  // A layout the reader takes is simply replaced.
  EXPECT_TRUE(workspace::dock::DockLayout::save(workspace::default_dock_layout()).ok());
  EXPECT_FALSE(fs::exists(config() / "sidebar-layout.txt.invalid.1"));
}

TEST_F(StateFiles, EachBrokenStateFileTakesAFreeSetAsideName) {
  workspace::Session session;
  session.zoom = 100;
  const std::vector<std::string> broken = {"{ first", "[ second", "third"};
  for (const std::string& text : broken) {
    write_all(config() / "session.json", text);
    ASSERT_TRUE(workspace::Session::save(session));
  }
  EXPECT_EQ(read_all(config() / "session.json.invalid"), broken[0]);
  EXPECT_EQ(read_all(config() / "session.json.invalid.1"), broken[1]);
  EXPECT_EQ(read_all(config() / "session.json.invalid.2"), broken[2]);
}

TEST_F(StateFiles, AKeptCopyIsNamedOnceWithoutTakingTheKeysAndGoesOnceTheFileHoldsIt) {
  long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  const std::string kept = ".notes.txt." + std::to_string(pid_max + 1) + ".0.old";
  // Killed after the save wrote the file whole, before it removed the copy.
  const fs::path file = write("project/notes.txt", "the saved text");
  const fs::path copy = write("project/" + kept, "the text before");
  write("project/other.txt", "whole");
  start(dir / "project");
  ASSERT_TRUE(open(dir / "project" / "other.txt"));
  EXPECT_TRUE(ws().kept_copies.waiting.empty()) << "a file without one opens quietly";
  auto tab = open(file);
  ASSERT_TRUE(tab);
  EXPECT_TRUE(platform().prompts.empty()) << "no dialog takes the editor's keys";
  ASSERT_EQ(ws().kept_copies.waiting.size(), 1u);
  EXPECT_EQ(ws().kept_copies.waiting[0].copy, copy);
  window->draw();
  ASSERT_TRUE(window->bounds_of("kept-copy-card"));
  window->simulate_input("typed ");
  app->run_until_parked();
  EXPECT_EQ(editor::buffer_of(tab->read(app->app())).text(), "typed the saved text");
  ASSERT_TRUE(window->click_element("kept-copy-keep"));
  app->run_until_parked();
  window->draw();
  EXPECT_FALSE(window->bounds_of("kept-copy-card"));
  // Named once: a later open of the file says nothing again.
  act([&](workspace::Orvane& o, gui::Window& w, Cx& cx) {
    workspace::close_editor(o, *tab, w, cx);
  });
  tab = open(file);
  ASSERT_TRUE(tab);
  EXPECT_TRUE(ws().kept_copies.waiting.empty());
  EXPECT_TRUE(platform().prompts.empty());
  EXPECT_TRUE(fs::exists(copy));
  // A save over the file leaves the copy: nothing tells a whole save from a cut one.
  const auto save = [&] {
    act([&](workspace::Orvane&, gui::Window&, Cx&) {
      tab->update(app->app(),
                  [](editor::Editor& e, auto& ecx) { editor::save_and_report(e, ecx); });
    });
  };
  type_into(*tab, "more ");
  save();
  EXPECT_EQ(read(file), "more the saved text");
  EXPECT_EQ(read(copy), "the text before");
  // The copy the user was told of goes once the file holds what it holds.
  tab->update(app->app(), [](editor::Editor& e, auto& ecx) {
    editor::select_all(e, ecx);
    editor::insert_text(e, "the text before", editor::EditKind::Typing, ecx);
  });
  save();
  EXPECT_EQ(read(file), "the text before");
  EXPECT_FALSE(fs::exists(copy));
}

// A killed save in place cut a hard-linked file to its first quarter; its whole content
// lies beside it. Typing and saving, after any answer but Move to Trash, keeps the copy.
TEST_F(StateFiles, ASaveOverAFileACutSaveLeftPartWayKeepsItsOnlyWholeCopy) {
  long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  std::string whole;
  for (int line = 0; whole.size() < (size_t{8} << 20); ++line)
    whole += "line " + std::to_string(line) + " of the text that was saved whole\n";
  const std::string cut = whole.substr(0, size_t{2} << 20);
  struct Case {
    const char* what;
    const char* answer;  // the card's button clicked first, if any
  };
  const Case cases[] = {{"no answer", nullptr}, {"Keep", "kept-copy-keep"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = write("project/big.txt", cut);
    fs::create_directories(dir / "elsewhere");
    fs::remove(dir / "elsewhere" / "big.txt");
    fs::create_hard_link(file, dir / "elsewhere" / "big.txt");
    const fs::path copy =
        write("project/.big.txt." + std::to_string(pid_max + 1) + ".0.old", whole);
    start(dir / "project");
    editor::key_bindings(app->app());
    auto tab = open(file);
    ASSERT_TRUE(tab);
    window->draw();
    ASSERT_TRUE(window->bounds_of("kept-copy-card"));
    if (c.answer) {
      ASSERT_TRUE(window->click_element(c.answer));
      app->run_until_parked();
    }
    window->simulate_input("x");
    ASSERT_TRUE(editor::buffer_of(tab->read(app->app())).text() == "x" + cut)
        << "typed into the file";
    window->draw();
    window->simulate_keystrokes("secondary-s");
    app->run_until_parked();
    ASSERT_TRUE(read(file) == "x" + cut) << "the save went through";
    EXPECT_TRUE(read(copy) == whole) << "the only whole copy is gone";
    EXPECT_EQ(platform::interrupted_save_copy(file), copy) << "the next open names it again";
    fs::remove(copy);
  }
}

TEST_F(StateFiles, TheKeptCopyCardOpensTheCopyOrMovesItToTheTrash) {
  long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  const fs::path a = write("project/a.txt", "a now");
  const fs::path b = write("project/b.txt", "b now");
  const fs::path a_copy = write("project/.a.txt." + std::to_string(pid_max + 1) + ".0.old", "a");
  const fs::path b_copy = write("project/.b.txt." + std::to_string(pid_max + 1) + ".0.old", "b");
  env.set("XDG_DATA_HOME", (dir / "data").string());
  start(dir / "project");
  ASSERT_TRUE(open(a));
  ASSERT_TRUE(open(b));
  ASSERT_EQ(ws().kept_copies.waiting.size(), 2u);
  window->draw();
  ASSERT_TRUE(window->click_element("kept-copy-open"));
  app->run_until_parked();
  const auto active = workspace::active(ws())->active();
  ASSERT_TRUE(active);
  EXPECT_EQ(editor::path_of(active->read(app->app())), a_copy);
  ASSERT_EQ(ws().kept_copies.waiting.size(), 1u) << "the next copy's card follows";
  window->draw();
  ASSERT_TRUE(window->click_element("kept-copy-remove"));
  app->run_until_parked();
  EXPECT_FALSE(fs::exists(b_copy));
  EXPECT_TRUE(fs::exists(a_copy));
  EXPECT_TRUE(ws().kept_copies.waiting.empty());
}

// Each state file is read before its first write and again only once someone else has
// changed it: what the program wrote itself is known to be usable.
TEST_F(StateFiles, AStateFileIsCheckedAgainOnlyWhenSomeoneElseChangedIt) {
  fs::create_directories(dir / "project");
  start(dir / "project");
  workspace::Session session;
  session.zoom = 100;
  workspace::saved_panel::Group group{.name = "Notes"};
  group.items.push_back({.path = dir / "project" / "a.txt"});
  std::vector<workspace::Project> projects;
  projects.emplace_back(dir / "project");
  struct Case {
    const char* name;
    std::function<void()> save;
  };
  const Case cases[] = {
      {"session.json", [&] { EXPECT_TRUE(workspace::Session::save(session)); }},
      {"projects.txt", [&] { EXPECT_TRUE(workspace::ProjectList::save(projects, 0).ok()); }},
      {"settings.json", [] { (void)settings::save(settings::Settings{.minimap = true}); }},
      {"sidebar-layout.txt",
       [] {
         EXPECT_TRUE(workspace::dock::DockLayout::save(workspace::default_dock_layout()).ok());
       }},
      {"saved.json",
       [&] { EXPECT_TRUE(workspace::saved_panel::save_groups(dir / "project", {group}).ok()); }},
      {"ai.json", [&] { ai::AiConfig::save(ai::AiConfig::defaults(), app->app()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = config() / c.name;
    const fs::path aside = config() / (std::string(c.name) + ".invalid");
    c.save();
    c.save();
    break_unseen(file);
    c.save();
    EXPECT_FALSE(fs::exists(aside)) << "the program's own file was read again";
    // A file broken by hand (another length than the program's) is still kept aside.
    const std::string by_hand = "\xff" + std::string(fs::file_size(file), '#');
    write_all(file, by_hand);
    c.save();
    EXPECT_EQ(read_all(aside), by_hand);
  }
}
