// The window's side of a trust book's question (`ai::mcp::TrustBook`): the question is
// put in the window on the UI thread while the thread that asked waits for the answer.
// The project's MCP servers, a repository's own git commands and a project's code in a
// language server are asked this way.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ai/mcp/trust.h"
#include "gui/forward.h"
#include "gui/platform.h"

namespace workspace {

// How one kind of trust words its question.
using TrustQuestion = std::function<gui::PromptRequest(
    const std::filesystem::path& file, const std::vector<ai::mcp::ServerLaunch>& launches)>;

// Asks in the window and waits on the asking thread; answers no once closed, or when the
// window is gone.
class TrustDialog final : public ai::mcp::TrustPrompt {
 public:
  TrustDialog(gui::App& app, gui::WindowId window, TrustQuestion question)
      : app_(&app), window_(window), question_(std::move(question)) {}

  bool ask(const std::filesystem::path& file,
           const std::vector<ai::mcp::ServerLaunch>& launches) override;
  void could_not_keep(const std::string& sentence) override;
  void close();

 private:
  std::mutex mutex_;
  gui::App* app_;  // none once the workspace is gone
  gui::WindowId window_;
  TrustQuestion question_;
};

}  // namespace workspace
