/*
 * Draws the browser page with its ask bar, and leads from an element picked in the page to its
 * source in an editor. The ask bar is rebuilt from the active chat's run on each render, and that
 * render also reloads the page once a run with a pending reload has ended. A picked element is
 * searched for in the active project off the UI thread, and reveal_location then decides how its
 * file may open. A file inside an open project opens directly unless it may hold secrets; other
 * files need the user's answer first. Window ids and weak handles are carried across the waits,
 * and the window is looked up again afterwards because it may have closed.
 */
#include "workspace/browser_page/page.h"

#include <algorithm>
#include <cmath>

#include "ai/tools/project_paths.h"
#include "editor/facts.h"
#include "editor/operations.h"
#include "git/secrets.h"
#include "settings/settings.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/assistant/browser_context.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/root.h"
#include "workspace/assistant/state.h"
#include "workspace/browser_page/root.h"
#include "workspace/browser_page/state.h"
#include "workspace/browser_page/view.h"
#include "workspace/facts.h"
#include "workspace/opening.h"
#include "workspace/project.h"

namespace workspace::browser_page {

namespace {

using gui::px;
using gui::rems;
using gui::rgb;
using Cx = gui::Context<Orvane>;

// The badge's whole life: 2400 ms until the fade starts plus the 130 ms the fade takes.
// status_element divides by that 130, so the three numbers must change together.
constexpr auto kDoneShown = std::chrono::milliseconds(2530);
constexpr auto kDoneFade = std::chrono::milliseconds(2400);

// Expects t from 0 to 1 and moves fast at first: 0.5 already gives 1 - 0.5^5 = 0.96875.
float ease_out_quint(float t) {
  return 1 - std::pow(1 - t, 5.0f);
}

enum class AskStatus { None, Waiting, Working, Done };

struct ChatRun {
  bool running = false;
  bool waiting = false;
};

// Both flags stay false when no chat is active or when the active id is no longer in the list, so
// the ask bar then behaves as idle.
ChatRun active_run(const Orvane& ws, gui::App& app) {
  const auto& panel = assistant::state(ws).panel.read(app);
  if (!panel.active_chat) return {};
  for (const auto& chat : panel.chats)
    if (chat.id == *panel.active_chat) return {chat.running(), chat.pending_approval.has_value()};
  return {};
}

// Done reads page_reloaded_at without a check, so it may be passed only while that time is set;
// ask_bar derives Done from it. The separate animation ids let each status play its own entrance.
gui::AnyElement status_element(AskStatus status, const Orvane& ws, gui::Instant now, Cx& cx) {
  auto label = [](const char* t) {
    return gui::div()
        .text_size(rems(0.71875f))
        .text_color(rgb(ui::theme::muted))
        .child(gui::text(t));
  };
  switch (status) {
    case AskStatus::Waiting: {
      gui::Div review =
          gui::div()
              .id("browser-ask-review")
              .cursor_pointer()
              .px(rems(0.5f))
              .rounded(rems(0.375f))
              .bg(ui::theme::wash)
              .text_size(rems(0.71875f))
              .text_color(rgb(ui::theme::text_secondary))
              .child(gui::text("Review"))
              .on_click(cx.listener([](Orvane& o, const gui::ClickEvent&, gui::Window&, Cx& cx) {
                // The call is a toggle, so without this test a click with the assistant already
                // open would hide the approval it is meant to show.
                if (!assistant_open(o)) assistant::toggle_assistant(o, cx);
              }));
      return ui::motion::animate_in("browser-ask-waiting", 3,
                                    gui::AnyElement(gui::div()
                                                        .flex()
                                                        .items_center()
                                                        .gap(rems(0.5f))
                                                        .child(label("Needs your approval"))
                                                        .child(std::move(review))));
    }
    case AskStatus::Working:
      return ui::motion::animate_in("browser-ask-running", 3, gui::AnyElement(label("Working…")));
    case AskStatus::Done: {
      gui::AnyElement badge(gui::div()
                                .id("browser-ask-done")
                                .flex()
                                .items_center()
                                .gap(rems(0.3125f))
                                .child(ui::icon::icon(ui::icon::IconName::check, 0.75f,
                                                      ui::uikit::opaque(ui::theme::muted)))
                                .child(label("Done")));
      // Up to 2400 ms the badge uses its entrance animation; after that its progress is set by
      // hand and runs from 1 to 0. At 2465 ms v is 0.5, so the progress is 1 - 0.96875 = 0.03125.
      // The min keeps v at 1 if a frame comes late.
      const auto t = now - *state(ws).page_reloaded_at;
      if (t > kDoneFade) {
        const float v = std::chrono::duration<float, std::milli>(t - kDoneFade).count() / 130;
        return ui::motion::at_progress(std::move(badge), 1 - ease_out_quint(std::min(v, 1.0f)));
      }
      return ui::motion::animate_in("browser-ask-done", 3, std::move(badge));
    }
    case AskStatus::None:
      break;
  }
  return gui::AnyElement(gui::div());
}

// Rendering has effects here: it may reload the page and ask for further frames. The run is read
// once at the top, so the status, the icons and the click handler of one render agree with each
// other.
gui::AnyElement ask_bar(Orvane& ws, gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  const gui::Instant now = cx.now();
  const ChatRun run = active_run(ws, app);
  auto& page = state(ws);
  // Once the chat has no running run, the pending flag is cleared before the reload, so later
  // renders do not reload again. The time stored here starts the "Done" badge.
  if (!run.running && page.page_reload_pending) {
    page.page_reload_pending = false;
    page.page_reloaded_at = now;
    page.view.update(app, [](BrowserView& v, BrowserView::Cx& vcx) { v.reload(vcx); });
  }
  const bool done = page.page_reloaded_at && now - *page.page_reloaded_at < kDoneShown;
  // The fade follows the clock rather than an event, so each frame asks for the next one. The
  // requests stop when kDoneShown has passed, on the render that drops the badge.
  if (done) window.request_animation_frame();
  // The order is the priority: waiting wins over running because a chat can be both, and a new run
  // hides the "Done" left by the last one.
  const AskStatus status = run.waiting   ? AskStatus::Waiting
                           : run.running ? AskStatus::Working
                           : done        ? AskStatus::Done
                                         : AskStatus::None;
  const bool has_text = !page.page_ask_input.read(app).text().empty_text();
  // Stays lit during a run even with an empty input, since the button then stops the run instead
  // of sending text.
  const bool lit = has_text || run.running;
  auto circle = [](gui::ElementId id) {
    return gui::div()
        .id(std::move(id))
        .size(rems(1.75f))
        .flex_none()
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .rounded_full();
  };
  gui::Div chat =
      circle("browser-ask-chat")
          .hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash); })
          .child(ui::icon::icon(
              ui::icon::IconName::message, 0.875f,
              ui::uikit::opaque(assistant_open(ws) ? ui::theme::text_secondary : ui::theme::muted)))
          .on_click(cx.listener([](Orvane& o, const gui::ClickEvent&, gui::Window&, Cx& cx) {
            assistant::toggle_assistant(o, cx);
          }));
  gui::Div send = circle("browser-ask-send").bg(lit ? rgb(ui::theme::send) : ui::theme::wash);
  if (lit)
    send = std::move(send).hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::white)); });
  if (run.running)
    send.child(gui::div().size(rems(0.5625f)).rounded(rems(0.125f)).bg(rgb(ui::theme::editor_bg)));
  else
    send.child(
        ui::icon::icon(ui::icon::IconName::arrow_up, 0.875f,
                       ui::uikit::opaque(has_text ? ui::theme::editor_bg : ui::theme::muted)));
  // The handler keeps the running flag of the render that drew the button, so a click does what
  // the icon showed: arrow sends, square stops.
  send.on_click(cx.listener(
      [running = run.running](Orvane& o, const gui::ClickEvent&, gui::Window& w, Cx& cx) {
        if (!running) {
          submit_page_ask(o, w, cx);
          return;
        }
        assistant::state(o).panel.update(cx.app(), [](auto& p, auto& pcx) { p.cancel(pcx); });
        // Without this the next render would find the run ended with a reload still pending, and
        // would reload the page and show "Done" for a cancelled run.
        state(o).page_reload_pending = false;
        cx.notify();
      }));
  gui::AnyElement lead = run.running
                             ? ui::icon::spinner("browser-ask-spinner", 13)
                             : gui::AnyElement(ui::icon::icon(ui::icon::IconName::sparkles, 0.875f,
                                                              ui::uikit::opaque(ui::theme::muted)));
  gui::Div prompt = gui::div()
                        .id("browser-prompt")
                        .w_full()
                        .max_w(rems(47.5f))
                        .min_h(rems(2.75f))
                        .pt(rems(0.4375f))
                        .pb(rems(0.4375f))
                        .pl(rems(0.875f))
                        .pr(rems(0.5f))
                        .flex()
                        .items_center()
                        .gap(rems(0.5f))
                        .rounded(rems(1.375f))
                        .border(px(1))
                        .border_color(ui::theme::wash_strong)
                        .bg(ui::theme::wash_soft)
                        .child(std::move(lead))
                        .child(gui::div()
                                   .flex_1()
                                   .flex_basis(px(0))
                                   .min_w(px(0))
                                   .text_size(rems(0.8125f))
                                   .line_height(rems(1.25f))
                                   .child(page.page_ask_input));
  if (status != AskStatus::None) prompt.child(status_element(status, ws, now, cx));
  prompt.child(std::move(chat)).child(std::move(send));
  const bool transparent = settings::current().theme == settings::Theme::Transparent;
  return gui::AnyElement(gui::div()
                             .flex_none()
                             .flex()
                             .justify_center()
                             .py(rems(0.5f))
                             .px(rems(0.625f))
                             .border_t(px(1))
                             .border_color(rgb(ui::theme::border))
                             .bg(rgb(ui::theme::bar_bg).with_alpha(transparent ? 0 : 1))
                             .child(std::move(prompt)));
}

