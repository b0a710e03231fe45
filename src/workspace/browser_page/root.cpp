// The workspace's side of the browser page: the page view and ask bar made with the
// workspace, opening and closing the page, and sending the ask bar's request.
#include "workspace/assistant/root.h"
#include "text/unicode.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/state.h"
#include "workspace/browser_page/page.h"
#include "workspace/browser_page/root.h"
#include "workspace/browser_page/state.h"
#include "workspace/browser_page/view.h"
#include "workspace/editor_pages.h"
#include "workspace/orvane.h"

namespace workspace::browser_page {

namespace {

// The ask bar after the panel's answer: emptied and waiting to reload, or the panel
// shown so that the user sees why nothing was sent.
void answer_page_ask(Orvane& o, bool accepted, gui::Context<Orvane>& cx) {
  gui::App& app = cx.app();
  if (accepted) {
    BrowserPageState& page = state(o);
    page.page_ask_input.update(app, [](auto& input, auto& icx) { input.clear(icx); });
    page.page_reload_pending = true;
    page.page_reloaded_at.reset();
  } else {
    const auto& panel = assistant::state(o).panel.read(app);
    const assistant::Chat* chat = panel.active_chat ? panel.find_chat(*panel.active_chat) : nullptr;
    // A running chat is why it was refused, and the bar already shows that run.
    if (!(chat && chat->running()) && !o.assistant_open) assistant::toggle_assistant(o, cx);
  }
  cx.notify();
}

}  // namespace

void new_browser_inputs(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  BrowserPageState& browser_page = state(ws);
  browser_page.view =
      cx.create<BrowserView>([&](BrowserView::Cx& vcx) { return BrowserView(window, vcx); });
  const gui::WindowId id = window.id();
  ws.subscriptions.push_back(cx.subscribe<::browser::Picked>(
      browser_page.view, [id](Orvane& o, auto, const ::browser::Picked& picked, auto& cx) {
        if (gui::Window* w = cx.app().window(id)) browser_page::locate_picked(o, picked, *w, cx);
      }));
  ws.subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      browser_page.page_ask_input, [id](Orvane& o, auto, const auto&, auto& cx) {
        if (gui::Window* w = cx.app().window(id)) submit_page_ask(o, *w, cx);
      }));
  ws.subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      browser_page.page_ask_input, [id](Orvane& o, auto, const auto&, auto& cx) {
        if (gui::Window* w = cx.app().window(id))
          state(o).view.read(cx.app()).focus_handle.focus(*w);
      }));
}

void open_browser_page(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  BrowserPageState& browser_page = state(ws);
  if (!browser_page.shown) ++browser_page.reveal_count;
  hide_pages(ws);
  browser_page.open = browser_page.shown = true;
  browser_page.view.update(
      cx.app(), [&](BrowserView& v, BrowserView::Cx& vcx) { v.ensure_started(window, vcx); });
  cx.notify();
}

void close_browser_page(Orvane& ws, gui::Context<Orvane>& cx) {
  BrowserPageState& browser_page = state(ws);
  browser_page.open = browser_page.shown = false;
  browser_page.view.update(cx.app(), [](BrowserView& v, BrowserView::Cx& vcx) { v.reset(vcx); });
  cx.notify();
}

void submit_page_ask(Orvane& ws, gui::Window&, gui::Context<Orvane>& cx) {
  gui::App& app = cx.app();
  const BrowserPageState& browser_page = state(ws);
  std::string text(text::trim(browser_page.page_ask_input.read(app).text().view()));
  if (text.empty()) return;
  const BrowserView& view = browser_page.view.read(app);
  std::optional<assistant::PageContext> page;
  if (!view.url.empty() && view.url != "about:blank") page = {view.url, view.title};
  assistant::sync_assistant_project(ws, app);
  // Sending reads the workspace's editors for their context, so the panel is asked once
  // this update of the workspace is over.
  cx.defer([weak = cx.weak_self(), text = std::move(text), page = std::move(page)](gui::App& app) {
    std::optional<gui::Entity<Orvane>> self = weak.upgrade();
    if (!self) return;
    gui::Entity<assistant::AssistantPanel> panel = assistant::state(self->read(app)).panel;
    bool accepted = false;
    panel.update(app, [&](auto& p, auto& pcx) { accepted = p.ask_about_page(text, page, pcx); });
    weak.update(app,
                [&](Orvane& o, gui::Context<Orvane>& cx) { answer_page_ask(o, accepted, cx); });
  });
}

}  // namespace workspace::browser_page
