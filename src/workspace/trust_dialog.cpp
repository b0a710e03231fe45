/*
 * Carries a yes-or-no question from a worker thread to the window and back. `ask` posts the prompt
 * to the UI thread and blocks on a reply channel, so it must not be called on the UI thread, which
 * has to show the prompt. The mutex guards `app_` while work is posted and is released before the
 * wait, so `close` can run while a question is open. The free functions prepare the wording and
 * buttons for such questions.
 */
#include "workspace/trust_dialog.h"

#include "gui/channel.h"
#include "gui/window.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace workspace {

std::string shown_in_question(std::string_view words) {
  return text::reveal_invisible(text::to_utf8_lossy(words)).text;
}

std::string_view since_mark(ai::mcp::SinceTrusted since) {
  switch (since) {
    case ai::mcp::SinceTrusted::Added:
      return "[new] ";
    case ai::mcp::SinceTrusted::Changed:
      return "[changed] ";
    case ai::mcp::SinceTrusted::Unknown:
    case ai::mcp::SinceTrusted::Same:
      break;
  }
  return "";
}

// Counts through `since_mark`, so the number agrees with the marks shown. One Added and two Same
// launches give "1 server was added or changed" when `one` is "server".
std::string changed_since_line(const std::vector<ai::mcp::ServerLaunch>& launches,
                               std::string_view it, std::string_view one, std::string_view many) {
  size_t marked = 0;
  for (const ai::mcp::ServerLaunch& launch : launches) marked += !since_mark(launch.since).empty();
  if (marked == 0) return "";
  return "\nSince you last trusted " + std::string(it) + ", " + std::to_string(marked) + " " +
         std::string(marked == 1 ? one : many) + (marked == 1 ? " was" : " were") +
         " added or changed: they are marked [new] and [changed].\n";
}

// The order matters: `ask` takes index 0 as the yes.
void trust_buttons(gui::PromptRequest& request) {
  request.buttons = {"Trust", "Don't Trust"};
  request.default_button = 1;
  request.cancel_button = 1;
}

bool TrustDialog::ask(const std::filesystem::path& file,
                      const std::vector<ai::mcp::ServerLaunch>& launches) {
  auto [tx, answer] = gui::reply<bool>();
  {
    std::lock_guard lock(mutex_);
    if (!app_) return false;
    // Posted work dies with the app's queue unrun, which answers no.
    auto sender = std::make_shared<gui::ReplySender<bool>>(std::move(tx));
    // `question_` runs here, on the asking thread with the mutex held, so it must not call back
    // into this dialog.
    app_->foreground().post(
        [app = app_, window = window_, sender, request = question_(file, launches)] {
          gui::Window* w = app->window(window);
          // The window may have closed since the post; returning drops the sender, which ends the
          // wait with a no.
          if (!w) return;
          app->spawn([choice = w->prompt(request), sender](gui::App&) mutable -> gui::Task<> {
               std::optional<size_t> chosen = co_await choice;
               // A prompt that ends without a choice gives no index, which compares unequal to 0
               // and counts as no.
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

// Must come before the app is destroyed, since `app_` is a raw pointer. Taking the lock lets a
// post in progress finish first.
void TrustDialog::close() {
  std::lock_guard lock(mutex_);
  app_ = nullptr;
}

}  // namespace workspace
