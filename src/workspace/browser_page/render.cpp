// The browser page's drawing: the toolbar (back, forward, reload or stop, the address
// box, the pick button, the loading bar) over the viewport, which shows the newest
// screencast frame or an empty state, with the notice chip floating above it.
#include <cmath>

#include "actions/browser_commands.h"
#include "gui/paint_context.h"
#include "settings/settings.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/popup.h"
#include "ui/text_input/boundaries.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/browser_page/address.h"
#include "workspace/browser_page/view.h"
#include "workspace/kit.h"
#include "workspace/rail_tip.h"

namespace workspace::browser_page {

namespace {

using gui::px;
using gui::rems;
using gui::rgb;
using Cx = BrowserView::Cx;
using Kind = BrowserState::Kind;

// Counted from the instant stored with the notice. Once it has passed, notice_chip drops the
// notice and the chip fades for another 130 ms.
constexpr auto kNoticeLife = std::chrono::milliseconds(2400);

// In the transparent theme the colour keeps its hue but gets alpha 0, so the ground paints
// nothing; every other theme gets it fully opaque.
gui::Hsla themed(uint32_t hex) {
  const bool transparent = settings::current().theme == settings::Theme::Transparent;
  return rgb(hex).with_alpha(transparent ? 0 : 1);
}

// Gives the share of `ms` that has passed since `at`, held to 0..1: 85 ms into a 170 ms change
// gives 0.5. With no instant the change counts as finished, so a view whose flag has not changed
// yet is drawn in its final state without animating.
float since(gui::Instant now, std::optional<gui::Instant> at, float ms) {
  if (!at) return 1;
  const float t = std::chrono::duration<float, std::milli>(now - *at).count() / ms;
  return std::clamp(t, 0.0f, 1.0f);
}

// Expects t in 0..1, which it maps onto 0..1 with most of the movement early: t = 0.5 already
// gives 1 - 0.5^5, about 0.97.
float ease_out_quint(float t) {
  return 1 - std::pow(1 - t, 5.0f);
}

// An empty address and about:blank both count as no page, for the reload button as well as for the
// empty state.
bool blank(const std::string& url) {
  return url.empty() || url == "about:blank";
}

// The text-input target of the viewport: committed text and compositions go to the page.
class PageInput : public gui::InputHandler {
 public:
  // A new handler is made at each paint of the frame. It holds the view weakly, so it does not
  // keep a closed view alive, and the methods that read the view cope with its absence.
  PageInput(gui::App& app, gui::WeakEntity<BrowserView> view, gui::Bounds bounds)
      : app_(app), view_(std::move(view)), bounds_(bounds) {}
  // The only text known here is the composition, so the selection is reported as a caret at its
  // end: {3, 3} for three marked units, {0, 0} when nothing is marked.
  std::optional<gui::Utf16Selection> selected_text_range() override {
    const size_t n = marked_length();
    return gui::Utf16Selection{{n, n}, false};
  }
  // An empty composition is reported as none at all, not as an empty range, so "no marked text"
  // has just one form.
  std::optional<gui::Utf16Range> marked_text_range() override {
    const size_t n = marked_length();
    if (n == 0) return std::nullopt;
    return gui::Utf16Range{0, n};
  }
  // Offsets are UTF-16 units into the marked text, while the string is UTF-8, so both ends are
  // converted before cutting. The range is first clamped to the text and its end kept at or after
  // its start. With "né" marked and {1, 5} asked for, the range becomes {1, 2}, which is bytes 1
  // to 3, and the result is "é". If the view is gone, the result is an empty string.
  std::optional<std::string> text_for_range(gui::Utf16Range range,
                                            gui::Utf16Range* adjusted) override {
    std::string marked;
    if (auto v = view_.upgrade()) marked = v->read(app_).marked_text;
    const size_t length = ui::text_input::utf16_from_byte(marked, marked.size());
    const size_t a = std::min(range.start, length), b = std::max(a, std::min(range.end, length));
    if (adjusted) *adjusted = {a, b};
    const size_t from = ui::text_input::byte_from_utf16(marked, a);
    return marked.substr(from, ui::text_input::byte_from_utf16(marked, b) - from);
  }
  // The range is ignored: offsets here refer to the marked text alone, so there is no position in
  // the page's own text to map it to.
  void replace_text_in_range(std::optional<gui::Utf16Range>, std::string_view text) override {
    update([&](BrowserView& v) { v.commit_text(text); });
  }
  // The replaced range is ignored as in replace_text_in_range, but the selection inside the
  // composition is passed on with the text.
  void replace_and_mark_text_in_range(std::optional<gui::Utf16Range>, std::string_view text,
                                      std::optional<gui::Utf16Range> selected) override {
    update([&](BrowserView& v) { v.set_composition(text, selected); });
  }
  void unmark_text() override {
    update([](BrowserView& v) { v.end_composition(); });
  }
  // The caret's place in the page is not known here, so each range gets the same 1 by 16 box at
  // the viewport's top left corner, and anything placed by it appears there.
  std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range) override {
    return gui::Bounds{bounds_.origin, {1, 16}};
  }
  std::optional<size_t> character_index_for_point(gui::Point) override { return 0; }

