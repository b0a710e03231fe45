/*
 * Runs one request at a time through the terminal's ask bar, from typed words to a command placed
 * at the shell's prompt. Submitting the input calls ask_ai, which builds the prompt, starts the
 * chat stream and spawns request_task; that coroutine gathers the reply and hands a result to
 * apply_suggestion. The shared state is Terminal::ask_bar: its status decides what is drawn and
 * whether a new request may start, and it owns the running task and cancel flag. A failure leaves
 * the bar open for another try, while a usable command is written to the shell and closes it.
 */
#include "terminal/ai/ask.h"

#include <cstdlib>
#include <filesystem>

#include "ai/config.h"
#include "ai/prompts/cleanup.h"
#include "text/unicode.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/uikit.h"

namespace terminal::ai {
namespace {

namespace client = ::ai::client;
using ui::text_input::TextInput;

// The shell, system, directory and output named here are the labelled parts that build_prompt
// writes, so the two must change together. parse_suggestion still handles fences, prompts and
// several lines, for replies that ignore these instructions.
constexpr std::string_view kSystemPrompt =
    "You turn requests into shell commands for the terminal built into orvane, a code editor.\n"
    "Reply with ONLY the command: no explanation, no markdown fences, no leading $ or prompt. "
    "Write it on one line; chain steps with && (or ; and in fish).\n"
    "Use the user's shell, operating system and working directory. When they refer to an error "
    "or to output, it's in the recent terminal output.\n"
    "Prefer safe, common tools. Never add commands that delete data or reach the network unless "
    "the user asked for that.";
constexpr std::string_view kNoModel =
    "Connect a model first: open the assistant with Ctrl+L and add an OpenRouter key or a local "
    "server in its settings.";
constexpr std::string_view kNoCommand = "The model didn't suggest a command. Try rephrasing.";
constexpr std::string_view kClosedEarly = "The connection closed unexpectedly.";
constexpr float kTemperature = 0.1f;

// Tab, line feed and carriage return count as controls too, so a caller that wants to keep or
// replace one must test for it first.
bool is_control(char32_t c) {
  return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

gui::AnyElement small_text(std::string_view text, float rems, uint32_t color) {
  return gui::div()
      .text_size(gui::rems(rems))
      .text_color(gui::rgb(color))
      .child(gui::text(std::string(text)));
}

}  // namespace

std::vector<client::Message> build_prompt(std::string_view request, std::string_view shell,
                                          std::string_view os, std::string_view folder,
                                          std::string_view recent) {
  std::string user = "Shell: " + std::string(shell) + "\nOS: " + std::string(os) +
                     "\nWorking directory: " + std::string(folder) + "\n";
  // A blank screen leaves the whole block out. Only the end is trimmed, so the indentation of the
  // first output line survives.
  if (!text::is_blank(recent))
    user += "\nRecent terminal output:\n<terminal>\n" + std::string(text::trim_end(recent)) +
            "\n</terminal>\n";
  user += "\n\nRequest: " + std::string(text::trim(request));
  return {client::Message::system(std::string(kSystemPrompt)), client::Message::user(user)};
}

// Works line by line after the fence is removed: "$ cd src", an empty line and "make" give "cd src
// && make". A reply with no text gives an empty string, which apply_suggestion reports as an
// error.
std::string parse_suggestion(std::string_view reply) {
  std::string body = ::ai::prompts::strip_code_fence(text::trim(reply), false);
  std::string out;
  size_t start = 0;
  // With start equal to the size, substr still yields a valid empty view; the last line sets start
  // to size + 1, which ends the loop.
  while (start <= body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    // The space is part of the match, so "$HOME/bin/tool" keeps its dollar sign while "$ $ ls"
    // becomes "ls".
    std::string_view line = text::trim(std::string_view(body).substr(start, end - start));
    while (line.starts_with("$ ")) line.remove_prefix(2);
    line = text::trim(line);
    if (!line.empty()) {
      if (!out.empty()) out += " && ";
      out += line;
    }
    start = end + 1;
  }
  return out;
}

// Removing ESC matters for the bracketed paste in apply_suggestion: an "ESC[201~" inside the
// command would end the paste early, but here it shrinks to the plain characters "[201~".
std::string clean_command(std::string_view command) {
  std::string out;
  out.reserve(command.size());
  for (size_t i = 0; i < command.size();) {
    auto d = text::decode_at(command, i);
    // Advances by at least one byte, so the loop ends even if a decode reports length zero.
    i += std::max<size_t>(d.length, 1);
    // Tested before is_control, which would drop both characters and join the words around them. A
    // CR LF pair becomes two spaces.
    if (d.code_point == U'\n' || d.code_point == U'\r') {
      out += ' ';
    } else if (!is_control(d.code_point)) {
      text::append_utf8(out, d.code_point);
    }
  }
  return out;
}

std::string shell_name() {
  const char* shell = std::getenv("SHELL");
  // The variable may be unset, and a path ending in a slash has an empty file name; both fall
  // through to "sh". "/usr/bin/fish" gives "fish".
  if (shell) {
    std::string name = std::filesystem::path(shell).filename().string();
    if (!name.empty()) return name;
  }
  return "sh";
}

// The stream and the weak handle are taken by value, so they live in the coroutine across each
// suspension; app is a reference and must outlive it.
gui::Task<> request_task(client::ChatStream stream, gui::WeakEntity<Terminal> terminal,
                         gui::App& app) {
  std::string reply;
  std::optional<Result<std::string>> result;
  while (!result) {
    auto event = co_await stream.events.recv();
    // The channel ended before a done or error event. The text gathered so far is discarded, so
    // half a command is never typed.
    if (!event) {
      result = err(std::string(kClosedEarly));
      break;
    }
    if (auto* text = std::get_if<client::StreamEvent::Text>(&event->kind)) {
      reply += text->text;
    } else if (std::holds_alternative<client::StreamDone>(event->kind)) {
      result = parse_suggestion(reply);
    } else if (auto* error = std::get_if<client::StreamEvent::Error>(&event->kind)) {
      result = err(error->message);
    }
  }
  // The loop ends only once result is set, so the dereference holds.
  terminal.update(app, [&](Terminal& t, gui::Context<Terminal>& cx) {
    t.apply_suggestion(std::move(*result), cx);
  });
}

gui::AnyElement ask_hint(std::string_view text) {
  return small_text(text, 0.65625f, ui::theme::faint);
}

// The bar must be open: ask_bar is dereferenced without a check.
gui::AnyElement render_ask_bar(Terminal& t, gui::Context<Terminal>& cx) {
  const AskBar& bar = *t.ask_bar;
  const bool thinking = bar.status.kind == AskStatus::Kind::Thinking;
  auto input = gui::div()
                   .flex_1()
                   .text_size(gui::rems(0.78125f))
                   .opacity(thinking ? 0.6f : 1.f)
                   .child(bar.input);
  auto row = gui::div()
                 .flex()
                 .items_center()
                 .gap(gui::rems(0.5f))
                 .child(ui::icon::icon(ui::icon::IconName::sparkles, 0.8125f,
                                       ui::uikit::opaque(ui::theme::text_secondary)))
                 .child(std::move(input));
  switch (bar.status.kind) {
    case AskStatus::Kind::Idle:
      row.child(ask_hint("↵ suggest    esc close"));
      break;
    case AskStatus::Kind::Error:
      row.child(ask_hint("↵ retry    esc close"));
      break;
    case AskStatus::Kind::Thinking: {
      auto spin = ui::icon::icon(ui::icon::IconName::refresh, 0.6875f,
                                 ui::uikit::opaque(ui::theme::text_dim))
                      .turning("terminal-ask-spin", gui::milliseconds(900));
      row.child(std::move(spin)).child(small_text("Thinking…", 0.6875f, ui::theme::text_dim));
      break;
    }
  }
  auto body = gui::div()
                  .id("terminal-ask")
                  .flex()
                  .flex_col()
                  .gap(gui::rems(0.25f))
                  .px(gui::rems(0.75f))
                  .py(gui::rems(0.5f))
                  .border_t(gui::px(1))
                  .border_color(gui::rgb(ui::theme::border))
                  .bg(gui::rgb(ui::theme::bar_bg))
                  .on_mouse_down(gui::MouseButton::Left,
                                 [input = bar.input](const gui::MouseDownEvent&, gui::Window& w,
                                                     gui::App& app) {
                                   // The handler keeps its own handle to the input, so a click on
                                   // the icon or hint focuses it as well.
                                   input.read(app).focus_handle().focus(w);
                                 })
                  .child(std::move(row));
  if (bar.status.kind == AskStatus::Kind::Error) {
    body.child(gui::div()
                   .flex()
                   .items_center()
                   .gap(gui::rems(0.375f))
                   .child(ui::icon::icon(ui::icon::IconName::alert_circle, 0.75f,
                                         ui::uikit::opaque(ui::theme::error)))
                   .child(small_text(bar.status.error, 0.71875f, ui::theme::error_text)));
  }
  (void)cx;
  return ui::motion::animate_in("terminal-ask-enter", 6, std::move(body));
}

}  // namespace terminal::ai

namespace terminal {

using ai::AskBar;
using ai::AskStatus;

void Terminal::open_ask(gui::Window& window, gui::Context<Terminal>& cx) {
  // Opening an open bar only moves the focus, keeping its text and a running request.
  if (ask_bar) {
    ask_bar->input.read(cx.app()).focus_handle().focus(window);
    return;
  }
  auto bar = std::make_shared<AskBar>();
  bar->input = ui::text_input::TextInput::create(cx.app(), std::string(ai::kAskPlaceholder));
  bar->subscriptions.push_back(cx.template subscribe<ui::text_input::SubmitEvent>(
      bar->input,
      [](Terminal& t, auto, const auto&, gui::Context<Terminal>& cx) { t.ask_ai(cx); }));
  bar->subscriptions.push_back(cx.template subscribe<ui::text_input::CancelEvent>(
      bar->input,
      [](Terminal& t, auto, const auto&, gui::Context<Terminal>& cx) { t.close_ask(cx); }));
  bar->input.read(cx.app()).focus_handle().focus(window);
  ask_bar = std::move(bar);
  cx.notify();
}

void Terminal::close_ask(gui::Context<Terminal>& cx) {
  if (ask_bar) {
    // Signals the stream through its shared flag; apply_suggestion has already cleared the flag
    // when it closes the bar after a finished request.
    if (ask_bar->cancel) (*ask_bar->cancel)->store(true);
    // The grid takes the focus back in whichever window the bar's input held it.
    if (ask_bar->input)
      for (gui::Window* w : cx.app().windows())
        if (ask_bar->input.read(cx.app()).focus_handle().contains_focused(*w))
          focus_handle.focus(*w);
    // Dropping the bar drops its task, so no late answer arrives.
    ask_bar.reset();
  }
  cx.notify();
}

void Terminal::ask_ai(gui::Context<Terminal>& cx) {
  if (!ask_bar) return;
  ::ai::AiConfig config = ::ai::AiConfig::current(cx.app());
  std::string recent = recent_text(ai::kAskRecentLines);
  std::string request(text::trim(ask_bar->input.read(cx.app()).text().str()));
  // Submitting while a request runs does nothing, so its task and cancel flag are not overwritten.
  if (request.empty() || ask_bar->status.kind == AskStatus::Kind::Thinking) return;
  if (!config.is_ready()) {
    ask_bar->status = {AskStatus::Kind::Error, std::string(ai::kNoModel)};
    cx.notify();
    return;
  }
  ::ai::client::ChatRequest chat;
  chat.model = config.chat_model_id();
  chat.messages = ai::build_prompt(request, ai::shell_name(), "linux", cwd_.string(), recent);
  chat.temperature = ai::kTemperature;
  auto stream = ::ai::client::stream_chat(config, std::move(chat));
  ask_bar->status = {AskStatus::Kind::Thinking, {}};
  // Copied before the next statement moves the stream into the task's lambda.
  ask_bar->cancel = stream.cancel;
  // The bar owns the task, and the weak handle keeps the task from holding the terminal alive.
  ask_bar->task =
      cx.spawn([stream = std::move(stream)](gui::WeakEntity<Terminal> weak, gui::App& app) mutable {
        return ai::request_task(std::move(stream), std::move(weak), app);
      });
  cx.notify();
}

void Terminal::apply_suggestion(Result<std::string> result, gui::Context<Terminal>& cx) {
  if (!ask_bar) return;
  // The request is over. An Error status below lets ask_ai accept the next submit, with the
  // request text still in the input.
  ask_bar->cancel.reset();
  if (!result.ok()) {
    ask_bar->status = {AskStatus::Kind::Error, result.message()};
  } else if (result->empty()) {
    ask_bar->status = {AskStatus::Kind::Error, std::string(ai::kNoCommand)};
  } else {
    std::string command = ai::clean_command(*result);
    // The alternate screen belongs to full-screen programs, so the erase sequence is sent only
    // outside it.
    std::string bytes = screen_->alternate_screen() ? "" : std::string(kEraseTypedLine);
    // The markers tell a program that enabled bracketed paste to take the text as pasted, not as
    // typed keys.
    bytes += screen_->bracketed_paste() ? "\x1b[200~" + command + "\x1b[201~" : command;
    prepare_for_input();
    // Must come before write_input, which takes the bytes by move.
    note_typed(bytes);
    write_input(std::move(bytes));
    // The task that delivered this result is the bar's own: it finishes once this returns.
    std::move(ask_bar->task).detach();
    close_ask(cx);
    return;
  }
  cx.notify();
}

}  // namespace terminal
