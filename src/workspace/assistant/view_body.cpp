// The assistant panel's body: which screen fills it (the open chat's messages, the
// empty state with the project's recent chats, the chat history or the settings), the
// composer under the chat, the rows of the message list (user messages, replies, error
// rows and notices) and the chat rows of the recent and history lists. The message list
// and the history build only the rows in view: the message list keeps the height of
// every row it has laid out and stands in spacers for the rest; the rows above the top
// one in view are drawn upward from it, so rows turning out taller or shorter than
// thought do not move the view.
#include <algorithm>
#include <numeric>

#include "actions/selectable_commands.h"
#include "ai/client/keys.h"
#include "editor/editor_context.h"
#include "editor/facts.h"
#include "editor/notice.h"
#include "git/secrets.h"
#include "gui/paint_context.h"
#include "settings/settings.h"
#include "text/unicode.h"
#include "ui/markdown/render.h"
#include "ui/motion.h"
#include "ui/shortcut_label.h"
#include "ui/theme.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/view.h"
#include "workspace/assistant/view_kit.h"
#include "workspace/kit.h"

namespace workspace::assistant {

using gui::px;
using gui::rems;
using gui::rgb;

namespace {

// Draws the panel afresh from its own state on each render: the configuration, the chosen view and
// the active chat decide which screen is built. Chat rows come from merging open and saved chats
// into light places, which are sorted first and turned into row data only when needed. Both long
// lists keep their item state between frames, and it has to be brought in line with the data
// before the list is placed. Their items are built later, during layout, by callbacks that reach
// the panel through a weak handle and look their data up again. Fades that are still running ask
// for the next frame themselves.
constexpr float kEntryGapRem = 0.875f;

// A local provider needs only a server address that is not blank, so an address of two spaces does
// not count; any other provider needs an API key that can be found. Both `render` and
// `focus_input` decide by this, which keeps the focused field in step with the form shown in place
// of the chat.
bool configured(const gui::App& app) {
  ai::AiConfig config = ai::AiConfig::current(app);
  if (config.provider == ai::Provider::Local) return !text::is_blank(config.local_url);
  return ai::client::api_key(config).has_value();
}

}  // namespace

void AssistantPanel::focus_input(gui::Window& window, const gui::App& app) const {
  const bool ready = configured(app);
  const bool local = ai::AiConfig::current(app).provider == ai::Provider::Local;
  // Stays empty when the assistant is configured and the history is open, and the focus is then
  // left where it is.
  gui::Entity<ui::text_input::TextInput> input;
  if (ready && view == PanelView::Chat) {
    input = composer;
  } else if (!ready || view == PanelView::Settings) {
    // Without a usable configuration the settings form stands where the chat would be, so the
    // focus goes to the field that can complete it: the server address for a local provider, the
    // key for the others.
    input = local ? server_url_input : api_key_input;
  }
  if (input) input.read(app).focus_handle().focus(window);
}

namespace {

gui::Div copy_text_button(gui::ElementId id, std::string text) {
  // The handler owns its copy of the text, so a click does not depend on the chat entry still
  // being there.
  return icon_label_button(std::move(id), ui::icon::IconName::copy, "Copy")
      .on_click([text = std::move(text)](const gui::ClickEvent&, gui::Window&, gui::App& app) {
        app.write_to_clipboard(gui::ClipboardItem::of_text(text));
      });
}

}  // namespace

// Collects the current project's chats, newest first, as places: `open` tells whether `index`
// points into `chats` or `saved`. A place is valid only while those vectors stay as they are,
// which is why it also carries the id for `recent_row` to check. Duplicates are not removed, so a
// chat must be in just one of the two vectors to get a single row.
std::vector<AssistantPanel::ChatPlace> AssistantPanel::chat_places(size_t shown) const {
  std::vector<ChatPlace> out;
  if (!project) return out;
  for (size_t i = 0; i < chats.size(); ++i) {
    const Chat& c = chats[i];
    // A new chat without entries has nothing to list yet, but one that is still loading is kept
    // because its entries are on their way.
    if (c.root != project->first || (c.entries.empty() && !c.loading)) continue;
    out.push_back({c.updated, c.id, true, i});
  }
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i].root == project->first) out.push_back({saved[i].updated, saved[i].id, false, i});
  }
  auto newer = [](const ChatPlace& a, const ChatPlace& b) {
    // The id settles equal times, so (100, 7) comes before (100, 3). Without it the order of such
    // chats would be unspecified, because `std::sort` does not keep equal elements in place, and
    // rows could swap between frames.
    return std::pair(a.updated, a.id) > std::pair(b.updated, b.id);
  };
  // The empty state shows three of what may be hundreds: only those are put in order.
  if (shown < out.size()) {
    std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(shown), out.end(),
                      newer);
    // Must follow the partial sort: with 3 shown of 200, only the first three are in order and the
    // rest are in no particular order.
    out.resize(shown);
  } else {
    std::sort(out.begin(), out.end(), newer);
  }
  return out;
}

