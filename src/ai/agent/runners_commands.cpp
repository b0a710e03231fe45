// The runners of commands: run_command in the background, run_in_terminal and
// read_terminal in the user's terminal panel.
#include <algorithm>
#include <chrono>

#include "ai/agent/tool_runners.h"
#include "ai/agent/tool_tasks.h"
#include "gui/app.h"
#include "text/unicode.h"

namespace ai::agent {
namespace {

// Asks to run a command: the call's result when it must not run, else none, with the
// block then running and showing the command. `note` says what else running it does.
gui::Task<std::optional<std::string>> command_approval(ToolContext c, std::string id,
                                                       std::string command, std::string note = {}) {
  ToolDetail detail = command_detail(command, "");
  co_return co_await approval_result(c, id, std::move(command), kCommandDeclined, std::move(detail),
                                     std::move(note));
}

// How often run_in_terminal looks at the terminal while it waits.
constexpr gui::Duration kPollInterval = std::chrono::milliseconds(150);
constexpr std::string_view kNoTerminal = "This project's terminal isn't available.";

}  // namespace

gui::Task<std::string> run_command_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> command = required_str(args, "command");
  if (!command.ok()) co_return fail(c, id, command.message());
  uint64_t timeout = bounded_count(args, "timeout_seconds", 120, 600);
  std::optional<std::string> refused = co_await command_approval(c, id, *command);
  if (refused) co_return *refused;
  auto job = run_command_task(*c.app, c.root, *command, static_cast<uint32_t>(timeout));
  tools::CommandResult result = co_await job;
  if (c.workspace) c.workspace->reload_editors_from_disk();
  update_tool_block(c, id,
                    result.success ? ToolState::done() : ToolState::failed("The command failed"),
                    command_detail(*command, result.output));
  co_return result.output;
}

gui::Task<std::string> run_in_terminal_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> command = required_str(args, "command");
  if (!command.ok()) co_return fail(c, id, command.message());
  // 0 is kept: it means one look at the terminal, then return.
  uint64_t wait = std::min<uint64_t>(optional_u64(args, "wait_seconds").value_or(30), 600);
  bool interrupt = flag(args, "interrupt");
  // Ctrl+C stops whatever the user has running there: the card says so.
  std::optional<std::string> refused =
      co_await command_approval(c, id, *command, interrupt ? std::string(kInterruptNote) : "");
  if (refused) co_return *refused;
  auto typed = c.workspace ? c.workspace->terminal_run(c.root, *command, interrupt) : std::nullopt;
  if (!typed) co_return fail(c, id, std::string(kNoTerminal));
  if (!typed->ok()) co_return fail(c, id, typed->message());
  gui::Instant start = c.app->now();
  bool finished = false;
  for (uint32_t polls = 1;; ++polls) {
    co_await c.app->timer(kPollInterval);
    bool want_text = polls % 4 == 0;
    auto poll = c.workspace->terminal_poll(c.root, want_text);
    if (!poll) break;
    if (poll->finished) {
      finished = true;
      break;
    }
    if (c.app->now() - start >= std::chrono::seconds(wait)) break;
    if (want_text) {
      update_tool_block(c, id, ToolState::running(), command_detail(*command, poll->text));
    }
  }
  std::string output = c.workspace->terminal_take_output(c.root);
  c.workspace->reload_editors_from_disk();
  update_tool_block(c, id, ToolState::done(), command_detail(*command, output));
  std::string shown = ::text::trim(output).empty() ? "(no output yet)" : output;
  if (finished) co_return shown;
  co_return shown + "\n\n(Still running in the terminal after " + std::to_string(wait) +
      "s; it keeps going. Check on it later with read_terminal, or stop it with run_in_terminal "
      "and interrupt.)";
}

gui::Task<std::string> read_terminal_tool(ToolContext c, std::string id, Json args) {
  uint64_t lines = bounded_count(args, "lines", 80, 1000);
  auto text = c.workspace ? c.workspace->terminal_text(c.root, lines) : std::nullopt;
  std::string shown;
  if (!text || !*text) {
    shown = "The terminal isn't open for this project. run_in_terminal starts one.";
  } else if (::text::trim(**text).empty()) {
    shown = "The terminal is empty.";
  } else {
    shown = **text;
  }
  co_return done(c, id, shown, text_detail(shown));
}

}  // namespace ai::agent
