// The workspace's side of trusting a repository's own git configuration: the commands
// its config files name (filters, ssh and credential helpers, …) run only once the user
// has trusted them as they stand, in a question that names each with its key and the
// file it comes from. Answers are kept with the .mcp.json ones (mcp-trust.json): a yes
// holds across runs until one of the commands changes, a no until the program quits.
// The question comes when a project's status first finds such commands, and again before
// a fetch, pull or push while they are not trusted.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/mcp/trust.h"
#include "git/repository_config.h"
#include "gui/forward.h"
#include "gui/platform.h"

namespace workspace {

// The commands as the trust book keeps them: one launch per command, named by its key and
// origin, its value as the command line and its origin as the folder.
std::vector<ai::mcp::ServerLaunch> git_trust_launches(const git::RepositoryConfig& config);

// "Trust" or "Don't Trust" for the commands of the repository whose config is `file`,
// naming each with its key and the file it comes from.
gui::PromptRequest git_trust_question(const std::filesystem::path& file,
                                      const std::vector<ai::mcp::ServerLaunch>& commands);

// Installed as the process's git trust for as long as it lives.
class GitTrustInstall {
 public:
  GitTrustInstall();
  GitTrustInstall(gui::App& app, gui::WindowId window);
  GitTrustInstall(GitTrustInstall&&) noexcept;
  GitTrustInstall& operator=(GitTrustInstall&&) noexcept;
  ~GitTrustInstall();

  // Asks about `config`'s commands unless this run asked about them as they stand, off the
  // UI thread; `on_yes` runs on the UI thread once they are trusted.
  void ask_once(gui::App& app, const git::RepositoryConfig& config,
                std::function<void(gui::App&)> on_yes);

 private:
  struct Installed;
  std::unique_ptr<Installed> installed_;
};

}  // namespace workspace
