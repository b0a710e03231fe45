// Saving: the text as it was loaded (line endings, no added final break), the file's
// mode, the save dialog of an untitled file, the critical dialog of a failed write that
// loses nothing (and offers another place when the folder is gone), the questions before
// writing over a file changed or deleted on disk, read-only and hard-linked files, and
// reloading an unmodified file from disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/text_file.h"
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
  std::vector<std::string> told;
};

class SaveTest : public ViewTest {
 protected:
  gui::Subscription watch(Events& events) {
    return t.app().subscribe<editor::EditorEvent>(
        editor, [&events](auto, const editor::EditorEvent& e, gui::App&) {
          events.saved += std::holds_alternative<editor::EditorEvent::Saved>(e.value);
          events.path_changed += std::holds_alternative<editor::EditorEvent::PathChanged>(e.value);
          if (const auto* tell = std::get_if<editor::EditorEvent::Tell>(&e.value))
            events.told.push_back(tell->sentence);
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
  EXPECT_TRUE(is_modified(ed()));
  w.simulate_keystrokes("secondary-s");
  EXPECT_EQ(slurp(file), "xone\r\ntwo");
  EXPECT_FALSE(is_modified(ed()));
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
    std::vector<std::string> buttons;
  } cases[] = {
      // No folder to write in: the text can go elsewhere.
      {dir / "gone" / "b.txt", dir / "gone" / "b.txt", "No such file", {"Save As…", "Cancel"}},
      // Shown by its plain path, refused with a sentence of its own.
      {dir / "sub" / ".." / "." / "ro.txt",
       dir / "ro.txt",
       "Can't write “ro.txt”: it is read-only.",
       {"OK"}},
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
    EXPECT_EQ(request.buttons, c.buttons);
    EXPECT_TRUE(is_modified(ed()));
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
    EXPECT_EQ(request.default_button, 2u);  // Enter cancels
    EXPECT_EQ(slurp(file), "theirs");       // nothing written before the answer
    if (c.answer) prompts.front().answer.send(*c.answer);
    prompts.pop_front();
    t.run_until_parked();
    EXPECT_EQ(slurp(file), c.disk_after);
    EXPECT_EQ(ed().buffer.text(), c.text_after);
    EXPECT_EQ(is_modified(ed()), c.modified_after);
    EXPECT_TRUE(prompts.empty());
    // Once answered, the next save writes without asking again.
    if (c.answer && *c.answer < 2) {
      w.simulate_input("x");
      w.simulate_keystrokes("secondary-s");
      EXPECT_TRUE(prompts.empty());
      EXPECT_EQ(slurp(file), ed().buffer.text());
      EXPECT_FALSE(is_modified(ed()));
    }
  }
}

// Enter answers the question without writing: it cancels, or reloads an editor that
// holds no unsaved change. A file deleted on disk is not brought back unasked.
TEST_F(SaveTest, EnterNeverWritesOverOrBringsBackWhatChangedOnDisk) {
  const struct {
    bool edited, deleted;
    std::string message;  // after the path
    std::vector<std::string> buttons;
    std::string enter;  // the default button
    std::string text_after;
  } cases[] = {
      {true,
       false,
       " changed on disk since it was opened or saved.",
       {"Overwrite", "Reload", "Cancel"},
       "Cancel",
       "mine old"},
      {false,
       false,
       " changed on disk since it was opened or saved.",
       {"Overwrite", "Reload", "Cancel"},
       "Reload",
       "theirs"},
      {true,
       true,
       " was deleted on disk since it was opened or saved.",
       {"Save", "Cancel"},
       "Cancel",
       "mine old"},
      {false,
       true,
       " was deleted on disk since it was opened or saved.",
       {"Save", "Cancel"},
       "Cancel",
       "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + (c.edited ? " edited" : ""));
    const fs::path file = dir / "f.txt";
    spill(file, "old");
    auto& w = open("old", file);
    if (c.edited) w.simulate_input("mine ");
    if (c.deleted)
      fs::remove(file);
    else
      spill(file, "theirs");
    w.simulate_keystrokes("secondary-s");
    auto& prompts = t.platform().prompts;
    ASSERT_EQ(prompts.size(), 1u);
    const gui::PromptRequest request = prompts.front().request;
    EXPECT_EQ(request.message, file.string() + c.message);
    EXPECT_EQ(request.buttons, c.buttons);
    ASSERT_TRUE(request.default_button);
    ASSERT_LT(*request.default_button, request.buttons.size());
    EXPECT_EQ(request.buttons[*request.default_button], c.enter);
    prompts.front().answer.send(*request.default_button);
    prompts.pop_front();
    t.run_until_parked();
    EXPECT_EQ(fs::exists(file), !c.deleted);
    if (!c.deleted) EXPECT_EQ(slurp(file), "theirs");
    EXPECT_EQ(ed().buffer.text(), c.text_after);
    EXPECT_EQ(is_modified(ed()), c.edited);
  }
  // Asked about a deleted file, "Save" writes it again.
  const fs::path file = dir / "again.txt";
  spill(file, "old");
  auto& w = open("old", file);
  fs::remove(file);
  w.simulate_input("new ");
  w.simulate_keystrokes("secondary-s");
  ASSERT_EQ(t.platform().prompts.size(), 1u);
  EXPECT_EQ(t.platform().prompts.front().request.detail,
            "Save it again with the text of this editor?");
  t.platform().prompts.front().answer.send(0);
  t.platform().prompts.pop_front();
  t.run_until_parked();
  EXPECT_EQ(slurp(file), "new old");
  EXPECT_FALSE(is_modified(ed()));
}

// The folder of an open file is renamed outside: the save that fails offers the save
// dialog, near where the file was, and the text goes where the user chooses.
TEST_F(SaveTest, ASaveWhoseFolderIsGoneOffersAnotherPlace) {
  const fs::path file = dir / "src" / "deep" / "main.txt";
  fs::create_directories(file.parent_path());
  spill(file, "text");
  auto& w = open("text", file);
  fs::rename(dir / "src" / "deep", dir / "src" / "moved");
  w.simulate_input("kept ");
  w.simulate_keystrokes("secondary-s");
  auto& p = t.platform();
  ASSERT_EQ(p.prompts.size(), 1u);  // no question about a deleted file first
  const gui::PromptRequest request = p.prompts.front().request;
  EXPECT_EQ(request.level, gui::PromptLevel::Critical);
  EXPECT_EQ(request.message, "Couldn't save " + file.string());
  EXPECT_EQ(request.buttons, (std::vector<std::string>{"Save As…", "Cancel"}));
  p.prompts.front().answer.send(0);
  p.prompts.pop_front();
  t.run_until_parked();
  ASSERT_EQ(p.save_prompts.size(), 1u);
  EXPECT_EQ(p.save_prompt_options.back(), std::make_pair(dir / "src", std::string("main.txt")));
  p.save_prompts.front().send(dir / "src" / "moved" / "main2.txt");
  p.save_prompts.pop_front();
  t.run_until_parked();
  EXPECT_EQ(slurp(dir / "src" / "moved" / "main2.txt"), "kept text");
  EXPECT_EQ(slurp(dir / "src" / "moved" / "main.txt"), "text");
  EXPECT_EQ(ed().path, dir / "src" / "moved" / "main2.txt");
  EXPECT_FALSE(is_modified(ed()));
  EXPECT_FALSE(fs::exists(file.parent_path()));
  // "Cancel" keeps the edit in the editor and writes nothing.
  auto& other = open("x", dir / "gone" / "y.txt");
  other.simulate_input("y");
  other.simulate_keystrokes("secondary-s");
  ASSERT_EQ(p.prompts.size(), 1u);
  p.prompts.front().answer.send(1);
  p.prompts.pop_front();
  t.run_until_parked();
  EXPECT_TRUE(p.save_prompts.empty());
  EXPECT_TRUE(is_modified(ed()));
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
  EXPECT_TRUE(is_modified(ed()));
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
  EXPECT_FALSE(is_modified(ed()));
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
  EXPECT_FALSE(is_modified(ed()));
}

TEST_F(SaveTest, CancellingTheSaveDialogChangesNothing) {
  auto& w = open("draft", std::nullopt);
  w.simulate_input("x");
  w.simulate_keystrokes("secondary-s");
  t.platform().save_prompts.clear();  // closed without an answer
  t.run_until_parked();
  EXPECT_FALSE(ed().path);
  EXPECT_TRUE(is_modified(ed()));
  EXPECT_TRUE(t.platform().prompts.empty());
}

TEST_F(SaveTest, SaveOrPromptReportsWhetherTheFileWasWritten) {
  fs::path file = dir / "c.txt";
  open("c", file);
  bool written = editor.update(t.app(), [&](editor::Editor& e, auto& cx) {
    return save_or_prompt(e, window->window(), cx);
  });
  EXPECT_TRUE(written);
  open("d", std::nullopt);
  written = editor.update(t.app(), [&](editor::Editor& e, auto& cx) {
    return save_or_prompt(e, window->window(), cx);
  });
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
                         [](editor::Editor& e, auto& cx) { return reload_from_disk(e, cx); });
  };
  EXPECT_TRUE(reload());
  EXPECT_EQ(ed().buffer.text(), "new text");
  EXPECT_FALSE(is_modified(ed()));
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

// Saving past the size that opening accepts writes the text (it is the user's) and says,
// once per editor, that the file won't open again; up to the limit nothing is said.
TEST_F(SaveTest, ASaveThatMakesTheFileTooLargeToOpenSaysSoOnce) {
  const fs::path file = dir / "big.txt";
  const std::string limit(platform::kMaxTextFileBytes, 'a');
  spill(file, limit);
  auto& w = open(limit, file);
  Events events;
  auto sub = watch(events);
  w.simulate_keystrokes("secondary-s");
  EXPECT_TRUE(events.told.empty());

  w.simulate_input("b");
  w.simulate_keystrokes("secondary-s");
  EXPECT_EQ(fs::file_size(file), platform::kMaxTextFileBytes + 1);
  // Told whole, in a dialog of the workspace's: the status bar's notice would cut it.
  EXPECT_EQ(events.told, std::vector<std::string>{
                             "Saved, but the file is now larger than 8 MB and won't open here "
                             "again until it is smaller."});
  EXPECT_FALSE(ed().notice);
  EXPECT_FALSE(platform::read_text_file(file).ok());

  w.simulate_input("c");
  w.simulate_keystrokes("secondary-s");
  EXPECT_EQ(fs::file_size(file), platform::kMaxTextFileBytes + 2);
  EXPECT_EQ(events.told.size(), 1u) << "said once per editor";
}

// A file replaced by a folder: neither overwriting nor reloading can work, so the save
// says at once what happened instead of asking about a change.
TEST_F(SaveTest, AFileReplacedByAFolderIsNamedAsAFolderAtOnce) {
  const fs::path file = dir / "was-a-file.txt";
  spill(file, "old");
  auto& w = open("old", file);
  w.simulate_input("mine ");
  fs::remove(file);
  fs::create_directory(file);
  w.simulate_keystrokes("secondary-s");
  auto& prompts = t.platform().prompts;
  ASSERT_EQ(prompts.size(), 1u);
  const gui::PromptRequest& request = prompts.front().request;
  EXPECT_EQ(request.level, gui::PromptLevel::Critical);
  EXPECT_EQ(request.message, "Couldn't save " + file.string());
  ASSERT_TRUE(request.detail);
  EXPECT_NE(request.detail->find("is now a folder"), std::string::npos) << *request.detail;
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(ed().buffer.text(), "mine old");
  EXPECT_TRUE(is_modified(ed()));
}

}  // namespace
