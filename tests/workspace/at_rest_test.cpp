// The window at rest with a file open in a focused editor: what is left of the UI
// thread's work is the caret's blink, which shows and hides the caret without a frame,
// and the periodic loops; nothing else keeps a timer.
#include <gtest/gtest.h>

#include <set>

#include "editor/facts.h"
#include "workspace/project.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

class AtRestTest : public WorkspaceTest {};

// "editor/motion.cpp" of a timer's site.
std::string file_of(const gui::wake_log::Site& site) {
  std::string f = site.file ? site.file : "?";
  if (auto at = f.rfind("/src/"); at != std::string::npos) return f.substr(at + 5);
  return f;
}

TEST_F(AtRestTest, OnlyTheBlinkAndThePeriodicLoopsKeepTimersAndNoFrameIsDrawn) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "int line_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  const fs::path p = write("p/notes.txt", text);
  write_projects("* " + (dir / "p").string() + "\n");
  start();
  auto tab = open(p);
  ASSERT_TRUE(tab);
  window->draw();
  ASSERT_TRUE(editor::is_focused(tab->read(app->app())));
  // Let every animation of the start end.
  app->advance_clock(std::chrono::seconds(5));
  std::set<std::string> sites;
  for (const auto& [due, site] : app->app().foreground().pending_timers())
    sites.insert(file_of(site));
  // The unfocused text fields keep no blink loop.
  EXPECT_EQ(sites, (std::set<std::string>{"editor/motion.cpp", "workspace/orvane.cpp"}));
  // One blink loop: the focused editor's.
  size_t blinks = 0;
  for (const auto& [due, site] : app->app().foreground().pending_timers())
    blinks += file_of(site) == "editor/motion.cpp";
  EXPECT_EQ(blinks, 1u);

  const uint64_t frames = window->window().frames_drawn();
  const int presented = window->platform().presented;
  for (int step = 0; step < 100; ++step) app->advance_clock(std::chrono::milliseconds(100));
  EXPECT_EQ(window->window().frames_drawn(), frames);
  // The blink was shown: about 19 times in 10 s, each a present of the caret alone.
  EXPECT_GE(window->platform().presented - presented, 15);
  for (const gui::Bounds& b : window->platform().damage)
    EXPECT_LE(b.size.width * b.size.height, 8 * 40);
}

}  // namespace
