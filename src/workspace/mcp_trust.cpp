/*
 * Asks the user whether a project's MCP servers may start, and offers that question to the whole
 * process through an installed trust book. The constructor builds a dialog that words its question
 * with mcp_trust_question, gives the dialog to a book kept at the trust store's path, then
 * installs the book. Installed owns both, and its destructor takes the installation back.
 */
#include "workspace/mcp_trust.h"

#include "workspace/trust_dialog.h"

namespace workspace {

namespace fs = std::filesystem;

struct McpTrustInstall::Installed {
  std::shared_ptr<TrustDialog> dialog;
  std::shared_ptr<ai::mcp::TrustBook> book;
  ~Installed() {
    dialog->close();
    // Another book may be installed by now: when a new McpTrustInstall is move-assigned over an
    // old one, its book goes in before the old Installed dies, and clearing without this check
    // would remove the new book.
    if (ai::mcp::installed_trust_book() == book) ai::mcp::install_trust_book(nullptr);
  }
};

gui::PromptRequest mcp_trust_question(const fs::path& file,
                                      const std::vector<ai::mcp::ServerLaunch>& servers) {
  const auto shown = &shown_in_question;
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  const std::string project = shown(file.parent_path().filename().string());
  request.message = "Let \u201c" + project + "\u201d start its MCP servers?";
  std::string detail = shown(file.string()) + " runs these commands on your computer:\n";
  detail += changed_since_line(servers, "it", "server", "servers");
  for (const ai::mcp::ServerLaunch& server : servers) {
    detail += "\n" + std::string(since_mark(server.since)) + shown(server.command) + "\n    in " +
              shown(server.folder.string());
    // A no-break space keeps each variable on the line of its "with".
    for (const std::string& variable : server.env) detail += "\n    with\u00a0" + shown(variable);
  }
  detail += "\n\nTrust it only if you know what they do. A change to the file asks again.";
  request.detail = std::move(detail);
  trust_buttons(request);
  return request;
}

// The special members are defaulted here, where Installed is complete, because unique_ptr must be
// able to delete it.
McpTrustInstall::McpTrustInstall() = default;
McpTrustInstall::McpTrustInstall(McpTrustInstall&&) noexcept = default;
McpTrustInstall& McpTrustInstall::operator=(McpTrustInstall&&) noexcept = default;
McpTrustInstall::~McpTrustInstall() = default;

McpTrustInstall::McpTrustInstall(gui::App& app, gui::WindowId window)
    : installed_(std::make_unique<Installed>()) {
  installed_->dialog = std::make_shared<TrustDialog>(app, window, &mcp_trust_question);
  installed_->book =
      std::make_shared<ai::mcp::TrustBook>(installed_->dialog, ai::mcp::trust_store_path());
  ai::mcp::install_trust_book(installed_->book);
}

}  // namespace workspace
