/*
 * Runs a headless Chromium for the browser page and mirrors what it reports in the view's fields.
 * A start launches it on the background pool, on_started adopts the result, and the same coroutine
 * then pumps events in batches into apply_event until the browser closes or the view is gone.
 * Input runs the other way: window positions become page positions through viewport_bounds, and
 * held_buttons remembers which presses the page was sent. Without a browser input is dropped,
 * while an address waits in pending_url for the next successful start.
 */
#include "workspace/browser_page/view.h"

#include <cmath>
#include <limits>

#include "actions/browser_commands.h"
#include "platform/dirs.h"
#include "platform/temp_dir.h"
#include "ui/text_input/boundaries.h"
#include "workspace/browser_page/address.h"
#include "workspace/browser_page/probe.h"

namespace workspace::browser_page {

namespace {

using ui::text_input::TextInput;
using Cx = BrowserView::Cx;
using Kind = BrowserState::Kind;

// Least time between two viewport sizes sent to the page; set_viewport_bounds holds back a quicker
// change with a timer.
constexpr auto kMetricsInterval = std::chrono::milliseconds(50);

// An empty address and about:blank count as the same thing: no page to show, to return to on a
// retry or to print in the address bar.
bool blank(const std::string& url) {
  return url.empty() || url == "about:blank";
}

std::string joined(const Result<browser::Launched>& r) {
  return r.message();
}

// Start and event pump in one coroutine, so one task handle covers the browser's whole run. The
// view is held weakly and looked up again after each wait, since it may be gone by then.
gui::Task<> run_start(gui::WeakEntity<BrowserView> weak, gui::App& app,
                      BrowserView::Starter starter) {
  StartResult result = co_await app.background([starter] { return starter(); });
  std::optional<gui::Receiver<browser::BrowserEvent>> events;
  weak.update(app, [&](BrowserView& v, Cx& cx) { events = v.on_started(std::move(result), cx); });
  // Empty after a failed start, and also when the view went away and the update never ran.
  if (!events) co_return;
  for (;;) {
    std::optional<browser::BrowserEvent> first = co_await events->recv();
    if (!first) co_return;
    // Takes everything already queued along with the first event, so a burst of five events costs
    // one view update and one notify here instead of five.
    std::vector<browser::BrowserEvent> batch;
    batch.push_back(std::move(*first));
    while (auto more = events->try_recv()) batch.push_back(std::move(*more));
    bool closed = false;
    const bool alive = weak.update(app, [&](BrowserView& v, Cx& cx) {
      for (const auto& e : batch) {
        v.apply_event(e, cx);
        // The rest of the batch is still applied after a Closed; the flag only ends the pump
        // afterwards.
        closed = closed || std::holds_alternative<browser::BrowserEvent::Closed>(e.kind);
      }
      cx.notify();
    });
    if (!alive || closed) co_return;
  }
}

gui::Task<> run_probe(gui::WeakEntity<BrowserView> weak, gui::App& app) {
  std::vector<uint16_t> ports = co_await app.background([] { return probe_dev_servers(); });
  weak.update(app, [&](BrowserView& v, Cx& cx) {
    // Skips the redraw when nothing changed. The comparison is by order too, so the same ports in
    // another order count as a change.
    if (ports == v.dev_server_ports) return;
    v.dev_server_ports = std::move(ports);
    cx.notify();
  });
}

// Ends a pick started by toggle_pick. A reply without a value still clears the picking flag but
// emits nothing.
gui::Task<> run_pick(gui::WeakEntity<BrowserView> weak, gui::App& app,
                     gui::Reply<browser::Picked> reply) {
  std::optional<browser::Picked> picked = co_await reply;
  weak.update(app, [&](BrowserView& v, Cx& cx) {
    v.picking = false;
    if (picked) cx.emit(std::move(*picked));
    cx.notify();
  });
}

// Needs no view, so a copy finishes on its own; an empty selection leaves the clipboard as it was.
gui::Task<> run_copy(gui::App& app, gui::Reply<std::string> reply) {
  std::optional<std::string> text = co_await reply;
  if (text && !text->empty()) app.write_to_clipboard(gui::ClipboardItem::of_text(*text));
}

// Sends no size itself: it lifts the hold and notifies, and the next set_viewport_bounds call
// sends the size that is current by then.
gui::Task<> run_resize_timer(gui::WeakEntity<BrowserView> weak, gui::App& app, gui::Duration wait) {
  co_await app.timer(wait);
  weak.update(app, [&](BrowserView& v, Cx& cx) {
    v.resize_pending = false;
    cx.notify();
  });
}

// Converting a double outside the target's range is undefined in C++, so the ends are cut off
// first: -3 gives 0, 5e9 gives 4294967295 and 12.9 gives 12.
uint32_t clamp_u32(double v) {
  // Written as a negated test so that NaN, which fails every comparison, gives 0 as well.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

uint32_t utf16_length(std::string_view text) {
  return static_cast<uint32_t>(ui::text_input::utf16_from_byte(text, text.size()));
}

// Pairs the page's button with its bit in held_buttons, the same bits as the DOM's buttons mask.
// Other buttons give nothing, and the callers then leave the event unhandled.
std::optional<std::pair<browser::PageMouseButton, uint32_t>> page_button(gui::MouseButton b) {
  switch (b) {
    case gui::MouseButton::Left:
      return std::pair{browser::PageMouseButton::Left, 1u};
    case gui::MouseButton::Right:
      return std::pair{browser::PageMouseButton::Right, 2u};
    case gui::MouseButton::Middle:
      return std::pair{browser::PageMouseButton::Middle, 4u};
    default:
      return std::nullopt;
  }
}

}  // namespace

// Any trouble with the lasting profile, be it no data folder, a folder that can't be made private
// or a failed launch, falls through to the temporary folder. Only a failure there is reported, so
// its message is the one the user sees.
StartResult start_browser() {
  auto exe = browser::find_chromium();
  if (!exe) return {std::nullopt, {Kind::Missing, {}}};
  if (auto data = platform::data_dir()) {
    const std::filesystem::path profile = *data / "browser";
    if (platform::ensure_private_dir(profile)) {
      if (auto launched = browser::launch(*exe, profile)) return {std::move(launched).value(), {}};
    }
  }
  // A private folder of our own: a fixed name under /tmp could be prepared by anyone.
  auto temp = platform::make_private_temp_dir("orvane-browser-");
  if (!temp)
    return {std::nullopt, BrowserState::failed("Couldn't start Chromium: " + temp.message())};
  auto launched = browser::launch(*exe, *temp);
  if (!launched) return {std::nullopt, BrowserState::failed(joined(launched))};
  return {std::move(launched).value(), {}};
}

// Launches nothing; it only wires up the address bar. The handlers get no window, so they look it
// up by window_id and skip the window's part if it is gone.
BrowserView::BrowserView(gui::Window& window, Cx& cx)
    : address_input(TextInput::create(cx.app(), "Search or enter an address")),
      focus_handle(gui::FocusHandle::create()),
      address_focus(gui::FocusHandle::create()),
      window_id(window.id()) {
  subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      address_input, [](BrowserView& v, auto, const auto&, Cx& cx) {
        if (gui::Window* w = cx.app().window(v.window_id)) v.submit_address(*w, cx);
      }));
  subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      address_input, [](BrowserView& v, auto, const auto&, Cx& cx) {
        if (gui::Window* w = cx.app().window(v.window_id)) v.focus_handle.focus(*w);
        cx.notify();
      }));
  subscriptions.push_back(
      cx.observe(address_input, [](BrowserView&, auto, Cx& cx) { cx.notify(); }));
}

