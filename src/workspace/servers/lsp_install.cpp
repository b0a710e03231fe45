/*
 * Moves a single install toast through its states and runs the work behind it. An offer fills
 * `install_toast` unless its key was declined or another toast is still open. Accepting it spawns
 * a task that runs the shell command and then the check on a background thread, and hands the
 * result to `finish_install`. From there the toast shows the error, asks about format on save, or
 * counts down to its own closing. Closing takes two steps: `dismiss_install` only stamps the time,
 * and `drop_closed_toast` removes the toast once the animation has had its time.
 */
#include "workspace/servers/lsp_install.h"

#include <cstdio>

#include "core/split.h"
#include "editor/facts.h"
#include "editor/operations.h"
#include "format/runner.h"
#include "platform/process.h"
#include "platform/tool_lookup.h"
#include "settings/settings.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace workspace::servers {

namespace {

// Counted from `closing_since`. Until it has passed the toast still exists, though a new offer may
// already take its place.
constexpr gui::Duration kCloseAnimation = std::chrono::milliseconds(130);

// The first line of `stream` that isn't blank.
std::optional<std::string> first_line(std::string_view stream) {
  // The installer's output can be in any encoding, so it is made valid UTF-8 first. The lines are
  // views into `text`, which is why the result is copied into a string of its own.
  const std::string text = text::to_utf8_lossy(stream);
  for (std::string_view line : core::split_lines(text))
    if (auto trimmed = text::trim(line); !trimmed.empty()) return std::string(trimmed);
  return std::nullopt;
}

// How the installer ended, for the error text. A signal is described as such. A negative code is
// shown as unsigned hex, so -1 reads "0xffffffff" while 2 reads "2".
std::string exit_text(const platform::ExitStatus& status) {
  if (status.signal) return status.describe();
  char code[32];
  if (status.code < 0)
    std::snprintf(code, sizeof code, "%#x", static_cast<unsigned>(status.code));
  else
    std::snprintf(code, sizeof code, "%d", status.code);
  return std::string("exit code: ") + code;
}

// The program a command line starts with: "npm install -g x" gives "npm". Blank text gives an
// empty string, since `front()` needs at least one word.
std::string first_word(std::string_view text) {
  auto words = text::split_whitespace(text);
  return words.empty() ? std::string() : std::string(words.front());
}

// Owns its command and check, so the background work never reaches into the toast. The entity is
// held weakly across the wait and touched again only through `update`.
gui::Task<> install_task(std::string command_line, InstallCheck check,
                         gui::WeakEntity<Installs> weak, gui::App& app) {
  Result<void> result = co_await app.background(
      [command_line = std::move(command_line), check = std::move(check)]() -> Result<void> {
        // A failed installer ends the work here with its own error, so the check can't replace the
        // real cause with a complaint about the PATH.
        ORV_TRY(run_installer(command_line));
        return verify_install(check);
      });
  weak.update(app, [&](Installs& i, gui::Context<Installs>& cx) {
    i.finish_install(std::move(result), cx);
  });
}

gui::Task<> close_timer(gui::WeakEntity<Installs> weak, gui::App& app) {
  co_await app.timer(kAutoClose);
  weak.update(app, [](Installs& i, gui::Context<Installs>& cx) { i.dismiss_install(cx); });
}

}  // namespace

// Identifies an offer in `dismissed_installs`. A server counts by id alone, so declining it covers
// both the "isn't installed" and the "couldn't start" prompt. A formatter counts per language, so
// declining it for one language leaves its offers for others.
std::string InstallOffer::key() const {
  if (const auto* server = std::get_if<Server>(&value)) return server->descriptor.id;
  const auto& f = std::get<Formatter>(value).install;
  return "format:" + std::string(f.formatter) + ":" + f.language;
}

std::string InstallOffer::display_name() const {
  // The program that is missing: a server's name can be its language's ("Python"),
  // which may well be installed.
  if (const auto* server = std::get_if<Server>(&value))
    return server->descriptor.commands.empty() ? server->descriptor.name
                                               : server->descriptor.commands.front().command;
  return std::string(std::get<Formatter>(value).install.formatter);
}

// None means there is nothing to run, in which case `start_install` leaves the toast as it is.
std::optional<std::string> InstallOffer::command() const {
  if (const auto* server = std::get_if<Server>(&value)) return server->descriptor.install_command;
  return std::get<Formatter>(value).install.command;
}