std::optional<RecentChat> AssistantPanel::recent_row(const ChatPlace& place) const {
  if (place.open) {
    // The history keeps its places from one render to the next, so the index may be out of range
    // or point at another chat by now. Such a place gives no row instead of the wrong one.
    if (place.index >= chats.size() || chats[place.index].id != place.id) return std::nullopt;
    const Chat& c = chats[place.index];
    return RecentChat{c.title, c.id, c.updated, c.summary().messages, c.running()};
  }
  if (place.index >= saved.size() || saved[place.index].id != place.id) return std::nullopt;
  const ai::store::Summary& s = saved[place.index];
  // Only chats in `chats` can be running, so a saved one is reported as idle.
  return RecentChat{s.title, s.id, s.updated, s.messages, false};
}

std::vector<RecentChat> AssistantPanel::recent_chats(size_t shown) const {
  std::vector<RecentChat> out;
  // Gives at most `shown` rows; a place that no longer resolves is left out and not replaced by
  // the next chat.
  for (const ChatPlace& place : chat_places(shown)) {
    if (std::optional<RecentChat> row = recent_row(place)) out.push_back(std::move(*row));
  }
  return out;
}

std::optional<ActiveFile> AssistantPanel::cursor_in_open_file(const gui::App& app) const {
  if (!project) return std::nullopt;
  std::optional<gui::Entity<editor::Editor>> tab =
      active_tab_in_workspace(workspace, project->first, app);
  if (!tab) return std::nullopt;
  // The panel shows the file's path, its selected lines and whether it may hold secrets:
  // it reads only those, so that typing or moving the cursor without a selection leaves
  // it as it was drawn.
  return app.read_part(*tab, [root = project->first](const editor::Editor& e) {
    const editor::EditorPlace place = editor::editor_display_path(e, root);
    ActiveFile out;
    out.path = place.path;
    out.key = context_key(editor::path_of(e), place.path);
    // Judged from the path and only the first `kSecretHeadBytes` of the buffer, so the cost does
    // not grow with the file.
    out.secret =
        git::may_hold_secrets(place.path, editor::buffer_of(e).text_head(git::kSecretHeadBytes));
    out.selected = place.selected;
    if (place.selected) {
      out.first_line = place.start.line + 1;
      out.last_line = place.end.line + 1;
    }
    return out;
  });
}

// ---- the body ----

