#include "workspace/mcp_trust.h"

#include "text/unicode.h"
#include "text/utf8.h"
#include "workspace/trust_dialog.h"

namespace workspace {

namespace fs = std::filesystem;

struct McpTrustInstall::Installed {
  std::shared_ptr<TrustDialog> dialog;
  std::shared_ptr<ai::mcp::TrustBook> book;
  ~Installed() {
    dialog->close();
    if (ai::mcp::installed_trust_book() == book) ai::mcp::install_trust_book(nullptr);
  }
};

gui::PromptRequest mcp_trust_question(const fs::path& file,
                                      const std::vector<ai::mcp::ServerLaunch>& servers) {
  // The file's words reach the question as they run: what would draw nothing or turn
  // its neighbours around shows as an escape.
  auto shown = [](std::string_view words) {
    return text::reveal_invisible(text::to_utf8_lossy(words)).text;
  };
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  const std::string project = shown(file.parent_path().filename().string());
  request.message = "Let \u201c" + project + "\u201d start its MCP servers?";
  std::string detail = shown(file.string()) + " runs these commands on your computer:\n";
  size_t marked = 0;
  for (const ai::mcp::ServerLaunch& server : servers) {
    marked += server.since == ai::mcp::SinceTrusted::Added ||
              server.since == ai::mcp::SinceTrusted::Changed;
  }
  if (marked > 0) {
    detail += "\nSince you last trusted it, " + std::to_string(marked) +
              (marked == 1 ? " server was" : " servers were") +
              " added or changed: they are marked [new] and [changed].\n";
  }
  for (const ai::mcp::ServerLaunch& server : servers) {
    const char* mark = server.since == ai::mcp::SinceTrusted::Added     ? "[new] "
                       : server.since == ai::mcp::SinceTrusted::Changed ? "[changed] "
                                                                        : "";
    detail += "\n" + std::string(mark) + shown(server.command) + "\n    in " +
              shown(server.folder.string());
    // A no-break space keeps each variable on the line of its "with".
    for (const std::string& variable : server.env) detail += "\n    with\u00a0" + shown(variable);
  }
  detail += "\n\nTrust it only if you know what they do. A change to the file asks again.";
  request.detail = std::move(detail);
  request.buttons = {"Trust", "Don't Trust"};
  // Enter, Escape and closing the dialog all leave the servers stopped.
  request.default_button = 1;
  request.cancel_button = 1;
  return request;
}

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
