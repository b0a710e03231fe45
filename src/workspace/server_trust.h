// The workspace's side of trusting a project's own code in a language server (what
// `lsp::project_code` names: the project's TypeScript, Cargo's build scripts and proc
// macros): a question in the window when such a server starts, naming what it would run
// and what it does without. Answers are kept with the others in mcp-trust.json: a yes holds
// across runs until what it was given for changes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ai/mcp/trust.h"
#include "gui/forward.h"
#include "gui/platform.h"
#include "lsp/project_code.h"
#include "lsp/server_spec.h"

namespace workspace {

// "Trust" or "Don't Trust" for the project at `root`'s code in the server of `spec`.
gui::PromptRequest server_trust_question(const lsp::ServerSpec& spec,
                                         const std::filesystem::path& root,
                                         const lsp::ProjectCode& code,
                                         const std::vector<ai::mcp::ServerLaunch>& runs);

// Installed as the process's language-server trust for as long as it lives.
class ServerTrustInstall {
 public:
  ServerTrustInstall();
  ServerTrustInstall(gui::App& app, gui::WindowId window);
  ServerTrustInstall(ServerTrustInstall&&) noexcept;
  ServerTrustInstall& operator=(ServerTrustInstall&&) noexcept;
  ~ServerTrustInstall();

 private:
  struct Installed;
  std::unique_ptr<Installed> installed_;
};

}  // namespace workspace
