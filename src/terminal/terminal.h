// The terminal of one shell: its screen model, its backend once the shell runs, the
// input written before that, and its one-line status. Every byte for the shell goes
// through `write_input`; every chunk of the shell's output through `feed_output`, after
// which the replies the screen queued are written back. Keys, paste and clear are turned
// into bytes here too. As an entity it runs two tasks: the event task starts the shell
// and applies its events in batches (one update and one redraw per batch, at most 64
// events, gathered for 8 ms after the first), and the cursor blink. All of it runs on the
// UI thread; the operations leave redrawing to the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"
#include "gui/focus.h"
#include "terminal/backend.h"
#include "terminal/keys.h"
#include "terminal/screen.h"

namespace terminal {

inline constexpr uint16_t kInitialRows = 24;
inline constexpr uint16_t kInitialCols = 80;
inline constexpr size_t kScrollbackLines = 10000;
// An agent's capture keeps the last 512 KiB once it outgrows 1 MiB.
inline constexpr size_t kCaptureLimit = 1 << 20;
inline constexpr size_t kCaptureKeep = 512 << 10;

// A selection on the visible screen: every cell from the smaller end up to (not
// including) the larger one.
struct TerminalSelection {
  GridPos anchor;
  GridPos head;
};

// The output of an agent's command, collected while it runs.
struct AgentCapture {
  std::string bytes;
};

// The shell a terminal runs in `cwd`: $SHELL, else the passwd entry's shell, else
// /bin/sh, told what kind of terminal it is on.
ShellCommand shell_command(const std::filesystem::path& cwd);

// One terminal; see the top of this file.
class Terminal {
 public:
  // The entity of a terminal in `cwd`: starts the cursor blink and, in the background,
  // the user's shell.
  Terminal(std::filesystem::path cwd, gui::Context<Terminal>& cx);
  // The same with a given shell command.
  Terminal(ShellCommand command, gui::Context<Terminal>& cx);
  // A terminal without its tasks, driven directly.
  explicit Terminal(std::filesystem::path cwd);

  // Sends bytes to the shell: held until the shell runs, dropped once it exited.
  void write_input(std::string bytes);
  // Gives the screen a new size, moving the content up first when the cursor would
  // fall below the last row.
  void resize_grid(uint16_t rows, uint16_t cols);
  void feed_output(std::string_view bytes);
  void apply_events(std::vector<TerminalEvent> events);
  void attach_backend(TerminalBackend backend);
  void show_start_error(const std::string& text);

  // Encodes and sends a key press; false when the key is not the terminal's (it then
  // goes on to the text-input path).
  bool key_down(const KeyPress& press);
  // Sends the clipboard's text, when it holds any.
  void paste(const std::optional<std::string>& clipboard_text);
  // Empties the screen and its scrollback, then asks the shell to redraw its prompt.
  void clear();
  // One step of the cursor blink; true when the view needs a redraw.
  bool blink(bool cursor_blink_setting);

  const Screen& screen() const { return *screen_; }
  Screen& screen() { return *screen_; }
  const std::filesystem::path& cwd() const { return cwd_; }
  const std::optional<std::string>& status() const { return status_; }
  // The label of the terminal's tab: the shell's title while it runs and set one.
  std::string tab_label() const;
  bool exited() const { return exited_; }
  bool has_backend() const { return backend_.has_value(); }
  const std::string& pending_input() const { return pending_input_; }
  bool blink_visible() const { return blink_visible_; }
  bool focused() const { return focused_; }
  void set_focused(bool focused) { focused_ = focused; }

  gui::FocusHandle focus_handle;
  std::optional<TerminalSelection> selection;
  std::string marked_text;
  std::optional<AgentCapture> agent_capture;

 private:
  // What every input from the view does first: the cursor shows and the view follows
  // the output again.
  void prepare_for_input();

  std::filesystem::path cwd_;
  // Behind a pointer: libvterm calls back into the screen at a fixed address.
  std::unique_ptr<Screen> screen_;
  std::optional<TerminalBackend> backend_;
  std::optional<std::string> status_;
  std::string pending_input_;
  bool exited_ = false;
  bool blink_visible_ = true;
  bool focused_ = false;
  // Dropping the terminal cancels both.
  gui::Task<> blink_task_;
  gui::Task<> event_task_;
};

// Registers the bindings of the "Terminal" key context.
void key_bindings(gui::App& app);

}  // namespace terminal
