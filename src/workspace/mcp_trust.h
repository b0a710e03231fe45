// The workspace's side of trusting a project's .mcp.json: a question in the window that
// names the commands the file would start, with their folders and variables, asked for
// the MCP start-up on its background thread. Installed as the process's trust book for as long as
// the workspace lives.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/mcp/trust.h"
#include "gui/forward.h"
#include "gui/platform.h"

namespace workspace {

// "Trust" or "Don't Trust" for the servers of `file`, naming each command line with
// the folder it starts in and every environment variable it is given.
gui::PromptRequest mcp_trust_question(const std::filesystem::path& file,
                                      const std::vector<ai::mcp::ServerLaunch>& servers);

// Keeps the installed trust book while it lives; a question asked after it is gone is
// answered no.
class McpTrustInstall {
 public:
  McpTrustInstall();
  McpTrustInstall(gui::App& app, gui::WindowId window);
  McpTrustInstall(McpTrustInstall&&) noexcept;
  McpTrustInstall& operator=(McpTrustInstall&&) noexcept;
  ~McpTrustInstall();

  // The trusted files not yet written, written once more; the sentence of what still is
  // not, if anything.
  std::optional<std::string> write_unsaved() const;

 private:
  struct Installed;
  std::unique_ptr<Installed> installed_;
};

}  // namespace workspace
