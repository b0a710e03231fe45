#include "workspace/server_trust.h"

#include <mutex>
#include <set>

#include "workspace/trust_dialog.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

// Each line the question names is one launch to the book, so a line that is new since the
// last yes is marked.
std::vector<ai::mcp::ServerLaunch> launches_of(const lsp::ProjectCode& code, const fs::path& root) {
  std::vector<ai::mcp::ServerLaunch> launches;
  for (const std::string& run : code.runs) launches.push_back({run, run, {}, root});
  return launches;
}

// Asks through a dialog of its own for each server that starts, so that each question
// names its own server; the dialogs still open are closed with the workspace.
class ServerTrustDialogs final : public lsp::ServerTrust {
 public:
  ServerTrustDialogs(gui::App& app, gui::WindowId window) : app_(&app), window_(window) {}

  bool trusted(const lsp::ServerSpec& spec, const fs::path& root,
               const lsp::ProjectCode& code) override {
    auto question = [spec, root, code](const fs::path&,
                                       const std::vector<ai::mcp::ServerLaunch>& runs) {
      return server_trust_question(spec, root, code, runs);
    };
    const std::string asked = code.file.native() + '\0' + code.content;
    std::shared_ptr<TrustDialog> dialog;
    {
      std::lock_guard lock(mutex_);
      // A no holds until the program quits, as the book's own would.
      if (!app_ || declined_.contains(asked)) return false;
      dialog = std::make_shared<TrustDialog>(*app_, window_, question);
      open_.insert(dialog);
    }
    ai::mcp::TrustBook book(dialog, ai::mcp::trust_store_path(),
                            "the projects trusted in language servers");
    const bool yes = book.trusted(code.file, code.content, launches_of(code, root));
    std::lock_guard lock(mutex_);
    open_.erase(dialog);
    if (!yes) declined_.insert(asked);
    return yes;
  }

  void close() {
    std::lock_guard lock(mutex_);
    app_ = nullptr;
    for (const auto& dialog : open_) dialog->close();
  }

 private:
  std::mutex mutex_;
  gui::App* app_;  // none once the workspace is gone
  gui::WindowId window_;
  std::set<std::shared_ptr<TrustDialog>> open_;
  std::set<std::string> declined_;  // file and content
};

}  // namespace

struct ServerTrustInstall::Installed {
  std::shared_ptr<ServerTrustDialogs> trust;
  ~Installed() {
    trust->close();
    if (lsp::installed_server_trust() == trust) lsp::install_server_trust(nullptr);
  }
};

gui::PromptRequest server_trust_question(const lsp::ServerSpec& spec, const fs::path& root,
                                         const lsp::ProjectCode& code,
                                         const std::vector<ai::mcp::ServerLaunch>& runs) {
  const auto shown = &shown_in_question;
  const std::string program = spec.commands.empty() ? spec.name : spec.commands.front().command;
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = "Let \u201c" + shown(root.filename().string()) + "\u201d run its own code in " +
                    program + "?";
  std::string detail = program + " would run these of the project on your computer:\n";
  for (const ai::mcp::ServerLaunch& run : runs) {
    detail += "\n" + std::string(since_mark(run.since)) + shown(run.command);
  }
  detail += "\n\nUntil you trust it, " + code.without +
            ". Trust it only if you know what it does. A change to it asks again.";
  request.detail = std::move(detail);
  trust_buttons(request);
  return request;
}

ServerTrustInstall::ServerTrustInstall() = default;
ServerTrustInstall::ServerTrustInstall(ServerTrustInstall&&) noexcept = default;
ServerTrustInstall& ServerTrustInstall::operator=(ServerTrustInstall&&) noexcept = default;
ServerTrustInstall::~ServerTrustInstall() = default;

ServerTrustInstall::ServerTrustInstall(gui::App& app, gui::WindowId window)
    : installed_(std::make_unique<Installed>()) {
  installed_->trust = std::make_shared<ServerTrustDialogs>(app, window);
  lsp::install_server_trust(installed_->trust);
}

}  // namespace workspace
