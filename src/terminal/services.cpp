// What the agent's terminal tools do in the user's own terminal: type a command, capture
// what follows, see the prompt come back, and read the last lines of the screen.
#include <algorithm>

#include "terminal/ai/capture.h"
#include "terminal/terminal.h"
#include "text/unicode.h"

namespace terminal {
namespace {

// The command as Enter-separated lines: CR LF and LF both become CR.
std::string command_bytes(std::string_view command) {
  std::string_view text = text::trim_end(command);
  std::string out;
  out.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? '\r' : text[i];
  }
  out += '\r';
  return out;
}

// The captured output as text. The shell may draw its prompt again before it echoes the
// command (the window was resized while the command was typed); that prompt is not
// the command's output.
std::string captured_text(const AgentCapture& c, uint16_t cols) {
  std::string text = ai::capture_text(c.bytes, cols);
  if (c.prompt_before.empty() || c.command.empty()) return text;
  const std::string redrawn = c.prompt_before + " ";
  const std::string_view first = std::string_view(c.command).substr(0, c.command.find('\n'));
  if (text.starts_with(redrawn) && std::string_view(text).substr(redrawn.size()).starts_with(first))
    text.erase(0, redrawn.size());
  return text;
}

}  // namespace

Result<void> Terminal::run_for_agent(std::string_view command, bool interrupt) {
  if (exited_) return err("The terminal's shell has exited.");
  if (screen_->alternate_screen() && !interrupt)
    return err(
        "A full-screen program (like an editor or pager) is open in the terminal. Ask the user "
        "to close it, or retry with interrupt.");
  // The command runs alone, as its card showed it: what the user had typed on the line
  // is erased first (Ctrl+C does that too), and the prompt it comes back to is the one
  // from before that typing.
  const std::optional<std::string> typed = interrupt ? std::nullopt : prompt_before_typing_;
  prompt_before_typing_.reset();
  std::string bytes = interrupt ? "\x03" : typed ? std::string(kEraseTypedLine) : "";
  bytes += command_bytes(command);
  const std::string prompt = interrupt ? std::string() : typed ? *typed : prompt_text();
  agent_capture = AgentCapture{{}, prompt, clock_(), std::string(command)};
  agent_asked_ = clock_();
  held_agent_keys_.clear();
  prepare_for_input();
  // A shell that has not drawn its prompt yet (a terminal just opened for the command):
  // read the prompt once it has.
  if (!interrupt && prompt.empty() && runs_shell_) {
    held_agent_keys_ = std::move(bytes);
    return {};
  }
  write_input(std::move(bytes));
  return {};
}

std::optional<AgentPoll> Terminal::poll_agent_run(bool with_text) {
  if (!agent_capture) return std::nullopt;
  AgentCapture& c = *agent_capture;
  if (!held_agent_keys_.empty()) {
    const gui::Instant now = clock_();
    const std::string prompt = prompt_text();
    if (!(now - c.last_output >= kAgentQuietTime && !prompt.empty()) &&
        now - agent_asked_ < kAgentPromptWait)
      return AgentPoll{};
    c.prompt_before = prompt;
    c.bytes.clear();
    c.last_output = now;
    write_input(std::exchange(held_agent_keys_, {}));
  }
  AgentPoll poll;
  if (with_text) poll.text = captured_text(c, screen_->cols());
  poll.finished = !c.prompt_before.empty() && c.bytes.find('\n') != std::string::npos &&
                  !screen_->alternate_screen() && clock_() - c.last_output >= kAgentQuietTime &&
                  prompt_text() == c.prompt_before;
  return poll;
}

std::string Terminal::take_agent_output() {
  if (!agent_capture) return {};
  // The wait ended before the new shell drew its prompt: the command still goes.
  if (!held_agent_keys_.empty()) write_input(std::exchange(held_agent_keys_, {}));
  std::string text = captured_text(*agent_capture, screen_->cols());
  agent_capture.reset();
  return text;
}

std::string Terminal::prompt_text() const {
  GridPos cursor = screen_->cursor();
  // Rows count from the top line shown: scrolled back, the cursor's row sits lower.
  size_t row = cursor.row + screen_->scrollback_offset();
  if (row >= screen_->rows()) return {};
  auto r = uint16_t(row);
  return screen_->contents_between({r, 0}, {r, cursor.col});
}

std::string Terminal::recent_text(size_t n) {
  Screen& s = *screen_;
  const size_t kept_offset = s.scrollback_offset();
  s.set_scrollback_offset(SIZE_MAX);
  const size_t available = s.scrollback_offset();
  const size_t rows = s.rows();
  const size_t k = std::min(available, n > rows ? n - rows : 0);
  std::vector<std::string> lines;
  lines.reserve(k + rows);
  for (size_t i = k; i >= 1; --i) {
    s.set_scrollback_offset(i);
    lines.push_back(s.row_text(0));
  }
  s.set_scrollback_offset(0);
  for (uint16_t r = 0; r < rows; ++r) lines.push_back(s.row_text(r));
  s.set_scrollback_offset(kept_offset);
  while (!lines.empty() && text::is_blank(lines.back())) lines.pop_back();
  size_t first = lines.size() > n ? lines.size() - n : 0;
  std::string out;
  for (size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out += text::trim_end(lines[i]);
  }
  return out;
}

}  // namespace terminal