gui::AnyElement AssistantPanel::render(gui::Window& window, Cx& cx) {
  const gui::Instant now = cx.now();
  // Attachments taken off the composer stay in the list while they fade and are erased here once
  // nothing of them is visible. One without `removed_at` is never erased here.
  std::erase_if(attachments, [&](const Attachment& a) {
    return a.removed_at && attachment_visibility(a, now) <= 0;
  });
  // Has to come before the body is built, because the messages hand their text to `selection`
  // while they render.
  selection.begin_frame();

  const bool ready = configured(cx.app());
  Chat* chat = active();
  gui::Div body = gui::div().flex_1().min_h(px(0)).flex().flex_col();
  // The order of these tests matters. The history comes first, so it can be read without a key or
  // server; a missing configuration then replaces both the chat and the settings with the setup
  // form. Entries are tested before `loading`, so a chat that already has some shows them while
  // the rest arrives.
  if (view == PanelView::History) {
    body.child(render_history(window, cx));
  } else if (!ready) {
    body.child(render_settings(true, window, cx));
  } else if (view == PanelView::Settings) {
    body.child(render_settings(false, window, cx));
  } else if (chat && !chat->entries.empty()) {
    body.child(render_messages(*chat, window, cx));
  } else if (chat && chat->loading) {
    body.child(gui::div().flex_1());  // the chat is on its way
  } else {
    body.child(render_empty_state(cx));
  }

  const bool transparent = settings::current().theme == settings::Theme::Transparent;
  // Names the screen by all that may replace it, for example "assistant-screen-true-Chat-7". When
  // the readiness, the view or the active chat changes, the id changes too and the fade starts
  // anew; while it stays the same, redrawing does not restart it. No active chat counts as 0.
  std::string key = std::string("assistant-screen-") + (ready ? "true" : "false") + "-" +
                    (view == PanelView::Chat      ? "Chat"
                     : view == PanelView::History ? "History"
                                                  : "Settings") +
                    "-" + std::to_string(active_chat.value_or(0));
  gui::Div frame = gui::div()
                       .size_full()
                       .flex()
                       .flex_col()
                       .bg(rgb(ui::theme::panel_bg).with_alpha(transparent ? 0 : 1))
                       .text_color(rgb(ui::theme::text))
                       .child(ui::motion::slide_in(gui::ElementId(key), std::move(body),
                                                   ui::motion::kFade, ui::motion::linear));
  // Added to the frame and not to the body, so the composer does not fade along when another chat
  // is opened.
  if (ready && view == PanelView::Chat) frame.child(render_composer(window, cx));
  return std::move(frame);
}

gui::AnyElement AssistantPanel::render_empty_state(Cx& cx) {
  std::vector<RecentChat> rows = recent_chats(3);
  // Read once, so that all the rows measure their age from the same moment.
  const uint64_t now = now_seconds();
  gui::Div column =
      gui::div().flex_none().flex().flex_col().items_center().gap(rems(1)).px(rems(1)).child(
          gui::div()
              .max_w(gui::relative(1))
              .truncate()
              .text_size(rems(0.8125f))
              .font_weight(ui::theme::weight_medium)
              .text_color(rgb(ui::theme::text))
              .child(gui::SharedString(project ? project->second : std::string("No project"))));
  if (!rows.empty()) {
    gui::Div recent = gui::div().w_full().max_w(rems(20)).flex().flex_col().gap(rems(0.125f));
    recent.child(gui::div()
                     .text_size(rems(0.65625f))
                     .font_weight(ui::theme::weight_medium)
                     .text_color(rgb(ui::theme::muted))
                     .px(rems(0.625f))
                     .pb(rems(0.25f))
                     .child(gui::SharedString("RECENT")));
    // The `false` leaves out the delete button, which only the history offers.
    for (const RecentChat& row : rows) recent.child(render_chat_row(row, now, false, cx));
    column.child(std::move(recent));
  }
  gui::Div hints = gui::div()
                       .flex()
                       .flex_row()
                       .flex_wrap()
                       .justify_center()
                       .gap_x(rems(0.75f))
                       .gap_y(rems(0.25f))
                       .text_size(rems(0.6875f))
                       .text_color(rgb(ui::theme::faint));
  // Each hint is taken by value because the elements of a braced list are const and could not be
  // moved from.
  for (std::string hint : {std::string("Ctrl+L focus"), std::string("Ctrl+K edit inline"),
                           ui::shortcut_label("⇧↵ new line")}) {
    hints.child(gui::SharedString(std::move(hint)));
  }
  column.child(std::move(hints));
  // Centred while it fits; a panel too low for it scrolls it from its top instead of
  // pushing the project's name up over the panel's header.
  return gui::div()
      .id("assistant-empty-state")
      .flex_1()
      .min_h(px(0))
      .overflow_y_scroll()
      .flex()
      .flex_col()
      .child(gui::div().flex_1())
      .child(std::move(column))
      .child(gui::div().flex_1());
}

