#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/operations.h"
#include "editor/painted_texts.h"
#include "terminal/terminal_window.h"
#include "ui/widgets.h"
#include "workspace/bottom_panel/panel_view.h"
#include "workspace/init.h"
#include "workspace/orvane.h"
#include "workspace/orvane_projects.h"
#include "workspace/palette/palette.h"
#include "workspace/project_search/root.h"
#include "workspace/terminal_panel/root.h"
#include "workspace/terminal_panel/state.h"
#include "workspace/workspace_harness.h"

using namespace workspace_test;
using terminal_test::pump_until;

namespace {

class TerminalPanelTest : public WorkspaceTest {
 protected:
  TerminalPanelTest() {
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    start();
    act([&](auto& o, auto& w, auto& cx) {
      workspace::terminal_panel::state(o).terminal_shell = [](const fs::path& p) {
        return terminal_test::quiet_bash(p);
      };
      workspace::add_project(o, dir / "a", w, cx);
      workspace::add_project(o, dir / "b", w, cx);
    });
  }
  void activate(size_t project) {
    act([&](auto& o, auto& w, auto& cx) {
      o.active_project = project;
      workspace::activate_project(o, w, cx);
    });
  }
  // Opens the panel and lets its animation end.
  void toggle() {
    act([&](auto& o, auto& w, auto& cx) { workspace::terminal_panel::toggle_terminal(o, w, cx); });
    app->advance_clock(std::chrono::milliseconds(300));
    window->draw();
  }
  bool run_until(std::function<bool()> done) {
    return pump_until(*app, std::move(done), [&] { window->draw(); });
  }
  const terminal::Terminal& term(const gui::Entity<terminal::Terminal>& t) {
    return t.read(app->app());
  }
  bool shows(const gui::Entity<terminal::Terminal>& t, std::string_view text) {
    return term(t).screen().contents().find(text) != std::string::npos;
  }
  // The shell's process id, as it prints it.
  pid_t shell_pid(const gui::Entity<terminal::Terminal>& t) {
    t.update(app->app(), [](terminal::Terminal& t, auto&) { t.write_input("echo pid=$$\r"); });
    EXPECT_TRUE(run_until([&] {
      std::string s = term(t).screen().contents();
      auto at = s.rfind("pid=");
      return at != std::string::npos && s.size() > at + 4 && std::isdigit(s[at + 4]);
    }));
    std::string s = term(t).screen().contents();
    return std::atoi(s.c_str() + s.rfind("pid=") + 4);
  }
};

bool ends_within(pid_t pid, int ms) {
  int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;
  pollfd p{fd, POLLIN, 0};
  int r = ::poll(&p, 1, ms);
  ::close(fd);
  return r == 1;
}

}  // namespace

TEST_F(TerminalPanelTest, EachProjectKeepsItsOwnTerminals) {
  ASSERT_EQ(ws().active_project, 1u);
  toggle();
  ASSERT_TRUE(ws().terminal_open);
  ASSERT_EQ(ws().projects[1].terminals.size(), 1u);
  auto b = ws().projects[1].terminals[0];
  EXPECT_EQ(term(b).cwd(), dir / "b");
  EXPECT_TRUE(term(b).focus_handle.is_focused(window->window()));
  ASSERT_TRUE(run_until([&] { return term(b).prompt_text() == "$"; }));
  window->simulate_input("echo in-b\r");
  ASSERT_TRUE(run_until([&] { return shows(b, "\nin-b"); }));

  // Switching with the panel open starts a's own shell there, with the keyboard in it.
  activate(0);
  ASSERT_EQ(ws().projects[0].terminals.size(), 1u) << "b's terminal is not a's";
  auto a = ws().projects[0].terminals[0];
  EXPECT_EQ(term(a).cwd(), dir / "a");
  EXPECT_TRUE(term(a).focus_handle.is_focused(window->window()));
  window->draw();
  EXPECT_TRUE(window->bounds_of("terminal-ask-ai")) << "the panel's buttons for a's shell";
  ASSERT_TRUE(run_until([&] { return term(a).prompt_text() == "$"; }));
  window->simulate_input("pwd\r");
  ASSERT_TRUE(run_until([&] { return shows(a, (dir / "a").string()); }));
  EXPECT_FALSE(shows(a, "in-b"));
  EXPECT_FALSE(shows(b, "pwd"));
  // Back in b the panel shows b's shell again, focused, and starts no other.
  activate(1);
  ASSERT_EQ(ws().projects[1].terminals.size(), 1u);
  EXPECT_EQ(ws().projects[1].terminals[0].id(), b.id());
  EXPECT_TRUE(term(b).focus_handle.is_focused(window->window()));
  activate(0);

  // The agent finds each project's terminal by its root, and starts none for a
  // project without one.
  std::optional<std::string> recent;
  act([&](auto& o, auto&, auto& cx) {
    recent = workspace::terminal_panel::terminal_recent_text(o, dir / "b", 5, cx);
  });
  ASSERT_TRUE(recent);
  EXPECT_NE(recent->find("in-b"), std::string::npos);
  fs::create_directories(dir / "c");
  // With the panel closed, a project added and shown gets no shell of its own.
  toggle();
  ASSERT_FALSE(ws().terminal_open);
  act([&](auto& o, auto& w, auto& cx) { workspace::add_project(o, dir / "c", w, cx); });
  act([&](auto& o, auto&, auto& cx) {
    recent = workspace::terminal_panel::terminal_recent_text(o, dir / "c", 5, cx);
  });
  EXPECT_FALSE(recent);
  EXPECT_TRUE(ws().projects[2].terminals.empty());
  std::optional<gui::Entity<terminal::Terminal>> started;
  act([&](auto& o, auto&, auto& cx) {
    started = workspace::terminal_panel::project_terminal(o, dir / "c", true, cx);
  });
  ASSERT_TRUE(started);
  EXPECT_EQ(ws().projects[2].terminals.size(), 1u);
  EXPECT_EQ(term(*started).cwd(), dir / "c");
}