// The arguments are taken by value because the coroutine outlives its caller; the search gets
// copies of its own for the background thread. If the window has closed by the time it ends, the
// result is dropped.
gui::Task<> locate_task(std::filesystem::path root, ::browser::Picked picked, gui::WindowId id,
                        gui::WeakEntity<Orvane> weak, gui::App& app) {
  auto found = co_await app.background(
      [root, picked] { return ::browser::locate::locate_element(root, picked); });
  gui::Window* w = app.window(id);
  if (!w) co_return;
  weak.update(app, [&](Orvane& o, Cx& cx) { reveal_location(o, *w, found, cx); });
}

}  // namespace

// Hands the state's flag on to the view, so it has to run after page.shown changes. The flag is
// copied first and the update works on that copy.
void sync_visible(Orvane& ws, Cx& cx) {
  BrowserPageState& page = state(ws);
  const bool shown = page.shown;
  page.view.update(cx.app(),
                   [shown](BrowserView& v, BrowserView::Cx& vcx) { v.set_visible(shown, vcx); });
}

gui::AnyElement render_page(Orvane& ws, gui::Window& window, Cx& cx) {
  const BrowserPageState& page = state(ws);
  // A hidden page leaves an empty element that still fills the space. ask_bar is not called then,
  // so a pending reload waits until the page is shown again.
  if (!page.shown) return gui::AnyElement(gui::div().flex_1().min_h(px(0)));
  gui::Div column = gui::div()
                        .id("browser-page")
                        .relative()
                        .size_full()
                        .flex()
                        .flex_col()
                        .child(gui::div().flex_1().flex_basis(px(0)).min_h(px(0)).child(page.view))
                        .child(ask_bar(ws, window, cx));
  // The reveal count is part of the animation's id, so a new count makes a new element and plays
  // the reveal again, while renders with the same count continue the running one.
  return gui::AnyElement(gui::div().flex_1().min_h(px(0)).child(gui::with_animation<gui::Div>(
      std::move(column), gui::ElementId("browser-reveal", static_cast<int64_t>(page.reveal_count)),
      ui::motion::kBrowserReveal.animation(), [](gui::Div el, float t) {
        return ui::motion::slide_step(std::move(el), t, ui::motion::kBrowserReveal);
      })));
}