namespace {

// A history row's entrance: it fades in while it slides down into place.
constexpr ui::motion::Slide kHistoryRowEntrance{ui::motion::Edge::top, -5, false, 0, true, 170};
// The history's padding around its rows and the gap under each row, in rem.
constexpr float kHistoryPadRem = 0.5f;
constexpr float kHistoryGapRem = 0.125f;

// Tells `shown` when the element `id` was first drawn in the frames since it last was not,
// before it lays out its child.
class ShownSince : public gui::Element {
 public:
  ShownSince(gui::ElementId id, std::function<void(gui::Instant)> shown, gui::AnyElement child)
      : id_(std::move(id)), shown_(std::move(shown)), child_(std::move(child)) {}
  // Reports the start time at every layout, not only the first; it stays the same while the
  // element keeps being drawn, so the receiver has to compare it with the last one. Reporting
  // before the child is laid out lets the receiver reset the child's list in time for this same
  // frame. The child's own layout id is returned, so the wrapper adds no box of its own.
  gui::LayoutId request_layout(gui::PaintContext& cx, gui::App& app) override {
    shown_(gui::animation_start(cx, id_));
    return child_.request_layout(cx, app);
  }
  void prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override {
    child_.prepaint_at(bounds.origin, cx, app);
  }
  void paint(gui::Bounds, gui::PaintContext& cx, gui::App& app) override { child_.paint(cx, app); }

 private:
  gui::ElementId id_;
  std::function<void(gui::Instant)> shown_;
  gui::AnyElement child_;
};

// The list's items follow the rows: the padding above them, one item per row, the padding
// under them. Rows that stay keep their places; a row that goes or comes moves nothing in
// view above it.
void follow_rows(AssistantPanel::HistoryView& h, std::vector<AssistantPanel::ChatPlace> rows) {
  const size_t had = h.rows.size(), n = rows.size();
  // Two items more than rows are expected, for the paddings. After the empty history the list
  // holds 0 items and 0 rows, so this test fails to match and the list is built anew.
  if (h.list.item_count() != had + 2) {
    h.list.reset(n + 2);
  } else if (had != n) {
    // The shorter length bounds both scans together, so that no row is counted as part of the
    // common front and the common back at once.
    const size_t both = std::min(had, n);
    size_t front = 0, back = 0;
    while (front < both && h.rows[front].id == rows[front].id) ++front;
    while (back < both - front && h.rows[had - 1 - back].id == rows[n - 1 - back].id) ++back;
    // Replaces only the items between the common front and back, shifted by one for the top
    // padding. Going from ids 9, 7, 5 to 9, 5 gives front 1 and back 1, hence `splice(2, 3, 0)`:
    // item 2, the row of chat 7, goes and the others keep their state.
    h.list.splice(front + 1, had - back + 1, n - front - back);
  }
  // Stored last, since the comparison above needs the old rows.
  h.rows = std::move(rows);
}

}  // namespace

gui::AnyElement AssistantPanel::render_history(gui::Window& window, Cx& cx) {
  // Keeps frames coming for as long as a chat is being deleted, so its row goes on shrinking
  // without other input.
  if (!deleting.empty()) window.request_animation_frame();
  HistoryView& h = *history;
  std::vector<ChatPlace> rows = chat_places();
  if (rows.empty()) {
    // Rows and items are emptied together, so `follow_rows` starts from a clean reset when chats
    // appear again.
    h.rows.clear();
    h.list.reset(0);
    return gui::div()
        .id("assistant-history")
        .flex_1()
        .min_h(px(0))
        .overflow_y_scroll()
        .flex()
        .flex_col()
        .p(rems(kHistoryPadRem))
        .gap(rems(kHistoryGapRem))
        .child(workspace::muted_text("No earlier chats in this project"));
  }
  follow_rows(h, std::move(rows));
  // Kept with the rows because the items are built after this method has returned, and their ages
  // should share one moment.
  h.now = now_seconds();
  // Called by the list for the items it places, possibly after the panel has gone; an empty
  // element is returned then.
  auto item = [weak = cx.weak_self()](size_t ix, gui::Window& window,
                                      gui::App& app) -> gui::AnyElement {
    auto panel = weak.upgrade();
    if (!panel) return {};
    return panel->update(
        app, [&](AssistantPanel& p, Cx& cx) { return p.render_history_item(ix, window, cx); });
  };
  // Shown afresh, the history starts at its top and its rows enter again.
  auto shown = [history = history](gui::Instant start) {
    // The start time is reported on every frame, so an unchanged one must be ignored. Otherwise
    // the list would jump to its top and the entrances would restart each time.
    if (history->shown == start) return;
    history->shown = start;
    history->entered.clear();
    history->list.reset(history->rows.size() + 2);
  };
  return gui::div()
      .id("assistant-history")
      .flex_1()
      .min_h(px(0))
      .flex()
      .flex_col()
      .child(ShownSince(
          "assistant-history-shown", std::move(shown),
          gui::list("assistant-history-list", h.list, std::move(item)).flex_1().min_h(px(0))));
}