TEST_F(TerminalPanelTest, TabsAppearWithASecondTerminalAndClosingEndsTheShell) {
  toggle();
  EXPECT_FALSE(window->bounds_of("terminal-tab-0")) << "one terminal: no strip";
  act([&](auto& o, auto& w, auto& cx) { workspace::terminal_panel::new_terminal(o, w, cx); });
  window->draw();
  ASSERT_EQ(ws().projects[1].terminals.size(), 2u);
  EXPECT_EQ(ws().projects[1].active_terminal, 1u);
  ASSERT_TRUE(window->bounds_of("terminal-tab-0"));
  ASSERT_TRUE(window->bounds_of("terminal-tab-1"));

  auto second = ws().projects[1].terminals[1];
  pid_t pid = shell_pid(second);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(window->click_element("terminal-tab-0"));
  EXPECT_EQ(ws().projects[1].active_terminal, 0u);
  EXPECT_TRUE(term(ws().projects[1].terminals[0]).focus_handle.is_focused(window->window()));
  ASSERT_TRUE(window->click_element("terminal-tab-1"));
  EXPECT_EQ(ws().projects[1].active_terminal, 1u);

  // The active tab's close button closes it; the one before it is shown.
  ASSERT_TRUE(window->click_element("terminal-tab-close-1"));
  window->draw();
  ASSERT_EQ(ws().projects[1].terminals.size(), 1u);
  EXPECT_EQ(ws().projects[1].active_terminal, 0u);
  second = {};
  app->run_until_parked();
  EXPECT_TRUE(ends_within(pid, 5000)) << "the closed tab's shell ended";
  EXPECT_FALSE(window->bounds_of("terminal-tab-0")) << "back to one terminal: no strip";

  // Closing the last one closes the panel.
  act([&](auto& o, auto& w, auto& cx) { workspace::terminal_panel::close_terminal(o, 0, w, cx); });
  EXPECT_FALSE(ws().terminal_open);
}

// The settings modal names Ctrl++ and Ctrl+-: pressed without Shift, from the terminal, an
// editor or a text input, they zoom; Ctrl+_ in the terminal stays the shell's.
TEST_F(TerminalPanelTest, TheZoomKeysTheSettingsNameWorkFromEveryFocus) {
  // The bindings as the program makes them at start.
  ui::init_widgets(app->app());
  editor::key_bindings(app->app());
  workspace::init(app->app());
  const fs::path file = write("b/notes.txt", "text\n");
  toggle();
  auto terminal = ws().projects[1].terminals[0];
  ASSERT_TRUE(term(terminal).focus_handle.is_focused(window->window()));
  window->simulate_keystrokes("ctrl-_");
  EXPECT_EQ(ws().zoom_percent, 100) << "the shell keeps its undo key";

  struct Case {
    const char* focus;
    std::function<void()> give_focus;
  };
  const Case cases[] = {
      {"terminal", [] {}},
      {"editor", [&] { open(file); }},
      {"search input",
       [&] {
         act([](auto& o, auto& w, auto& cx) { workspace::project_search::focus_search(o, w, cx); });
       }},
  };
  for (const Case& c : cases) {
    c.give_focus();
    window->draw();
    window->simulate_keystrokes("secondary-=");
    EXPECT_EQ(ws().zoom_percent, 110) << c.focus;
    window->simulate_keystrokes("secondary--");
    EXPECT_EQ(ws().zoom_percent, 100) << c.focus;
  }
}

