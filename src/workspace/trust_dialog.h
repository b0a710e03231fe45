// The window's side of a trust book's question (`ai::mcp::TrustBook`): the question is
// put in the window on the UI thread while the thread that asked waits for the answer.
// The project's MCP servers, a repository's own git commands and a project's code in a
// language server are asked this way.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ai/mcp/trust.h"
#include "gui/forward.h"
#include "gui/platform.h"

namespace workspace {

// How one kind of trust words its question.
using TrustQuestion = std::function<gui::PromptRequest(
    const std::filesystem::path& file, const std::vector<ai::mcp::ServerLaunch>& launches)>;

// The words of a project's file as a question shows them: what would draw nothing or turn
// its neighbours around shows as an escape.
std::string shown_in_question(std::string_view words);
// "[new] " or "[changed] " before what was added or changed since the last yes.
std::string_view since_mark(ai::mcp::SinceTrusted since);
// The line that says how many of `launches` were added or changed since the last yes, each
// called `one` or `many` ("server", "servers"), since `it` was trusted; empty when none.
std::string changed_since_line(const std::vector<ai::mcp::ServerLaunch>& launches,
                               std::string_view it, std::string_view one, std::string_view many);
// "Trust" and "Don't Trust", the second pressed by Enter, Escape and closing the dialog:
// what the question is about stays off unless the user chooses.
void trust_buttons(gui::PromptRequest& request);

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