// Item 0 is the top padding, items 1 to n are the rows and item n + 1 is the bottom padding, so
// three rows make five items and row `ix - 1` belongs to item `ix`.
gui::AnyElement AssistantPanel::render_history_item(size_t ix, gui::Window& window, Cx& cx) {
  HistoryView& h = *history;
  if (ix == 0) return gui::div().h(rems(kHistoryPadRem));
  // The last row already carries the gap below itself, so the bottom adds only the difference: 0.5
  // - 0.125 = 0.375 rem, which together make the full 0.5.
  if (ix > h.rows.size()) return gui::div().h(rems(kHistoryPadRem - kHistoryGapRem));
  gui::Div item = gui::div().flex_none().px(rems(kHistoryPadRem)).pb(rems(kHistoryGapRem));
  const std::optional<RecentChat> row = recent_row(h.rows[ix - 1]);
  if (!row) return std::move(item);
  gui::AnyElement element = render_chat_row(*row, h.now, true, cx);
  const gui::Instant instant = cx.now();
  // A row being deleted collapses over 0.13 seconds from the time stored under its id, with height
  // and opacity both following (1 - t) to the fifth power. Halfway, at 65 ms, t is 0.5 and d about
  // 0.031, so the row is already down to about 0.07 rem. The cap on t holds it at zero height
  // while it is still listed.
  if (auto it = deleting.find(row->id); it != deleting.end()) {
    float t = std::min(seconds(instant - it->second) / 0.13f, 1.f);
    float d = std::pow(1 - t, 5.0f);
    item.child(ui::motion::at_progress(
        gui::div().h(rems(2.125f * d)).overflow_hidden().opacity(d).child(std::move(element)), 1));
    return std::move(item);
  }
  // Entered once while the history stays shown: a row scrolled back into view stands.
  const gui::Instant entered = h.entered.try_emplace(row->id, instant).first->second;
  // Measured from the instant this row was first built, so each row runs its own entrance when it
  // first comes into view.
  const float p =
      ui::motion::eased_since(ui::motion::ease_out_quint, entered,
                              gui::milliseconds(kHistoryRowEntrance.duration_ms), instant);
  // Asks for another frame only while the row is still moving; an unconditional request would keep
  // the window redrawing for as long as the history is open.
  if (p < 1) window.request_animation_frame();
  item.child(ui::motion::slide_step(gui::div().child(std::move(element)), p, kHistoryRowEntrance));
  return std::move(item);
}