 private:
  template <class F>
  void update(F fn) {
    view_.update(app_, [&](BrowserView& v, Cx&) { fn(v); });
  }
  // Counted in UTF-16 units, because the ranges built from it are in those units. A view that is
  // gone counts as 0, which marked_text_range then reports as no composition.
  size_t marked_length() {
    auto v = view_.upgrade();
    if (!v) return 0;
    const std::string& marked = v->read(app_).marked_text;
    return ui::text_input::utf16_from_byte(marked, marked.size());
  }
  gui::App& app_;
  gui::WeakEntity<BrowserView> view_;
  gui::Bounds bounds_;
};

// The frame: reports the viewport's bounds, takes the text input, paints the image at
// its own pixel size.
class FrameElement : public gui::Element {
 public:
  explicit FrameElement(gui::WeakEntity<BrowserView> view) : view_(std::move(view)) {}
  // Takes the whole of its parent whatever the size of the image, so the bounds reported to the
  // view are those of the viewport and not those of the last frame.
  gui::LayoutId request_layout(gui::PaintContext& cx, gui::App&) override {
    gui::LayoutStyle style;
    style.width = gui::relative(1);
    style.height = gui::relative(1);
    return cx.layout_engine().add(style);
  }
  void prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override {
    const float scale = cx.window().scale_factor();
    // Bounds and scale are reported before the frame is taken, in the same update. The image is
    // kept for paint as a shared pointer, so it stays alive even if the view replaces its frame in
    // between.
    view_.update(app, [&](BrowserView& v, Cx& vcx) {
      v.set_viewport_bounds(bounds, scale, vcx);
      // While no page is shown the image is cleared, so paint does not draw an older frame.
      image_ = v.page_shown() ? v.frame : nullptr;
    });
  }
  void paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override {
    // Registered before the test for an image, so the viewport accepts text even when there is no
    // frame to paint yet.
    if (auto v = view_.upgrade())
      cx.window().handle_input(v->read(app).focus_handle,
                               std::make_shared<PageInput>(app, view_, bounds));
    if (!image_) return;
    const float scale = cx.window().scale_factor();
    gui::RasterPrim prim;
    // The raster is measured in device pixels and the bounds in logical ones: an image 1600 wide
    // at scale 2 is drawn 800 wide. It is placed at the origin and not stretched, so a frame made
    // for another viewport size keeps its proportions and leaves a gap or runs over the edge.
    prim.bounds = {bounds.origin, {image_->width() / scale, image_->height() / scale}};
    prim.raster = image_;
    // Cuts off a frame larger than the viewport, such as one made before the viewport shrank. The
    // pop below must match this push.
    cx.push_clip(bounds, {});
    cx.paint_raster(prim);
    cx.pop_clip();
  }