// The search covers the active project only, and without one the view shows a notice instead. The
// project's root is copied into the task, so a later switch of project does not change where this
// search looks.
void locate_picked(Orvane& ws, const ::browser::Picked& picked, gui::Window& window, Cx& cx) {
  const Project* p = active(ws);
  if (!p) {
    state(ws).view.update(cx.app(),
                          [](BrowserView& v, BrowserView::Cx& vcx) { v.notice_no_project(vcx); });
    return;
  }
  // The lambda is no coroutine itself: it passes its captures to locate_task, whose frame holds
  // its own copies across the wait.
  cx.spawn([root = p->root, picked, id = window.id()](gui::WeakEntity<Orvane> weak, gui::App& app) {
      return locate_task(root, picked, id, std::move(weak), app);
    }).detach();
}

namespace {

// Opens the location in an editor tab with its caret there; the tab, if one opened.
std::optional<Tab> open_location(Orvane& ws, gui::Window& window,
                                 const ::browser::locate::ElementLocation& location, Cx& cx) {
  // Without a tab there is no caret to place and no focus to move, and the empty result tells
  // open_asked_task that nothing opened.
  auto tab = open_path(ws, location.path, window, cx);
  if (!tab) return std::nullopt;
  tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
    // The location counts characters; the editor places its caret by bytes.
    const std::string_view line = editor::buffer_of(e).line(location.line - 1).value_or("");
    // Locations count lines and columns from 1, hence both subtractions. In the line "é<b>" column
    // 2 means a prefix of one character, which is two bytes in UTF-8. A line the buffer does not
    // give is taken as empty text.
    editor::select_in_line(e, location.line - 1, text::prefix_of_chars(line, location.column - 1),
                           0, ecx);
  });
  editor::focus_handle_of(tab->read(cx.app())).focus(window);
  return tab;
}