// Does nothing while a browser is starting or running; from Idle, Missing or Failed it launches
// one.
void BrowserView::start(Cx& cx) {
  if (state.kind == Kind::Starting || state.kind == Kind::Ready) return;
  state = {Kind::Starting, {}};
  // The port search is independent of the launch and may finish before or after it, so it is
  // detached.
  cx.spawn([](gui::WeakEntity<BrowserView> weak, gui::App& app) {
      return run_probe(std::move(weak), app);
    }).detach();
  // Kept rather than detached, because this task is also the event pump and reset has to be able
  // to drop it. The starter is copied into the task.
  start_task = cx.spawn([starter = starter](gui::WeakEntity<BrowserView> weak, gui::App& app) {
    return run_start(std::move(weak), app, starter);
  });
  cx.notify();
}

// Moves the focus even when the browser already runs: to the address bar while there is no page,
// otherwise to the page.
void BrowserView::ensure_started(gui::Window& window, Cx& cx) {
  start(cx);
  if (blank(url))
    address_input.read(cx.app()).focus_handle().focus(window);
  else
    focus_handle.focus(window);
}

void BrowserView::retry(Cx& cx) {
  state = {};
  // The url outlives a Closed event, which lets the new browser open the page the old one had. A
  // blank url leaves an earlier pending_url in place.
  if (!blank(url)) pending_url = url;
  start(cx);
}

