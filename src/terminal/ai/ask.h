// The terminal's ask bar: a request in plain words goes to the chat model with the
// shell, the system, the folder and the last lines of the terminal; the reply is cut
// down to one command line, cleaned of control characters, and typed into the shell's
// input line without Enter, so the user reads it before running it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client/messages.h"
#include "ai/client/stream.h"
#include "core/result.h"
#include "gui/element.h"
#include "terminal/terminal.h"
#include "ui/text_input/text_input.h"

namespace terminal::ai {

inline constexpr size_t kAskRecentLines = 60;
inline constexpr std::string_view kAskPlaceholder =
    "Describe a command, or ask to fix the last error…";

// Idle, waiting for the model, or showing why the last request gave nothing.
struct AskStatus {
  enum class Kind { Idle, Thinking, Error } kind = Kind::Idle;
  std::string error;
};

// The open bar: its input with the two subscriptions, the status, the request running.
class AskBar {
 public:
  std::vector<gui::Subscription> subscriptions;
  AskStatus status;
  gui::Task<> task;
  gui::Entity<ui::text_input::TextInput> input;
  std::optional<::ai::client::CancelFlag> cancel;
};

// The system and user messages of a request.
std::vector<::ai::client::Message> build_prompt(std::string_view request, std::string_view shell,
                                                std::string_view os, std::string_view folder,
                                                std::string_view recent);
// The reply as one command line: fences and "$ " prompts gone, lines joined by " && ".
std::string parse_suggestion(std::string_view reply);
// The bytes typed for a suggested command: line breaks become spaces and every other
// control character (C0, DEL, C1) is removed.
std::string clean_command(std::string_view command);
// The shell named in the prompt: the file name of $SHELL, else "sh".
std::string shell_name();
// Collects the reply, then hands a command or an error text to the terminal.
gui::Task<> request_task(::ai::client::ChatStream stream, gui::WeakEntity<Terminal> terminal,
                         gui::App& app);
gui::AnyElement ask_hint(std::string_view text);
gui::AnyElement render_ask_bar(Terminal& terminal, gui::Context<Terminal>& cx);

}  // namespace terminal::ai
