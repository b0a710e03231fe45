#include "workspace/trust_dialog.h"

#include "gui/channel.h"
#include "gui/window.h"

namespace workspace {

bool TrustDialog::ask(const std::filesystem::path& file,
                      const std::vector<ai::mcp::ServerLaunch>& launches) {
  auto [tx, answer] = gui::reply<bool>();
  {
    std::lock_guard lock(mutex_);
    if (!app_) return false;
    // Posted work dies with the app's queue unrun, which answers no.
    auto sender = std::make_shared<gui::ReplySender<bool>>(std::move(tx));
    app_->foreground().post(
        [app = app_, window = window_, sender, request = question_(file, launches)] {
          gui::Window* w = app->window(window);
          if (!w) return;
          app->spawn([choice = w->prompt(request), sender](gui::App&) mutable -> gui::Task<> {
               std::optional<size_t> chosen = co_await choice;
               sender->send(chosen == size_t{0});
             })
              .detach();
        });
  }
  return answer.wait().value_or(false);
}

void TrustDialog::could_not_keep(const std::string& sentence) {
  std::lock_guard lock(mutex_);
  if (!app_) return;
  app_->foreground().post([app = app_, window = window_, sentence] {
    gui::Window* w = app->window(window);
    if (!w) return;
    gui::PromptRequest request;
    request.level = gui::PromptLevel::Critical;
    request.message = sentence;
    request.buttons = {"OK"};
    (void)w->prompt(request);
  });
}

void TrustDialog::close() {
  std::lock_guard lock(mutex_);
  app_ = nullptr;
}

}  // namespace workspace