 private:
  gui::WeakEntity<BrowserView> view_;
  std::shared_ptr<const gui::Raster> image_;
};

// `enabled` changes only the look: the icon's colour, the pointer and the hover ground. The
// callers attach their click handler to the returned button in either case.
gui::Div toolbar_button(gui::ElementId id, ui::icon::IconName name, bool enabled) {
  gui::Div b = gui::div()
                   .id(std::move(id))
                   .size(rems(1.5f))
                   .flex()
                   .items_center()
                   .justify_center()
                   .flex_none()
                   .rounded(rems(0.375f))
                   .child(ui::icon::icon(
                       name, 0.8125f,
                       ui::uikit::opaque(enabled ? ui::theme::icon : ui::theme::icon_disabled)));
  if (!enabled) return b;
  return style::hover_ground(std::move(b).cursor_pointer());
}

// A zero flex basis with a zero minimum width lets the box take what the buttons leave and shrink
// below the length of a long address. The focus callbacks go through a weak handle because they
// run after this draw has ended.
gui::AnyElement address_box(BrowserView& v, Cx& cx) {
  return gui::div()
      .ml(rems(0.25f))
      .flex_1()
      .flex_basis(px(0))
      .min_w(px(0))
      .h(rems(1.625f))
      .px(rems(0.5625f))
      .flex()
      .items_center()
      .gap(rems(0.4375f))
      .rounded(rems(0.375f))
      .border(px(1))
      .border_color(rgb(v.editing_address ? ui::theme::focus : ui::theme::input_border))
      .text_size(rems(0.78125f))
      .child(ui::icon::icon(ui::icon::IconName::globe, 0.75f, ui::uikit::opaque(ui::theme::muted))
                 .flex_shrink_0())
      .child(gui::div()
                 .id("browser-address")
                 .track_focus(v.address_focus)
                 .on_focus_in([weak = cx.weak_self()](gui::Window& w, gui::App& app) {
                   // The inner `v` and `cx` are those of the update at the time of the event; the
                   // outer ones belong to the draw and must not be captured.
                   weak.update(app, [&](BrowserView& v, Cx& cx) { v.address_focused(w, cx); });
                 })
                 .on_focus_out([weak = cx.weak_self()](gui::Window&, gui::App& app) {
                   weak.update(app, [&](BrowserView& v, Cx& cx) { v.address_blurred(cx); });
                 })
                 .flex_1()
                 .flex_basis(px(0))
                 .min_w(px(0))
                 .child(v.address_input));
}

// The button shows only for a local page with a browser present. After a change at
// local_changed_at, the slot opens or closes within 170 ms by scaling both width and opacity:
// halfway through opening it is about 0.97 × 1.75 = 1.70 rem wide, halfway through closing about
// 0.05 rem.
std::optional<gui::AnyElement> pick_slot(BrowserView& v, gui::Window& window, Cx& cx) {
  const float t = since(cx.now(), v.local_changed_at, 170);
  // Each draw asks for the next one until the change is complete; without this the slot would stop
  // part way until something else caused a draw.
  if (t < 1) window.request_animation_frame();
  const float p = ease_out_quint(t);
  const float amount = (v.local_page && v.browser) ? p : 1 - p;
  // Once closed, the slot is left out and not drawn at zero width, since an empty child would
  // still take up the toolbar's gap.
  if (amount <= 0) return std::nullopt;
  auto on = [&cx](auto fn) { return cx.listener(std::move(fn)); };
  gui::Div button =
      style::hover_ground(gui::div()
                              .id("browser-pick")
                              .ml(rems(0.25f))
                              .size(rems(1.5f))
                              .flex()
                              .items_center()
                              .justify_center()
                              .cursor_pointer()
                              .rounded(rems(0.375f)))
          .tooltip(rail_tip("Pick an element", "⇧⌘C"))
          .on_click(on([](BrowserView& v, const gui::ClickEvent&, gui::Window& w, Cx& cx) {
            v.toggle_pick(w, cx);
          }))
          .child(ui::icon::icon(ui::icon::IconName::pick, 0.8125f,
                                ui::uikit::opaque(v.picking ? ui::theme::text : ui::theme::icon))
                     .flex_shrink_0());
  // The hover ground stays on while picking, so the button reads as switched on even when the
  // pointer is elsewhere.
  if (v.picking) button = std::move(button).bg(rgb(ui::theme::hover));
  // The 1.75 rem is the button's 1.5 rem plus its 0.25 rem left margin. The button keeps its size
  // and this wrapper clips it, so it is uncovered as the slot grows, not squeezed.
  return gui::AnyElement(gui::div()
                             .flex_none()
                             .w(rems(1.75f * amount))
                             .h(rems(1.5f))
                             .overflow_hidden()
                             .opacity(amount)
                             .child(std::move(button)));
}

// Fades in when loading starts and out when it ends, 160 ms each way from loading_changed_at. Once
// the fade out is over nothing is returned, which also ends the repeating sweep. The strip sits
// one pixel below the toolbar's inner edge, over its bottom border.
std::optional<gui::AnyElement> loading_bar(BrowserView& v, gui::Window& window, Cx& cx) {
  const float t = since(cx.now(), v.loading_changed_at, 160);
  if (t < 1) window.request_animation_frame();
  const float e = ease_out_quint(t);
  const float opacity = v.loading ? e : 1 - e;
  if (opacity <= 0) return std::nullopt;
  gui::Div sweep =
      gui::div().absolute().top(px(0)).h_full().w(gui::relative(0.3f)).bg(ui::theme::ink_faint);
  return gui::AnyElement(
      gui::div()
          .id("browser-loading")
          .absolute()
          .left(px(0))
          .right(px(0))
          .bottom(px(-1))
          .h(px(1.5f))
          .overflow_hidden()
          .opacity(opacity)
          .child(gui::with_animation<gui::Div>(
              std::move(sweep), "browser-loading",
              gui::Animation{gui::milliseconds(1100)}.repeating().with_easing([](float x) {
                // Eases in and out with two halves that meet at 0.5: x = 0.25 gives 0.125 and x =
                // 0.75 gives 0.875, so the sweep is slow at both ends and fast in the middle.
                return x < 0.5f ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2.0f) / 2;
              }),
              [](gui::Div el, float d) {
                return ui::motion::loading_sweep_step(std::move(el), d);
              })));
}