// A live shell keeps the chords its table leaves to it (Ctrl+P is the shell's history);
// once the shell ended they are the window's again (Ctrl+P opens the palette).
TEST_F(TerminalPanelTest, AnEndedShellLeavesTheWindowItsKeys) {
  ui::init_widgets(app->app());
  editor::key_bindings(app->app());
  workspace::init(app->app());
  toggle();
  auto terminal = ws().projects[1].terminals[0];
  ASSERT_TRUE(term(terminal).focus_handle.is_focused(window->window()));
  window->simulate_keystrokes("ctrl-p");
  app->run_until_parked();
  EXPECT_FALSE(workspace::palette::state(ws()).palette) << "the live shell's key";

  terminal.update(app->app(), [](terminal::Terminal& t, auto&) { t.write_input("exit\r"); });
  ASSERT_TRUE(run_until([&] { return term(terminal).exited(); }));
  window->draw();
  ASSERT_TRUE(term(terminal).focus_handle.is_focused(window->window()));
  window->simulate_keystrokes("ctrl-p");
  app->run_until_parked();
  EXPECT_TRUE(workspace::palette::state(ws()).palette) << "the window's key once the shell ended";
}

// Output in a terminal that is not shown leaves the bottom panel to replay; a new title,
// which its tab shows, draws the panel anew with the new label. The terminals are driven
// directly, without shells, so that nothing but what the test feeds arrives.
TEST_F(TerminalPanelTest, OutputInATerminalRedrawsThePanelOnlyForANewLabel) {
  act([&](auto& o, auto&, auto& cx) {
    for (int i = 0; i < 2; ++i)
      o.projects[1].terminals.push_back(cx.template create<terminal::Terminal>(
          [&](auto&) { return terminal::Terminal(dir / "b"); }));
    o.projects[1].active_terminal = 1;
  });
  toggle();
  ASSERT_TRUE(ws().bottom_view);
  const auto hidden = ws().projects[1].terminals[0];
  const auto feed = [&](std::string_view bytes) {
    hidden.update(app->app(), [&](terminal::Terminal& t, auto& cx) {
      t.feed_output(bytes);
      cx.notify();
    });
    window->draw();
  };
  const gui::Window& w = window->window();
  const gui::EntityId panel = ws().bottom_view.id();
  // The tabs' entrance ends.
  app->advance_clock(std::chrono::milliseconds(1000));
  window->draw();
  window->draw();
  uint64_t renders = w.renders_of(panel);
  for (int i = 0; i < 3; ++i) feed("line " + std::to_string(i) + "\r\n");
  ASSERT_TRUE(shows(hidden, "line 2"));
  EXPECT_EQ(w.renders_of(panel), renders) << "output the tab does not show";
  // Nor does output in the shown one, which draws itself.
  const auto shown = ws().projects[1].terminals[1];
  shown.update(app->app(), [&](terminal::Terminal& t, auto& cx) {
    t.feed_output("shown line\r\n");
    cx.notify();
  });
  window->draw();
  ASSERT_TRUE(shows(shown, "shown line"));
  EXPECT_EQ(w.renders_of(panel), renders) << "output in the shown terminal";

  feed("\x1b]0;watching\x07");
  ASSERT_EQ(term(hidden).tab_label(), "watching");
  EXPECT_GT(w.renders_of(panel), renders) << "the tab shows the new title";
  const auto tab = window->bounds_of("terminal-tab-0");
  ASSERT_TRUE(tab);
  // The strip is narrow beside the bar's other buttons: the label may be cut to a few
  // letters, but they are the new title's.
  const auto texts = view_test::texts_inside(w, *tab);
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.rfind("w", 0) == 0;
  })) << ::testing::PrintToString(texts);
}
