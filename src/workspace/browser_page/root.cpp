// The workspace's side of the browser page: the page view and ask bar made with the
// workspace, opening and closing the page, and sending the ask bar's request.
#include "text/unicode.h"
#include "workspace/assistant/panel.h"
#include "workspace/browser_page/page.h"
#include "workspace/browser_page/view.h"
#include "workspace/orvane.h"

namespace workspace {

using browser_page::BrowserView;

namespace {

// The ask bar after the panel's answer: emptied and waiting to reload, or the panel
// shown so that the user sees why nothing was sent.
void answer_page_ask(Orvane& o, bool accepted, gui::Context<Orvane>& cx) {
  gui::App& app = cx.app();
  if (accepted) {
    o.browser_page.page_ask_input.update(app, [](auto& input, auto& icx) { input.clear(icx); });
    o.browser_page.page_reload_pending = true;
    o.browser_page.page_reloaded_at.reset();
  } else {
    const auto& panel = o.assistant.read(app);
    const assistant::Chat* chat = panel.active_chat ? panel.find_chat(*panel.active_chat) : nullptr;
    // A running chat is why it was refused, and the bar already shows that run.
    if (!(chat && chat->running()) && !o.assistant_open) o.toggle_assistant(cx);
  }
  cx.notify();
}

}  // namespace

void Orvane::new_browser_inputs(gui::Window& window, gui::Context<Orvane>& cx) {
  browser_page.view =
      cx.create<BrowserView>([&](BrowserView::Cx& vcx) { return BrowserView(window, vcx); });
  const gui::WindowId id = window.id();
  subscriptions.push_back(cx.subscribe<::browser::Picked>(
      browser_page.view, [id](Orvane& o, auto, const ::browser::Picked& picked, auto& cx) {
        if (gui::Window* w = cx.app().window(id)) browser_page::locate_picked(o, picked, *w, cx);
      }));
  subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      browser_page.page_ask_input, [id](Orvane& o, auto, const auto&, auto& cx) {
        if (gui::Window* w = cx.app().window(id)) o.submit_page_ask(*w, cx);
      }));
  subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      browser_page.page_ask_input, [id](Orvane& o, auto, const auto&, auto& cx) {
        if (gui::Window* w = cx.app().window(id))
          o.browser_page.view.read(cx.app()).focus_handle.focus(*w);
      }));
}

void Orvane::open_browser_page(gui::Window& window, gui::Context<Orvane>& cx) {
  extensions_page.shown = false;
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

void Orvane::submit_page_ask(gui::Window&, gui::Context<Orvane>& cx) {
  gui::App& app = cx.app();
  std::string text(text::trim(browser_page.page_ask_input.read(app).text().view()));
  if (text.empty()) return;
  const BrowserView& view = browser_page.view.read(app);
  std::optional<assistant::PageContext> page;
  if (!view.url.empty() && view.url != "about:blank") page = {view.url, view.title};
  sync_assistant_project(app);
  // Sending reads the workspace's editors for their context, so the panel is asked once
  // this update of the workspace is over.
  cx.defer([weak = cx.weak_self(), text = std::move(text), page = std::move(page)](gui::App& app) {
    std::optional<gui::Entity<Orvane>> self = weak.upgrade();
    if (!self) return;
    gui::Entity<assistant::AssistantPanel> panel = self->read(app).assistant;
    bool accepted = false;
    panel.update(app, [&](auto& p, auto& pcx) { accepted = p.ask_about_page(text, page, pcx); });
    weak.update(app,
                [&](Orvane& o, gui::Context<Orvane>& cx) { answer_page_ask(o, accepted, cx); });
  });
}

}  // namespace workspace