// Doesn't touch url, which changes when the browser reports the page. Without a browser only the
// latest address is kept: asking for one and then another during a start opens just the second.
void BrowserView::navigate_to(const std::string& to, Cx& cx) {
  if (browser) {
    browser->navigate(to);
  } else {
    pending_url = to;
    start(cx);
  }
  cx.notify();
}

void BrowserView::submit_address(gui::Window& window, Cx& cx) {
  auto to = address_to_url(std::string(address_input.read(cx.app()).text()));
  // Text that gives no address changes nothing, and the focus stays in the address bar.
  if (!to) return;
  navigate_to(*to, cx);
  focus_handle.focus(window);
}

// Returns the event receiver for run_start to pump, or nothing after a failure, which ends that
// coroutine.
std::optional<gui::Receiver<browser::BrowserEvent>> BrowserView::on_started(StartResult result,
                                                                            Cx& cx) {
  cx.notify();
  if (!result.launched) {
    state = result.error;
    return std::nullopt;
  }
  state = {Kind::Ready, {}};
  // The new browser has been told no size yet. Forgetting both values makes the next
  // set_viewport_bounds call send one at once, even if the size is the old one.
  sent_metrics.reset();
  metrics_sent_at.reset();
  auto& launched = *result.launched;
  // Emptied as it is used, so that a later start doesn't open this address again.
  if (pending_url) launched.browser->navigate(*std::exchange(pending_url, std::nullopt));
  // The page may have been hidden while the browser was starting; set_visible had no browser to
  // tell then.
  if (!visible) launched.browser->page_command("Page.stopScreencast");
  browser = std::move(launched.browser);
  return std::move(launched.events);
}

void BrowserView::show_url_in_address(Cx& cx) {
  const std::string shown = blank(url) ? std::string() : url;
  address_input.update(cx.app(),
                       [&](TextInput& t, auto& tcx) { t.set_text_if_changed(shown, tcx); });
}

// Leaves the notify to the pump, which does it once for the batch. The last branch takes every
// kind not named before it and treats it as the browser having quit, so a new event kind needs its
// own branch.
void BrowserView::apply_event(const browser::BrowserEvent& event, Cx& cx) {
  using E = browser::BrowserEvent;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, E::Frame>) {
          // The event is only a signal; the picture is fetched from the client, and null means
          // there is none to take. It is taken even while hidden, then dropped.
          auto image = browser ? browser->client()->take_frame() : nullptr;
          if (!image || !visible) return;
          // Counts the times a frame appears where there was none, not the frames: it stays put
          // while one picture replaces another and goes up again after reset.
          if (!frame) ++frame_generation;
          frame = std::move(image);
        } else if constexpr (std::is_same_v<T, E::Page>) {
          const bool local = is_local_url(e.url);
          // The time moves only when the page turns local or stops being so, not on each page
          // event.
          if (local != local_page) {
            local_page = local;
            local_changed_at = cx.now();
          }
          // A pick belongs to the page it began on. Dropping the task means run_pick won't clear
          // the flag, so it is cleared here. A page event with the same url keeps the pick.
          if (e.url != url) {
            picking = false;
            pick_task.reset();
          }
          url = e.url;
          title = e.title;
          // Text being typed isn't overwritten; address_blurred shows the url later.
          if (!editing_address) show_url_in_address(cx);
        } else if constexpr (std::is_same_v<T, E::Loading>) {
          if (e.loading != loading) {
            loading = e.loading;
            loading_changed_at = cx.now();
          }
        } else if constexpr (std::is_same_v<T, E::History>) {
          can_go_back = e.can_go_back;
          can_go_forward = e.can_go_forward;
        } else {
          // The url, title and last frame stay, so page_shown can remain true after a quit and
          // retry knows where to return.
          picking = false;
          pick_task.reset();
          browser.reset();
          // The pump that delivered this ends by itself right after the batch.
          loading = false;
          state = BrowserState::failed("Chromium quit.");
        }
      },
      event.kind);
}