gui::AnyElement AssistantPanel::render_chat_row(const RecentChat& row, uint64_t now,
                                                bool in_history, Cx& cx) {
  // Compares an optional with an id, so no row is marked while no chat is active.
  const bool current = active_chat == row.id;
  // Named after the chat, so hovering over one row reveals that row's delete button and not those
  // of its neighbours.
  const std::string group = "chat-row-" + std::to_string(row.id);
  gui::Div el = gui::div()
                    .id(gui::ElementId("chat", static_cast<int64_t>(row.id)))
                    .group(gui::SharedString(group))
                    .h(rems(2.125f))
                    .pl(rems(0.625f))
                    .pr(rems(0.3125f))
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(rems(0.5f))
                    .rounded(rems(0.4375f))
                    .cursor_pointer()
                    .text_size(rems(0.78125f))
                    .text_color(rgb(current ? ui::theme::text : ui::theme::text_secondary))
                    .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::hover)); });
  if (current) el.bg(rgb(ui::theme::selected));
  // Captures the id and not the row, which is a temporary that is gone by the time of the click.
  el.on_click(cx.listener([id = row.id](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                        Cx& cx) { p.show_chat(id, cx); }));
  el.child(ui::icon::icon(ui::icon::IconName::message, 0.8125f,
                          ui::uikit::opaque(ui::theme::text_dim)))
      .child(one_line(row.title, 1.125f))
      .child(gui::div()
                 .flex_none()
                 .text_size(rems(0.65625f))
                 .text_color(rgb(ui::theme::faint))
                 .child(gui::SharedString(format_age(row.updated, now) + " · " +
                                          std::to_string(row.messages))));
  // A chat whose run is still going offers no delete button. For the others the button is always
  // laid out and only its opacity changes on hover, so the title does not shift.
  if (in_history && !row.running) {
    el.child(
        hover_menu_item(gui::div()
                            .id(gui::ElementId("delete-chat", static_cast<int64_t>(row.id)))
                            .size(rems(1.375f))
                            .flex_none()
                            .flex()
                            .items_center()
                            .justify_center()
                            .rounded(rems(0.3125f))
                            .opacity(0)
                            .group_hover(gui::SharedString(group),
                                         [](gui::StyleRefinement& s) { s.opacity(1); })
                            .child(ui::icon::icon(ui::icon::IconName::trash, 0.75f,
                                                  ui::uikit::opaque(ui::theme::muted))))
            .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                      gui::App&) { w.prevent_default(); })
            .on_click(cx.listener(
                [id = row.id](AssistantPanel& p, const gui::ClickEvent&, gui::Window& w, Cx& cx) {
                  // The button lies inside the row; without this the click would also reach the
                  // row's handler, which opens the chat that is being deleted.
                  w.stop_propagation();
                  p.delete_chat(id, cx);
                })));
  }
  return std::move(el);
}

// ---- the message list ----

std::string user_text_id(ChatId chat, size_t index) {
  // Holds both the chat and the entry, such as "user-12-0", because entry indexes repeat from chat
  // to chat and the selection tells its texts apart by this id.
  return "user-" + std::to_string(chat) + "-" + std::to_string(index);
}