gui::AnyElement toolbar(BrowserView& v, gui::Window& window, Cx& cx) {
  auto on = [&cx](auto fn) { return cx.listener(std::move(fn)); };
  // Governs the look of the reload button only; whether it shows the reload or the stop icon
  // depends on v.loading.
  const bool reloadable = v.browser && !blank(v.url);
  gui::Div bar =
      gui::div()
          .id("browser-toolbar")
          .flex()
          .relative()
          .items_center()
          .h(rems(2.25f))
          .flex_none()
          .px(rems(0.5f))
          .gap(rems(0.125f))
          .border_b(px(1))
          .border_color(rgb(ui::theme::border))
          .bg(themed(ui::theme::bar_bg))
          .child(toolbar_button("browser-back", ui::icon::IconName::chevron_left, v.can_go_back)
                     .on_click(on([](BrowserView& v, const gui::ClickEvent&, gui::Window&, Cx&) {
                       v.history_step(-1);
                     })))
          .child(
              toolbar_button("browser-forward", ui::icon::IconName::chevron_right, v.can_go_forward)
                  .on_click(on([](BrowserView& v, const gui::ClickEvent&, gui::Window&, Cx&) {
                    v.history_step(1);
                  })))
          .child(toolbar_button("browser-reload",
                                v.loading ? ui::icon::IconName::close : ui::icon::IconName::refresh,
                                reloadable)
                     .on_click(on([](BrowserView& v, const gui::ClickEvent&, gui::Window&, Cx& cx) {
                       v.reload_or_stop(cx);
                     })))
          .child(address_box(v, cx));
  // Both parts are added only when present. The pick slot comes after the address box, which gives
  // up width as the slot opens; the loading bar is positioned absolutely, so it moves nothing.
  if (auto slot = pick_slot(v, window, cx)) bar.child(std::move(*slot));
  if (auto load = loading_bar(v, window, cx)) bar.child(std::move(*load));
  return std::move(bar);
}

// Used for both the row's text and the address it opens, so the two cannot differ.
std::string loopback_label(uint16_t port) {
  return std::string(kLoopbackHost) + ":" + std::to_string(port);
}

// The port is part of both ids, so each row has its own identity and entrance. The click handler
// copies the port, as it runs after this call has returned.
gui::AnyElement dev_server_row(uint16_t port, Cx& cx) {
  auto on = [&cx](auto fn) { return cx.listener(std::move(fn)); };
  gui::Div link =
      gui::div()
          .id(gui::ElementId("browser-server", port))
          .cursor_pointer()
          .text_color(rgb(ui::theme::text_secondary))
          .hover([](gui::StyleRefinement& s) { s.text_color(rgb(ui::theme::text)); })
          .child(gui::text(loopback_label(port)))
          .on_click(on([port](BrowserView& v, const gui::ClickEvent&, gui::Window& w, Cx& cx) {
            v.navigate_to("http://" + loopback_label(port), cx);
            // Moves the focus to the viewport, which tracks this handle, so that typing goes to
            // the opened page.
            v.focus_handle.focus(w);
          }));
  return ui::motion::animate_in(gui::ElementId("browser-server-in", port), 3,
                                gui::AnyElement(std::move(link)));
}