void BrowserView::set_viewport_bounds(gui::Bounds bounds, float scale, Cx& cx) {
  // Stored even when nothing is sent, because the mouse positions are worked out from it.
  viewport_bounds = bounds;
  // Whole numbers, with the scale in hundredths, so tiny changes compare equal: 800.4 by 600 at
  // scale 1.25 becomes 800, 600, 125.
  const std::array<uint32_t, 3> metrics{clamp_u32(std::round(bounds.size.width)),
                                        clamp_u32(std::round(bounds.size.height)),
                                        clamp_u32(std::round(scale * 100.0))};
  // The size may have gone back to the one last sent during a wait; the timer then has nothing
  // left to do.
  if (!browser || sent_metrics == metrics) {
    resize_timer.reset();
    resize_pending = false;
    return;
  }
  const gui::Instant now = cx.now();
  if (metrics_sent_at && now - *metrics_sent_at < kMetricsInterval) {
    // One timer is enough, as the size is read afresh once it has fired.
    if (resize_pending) return;
    resize_pending = true;
    // Waits only for the rest of the interval: with a size sent 20 ms ago, 30 ms remain.
    const gui::Duration wait =
        std::chrono::duration_cast<gui::Duration>(kMetricsInterval - (now - *metrics_sent_at));
    resize_timer = cx.spawn([wait](gui::WeakEntity<BrowserView> weak, gui::App& app) {
      return run_resize_timer(std::move(weak), app, wait);
    });
    return;
  }
  sent_metrics = metrics;
  metrics_sent_at = now;
  browser->set_viewport(metrics[0], metrics[1], static_cast<float>(metrics[2]) / 100.0f);
}

// The flag is kept even without a browser, since on_started reads it; apply_event also drops
// frames while it is false.
void BrowserView::set_visible(bool shown, Cx& cx) {
  if (shown == visible) return;
  visible = shown;
  if (browser) browser->set_screencast(shown);
  cx.notify();
}

// Back to Idle with no page. What belongs to the window rather than the browser stays: visible,
// viewport_bounds and the address being typed.
void BrowserView::reset(Cx& cx) {
  // The pump goes before the browser, so that no Closed event from it turns the cleared state into
  // Failed.
  start_task.reset();
  browser.reset();
  state = {};
  pending_url.reset();
  url.clear();
  title.clear();
  loading = can_go_back = can_go_forward = false;
  sent_metrics.reset();
  metrics_sent_at.reset();
  resize_timer.reset();
  resize_pending = false;
  // A press the old browser got must not lead to a release in the next one.
  held_buttons = 0;
  picking = false;
  pick_task.reset();
  local_page = false;
  notice.reset();
  frame.reset();
  if (!editing_address) show_url_in_address(cx);
  cx.notify();
}

void BrowserView::reload(Cx& cx) {
  // Only file pages are reloaded here; reload_or_stop takes any address. Searching backwards from
  // position 0 tests the prefix alone.
  if (url.size() <= 6 || url.rfind("file://", 0) != 0 || !browser) return;
  browser->page_command("Page.reload");
  cx.notify();
}

void BrowserView::set_notice(std::string text, Cx& cx) {
  notice = std::pair{std::move(text), cx.now()};
  cx.notify();
}