std::tuple<std::string, std::string, std::string> install_prompt_text(const InstallOffer& offer) {
  const std::string name = offer.display_name();
  if (const auto* server = std::get_if<InstallOffer::Server>(&offer.value)) {
    // A program that is there but ends at once (a tool manager's proxy without the
    // component) is installed the same way; its own words say what is wrong.
    if (server->failure)
      return {name + " couldn't start",
              *server->failure + "\nInstall it for completions and error checking?", "Install"};
    return {name + " isn't installed", "Install it for completions and error checking?", "Install"};
  }
  const auto& f = std::get<InstallOffer::Formatter>(offer.value).install;
  if (f.reinstall)
    return {name + " can't read " + f.language,
            "The installed " + name + " was built without " + f.language +
                " support. Reinstall it with " + f.language + " turned on?",
            "Reinstall"};
  return {name + " isn't installed", "Install it to format " + f.language + " files?", "Install"};
}

Result<void> run_installer(const std::string& command_line) {
  const platform::CommandShell& shell = platform::command_shell();
  platform::SpawnOptions options;
  options.argv.push_back(shell.program.string());
  options.argv.insert(options.argv.end(), shell.args.begin(), shell.args.end());
  // The command line stays one argument, so the shell does the splitting and expanding. With shell
  // arguments of just "-c", the shell receives "-c" and then the complete line.
  options.argv.push_back(command_line);
  platform::use_tool_path(options);
  auto output = platform::run(options);
  if (!output) return err("Couldn't run the installer: " + output.message());
  if (output->status.success()) return {};
  // Error output is asked first, and normal output only when that is blank, for installers that
  // print their failures there.
  auto line = first_line(output->err);
  if (!line) line = first_line(output->out);
  // Code 127 may pass with `line` still empty. That is fine because the next test looks at the
  // code before it reads `line`, and the last return is reached only with a line present.
  if (!line && output->status.code != 127)
    return err("The installer exited with " + exit_text(output->status) + ".");
  // bash says "command not found", dash "not found", and both exit with 127.
  if (output->status.code == 127 || line->find("command not found") != std::string::npos ||
      line->ends_with(": not found"))
    return err(first_word(command_line) + " isn't installed, so this can't run.");
  return err(*line);
}

// A server passes as soon as one of its commands is found, since they are alternatives; the error
// names the first one. A formatter must be found for the language and file, and then also pass
// `check_formatter`.
Result<void> verify_install(const InstallCheck& check) {
  if (const auto* server = std::get_if<InstallCheck::Server>(&check.value)) {
    for (const auto& command : server->descriptor.commands)
      if (platform::find_executable(command.command)) return {};
    const std::string first = server->descriptor.commands.empty()
                                  ? server->descriptor.name
                                  : server->descriptor.commands.front().command;
    return err("It installed, but " + first + " still isn't on the PATH.");
  }
  const auto& f = std::get<InstallCheck::Formatter>(check.value);
  auto found = format::formatters_for(f.language, f.path);
  if (!found) return err("It installed, but " + f.formatter + " still isn't on the PATH.");
  // A result here means the formatter can't be used, so a value is the failure and an empty result
  // the success.
  if (format::check_formatter(*found))
    return err("It installed, but " + f.formatter + " still can't read " + f.language + ".");
  return {};
}

// Shows the offer, or drops it without a trace: an offer that is turned away is not queued and has
// to be made again.
void Installs::offer_install(InstallOffer offer, gui::Context<Installs>& cx) {
  if (dismissed_installs.contains(offer.key())) return;
  // An open toast keeps its place; a closing one gives way.
  if (install_toast && !install_toast->closing_since) return;
  install_toast = InstallToast{std::move(offer), {}, cx.now(), std::nullopt, {}};
  cx.notify();
}

void Installs::offer_formatter_install(format::FormatterInstall install,
                                       gui::WeakEntity<editor::Editor> editor,
                                       gui::Context<Installs>& cx) {
  // The editor may be gone by now, and a file without a path can't be checked later, because
  // `verify_install` looks formatters up by language and path.
  auto ed = editor.upgrade();
  if (!ed || !editor::path_of(ed->read(cx.app()))) return;
  std::filesystem::path path = *editor::path_of(ed->read(cx.app()));
  offer_install(
      InstallOffer{InstallOffer::Formatter{std::move(install), std::move(path), std::move(editor)}},
      cx);
}