// Where the path leads (links followed) within the open project it leads into, relative
// to that project's folder as it resolves; none when it leads outside them all.
std::optional<std::string> shown_in_project(const Orvane& ws, const std::filesystem::path& path) {
  // A path that cannot be resolved counts as outside the projects, so reveal_location asks before
  // opening it.
  std::optional<std::filesystem::path> resolved =
      ai::tools::resolve_links(ai::tools::lexically_normal(path));
  if (!resolved) return std::nullopt;
  for (const Project& p : projects(ws)) {
    // The root is resolved like the path, otherwise a project opened through a link would not
    // match its own files. With a root /a that links to /b, the file /a/x resolves to /b/x, lies
    // within /b and is shown as "x". The first project that contains the path gives the shown
    // name.
    std::filesystem::path root = ai::tools::canonical_root(p.root);
    if (ai::tools::path_within(*resolved, root)) return ai::tools::display_path(root, *resolved);
  }
  return std::nullopt;
}

// Opens only on button 0, "Open". Cancel gives 1, and a prompt that ends without an answer gives
// an empty choice, which also differs from 0; both leave the file closed.
gui::Task<> open_asked_task(gui::Reply<size_t> answer, ::browser::locate::ElementLocation location,
                            gui::WindowId id, gui::WeakEntity<Orvane> weak, gui::App& app) {
  std::optional<size_t> choice = co_await answer;
  gui::Window* w = app.window(id);
  if (choice != 0u || !w) co_return;
  weak.update(app, [&](Orvane& o, Cx& cx) {
    std::optional<Tab> tab = open_location(o, *w, location, cx);
    // The path is taken from the editor that opened, not from the location, so the key below names
    // the file as its tab does. With no tab, no path or no chat panel there is nothing to
    // withhold.
    const auto& opened = tab ? editor::path_of(tab->read(cx.app())) : std::nullopt;
    const gui::Entity<assistant::AssistantPanel>& chat_panel = assistant::state(o).panel;
    if (!opened || !chat_panel) return;
    // The page chose this file, not the user: the chat takes it only when attached.
    chat_panel.update(cx.app(), [&](assistant::AssistantPanel& panel, auto&) {
      panel.withhold_context(assistant::context_key(opened, ""));
    });
  });
}

