#include "terminal/terminal.h"

#include "terminal/tool_lookup.h"

namespace terminal {

ShellCommand shell_command(const std::filesystem::path& cwd) {
  ShellCommand command;
  command.program = user_shell();
  if (command.program.empty()) command.program = "/bin/sh";
  command.cwd = cwd;
  // PATH stays as the user has it: the shell reads its own profile.
  command.env = {
      {"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"TERM_PROGRAM", "orvane"}};
  return command;
}

Terminal::Terminal(std::filesystem::path cwd)
    : cwd_(std::move(cwd)),
      screen_(std::make_unique<Screen>(kInitialRows, kInitialCols, kScrollbackLines)),
      status_("Starting shell…") {}

std::string Terminal::tab_label() const {
  if (!exited_ && !screen_->title().empty()) return screen_->title();
  return status_.value_or("");
}

void Terminal::write_input(std::string bytes) {
  if (exited_) return;
  if (!backend_) {
    pending_input_ += bytes;
    return;
  }
  if (auto written = backend_->write(std::move(bytes)); !written) status_ = written.message();
}

void Terminal::resize_grid(uint16_t rows, uint16_t cols) {
  Screen& s = *screen_;
  if (s.rows() == rows && s.cols() == cols) return;
  GridPos cursor = s.cursor();
  if (!s.alternate_screen() && cursor.row >= rows) {
    // Content and cursor move up together so the cursor line stays visible.
    std::string n = std::to_string(cursor.row - rows + 1);
    s.feed_local("\x1b[" + n + "S\x1b[" + n + "A");
  }
  s.resize(rows, cols);
  selection.reset();
  if (backend_)
    if (auto resized = backend_->resize({rows, cols}); !resized) status_ = resized.message();
}

void Terminal::feed_output(std::string_view bytes) {
  if (agent_capture) {
    std::string& captured = agent_capture->bytes;
    captured.append(bytes);
    if (captured.size() > kCaptureLimit) captured.erase(0, captured.size() - kCaptureKeep);
  }
  screen_->feed(bytes);
  std::string replies = screen_->take_replies();
  if (!replies.empty()) write_input(std::move(replies));
}

void Terminal::apply_events(std::vector<TerminalEvent> events) {
  for (TerminalEvent& event : events) {
    if (auto* output = std::get_if<TerminalEvent::Output>(&event.value)) {
      feed_output(output->bytes);
    } else if (auto* exit = std::get_if<TerminalEvent::Exit>(&event.value)) {
      exited_ = true;
      backend_.reset();
      status_ = exit->status + " · restart to open a shell";
    } else if (auto* error = std::get_if<TerminalEvent::Error>(&event.value)) {
      status_ = error->text;
    }
  }
}

void Terminal::attach_backend(TerminalBackend backend) {
  (void)backend.resize({screen_->rows(), screen_->cols()});
  if (!pending_input_.empty()) (void)backend.write(std::exchange(pending_input_, {}));
  backend_ = std::move(backend);
  status_ = "Shell";
}

void Terminal::show_start_error(const std::string& text) {
  feed_output("\r\nCouldn't start the terminal: " + text + "\r\n");
  status_ = text;
  exited_ = true;
}

void Terminal::prepare_for_input() {
  selection.reset();
  screen_->set_scrollback_offset(0);
  blink_visible_ = true;
}

bool Terminal::key_down(const KeyPress& press) {
  auto bytes = encode_key(press, screen_->application_cursor());
  if (!bytes) return false;
  marked_text.clear();
  prepare_for_input();
  write_input(std::move(*bytes));
  return true;
}

void Terminal::paste(const std::optional<std::string>& clipboard_text) {
  if (!clipboard_text) return;
  std::string bytes = paste_bytes(*clipboard_text, screen_->bracketed_paste());
  prepare_for_input();
  write_input(std::move(bytes));
}

void Terminal::clear() {
  // Straight to the screen: this is not the shell's output.
  screen_->feed_local(kClearScreen);
  prepare_for_input();
  write_input(std::string(kRedrawPrompt));
}

bool Terminal::blink(bool cursor_blink_setting) {
  blink_visible_ = !(blink_visible_ && cursor_blink_setting);
  return focused_ && !screen_->hide_cursor();
}

}  // namespace terminal