void BrowserView::notice_no_project(Cx& cx) {
  set_notice("Open a project to find its code", cx);
}

// False means the page was not sent the key, either for want of a browser or because the key has
// no descriptor.
bool BrowserView::key_down(const gui::Keystroke& keystroke) {
  if (!browser) return false;
  auto key = browser::key_descriptor(keystroke);
  if (!key) return false;
  browser->send_key(*key, browser::modifier_mask(keystroke.modifiers));
  return true;
}

namespace {
// From window to page coordinates: with the viewport at (200, 80), a pointer at (250, 100) is (50,
// 20) on the page. Left of or above the viewport the result is negative, and before any bounds are
// known the point passes unchanged.
gui::Point page_point(const std::optional<gui::Bounds>& bounds, gui::Point p) {
  const gui::Point origin = bounds ? bounds->origin : gui::Point{0, 0};
  return {p.x - origin.x, p.y - origin.y};
}
}  // namespace

// Takes the focus for any press, even one that isn't sent on; handled becomes true only when the
// page got it.
void BrowserView::mouse_down(const gui::MouseDownEvent& e, gui::Window& window, bool& handled) {
  focus_handle.focus(window);
  handled = false;
  auto button = page_button(e.button);
  if (!browser || !button) return;
  // Set before sending, so the mask already includes the button going down.
  held_buttons |= button->second;
  const gui::Point p = page_point(viewport_bounds, e.position);
  browser->send_mouse(browser::MouseEventKind::Pressed, p.x, p.y, button->first, held_buttons,
                      static_cast<uint32_t>(std::max(e.click_count, 0)),
                      browser::modifier_mask(e.modifiers));
  handled = true;
}

bool BrowserView::mouse_up(gui::MouseButton b, gui::Point position, gui::Modifiers modifiers,
                           int clicks) {
  auto button = page_button(b);
  // A release counts only if its press went to the page; one that began elsewhere is left to
  // others.
  if (!button || !(held_buttons & button->second)) return false;
  // Cleared before the browser is checked, so no button stays held after a quit. With left and
  // right down (3), releasing left sends 2.
  held_buttons &= ~button->second;
  if (!browser) return false;
  const gui::Point p = page_point(viewport_bounds, position);
  browser->send_mouse(browser::MouseEventKind::Released, p.x, p.y, button->first, held_buttons,
                      static_cast<uint32_t>(std::max(clicks, 0)),
                      browser::modifier_mask(modifiers));
  return true;
}

void BrowserView::mouse_move(gui::Point position, gui::Modifiers modifiers) {
  if (!browser) return;
  const bool inside = viewport_bounds && position.x >= viewport_bounds->origin.x &&
                      position.y >= viewport_bounds->origin.y &&
                      position.x <= viewport_bounds->origin.x + viewport_bounds->size.width &&
                      position.y <= viewport_bounds->origin.y + viewport_bounds->size.height;
  // Moves outside the viewport matter only during a drag that began on the page, which must go on
  // past its edge.
  if (!inside && held_buttons == 0) return;
  // One button has to stand for all that are held, left before right before middle: a mask of 6
  // gives Right. The full mask is sent as well.
  auto button = (held_buttons & 1)   ? browser::PageMouseButton::Left
                : (held_buttons & 2) ? browser::PageMouseButton::Right
                : (held_buttons & 4) ? browser::PageMouseButton::Middle
                                     : browser::PageMouseButton::None;
  const gui::Point p = page_point(viewport_bounds, position);
  browser->send_mouse(browser::MouseEventKind::Moved, p.x, p.y, button, held_buttons, 0,
                      browser::modifier_mask(modifiers));
}

bool BrowserView::scroll_wheel(const gui::ScrollWheelEvent& e, float rem_size) {
  if (!browser) return false;
  // The argument follows the rem size: at 16 it is 16 * 0.0625 * 40 = 40.
  const gui::Point d = e.delta.pixels(rem_size * 0.0625f * 40);
  const gui::Point p = page_point(viewport_bounds, e.position);
  // Both axes change sign on the way to the page: (10, 40) is sent as (-10, -40).
  browser->send_wheel(p.x, p.y, -d.x, -d.y, browser::modifier_mask(e.modifiers));
  return true;
}

