// A terminal view in a test window with a real shell: bash without its startup files and
// with the prompt "$ ", on the manual clock. `run_until` lets the shell catch up: it
// drains queued work, steps the clock over the output batching delay and draws, waiting
// on the shell's real events in between.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/register.h"
#include "gui/test.h"
#include "terminal/terminal.h"
#include "terminal/view.h"
#include "ui/text_input/text_input.h"

namespace terminal_test {

using namespace std::chrono_literals;
using Term = terminal::Terminal;
using TermCx = gui::Context<terminal::Terminal>;

inline terminal::ShellCommand quiet_bash(const std::filesystem::path& cwd = "/tmp") {
  terminal::ShellCommand c;
  c.program = "/bin/bash";
  c.args = {"--norc", "--noprofile"};
  c.cwd = cwd;
  c.env = {{"PS1", "$ "}, {"HISTFILE", "/dev/null"}, {"TERM", "xterm-256color"}};
  return c;
}

// Waits on the real shell while the manual clock steps; false after 20 s of real time.
inline bool pump_until(gui::test::TestApp& app, std::function<bool()> done,
                       std::function<void()> each_step = {}) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    app.run_until_parked();
    if (each_step) each_step();
    if (done()) return true;
    app.advance_clock(8ms);
    if (each_step) each_step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    app.app().foreground().wait_for_work(std::chrono::steady_clock::now() + 20ms);
  }
}

class TerminalWindowTest : public ::testing::Test {
 protected:
  TerminalWindowTest() {
    actions::register_all();
    ui::text_input::key_bindings(app());
    terminal::key_bindings(app());
    win = std::make_unique<gui::test::TestWindow>(test.open_window(
        [&](gui::Window&, gui::App& a) {
          term = a.create<Term>([&](TermCx& cx) { return Term(quiet_bash(), cx); });
          return gui::AnyView(term);
        },
        {820, 420}));
    term.read(app()).focus_handle.focus(win->window());
    win->draw();
  }
  ~TerminalWindowTest() override {
    win.reset();
    term = {};
  }

  gui::App& app() { return test.app(); }
  const Term& t() { return term.read(app()); }
  template <class F>
  auto update(F&& fn) {
    return term.update(app(), [&](Term& t, TermCx& cx) { return fn(t, cx); });
  }
  bool shows(std::string_view text) {
    return t().screen().contents().find(text) != std::string::npos;
  }
  bool run_until(std::function<bool()> done) {
    return pump_until(test, std::move(done), [&] { win->draw(); });
  }
  // Starts the shell and waits for its first prompt.
  void wait_for_prompt() {
    // Bash's line editor turns bracketed paste on once it reads the line: input sent
    // before then makes it draw the prompt again.
    ASSERT_TRUE(run_until([&] {
      return t().has_backend() && t().prompt_text() == "$" && t().screen().bracketed_paste();
    })) << t().screen().contents();
  }
  // The window position of the middle of a cell.
  gui::Point cell_center(uint16_t row, uint16_t col) {
    const auto& l = *t().layout;
    return {l.origin.x + (col + 0.5f) * l.cell_width, l.origin.y + (row + 0.5f) * l.line_height};
  }

  gui::test::TestApp test;
  gui::Entity<Term> term;
  std::unique_ptr<gui::test::TestWindow> win;
};

}  // namespace terminal_test
