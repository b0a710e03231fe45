// The workspace's side of the browser page: the page view and ask bar made with the
// workspace, opening and closing the page, and sending the ask bar's request.
#include "unicode.h"
#include "workspace/assistant/editor_context.h"
#include "workspace/browser_page/page.h"
#include "workspace/browser_page/view.h"
#include "workspace/orvane.h"

namespace workspace {

using browser_page::BrowserView;

// Makes the page view first, since the first subscription is made on it; the ask bar's input must
// exist by then too, as the other two listen to it. The subscriptions are held by the root and so
// last as long as it does.
void Orvane::new_browser_inputs(gui::Window& window, gui::Context<Orvane>& cx) {
  browser_page.view =
      cx.create<BrowserView>([&](BrowserView::Cx& vcx) { return BrowserView(window, vcx); });
  // The handlers keep the id, not the reference: they run later, and an event that finds no window
  // under the id is dropped.
  const gui::WindowId id = window.id();
  subscriptions.push_back(cx.subscribe<::browser::Picked>(
      browser_page.view, [id](Orvane& o, auto, const ::browser::Picked& picked, auto& cx) {
        if (gui::Window* w = cx.app().window(id)) browser_page::locate_picked(o, picked, *w, cx);
      }));
  subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      browser_page.ask_input, [id](Orvane& o, auto, const auto&, auto& cx) {
        if (gui::Window* w = cx.app().window(id)) o.submit_browser_ask(*w, cx);
      }));
  // Cancelling in the ask bar hands the keyboard to the page view and leaves the typed text alone.
  subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      browser_page.ask_input, [id](Orvane& o, auto, const auto&, auto& cx) {
        if (gui::Window* w = cx.app().window(id))
          o.browser_page.view.read(cx.app()).focus_handle.focus(*w);
      }));
}

void Orvane::open_browser_page(gui::Window& window, gui::Context<Orvane>& cx) {
  extensions_page.shown = false;
  // Counts only the change from hidden to shown, so it must come before `shown` is set; opening a
  // page already in view leaves the count.
  if (!browser_page.shown) ++browser_page.reveal_count;
  browser_page.open = browser_page.shown = true;
  browser_page.view.update(
      cx.app(), [&](BrowserView& v, BrowserView::Cx& vcx) { v.ensure_started(window, vcx); });
  cx.notify();
}

void Orvane::close_browser_page(gui::Context<Orvane>& cx) {
  browser_page.open = browser_page.shown = false;
  browser_page.view.update(cx.app(), [](BrowserView& v, BrowserView::Cx& vcx) { v.reset(vcx); });
  cx.notify();
}

// Sends the trimmed request to the assistant, with the page's address and title added when there
// is a page. A blank request does nothing.
void Orvane::submit_browser_ask(gui::Window&, gui::Context<Orvane>& cx) {
  gui::App& app = cx.app();
  const std::string text(unicode::trim(std::string(browser_page.ask_input.read(app).text())));
  if (text.empty()) return;
  const BrowserView& view = browser_page.view.read(app);
  std::string message = text;
  if (!view.url.empty() && view.url != "about:blank")
    message += "\n\n" + assistant::browser_context(view.url, view.title);
  // Comes before the send, so that the message goes out after the panel's project is brought up to
  // date.
  sync_assistant_project(app);
  bool sent = false;
  assistant.update(app, [&](auto& panel, auto& pcx) { sent = panel.send(message, {}, pcx); });
  if (sent) {
    // Cleared only once the message was taken; a refused request stays in the bar to be sent
    // again.
    browser_page.ask_input.update(app, [](auto& input, auto& icx) { input.clear(icx); });
    browser_page.ask_pending = true;
    browser_page.ask_done_at.reset();
  } else {
    const auto& panel = assistant.read(app);
    bool running = false;
    // Only the active chat counts; without one, `running` stays false.
    for (const auto& chat : panel.chats)
      if (panel.active_chat && chat.id == *panel.active_chat) running = chat.running();
    // A refusal while the active chat runs changes nothing more. Otherwise a closed panel is
    // opened; the test keeps the toggle from closing an open one.
    if (!running && !assistant_open) toggle_assistant(cx);
  }
  cx.notify();
}

}  // namespace workspace