// Committed text ends the composition, so the marked text is cleared even when there is no browser
// to insert into.
void BrowserView::commit_text(std::string_view text) {
  marked_text.clear();
  if (browser) browser->insert_text(text);
}

void BrowserView::set_composition(std::string_view text, std::optional<gui::Utf16Range> selected) {
  marked_text = std::string(text);
  if (!browser) return;
  // Without a selection the caret goes to the end of the text. The range counts UTF-16 units, not
  // bytes: for "é", two bytes in UTF-8, the end is 1.
  const uint32_t len = utf16_length(text);
  browser->set_composition(text, selected ? static_cast<uint32_t>(selected->start) : len,
                           selected ? static_cast<uint32_t>(selected->end) : len);
}

void BrowserView::paste(gui::App& app) {
  if (!browser) return;
  auto item = app.read_from_clipboard();
  if (auto text = item ? item->text() : std::nullopt) browser->insert_text(*text);
}

void BrowserView::copy_selection(bool cut, Cx& cx) {
  if (!browser) return;
  // The selection is asked for right here, before the task runs; the task only waits for the
  // reply.
  cx.spawn([reply = browser->selected_text(cut)](gui::WeakEntity<BrowserView>,
                                                 gui::App& app) mutable {
      return run_copy(app, std::move(reply));
    }).detach();
}

void BrowserView::reload_or_stop(Cx& cx) {
  if (!browser) return;
  browser->page_command(loading ? "Page.stopLoading" : "Page.reload");
  cx.notify();
}

void BrowserView::history_step(int step) {
  if (browser) browser->go_to_history_entry(step);
}

// The second call only asks for the cancel: picking stays true until run_pick has its reply. This
// test comes before the one for a local page, so a running pick can be cancelled on any page.
void BrowserView::toggle_pick(gui::Window& window, Cx& cx) {
  if (!browser) return;
  if (picking) {
    browser->cancel_pick();
    return;
  }
  if (!local_page) return;
  picking = true;
  notice.reset();
  focus_handle.focus(window);
  pick_task = cx.spawn(
      [reply = browser->pick_element()](gui::WeakEntity<BrowserView> weak, gui::App& app) mutable {
        return run_pick(std::move(weak), app, std::move(reply));
      });
  cx.notify();
}

bool BrowserView::page_shown() const {
  return frame && !blank(url);
}

void BrowserView::address_focused(gui::Window&, Cx& cx) {
  // While set, page events and reset leave the text alone.
  editing_address = true;
  address_input.update(cx.app(), [](TextInput& t, auto& tcx) { t.select_all(tcx); });
  cx.notify();
}

// Replaces whatever was typed but not submitted with the page's url.
void BrowserView::address_blurred(Cx& cx) {
  editing_address = false;
  show_url_in_address(cx);
}

// Bound to the page's key context, so the same keys keep their other meanings outside it. Reload,
// Back and Forward have two bindings each.
void key_bindings(gui::App& app) {
  using gui::KeyBinding;
  const std::string ctx(kKeyContext);
  app.bind_keys({
      KeyBinding::make<::browser::CopySelection>("secondary-c", ctx),
      KeyBinding::make<::browser::CutSelection>("secondary-x", ctx),
      KeyBinding::make<::browser::PasteText>("secondary-v", ctx),
      KeyBinding::make<::browser::Reload>("secondary-r", ctx),
      KeyBinding::make<::browser::Reload>("f5", ctx),
      KeyBinding::make<::browser::Back>("alt-left", ctx),
      KeyBinding::make<::browser::Forward>("alt-right", ctx),
      KeyBinding::make<::browser::Back>("secondary-[", ctx),
      KeyBinding::make<::browser::Forward>("secondary-]", ctx),
      KeyBinding::make<::browser::PickElement>("secondary-shift-c", ctx),
  });
}

}  // namespace workspace::browser_page