// First brings the list's item count in line with the chat, then settles whether the view follows
// the end, and only then builds the list, whose items are made on demand. The chat is passed on by
// id alone, since this reference need not be valid when an item is built.
gui::AnyElement AssistantPanel::render_messages(Chat& chat, gui::Window&, Cx& cx) {
  const size_t n = chat.entries.size();
  if (messages_chat != chat.id) {
    // Heights measured for another chat say nothing about this one, so every item starts over.
    messages.reset(n);
    messages_chat = chat.id;
    // Its points name another chat's entries.
    selection.clear();
  } else if (const size_t had = messages.item_count(); had != n) {
    // Entries come and go at the end; the last one kept may have changed as well.
    const size_t kept = std::min(had, n);
    // Growing from 4 to 6 entries gives `splice(4, 4, 2)`, which adds two items; shrinking from 6
    // to 4 gives `splice(4, 6, 0)`, which removes the last two. The items before `kept` keep their
    // measured heights.
    messages.splice(kept, had, n - kept);
    // The padding under an entry depends on whether it is the last one, so its height changes even
    // if its text does not. The test keeps `kept - 1` from wrapping around at zero.
    if (kept > 0) messages.remeasure(kept - 1);
  }
  // A pending request counts once: it turns following on and is cleared, so a later scroll upward
  // is not overridden by it.
  if (scroll_to_end_pending) follow_bottom = true;
  scroll_to_end_pending = false;
  // The list may have come back to the end by itself (scrolled down to it).
  if (follow_bottom) {
    messages.follow_bottom();
  } else {
    follow_bottom = messages.following();
  }

  // Entries are built while the list is placed, so they render through the panel again.
  auto entry = [weak = cx.weak_self(), id = chat.id](size_t i, gui::Window& window,
                                                     gui::App& app) -> gui::AnyElement {
    auto panel = weak.upgrade();
    if (!panel) return {};
    return panel->update(app, [&](AssistantPanel& p, Cx& cx) -> gui::AnyElement {
      // Looked up again for each item, because the chat may have been closed or shortened since
      // the list was set up. An index past the end gives an empty element.
      Chat* chat = p.find_chat(id);
      if (!chat || i >= chat->entries.size()) return {};
      // Only the entry being placed is asked for, as the half-open range from `i` to `i + 1`, so
      // old entries are read as they come into view.
      if (chat->entries[i].is_stored()) {
        // Left in the file: read back, and until then as tall as it was last seen (or as
        // the list guesses).
        p.need_entries(id, i, i + 1, cx);
        return gui::div().flex_none().h(px(p.messages.state()->height(i)));
      }
      const size_t n = chat->entries.size();
      gui::Div el = gui::div().flex_none().flex().flex_col().px(rems(0.75f));
      if (i == 0) el.pt(rems(0.75f));
      // The spacing is padding inside the item and not a gap between items, so it is part of the
      // height the list measures. An entry with another after it gets `kEntryGapRem`, the last one
      // 0.625 rem.
      el.pb(rems(i + 1 < n ? kEntryGapRem : 0.625f));
      el.child(p.render_entry(*chat, i, window, cx));
      return std::move(el);
    });
  };
  // The key context and the selection's focus handle belong together: the copy and select-all
  // actions below reach this element only while the focus is inside it.
  gui::Div list = gui::div()
                      .id("assistant-messages")
                      .key_context("SelectableText")
                      .track_focus(selection.focus_handle())
                      .flex_1()
                      .min_h(px(0))
                      .flex()
                      .flex_col();
  list.on_action<selectable::CopySelection>(
      cx.listener([](AssistantPanel& p, const selectable::CopySelection&, gui::Window&, Cx& cx) {
        p.copy_selection(cx);
      }));
  list.on_action<selectable::SelectAllText>(
      cx.listener([](AssistantPanel& p, const selectable::SelectAllText&, gui::Window&, Cx& cx) {
        p.select_whole_chat();
        cx.notify();
      }));
  list.child(gui::list("assistant-message-list", messages, std::move(entry))
                 .on_scroll([weak = cx.weak_self()](gui::Window&, gui::App& app) {
                   // A wheel up stops following the end; the panel redraws its button.
                   if (auto panel = weak.upgrade()) {
                     panel->update(app, [](AssistantPanel& p, Cx& cx) {
                       // Takes over what the list now does. With the old `true` left in place, the
                       // next render would call `follow_bottom` again and pull the view back to
                       // the end.
                       p.follow_bottom = p.messages.following();
                       cx.notify();
                     });
                   }
                 })
                 .flex_1()
                 .min_h(px(0)));
  return std::move(list);
}

// Picks the drawing by the kind of the entry: a user message, a reply, a notice, and whatever is
// left as an error. It is handed the chat and an index because messages and replies build ids from
// them.
gui::AnyElement AssistantPanel::render_entry(Chat& chat, size_t index, gui::Window& window,
                                             Cx& cx) {
  ChatEntry& entry = chat.entries[index];
  if (const auto* user = std::get_if<ChatEntry::User>(&entry.kind)) {
    return render_user_message(chat, index, *user, cx);
  }
  if (entry.assistant()) return render_reply(chat, index, window, cx);
  if (const auto* notice = std::get_if<ChatEntry::Notice>(&entry.kind)) {
    return gui::div()
        .text_size(rems(0.6875f))
        .text_color(rgb(ui::theme::faint))
        .child(gui::SharedString(notice->text));
  }
  // Throws `std::bad_variant_access` if the entry is of yet another kind, so a kind added to
  // `ChatEntry` needs its own branch above. The buttons below do not carry this entry's index:
  // "Try again" calls `retry` on the panel as a whole.
  const auto& error = std::get<ChatEntry::Error>(entry.kind);
  return gui::div()
      .flex()
      .flex_col()
      .gap(rems(0.5f))
      .px(rems(0.6875f))
      .py(rems(0.5625f))
      .rounded(rems(0.5625f))
      .border(px(1))
      .border_color(ui::theme::failure_box_border)
      .bg(ui::theme::failure_box)
      .child(gui::div()
                 .flex()
                 .flex_row()
                 .gap(rems(0.4375f))
                 .text_size(rems(0.78125f))
                 .line_height(rems(1.125f))
                 .text_color(rgb(ui::theme::error_text))
                 .child(gui::div()
                            .flex_none()
                            .pt(rems(0.125f))
                            .child(ui::icon::icon(ui::icon::IconName::alert_circle, 0.8125f,
                                                  ui::uikit::opaque(ui::theme::error))))
                 .child(gui::div().flex_1().min_w(px(0)).child(gui::SharedString(error.text))))
      .child(gui::div()
                 .flex()
                 .flex_row()
                 .gap(rems(0.375f))
                 .child(text_button("retry", "Try again", ui::theme::text)
                            .on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&,
                                                     gui::Window&, Cx& cx) { p.retry(cx); })))
                 .child(text_button("open-settings", "Settings", ui::theme::text_secondary)
                            .on_click(cx.listener(
                                [](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                   Cx& cx) { p.toggle_view(PanelView::Settings, cx); }))));
}

