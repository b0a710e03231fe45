// Saving: the text as it was loaded (line endings, no added final break), the file's
// mode, the save dialog of an untitled file, the critical dialog of a failed write that
// loses nothing, the question before writing over a file changed on disk, read-only and
// hard-linked files, and reloading an unmodified file from disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "view_harness.h"

namespace {

using view_test::ViewTest;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

struct Events {
  int saved = 0;
  int path_changed = 0;
};

class SaveTest : public ViewTest {
 protected:
  gui::Subscription watch(Events& events) {
    return t.app().subscribe<editor::EditorEvent>(
        editor, [&events](auto, const editor::EditorEvent& e, gui::App&) {
          events.saved += std::holds_alternative<editor::EditorEvent::Saved>(e.value);
          events.path_changed += std::holds_alternative<editor::EditorEvent::PathChanged>(e.value);
        });
  }
};

TEST_F(SaveTest, WritesCrlfTextAsLoadedAndKeepsTheMode) {
  fs::path file = dir / "a.cpp";
  spill(file, "one\r\ntwo");
  ::chmod(file.c_str(), 0751);
  auto& w = open(slurp(file), file);
  Events events;
  auto sub = watch(events);
  w.simulate_input("x");
  EXPECT_TRUE(ed().is_modified());
  w.simulate_keystrokes("secondary-s");
  EXPECT_EQ(slurp(file), "xone\r\ntwo");
  EXPECT_FALSE(ed().is_modified());
  EXPECT_EQ(events.saved, 1);
  EXPECT_EQ(events.path_changed, 0);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
}

TEST_F(SaveTest, AFailedWriteShowsTheCriticalDialogAndLosesNothing) {
  fs::create_directories(dir / "sub");
  spill(dir / "ro.txt", "text");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  const struct {
    fs::path opened, shown;
    std::string detail;  // a part of the detail
  } cases[] = {
      {dir / "gone" / "b.txt", dir / "gone" / "b.txt", "No such file"},
      // Shown by its plain path, refused with a sentence of its own.
      {dir / "sub" / ".." / "." / "ro.txt", dir / "ro.txt",
       "Can't write “ro.txt”: it is read-only."},
  };
  for (const auto& c : cases) {
    auto& w = open("text", c.opened);
    w.simulate_input("more ");
    w.simulate_keystrokes("secondary-s");
    auto& prompts = t.platform().prompts;
    ASSERT_EQ(prompts.size(), 1u);
    const auto& request = prompts.front().request;
    EXPECT_EQ(request.level, gui::PromptLevel::Critical);
    EXPECT_EQ(request.message, "Couldn't save " + c.shown.string());
    ASSERT_TRUE(request.detail);
    EXPECT_NE(request.detail->find(c.detail), std::string::npos) << *request.detail;
    EXPECT_EQ(request.buttons, (std::vector<std::string>{"OK"}));
    EXPECT_TRUE(ed().is_modified());
    EXPECT_EQ(ed().buffer.text(), "more text");
    EXPECT_EQ(ed().path, c.opened);
    prompts.clear();
  }
  EXPECT_EQ(slurp(dir / "ro.txt"), "text");
}

TEST_F(SaveTest, AFileChangedOnDiskIsWrittenOnlyAfterTheAnswer) {
  const struct {
    std::optional<std::size_t> answer;  // "Overwrite", "Reload", "Cancel"; none: closed
    std::string disk_after, text_after;
    bool modified_after;
  } cases[] = {
      {0, "mine old", "mine old", false},
      {1, "theirs", "theirs", false},
      {2, "theirs", "mine old", true},
      {std::nullopt, "theirs", "mine old", true},
  };
  for (const auto& c : cases) {
    fs::path file = dir / "changed.txt";
    spill(file, "old");
    auto& w = open("old", file);
    w.simulate_input("mine ");
    spill(file, "theirs");  // another program writes meanwhile
    w.simulate_keystrokes("secondary-s");
    auto& prompts = t.platform().prompts;
    ASSERT_EQ(prompts.size(), 1u);
    const auto& request = prompts.front().request;
    EXPECT_EQ(request.level, gui::PromptLevel::Warning);
    EXPECT_EQ(request.message, file.string() + " changed on disk since it was opened or saved.");
    EXPECT_EQ(request.buttons, (std::vector<std::string>{"Overwrite", "Reload", "Cancel"}));
    EXPECT_EQ(slurp(file), "theirs");  // nothing written before the answer
    if (c.answer) prompts.front().answer.send(*c.answer);
    prompts.pop_front();
    t.run_until_parked();
    EXPECT_EQ(slurp(file), c.disk_after);
    EXPECT_EQ(ed().buffer.text(), c.text_after);
    EXPECT_EQ(ed().is_modified(), c.modified_after);
    EXPECT_TRUE(prompts.empty());
    // Once answered, the next save writes without asking again.
    if (c.answer && *c.answer < 2) {
      w.simulate_input("x");
      w.simulate_keystrokes("secondary-s");
      EXPECT_TRUE(prompts.empty());
      EXPECT_EQ(slurp(file), ed().buffer.text());
      EXPECT_FALSE(ed().is_modified());
    }
  }
}

TEST_F(SaveTest, ReloadingOverEditsCanBeUndone) {
  fs::path file = dir / "r.txt";
  spill(file, "old");
  auto& w = open("old", file);
  w.simulate_input("mine ");
  spill(file, "theirs");
  w.simulate_keystrokes("secondary-s");
  auto& prompts = t.platform().prompts;
  ASSERT_EQ(prompts.size(), 1u);
  prompts.front().answer.send(1);
  prompts.pop_front();
  t.run_until_parked();
  EXPECT_EQ(ed().buffer.text(), "theirs");
  w.simulate_keystrokes("secondary-z");
  EXPECT_EQ(ed().buffer.text(), "mine old");
  EXPECT_TRUE(ed().is_modified());
}

TEST_F(SaveTest, AHardLinkedFileKeepsItsLinks) {
  fs::path file = dir / "linked.txt";
  spill(file, "old");
  fs::create_hard_link(file, dir / "other.txt");
  auto& w = open("old", file);
  w.simulate_input("new ");
  w.simulate_keystrokes("secondary-s");
  EXPECT_TRUE(t.platform().prompts.empty());
  EXPECT_EQ(slurp(dir / "other.txt"), "new old");
  EXPECT_EQ(fs::hard_link_count(file), 2u);
  EXPECT_FALSE(ed().is_modified());
}

TEST_F(SaveTest, UntitledFileAsksForAPathInTheProjectAndTakesItsLanguage) {
  auto& w = open("fn main() {}", std::nullopt);
  Events events;
  auto sub = watch(events);
  w.simulate_keystrokes("secondary-s");
  auto& p = t.platform();
  ASSERT_EQ(p.save_prompts.size(), 1u);
  EXPECT_EQ(p.save_prompt_options.back(), std::make_pair(dir.path(), std::string("untitled.txt")));
  p.save_prompts.front().send(dir / "main.rs");
  p.save_prompts.pop_front();
  t.run_until_parked();
  EXPECT_EQ(slurp(dir / "main.rs"), "fn main() {}");
  EXPECT_EQ(ed().path, dir / "main.rs");
  EXPECT_EQ(ed().language->name, "Rust");
  EXPECT_EQ(events.path_changed, 1);
  EXPECT_EQ(events.saved, 1);
  EXPECT_FALSE(ed().is_modified());
}

TEST_F(SaveTest, CancellingTheSaveDialogChangesNothing) {
  auto& w = open("draft", std::nullopt);
  w.simulate_input("x");
  w.simulate_keystrokes("secondary-s");
  t.platform().save_prompts.clear();  // closed without an answer
  t.run_until_parked();
  EXPECT_FALSE(ed().path);
  EXPECT_TRUE(ed().is_modified());
  EXPECT_TRUE(t.platform().prompts.empty());
}

TEST_F(SaveTest, SaveOrPromptReportsWhetherTheFileWasWritten) {
  fs::path file = dir / "c.txt";
  open("c", file);
  bool written = editor.update(
      t.app(), [&](editor::Editor& e, auto& cx) { return e.save_or_prompt(window->window(), cx); });
  EXPECT_TRUE(written);
  open("d", std::nullopt);
  written = editor.update(
      t.app(), [&](editor::Editor& e, auto& cx) { return e.save_or_prompt(window->window(), cx); });
  EXPECT_FALSE(written);
  EXPECT_EQ(t.platform().save_prompts.size(), 1u);
}

TEST_F(SaveTest, ReloadTakesTheDiskTextOnlyWhenUnmodifiedAndCannotBeUndone) {
  fs::path file = dir / "r.txt";
  spill(file, "old");
  auto& w = open("old", file);
  w.simulate_input("a");
  w.simulate_keystrokes("secondary-s");
  std::size_t steps = ed().undo_stack.size();
  spill(file, "new text");
  auto reload = [&] {
    return editor.update(t.app(),
                         [](editor::Editor& e, auto& cx) { return e.reload_from_disk(cx); });
  };
  EXPECT_TRUE(reload());
  EXPECT_EQ(ed().buffer.text(), "new text");
  EXPECT_FALSE(ed().is_modified());
  EXPECT_EQ(ed().undo_stack.size(), steps);
  EXPECT_FALSE(reload());  // unchanged on disk
  w.simulate_input("b");
  spill(file, "other");
  EXPECT_FALSE(reload());  // modified
  EXPECT_NE(ed().buffer.text(), "other");
  spill(file, std::string("bin\0ary", 7));
  open("x", file);
  EXPECT_FALSE(reload());  // unreadable as text
}

}  // namespace