// Also serves a retry after a failure: the Installing status replaces the old error text, and the
// new task replaces the finished one.
void Installs::start_install(gui::Context<Installs>& cx) {
  if (!install_toast) return;
  auto command = install_toast->offer.command();
  if (!command) return;
  // The check is built from copies before the task starts, so it describes the offer as it was
  // accepted.
  InstallCheck check;
  if (const auto* server = std::get_if<InstallOffer::Server>(&install_toast->offer.value)) {
    check.value = InstallCheck::Server{server->descriptor};
  } else {
    const auto& f = std::get<InstallOffer::Formatter>(install_toast->offer.value);
    check.value =
        InstallCheck::Formatter{f.path, f.install.language, std::string(f.install.formatter)};
  }
  install_toast->status = {InstallStatus::Kind::Installing, {}};
  install_toast->task = cx.spawn([command = *command, check = std::move(check)](
                                     gui::WeakEntity<Installs> weak, gui::App& app) mutable {
    return install_task(std::move(command), std::move(check), std::move(weak), app);
  });
  cx.notify();
}

// Called by the install task with the outcome. A failure leaves the toast open with its message
// and starts no timer, so the user has time to read it.
void Installs::finish_install(Result<void> result, gui::Context<Installs>& cx) {
  if (!install_toast) return;
  if (!result) {
    install_toast->status = {InstallStatus::Kind::Failed, result.message()};
    cx.notify();
    return;
  }
  if (const auto* server = std::get_if<InstallOffer::Server>(&install_toast->offer.value)) {
    cx.emit(InstallEvent{InstallEvent::ServerInstalled{server->descriptor}});
    // Whoever hears the event may change this model, so the toast is looked at again before its
    // status is set.
    if (!install_toast) return;
    install_toast->status = {InstallStatus::Kind::Installed, {}};
    close_later(cx);
  } else {
    // The handle is copied out of the toast first. The document the user wanted formatted is then
    // formatted at once, whatever the format on save setting says.
    auto editor = std::get<InstallOffer::Formatter>(install_toast->offer.value).editor;
    editor.update(cx.app(), [](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      (void)editor::format_document(e, false, ecx);
    });
    if (settings::current().format_on_save) {
      install_toast->status = {InstallStatus::Kind::Installed, {}};
      close_later(cx);
    } else {
      // No timer here: the question stays until it is answered or dismissed.
      install_toast->status = {InstallStatus::Kind::AskFormatOnSave, {}};
    }
  }
  cx.notify();
}

// The setting is turned on even when the toast has gone in the meantime; only the closing depends
// on it.
void Installs::accept_format_on_save(settings::SettingsWindow& window, gui::Context<Installs>& cx) {
  settings::enable_format_on_save(window, true);
  if (install_toast) {
    install_toast->status = {InstallStatus::Kind::Installed, {}};
    close_later(cx);
  }
  cx.notify();
}

void Installs::dismiss_install(gui::Context<Installs>& cx) {
  if (!install_toast) return;
  // Only an untouched offer counts as declined. Closing a toast after a failure or success records
  // nothing, so the same offer can come again.
  if (install_toast->status.kind == InstallStatus::Kind::Offered)
    dismissed_installs.insert(install_toast->offer.key());
  // Keeps the first time, so a second dismissal, say by the timer after a click, doesn't restart
  // the animation.
  if (!install_toast->closing_since) install_toast->closing_since = cx.now();
  cx.notify();
}

// Sets no timer of its own: a call before the 130 ms are over changes nothing, so it has to be
// called again later.
void Installs::drop_closed_toast(gui::Context<Installs>& cx) {
  if (install_toast && install_toast->closing_since &&
      cx.now() - *install_toast->closing_since >= kCloseAnimation) {
    install_toast.reset();
    cx.notify();
  }
}

// Needs a toast, which both callers have checked. Storing the timer in `task` ties it to this
// toast.
void Installs::close_later(gui::Context<Installs>& cx) {
  install_toast->task = cx.spawn([](gui::WeakEntity<Installs> weak, gui::App& app) {
    return close_timer(std::move(weak), app);
  });
}

}  // namespace workspace::servers
