// Installing a missing language server or formatter with one click: the offer, the
// installer run through the command shell on a background thread, the check that the
// program can now be found and used, and the state the install toast shows (offered,
// installing, installed, asking about format on save, failed). Declined offers are
// remembered for the program's run. The toast's drawing builds on this state.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>

#include "editor/forward.h"
#include "format/table.h"
#include "gui/app.h"
#include "lsp/server_spec.h"
#include "settings/update.h"

namespace workspace::servers {

// What can be installed.
struct InstallOffer {
  struct Server {
    explicit Server(lsp::ServerSpec d, std::optional<std::string> f = std::nullopt)
        : descriptor(std::move(d)), failure(std::move(f)) {}
    lsp::ServerSpec descriptor;
    // Why the program that was found didn't start; none when none was found.
    std::optional<std::string> failure;
  };
  struct Formatter {
    format::FormatterInstall install;
    std::filesystem::path path;
    gui::WeakEntity<editor::Editor> editor;
  };
  std::variant<Server, Formatter> value;

  // "{server id}" or "format:{formatter}:{language}".
  std::string key() const;
  std::string display_name() const;
  std::optional<std::string> command() const;
};

// Where the toast stands.
struct InstallStatus {
  enum class Kind { Offered, Installing, Installed, AskFormatOnSave, Failed };
  Kind kind = Kind::Offered;
  // The error of the last attempt (Failed only).
  std::string text;
  bool operator==(const InstallStatus&) const = default;
};

// The toast while one is shown.
struct InstallToast {
  InstallOffer offer;
  InstallStatus status;
  gui::Instant shown_at;
  std::optional<gui::Instant> closing_since;
  // The install task or the auto-close timer; a new one cancels the old.
  gui::Task<> task;
};

// What is checked once the installer succeeded.
struct InstallCheck {
  struct Server {
    lsp::ServerSpec descriptor;
  };
  struct Formatter {
    std::filesystem::path path;
    std::string language;
    std::string formatter;
  };
  std::variant<Server, Formatter> value;
};

// What the installs tell the workspace.
struct InstallEvent {
  // A server was installed: restart the servers of this id.
  struct ServerInstalled {
    lsp::ServerSpec descriptor;
  };
  std::variant<ServerInstalled> value;
};

// The toast closes this long after a success.
inline constexpr gui::Duration kAutoClose = std::chrono::milliseconds(2500);

// Runs the install command line through the command shell; blocking, no time limit.
Result<void> run_installer(const std::string& command_line);
// Checks that the installed program is found (and, for a formatter, reads the language).
Result<void> verify_install(const InstallCheck& check);
// The title, body and confirm label of an offer.
std::tuple<std::string, std::string, std::string> install_prompt_text(const InstallOffer& offer);

// The install toast and the offers the user declined.
class Installs : public gui::EventEmitter<InstallEvent> {
 public:
  std::optional<InstallToast> install_toast;
  std::set<std::string> dismissed_installs;

  void offer_install(InstallOffer offer, gui::Context<Installs>& cx);
  void offer_formatter_install(format::FormatterInstall install,
                               gui::WeakEntity<editor::Editor> editor, gui::Context<Installs>& cx);
  void start_install(gui::Context<Installs>& cx);
  void finish_install(Result<void> result, gui::Context<Installs>& cx);
  void accept_format_on_save(settings::SettingsWindow& window, gui::Context<Installs>& cx);
  void dismiss_install(gui::Context<Installs>& cx);
  // Drops a toast whose closing has ended (0.13 s after it began).
  void drop_closed_toast(gui::Context<Installs>& cx);

 private:
  void close_later(gui::Context<Installs>& cx);
};

}  // namespace workspace::servers
