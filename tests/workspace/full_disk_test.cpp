// The state folder on a full disk: what the window shows stays shown, each state file
// that could not be written is said once in a sentence, and the window writes it once
// there is room again, without a restart.
#include <algorithm>

#include "platform/fs.h"
#include "workspace/orvane.h"
#include "workspace/project.h"
#include "workspace/saved_panel/store.h"
#include "workspace/session.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

class FullDisk : public WorkspaceTest {
 protected:
  ~FullDisk() override { platform::simulate_full_disk(std::nullopt); }
  std::vector<std::string> said() {
    std::vector<std::string> out;
    for (auto& prompt : platform().prompts) {
      EXPECT_EQ(prompt.request.level, gui::PromptLevel::Critical);
      out.push_back(prompt.request.message);
    }
    while (!platform().prompts.empty()) answer(0);
    return out;
  }
};

TEST_F(FullDisk, SavedGroupsAndTheSessionAreSaidOnceAndWrittenWhenThereIsRoom) {
  write("project/a.txt", "a");
  start(dir / "project");
  ASSERT_TRUE(open(dir / "project" / "a.txt"));
  app->advance_clock(std::chrono::seconds(3));  // the session as it starts
  said();

  platform::simulate_full_disk(config());
  act([](workspace::Orvane& o, gui::Window&, Cx& cx) { o.save_selection_to_group(cx); });
  EXPECT_EQ(said(),
            std::vector<std::string>{"Couldn't save the saved groups: No space left on device"});
  ASSERT_EQ(ws().active()->groups.size(), 1u) << "the sidebar keeps what it shows";
  EXPECT_TRUE(workspace::saved_panel::load_groups(dir / "project").empty());

  // The session changes (a second tab) and cannot be written either: said once, however
  // many passes of the loop fail.
  write("project/b.txt", "b");
  ASSERT_TRUE(open(dir / "project" / "b.txt"));
  app->advance_clock(std::chrono::seconds(3));
  EXPECT_EQ(said(), std::vector<std::string>{"Couldn't save the session: No space left on device"});
  app->advance_clock(std::chrono::seconds(6));
  EXPECT_TRUE(said().empty());

  // Room again: the next pass writes both, with nothing to say.
  platform::simulate_full_disk(std::nullopt);
  app->advance_clock(std::chrono::seconds(3));
  EXPECT_TRUE(said().empty());
  const std::vector<workspace::saved_panel::Group> stored =
      workspace::saved_panel::load_groups(dir / "project");
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].items.size(), 1u);
  const workspace::Session session = workspace::Session::load();
  const workspace::ProjectSession* record = session.project(dir / "project");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->files.size(), 2u);
}

// The project list and the panel layout, changed while the disk is full: each is said
// once, by the next pass of the session loop, and written by a pass once there is room.
TEST_F(FullDisk, TheProjectListAndTheLayoutAreSaidOnceAndWrittenWhenThereIsRoom) {
  write("project/a.txt", "a");
  write("second/b.txt", "b");
  start(dir / "project");
  app->advance_clock(std::chrono::seconds(3));
  said();
  fs::remove(config() / "sidebar-layout.txt");

  platform::simulate_full_disk(config());
  act([&](workspace::Orvane& o, gui::Window& w, Cx& cx) {
    o.add_project(dir / "second", w, cx);
    o.reset_panel_size(workspace::PanelKind::Assistant, cx);
  });
  app->advance_clock(std::chrono::seconds(3));
  std::vector<std::string> sentences = said();
  std::sort(sentences.begin(), sentences.end());
  EXPECT_EQ(sentences, (std::vector<std::string>{
                           "Couldn't save the panel layout: No space left on device",
                           "Couldn't save the project list: No space left on device",
                           "Couldn't save the session: No space left on device",
                       }));
  app->advance_clock(std::chrono::seconds(6));
  EXPECT_TRUE(said().empty());
  EXPECT_EQ(read(config() / "projects.txt").find("second"), std::string::npos);

  platform::simulate_full_disk(std::nullopt);
  app->advance_clock(std::chrono::seconds(3));
  EXPECT_TRUE(said().empty());
  EXPECT_NE(read(config() / "projects.txt").find("second"), std::string::npos);
  EXPECT_TRUE(fs::exists(config() / "sidebar-layout.txt"));
}

}  // namespace