// The tests run from the strongest reason to the weakest: a missing or failed browser first, then
// a start with an address waiting, then an address still without a page, and last the invitation
// to type one. A browser that is starting with no address waiting and a blank url therefore shows
// "Open a page", not a spinner.
std::optional<gui::AnyElement> empty_state(BrowserView& v, Cx& cx) {
  // A browser that went away keeps its last frame, which must not pass for a live page:
  // the failure covers it.
  const bool failed = v.state.kind == Kind::Missing || v.state.kind == Kind::Failed;
  if (v.page_shown() && !failed) return std::nullopt;
  std::string kind, title, body;
  bool spinner = false, retry = false, servers = false;
  if (v.state.kind == Kind::Missing) {
    kind = "missing";
    title = "Chromium wasn't found";
    body =
        "The browser draws pages with Chromium. Install Chromium, Chrome, Brave or Edge, or "
        "point ORVANE_CHROME at one, then try again.";
    retry = true;
  } else if (v.state.kind == Kind::Failed) {
    kind = "failed";
    title = "The browser stopped";
    body = v.state.message;
    retry = true;
  } else if (v.state.kind == Kind::Starting && v.pending_url) {
    kind = "starting";
    spinner = true;
  } else if (!blank(v.url)) {
    kind = "loading";
    spinner = true;
  } else {
    kind = "blank";
    title = "Open a page";
    body = "Type an address or a search above. Local servers like " + std::string(kLoopbackHost) +
           ":3000 work too.";
    // The server rows belong to the blank state only, and only when the list of open ports is not
    // empty.
    servers = !v.dev_server_ports.empty();
  }
  gui::Div column =
      gui::div().relative().max_w(rems(23.75f)).flex().flex_col().items_center().gap(rems(0.5f));
  // The two spinner states leave title and body empty, so those elements are built only in the
  // other branch.
  if (spinner) {
    column.child(ui::icon::spinner("browser-spinner", 14));
  } else {
    column
        .child(ui::icon::icon(ui::icon::IconName::globe, 1.25f, ui::uikit::opaque(ui::theme::faint))
                   .flex_shrink_0())
        .child(gui::div()
                   .id("browser-empty-title")
                   .mt(rems(0.25f))
                   .text_size(rems(0.8125f))
                   .font_weight(ui::theme::weight_medium)
                   .text_color(rgb(ui::theme::text_secondary))
                   .child(gui::text(title)))
        .child(gui::div()
                   .id("browser-empty-body")
                   .text_size(rems(0.75f))
                   .line_height(rems(1.125f))
                   .text_center()
                   .text_color(rgb(ui::theme::muted))
                   .child(gui::text(body)));
    if (servers) {
      gui::Div rows =
          gui::div().flex().flex_wrap().justify_center().mt(rems(0.5f)).gap(rems(0.375f));
      for (uint16_t port : v.dev_server_ports) rows.child(dev_server_row(port, cx));
      column.child(std::move(rows));
    }
    if (retry) {
      auto on = [&cx](auto fn) { return cx.listener(std::move(fn)); };
      column.child(text_button("browser-retry")
                       .mt(rems(0.375f))
                       .px(rems(0.5f))
                       .text_size(rems(0.71875f))
                       .text_color(rgb(ui::theme::text_secondary))
                       .child(gui::text("Try again"))
                       .on_click(on([](BrowserView& v, const gui::ClickEvent&, gui::Window&,
                                       Cx& cx) { v.retry(cx); })));
    }
  }
  // The id carries the kind, so each state is an element of its own with its own entrance, for
  // example when "starting" gives way to "loading".
  gui::AnyElement entering(ui::motion::slide_in(
      gui::ElementId("browser-empty-" + kind), std::move(column), ui::motion::kBrowserPageElement));
  return gui::AnyElement(gui::div()
                             .id("browser-empty-" + kind)
                             .absolute()
                             .inset(px(0))
                             .flex()
                             .flex_col()
                             .items_center()
                             .justify_center()
                             .bg(themed(ui::theme::window_bg))
                             .child(std::move(entering)));
}