// Opens the file the page names only once the user answers Open to `message`, whose
// detail says where the page points and why it asks.
void ask_before_opening(gui::Window& window, ::browser::locate::ElementLocation location,
                        std::string message, std::string_view shown, std::string_view why, Cx& cx) {
  // Returns at once; the answer arrives later in open_asked_task. That task tests for index 0, so
  // "Open" must stay the first button.
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = std::move(message);
  // The name comes from the page's source, so invisible characters in it are made visible before
  // the user judges it by reading.
  request.detail = "The page's source points to " +
                   text::reveal_invisible(std::string(shown)).text + std::string(why);
  request.buttons = {"Open", "Cancel"};
  // Index 1 is "Cancel", so accepting the default does not open the file.
  request.default_button = 1;
  auto answer = window.prompt(request);
  // The lambda is mutable because it moves the reply and the location out of its captures into the
  // task, so it can run only once.
  cx.spawn([answer = std::move(answer), location = std::move(location), id = window.id()](
               gui::WeakEntity<Orvane> weak, gui::App& app) mutable {
      return open_asked_task(std::move(answer), std::move(location), id, std::move(weak), app);
    }).detach();
}

// A project file opens at once unless it may hold secrets, which is read off the UI
// thread; one the look ran out of memory on asks too.
gui::Task<> reveal_in_project_task(::browser::locate::ElementLocation location, std::string shown,
                                   gui::WindowId id, gui::WeakEntity<Orvane> weak, gui::App& app) {
  // The background work gets copies of the name and the path, because this coroutine still needs
  // both after the wait, for the opening or for the question.
  auto looking = app.background([shown, path = location.path]() -> Result<bool> {
    return git::file_may_hold_secrets(shown, path);
  });
  const Result<bool> looked = co_await looking;
  // A failed look counts as a secret, and testing ok() first keeps the value from being read when
  // there is none.
  const bool secret = !looked.ok() || *looked;
  gui::Window* w = app.window(id);
  if (!w) co_return;
  weak.update(app, [&](Orvane& o, Cx& cx) {
    // This direct opening does not withhold the file from the chat; that happens only in
    // open_asked_task, after a question was answered with Open.
    if (!secret) {
      open_location(o, *w, location, cx);
      return;
    }
    ask_before_opening(*w, location, "Open a file that may hold secrets?", shown,
                       ", which may hold secrets. The chat sends it to the model only when "
                       "you attach it.",
                       cx);
  });
}

}  // namespace

// The end of the picking path, reached from locate_task, with three outcomes: a notice when
// nothing was found, a look for secrets when the file lies in an open project, and a question
// otherwise. It may return before a file opens, as the last two finish in tasks of their own.
void reveal_location(Orvane& ws, gui::Window& window,
                     const std::optional<::browser::locate::ElementLocation>& location, Cx& cx) {
  if (!location) {
    state(ws).view.update(cx.app(), [](BrowserView& v, BrowserView::Cx& vcx) {
      v.set_notice("Couldn't find this element in the project", vcx);
    });
    return;
  }
  // Links are followed for this test, so a link inside a project that leads out of it takes the
  // question below. The resolved path only decides and names; the opening itself uses the
  // location's own path.
  if (std::optional<std::string> shown = shown_in_project(ws, location->path)) {
    cx.spawn([location = *location, shown = std::move(*shown), id = window.id()](
                 gui::WeakEntity<Orvane> weak, gui::App& app) mutable {
        return reveal_in_project_task(std::move(location), std::move(shown), id, std::move(weak),
                                      app);
      }).detach();
    return;
  }
  // The page names this path: any file of the account would open, for the chat to read.
  ask_before_opening(window, *location, "Open a file outside your projects?",
                     text::to_utf8_lossy(location->path.string()),
                     ". Open it only if you expect the page's code there.", cx);
}

}  // namespace workspace::browser_page
