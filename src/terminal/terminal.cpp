#include "terminal/terminal.h"

#include "actions/commands.h"
#include "actions/terminal_ai_commands.h"
#include "actions/terminal_commands.h"
#include "platform/tool_lookup.h"
#include "settings/settings.h"

namespace terminal {
namespace {

using namespace std::chrono_literals;
constexpr auto kBlinkInterval = 530ms;
constexpr auto kBatchDelay = 8ms;

// Starts the shell off the UI thread, then applies its events in batches until every
// worker thread is gone or the terminal is.
gui::Task<> run_events(gui::WeakEntity<Terminal> weak, gui::App& app, ShellCommand command,
                       TerminalSize size) {
  // The shell starts on a background thread and its answer comes back as a reply; if
  // the terminal is gone by then, the dropped reply drops the backend, which stops it.
  // (Not `App::background`: with GCC 12, awaiting its job frees the job's captures twice.)
  auto [answer, spawned] = gui::reply<Result<TerminalBackend>>();
  auto sender = std::make_shared<decltype(answer)>(std::move(answer));
  app.foreground().job_started();
  app.background_pool().submit(
      [command, size, sender, foreground = app.foreground().weak_from_this()] {
        sender->send(TerminalBackend::spawn(command, size));
        if (auto fg = foreground.lock()) fg->job_finished();
      });
  auto reply = co_await spawned;
  if (!reply) co_return;
  Result<TerminalBackend> started = std::move(*reply);
  if (!started.ok()) {
    weak.update(app, [&](Terminal& t, gui::Context<Terminal>& cx) {
      t.show_start_error(started.message());
      cx.notify();
    });
    co_return;
  }
  auto events = started->take_events();
  bool attached = weak.update(app, [&](Terminal& t, gui::Context<Terminal>& cx) {
    t.attach_backend(std::move(started).value());
    cx.notify();
  });
  if (!attached) co_return;
  for (;;) {
    auto first = co_await events.recv();
    if (!first) co_return;
    co_await app.timer(kBatchDelay);
    std::vector<TerminalEvent> batch;
    batch.push_back(std::move(*first));
    while (batch.size() < kEventQueueBound) {
      auto more = events.try_recv();
      if (!more) break;
      batch.push_back(std::move(*more));
    }
    bool alive = weak.update(app, [&](Terminal& t, gui::Context<Terminal>& cx) {
      t.apply_events(std::move(batch));
      cx.notify();
    });
    if (!alive) co_return;
  }
}

gui::Task<> run_blink(gui::WeakEntity<Terminal> weak, gui::App& app) {
  for (;;) {
    // A terminal without the focus blinks nothing on screen: its phase may change late,
    // in a wake that something else caused, rather than wake the program on its own.
    const auto shown =
        weak.update(app, [](Terminal& t, gui::Context<Terminal>&) { return t.focused(); });
    if (!shown) co_return;
    co_await app.timer(kBlinkInterval,
                       gui::Leeway{*shown ? gui::Duration::zero() : kBlinkInterval});
    bool blink = settings::current().cursor_blink;
    // Only the cursor changes: the windows show or hide it without drawing the grid.
    bool alive = weak.update(app, [&](Terminal& t, gui::Context<Terminal>&) {
      if (t.blink(blink)) app.show_caret(weak.id(), t.blink_visible());
    });
    if (!alive) co_return;
  }
}

}  // namespace

ShellCommand shell_command(const std::filesystem::path& cwd) {
  ShellCommand command;
  command.program = platform::user_shell();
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

void Terminal::retarget_cwd(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::filesystem::path rest = cwd_.lexically_relative(from);
  if (rest.empty() || *rest.begin() == "..") return;
  cwd_ = rest == "." ? to : to / rest;
}

Terminal::Terminal(std::filesystem::path cwd, gui::Context<Terminal>& cx)
    : Terminal(shell_command(cwd), cx) {}

Terminal::Terminal(ShellCommand command, gui::Context<Terminal>& cx)
    : Terminal(command.cwd.value_or(std::filesystem::path())) {
  clock_ = [&app = cx.app()] { return app.now(); };
  blink_task_ = cx.spawn([](gui::WeakEntity<Terminal> weak, gui::App& app) {
    return run_blink(std::move(weak), app);
  });
  focus_handle = gui::FocusHandle::create();
  TerminalSize size{screen_->rows(), screen_->cols()};
  runs_shell_ = true;
  event_task_ =
      cx.spawn([command = std::move(command), size](gui::WeakEntity<Terminal> weak, gui::App& app) {
        return run_events(std::move(weak), app, command, size);
      });
}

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
  // What a new shell prints before a held command is typed is not the command's output.
  if (agent_capture && !held_agent_keys_.empty()) {
    agent_capture->last_output = clock_();
  } else if (agent_capture) {
    std::string& captured = agent_capture->bytes;
    captured.append(bytes);
    agent_capture->last_output = clock_();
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

void Terminal::note_typed(std::string_view bytes) {
  // A full-screen program's keys are not the shell's line.
  if (bytes.empty() || screen_->alternate_screen()) return;
  const size_t ended = bytes.find_last_of("\r\n\x03");
  if (ended == std::string_view::npos) {
    if (!prompt_before_typing_) prompt_before_typing_ = prompt_text();
  } else if (ended + 1 == bytes.size()) {
    prompt_before_typing_.reset();
  } else {
    // Typed on after an Enter: the next line's prompt is not drawn yet.
    prompt_before_typing_ = std::string();
  }
}

bool Terminal::key_down(const KeyPress& press) {
  auto bytes = encode_key(press, screen_->application_cursor());
  if (!bytes) return false;
  marked_text.clear();
  prepare_for_input();
  note_typed(*bytes);
  write_input(std::move(*bytes));
  return true;
}

void Terminal::paste(const std::optional<std::string>& clipboard_text) {
  if (!clipboard_text) return;
  std::string bytes = paste_bytes(*clipboard_text, screen_->bracketed_paste());
  prepare_for_input();
  note_typed(bytes);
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

void key_bindings(gui::App& app) {
  using gui::KeyBinding;
  const std::string_view c = kKeyContext;
  const std::string_view live = kLiveShellContext;
  app.bind_keys(actions::default_bindings(actions::Feature::Terminal));
  app.bind_keys({
      KeyBinding::make<terminal_ai::AskAi>("ctrl-shift-i", c),
      KeyBinding::make<Copy>("ctrl-shift-c", c),
      KeyBinding::make<Paste>("ctrl-shift-v", c),
      KeyBinding::make<Paste>("shift-insert", c),
      KeyBinding::make<SelectAll>("ctrl-shift-a", c),
      KeyBinding::make<Clear>("ctrl-shift-k", c),
      // These reach the shell as control bytes instead of the workspace's commands.
      KeyBinding::make<gui::NoAction>("ctrl-w", live),
      KeyBinding::make<gui::NoAction>("ctrl-n", live),
      KeyBinding::make<gui::NoAction>("ctrl-o", live),
      KeyBinding::make<gui::NoAction>("ctrl-l", live),
      KeyBinding::make<gui::NoAction>("ctrl-q", live),
      KeyBinding::make<gui::NoAction>("ctrl-_", live),
      KeyBinding::make<gui::NoAction>("ctrl-p", live),
      KeyBinding::make<gui::NoAction>("ctrl-e", live),
      KeyBinding::make<CopyOrInterrupt>("ctrl-c", c),
      KeyBinding::make<Paste>("ctrl-v", c),
      KeyBinding::make<gui::NoAction>("ctrl-g", live),
  });
}

}  // namespace terminal