// The live chip text, or the last one fading out; with its opacity.
std::optional<std::pair<std::string, float>> fade_chip(BrowserView::ChipFade& fade,
                                                       std::optional<std::string> live,
                                                       gui::Instant now) {
  // A live text is remembered at each draw and cancels a fade in progress. That copy is what
  // remains to be drawn once the caller has no text left.
  if (live) {
    fade.text = live;
    fade.fade_start.reset();
    return std::pair{*live, 1.0f};
  }
  if (!fade.text) return std::nullopt;
  // The fade starts at the first draw without a live text, not when the text ended, so that draw
  // still shows the chip at full opacity.
  if (!fade.fade_start) fade.fade_start = now;
  const float x = std::chrono::duration<float, std::milli>(now - *fade.fade_start).count() / 130;
  // After 130 ms both fields are cleared, so later calls return at the test for a remembered text
  // until a new one is live.
  if (x >= 1) {
    fade.text.reset();
    fade.fade_start.reset();
    return std::nullopt;
  }
  // Opacity falls quickly at first: 65 ms in, x is 0.5 and 0.5^5 leaves about 0.03.
  return std::pair{*fade.text, std::pow(1 - x, 5.0f)};
}

std::optional<gui::AnyElement> notice_chip(BrowserView& v, gui::Window& window, Cx& cx) {
  const gui::Instant now = cx.now();
  // The notice expires here, during drawing, so its removal depends on draws continuing while it
  // lives; the next line asks for them.
  if (v.notice && now - v.notice->second >= kNoticeLife) v.notice.reset();
  if (v.notice) window.request_animation_frame();
  std::optional<std::string> live;
  // Picking takes precedence over a notice. The notice's time runs on meanwhile, so it may have
  // expired by the time picking ends.
  if (v.picking)
    live = std::string(kPickingText);
  else if (v.notice)
    live = v.notice->first;
  // Read before the next line moves `live` away. fade_chip must be called even without a live
  // text, since that call runs the fade out.
  const bool is_live = live.has_value();
  auto shown = fade_chip(v.chip_fade, std::move(live), now);
  if (!shown) return std::nullopt;
  gui::Div chip =
      ui::popup::pill("browser-chip")
          .shadow({{ui::theme::shade, {0, 4}, 6, -1}, {ui::theme::shade, {0, 2}, 4, -2}})
          .child(
              ui::icon::icon(ui::icon::IconName::pick, 0.75f, ui::uikit::opaque(ui::theme::muted))
                  .flex_shrink_0())
          .child(gui::text(shown->first));
  // A live chip has its text in the id, so a changed text makes a new entrance. A chip on its way
  // out is instead drawn at the value fade_chip worked out.
  gui::AnyElement drawn =
      is_live ? ui::motion::animate_in("browser-chip-" + shown->first, -4,
                                       gui::AnyElement(std::move(chip)))
              : ui::motion::at_progress(gui::AnyElement(std::move(chip)), shown->second);
  // Keeps the fade running: fade_chip moves on only when a draw calls it, and by now the notice
  // may be gone and no longer asking for frames.
  if (!is_live) window.request_animation_frame();
  return gui::AnyElement(gui::div()
                             .absolute()
                             .top(rems(0.625f))
                             .left(px(0))
                             .right(px(0))
                             .flex()
                             .justify_center()
                             .child(std::move(drawn)));
}

