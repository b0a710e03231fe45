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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/input_handler.h"
#include "gui/scene.h"
#include "gui/text.h"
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

// Where the grid was painted last: its top-left corner, its area, one cell's width
// and the line height, in window pixels.
struct TerminalLayout {
  gui::Point origin;
  gui::Size size;
  float cell_width = 0;
  float line_height = 0;
};

// The sizes a frame of the grid is drawn with: the zoom scale, the line height, the
// width of one cell and the font at its size.
struct GridMetrics {
  float scale = 1;
  float line_height = 19;
  float cell_width = 7;
  gui::Font font;
  float font_size = 12.5f;
};

// A run of text of one style, shaped, and where it goes.
struct PlacedRun {
  std::shared_ptr<const gui::ShapedLine> line;
  gui::Point origin;
};

// What one frame of the grid paints, in order: backgrounds, text runs, the cursor.
struct GridFrame {
  std::vector<gui::Quad> backgrounds;
  std::vector<PlacedRun> runs;
  std::optional<gui::Quad> cursor;        // the cursor, while it shows
  std::optional<gui::Quad> cursor_place;  // where it stands, in either phase of its blink
  float line_height = 0;
};

// A mouse event as the terminal reads it: the cell's button code (left 0, middle 1,
// right 2, others 3) comes from `button`.
struct MouseInput {
  gui::Point position;
  std::optional<gui::MouseButton> button;
  gui::Modifiers modifiers;
  int click_count = 1;
};

class GridCache;
namespace ai {
class AskBar;
}

// The output of an agent's command, collected while it runs: every byte fed since it
// began, the prompt line just before the command went (empty after an interrupt), and
// when output last came.
struct AgentCapture {
  std::string bytes;
  std::string prompt_before;
  gui::Instant last_output{};
  std::string command;
};

// What a poll of an agent's command sees: its output so far as plain text (when asked
// for) and whether the shell's prompt is back.
struct AgentPoll {
  std::string text;
  bool finished = false;
};

// How long the output must stay quiet before the command counts as finished.
inline constexpr gui::Duration kAgentQuietTime = std::chrono::milliseconds(150);
// How long a command waits for a new shell's prompt before it is typed without one.
inline constexpr gui::Duration kAgentPromptWait = std::chrono::seconds(3);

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

  // ---- the view (view.cpp) ----
  gui::AnyElement render(gui::Window& window, gui::Context<Terminal>& cx);
  // Sizes the screen to `bounds`, records the layout and lays out what to paint; rows
  // unchanged since the last frame reuse their runs.
  GridFrame prepare_grid(gui::Bounds bounds, const GridMetrics& metrics, bool focused,
                         gui::TextSystem& text_system);
  // The input method's committed text, typed into the shell.
  void commit_text(std::string_view text);

  // ---- the ask bar (terminal/ai/ask.cpp) ----
  void open_ask(gui::Window& window, gui::Context<Terminal>& cx);
  void close_ask(gui::Context<Terminal>& cx);
  void ask_ai(gui::Context<Terminal>& cx);
  // A command to type, or an error text for the bar.
  void apply_suggestion(Result<std::string> result, gui::Context<Terminal>& cx);

  // ---- mouse, selection and scrolling (mouse.cpp); true when the view must redraw ----
  GridPos cell_at(gui::Point position) const;
  bool mouse_down(const MouseInput& event);
  bool mouse_move(const MouseInput& event);
  void mouse_up(const MouseInput& event);
  // `line_height` as the view draws it; the delta counts pixels (lines times it).
  bool scroll_wheel(const MouseInput& event, float delta_pixels, float line_height);
  void send_mouse_report(GridPos cell, int code, bool release, const gui::Modifiers& modifiers);
  // The selected text for the clipboard; none when nothing (or only blanks) is selected.
  std::optional<std::string> copy_selection() const;
  // Copies and clears a selection that holds cells, else sends an interrupt.
  std::optional<std::string> copy_or_interrupt();
  void select_all();

  // ---- the agent's use of the terminal (services.cpp); the caller redraws ----
  // Types `command` and Enter (after Ctrl+C with `interrupt`) and starts capturing
  // everything the shell prints; fails when the shell has exited, or when a
  // full-screen program is open and `interrupt` is not set.
  Result<void> run_for_agent(std::string_view command, bool interrupt);
  // None without a capture; else whether the command finished, and with `with_text`
  // its output so far as plain text. The capture goes on. A command held for a new
  // shell is typed here once the shell's prompt is drawn and its output rested (or
  // after `kAgentPromptWait` without a prompt).
  std::optional<AgentPoll> poll_agent_run(bool with_text);
  // Ends the capture and returns its output as plain text (empty without one).
  std::string take_agent_output();
  // The last `lines` lines of the scrollback and screen, trailing blank lines dropped.
  std::string recent_text(size_t lines);
  // The cursor's row up to the cursor: the shell's prompt and what is typed after it.
  std::string prompt_text() const;
  // The clock the capture's times come from (the app's, in entities).
  void set_clock(std::function<gui::Instant()> clock) { clock_ = std::move(clock); }

  const Screen& screen() const { return *screen_; }
  Screen& screen() { return *screen_; }
  const std::filesystem::path& cwd() const { return cwd_; }
  // Follows a move of `from` to `to` when the working folder lies under `from`; the
  // running shell keeps the folder it is in.
  void retarget_cwd(const std::filesystem::path& from, const std::filesystem::path& to);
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
  bool selecting = false;
  std::optional<GridPos> last_mouse_cell;
  float wheel_remainder = 0;
  std::string marked_text;
  gui::Utf16Range marked_selection;
  std::optional<TerminalLayout> layout;
  std::optional<AgentCapture> agent_capture;
  // The ask bar while it is open (terminal/ai/ask.h).
  std::shared_ptr<ai::AskBar> ask_bar;

 private:
  // What every input from the view does first: the cursor shows and the view follows
  // the output again.
  void prepare_for_input();
  // Notes the user's keys for the shell's input line, before they are written.
  void note_typed(std::string_view bytes);

  std::filesystem::path cwd_;
  std::function<gui::Instant()> clock_ = [] { return std::chrono::steady_clock::now(); };
  // Behind a pointer: libvterm calls back into the screen at a fixed address.
  std::unique_ptr<Screen> screen_;
  std::optional<TerminalBackend> backend_;
  std::optional<std::string> status_;
  std::string pending_input_;
  std::shared_ptr<GridCache> grid_cache_;
  bool exited_ = false;
  bool blink_visible_ = true;
  bool focused_ = false;
  // Dropping the terminal cancels both.
  gui::Task<> blink_task_;
  gui::Task<> event_task_;
  // Made with a shell that its event task starts (not a terminal driven directly).
  bool runs_shell_ = false;
  // In a terminal whose shell has not drawn its prompt yet (one opened for the command),
  // the agent's command waits here until it has, so that the prompt it comes back to is
  // known; and when it was asked for.
  std::string held_agent_keys_;
  gui::Instant agent_asked_{};
  // The prompt as it stood when the user began typing on the shell's current input line
  // (empty when that line's prompt was not drawn yet); none while nothing was typed since
  // the last Enter or Ctrl+C. The agent's command erases what was typed before it goes.
  std::optional<std::string> prompt_before_typing_;
};

// Registers the bindings of the "Terminal" key context.
void key_bindings(gui::App& app);

}  // namespace terminal