// Stacks up to three parts, aligned to the right: the pictures, the text bubble and a footer with
// the copy button and the chips. Pictures and bubble are left out when empty, so a message of
// pictures alone shows no empty bubble.
gui::AnyElement AssistantPanel::render_user_message(const Chat& chat, size_t index,
                                                    const ChatEntry::User& user, Cx& cx) {
  // The index keeps the hover group separate for each message, so pointing at one shows only its
  // own copy button.
  const std::string group = "user-" + std::to_string(index);
  gui::Div column = gui::div()
                        .group(gui::SharedString(group))
                        .flex()
                        .flex_col()
                        .items_end()
                        .gap(rems(0.25f))
                        .pl(rems(1.75f));
  if (!user.images.empty()) {
    gui::Div images = gui::div().flex().flex_row().flex_wrap().justify_end().gap(rems(0.375f));
    for (size_t i = 0; i < user.images.size(); ++i) {
      // The click handler below copies the image, so it can still be shown if the entry has
      // changed by then. Each chip's id joins message and picture, as in "sent-image-3-0", which
      // keeps several pictures in one message apart.
      const ChatImage& image = user.images[i];
      images.child(
          attachment_chip(
              gui::ElementId("sent-image-" + std::to_string(index) + "-" + std::to_string(i)),
              image, 76)
              .on_click(cx.listener([image](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                            Cx& cx) { p.show_image(image, cx); })));
    }
    column.child(std::move(images));
  }
  if (!user.text.empty()) {
    column.child(gui::div()
                     .max_w(gui::relative(1))
                     .px(rems(0.75f))
                     .py(rems(0.5f))
                     .rounded_tl(rems(0.75f))
                     .rounded_tr(rems(0.75f))
                     .rounded_br(rems(0.25f))
                     .rounded_bl(rems(0.75f))
                     .bg(ui::theme::user_message)
                     .border(px(1))
                     .border_color(ui::theme::user_message_border)
                     .text_size(rems(0.8125f))
                     .line_height(rems(1.25f))
                     .text_color(rgb(ui::theme::text))
                     .child(ui::markdown::text_element(selection, user_text_id(chat.id, index),
                                                       gui::SharedString(user.text))
                                .in_group(index)));
  }
  gui::Div footer =
      gui::div().flex().flex_row().flex_wrap().justify_end().items_center().gap(rems(0.3125f));
  // There is nothing to copy without text. The button is hidden by opacity alone, so it keeps its
  // place and the chips beside it do not move when it appears.
  if (!user.text.empty()) {
    footer.child(
        copy_text_button(gui::ElementId("copy-user", static_cast<int64_t>(index)), user.text)
            .opacity(0)
            .group_hover(gui::SharedString(group), [](gui::StyleRefinement& s) { s.opacity(1); }));
  }
  for (const std::string& chip : user.chips) {
    footer.child(gui::div()
                     .h(rems(1.125f))
                     .px(rems(0.375f))
                     .flex()
                     .items_center()
                     .rounded(rems(0.3125f))
                     .bg(ui::theme::wash_soft)
                     .text_size(rems(0.65625f))
                     .text_color(rgb(ui::theme::muted))
                     .child(gui::SharedString(chip)));
  }
  column.child(std::move(footer));
  return std::move(column);
}

}  // namespace workspace::assistant