// Collects the page's input and stacks three layers. Key, wheel and button events are stopped only
// when the view reports that it used them; otherwise they go on to the elements around the
// viewport.
gui::AnyElement viewport(BrowserView& v, gui::Window& window, Cx& cx) {
  auto on = [&cx](auto fn) { return cx.listener(std::move(fn)); };
  gui::Div port =
      gui::div()
          .id("browser-viewport")
          .key_context(kKeyContext)
          .track_focus(v.focus_handle)
          .relative()
          .flex_1()
          .flex_basis(px(0))
          .min_h(px(0))
          .overflow_hidden()
          .cursor(v.picking ? gui::CursorStyle::Crosshair : gui::CursorStyle::Arrow)
          .on_key_down(on([](BrowserView& v, const gui::KeyDownEvent& e, gui::Window& w, Cx&) {
            if (v.key_down(e.keystroke)) w.stop_propagation();
          }))
          .on_action<::browser::Back>(on([](BrowserView& v, const ::browser::Back&, gui::Window&,
                                            Cx&) { v.history_step(-1); }))
          .on_action<::browser::Forward>(on([](BrowserView& v, const ::browser::Forward&,
                                               gui::Window&, Cx&) { v.history_step(1); }))
          .on_action<::browser::Reload>(
              on([](BrowserView& v, const ::browser::Reload&, gui::Window&, Cx&) {
                // The action sends the reload command directly, so unlike the toolbar button it
                // reloads even while the page is loading. Without a browser it does nothing.
                if (v.browser) v.browser->page_command("Page.reload");
              }))
          .on_action<::browser::CopySelection>(
              on([](BrowserView& v, const ::browser::CopySelection&, gui::Window&, Cx& cx) {
                // The flag tells copy from cut: false leaves the selection in place, and the cut
                // action below passes true.
                v.copy_selection(false, cx);
              }))
          .on_action<::browser::CutSelection>(
              on([](BrowserView& v, const ::browser::CutSelection&, gui::Window&, Cx& cx) {
                v.copy_selection(true, cx);
              }))
          .on_action<::browser::PasteText>(on([](BrowserView& v, const ::browser::PasteText&,
                                                 gui::Window&, Cx& cx) { v.paste(cx.app()); }))
          .on_action<::browser::PickElement>(
              on([](BrowserView& v, const ::browser::PickElement&, gui::Window& w, Cx& cx) {
                v.toggle_pick(w, cx);
              }));
  for (gui::MouseButton b :
       {gui::MouseButton::Left, gui::MouseButton::Right, gui::MouseButton::Middle}) {
    port.on_mouse_down(b,
                       on([](BrowserView& v, const gui::MouseDownEvent& e, gui::Window& w, Cx& cx) {
                         // mouse_down reports through this flag whether it took the press. The
                         // redraw is requested in either case.
                         bool handled = false;
                         v.mouse_down(e, w, handled);
                         if (handled) w.stop_propagation();
                         cx.notify();
                       }))
        .on_mouse_up(b, on([](BrowserView& v, const gui::MouseUpEvent& e, gui::Window& w, Cx&) {
                       if (v.mouse_up(e.button, e.position, e.modifiers, e.click_count))
                         w.stop_propagation();
                     }));
  }
  // A left drag can end outside the viewport. The release is still passed on, so the view learns
  // that the button is up, but the event is not stopped because it belongs to whatever lies under
  // the pointer.
  port.on_mouse_up_out(gui::MouseButton::Left,
                       on([](BrowserView& v, const gui::MouseUpEvent& e, gui::Window&, Cx&) {
                         v.mouse_up(e.button, e.position, e.modifiers, e.click_count);
                       }))
      .on_mouse_move(on([](BrowserView& v, const gui::MouseMoveEvent& e, gui::Window&, Cx&) {
        v.mouse_move(e.position, e.modifiers);
      }))
      .on_scroll_wheel(on([](BrowserView& v, const gui::ScrollWheelEvent& e, gui::Window& w, Cx&) {
        if (v.scroll_wheel(e, w.rem_size())) w.stop_propagation();
      }));
  gui::Div holder =
      gui::div().id("browser-frame").absolute().inset(px(0)).child(FrameElement(cx.weak_self()));
  // The generation is part of the id, so a new one fades the frame in over 180 ms, while frames
  // that arrive within one generation replace each other without a fade.
  port.child(gui::with_animation<gui::Div>(
      std::move(holder), gui::ElementId("browser-frame", static_cast<int64_t>(v.frame_generation)),
      gui::Animation{gui::milliseconds(180)}.with_easing(ease_out_quint),
      [](gui::Div el, float d) { return std::move(el).opacity(d); }));
  // Children are painted in the order they are added, so the empty state lies over the frame and
  // the chip over both.
  if (auto empty = empty_state(v, cx)) port.child(std::move(*empty));
  if (auto chip = notice_chip(v, window, cx)) port.child(std::move(*chip));
  return std::move(port);
}

}  // namespace

// The toolbar has a fixed height and does not flex, so the viewport takes all the height that is
// left.
gui::AnyElement render_view(BrowserView& v, gui::Window& window, Cx& cx) {
  return gui::div()
      .id("browser-view")
      .flex()
      .flex_col()
      .size_full()
      .child(toolbar(v, window, cx))
      .child(viewport(v, window, cx));
}

gui::AnyElement BrowserView::render(gui::Window& window, Cx& cx) {
  return render_view(*this, window, cx);
}

}  // namespace workspace::browser_page
