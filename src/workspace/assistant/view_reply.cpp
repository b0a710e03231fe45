// One assistant reply in the message list: the model's name, its blocks (text revealed
// as it streams in, thinking that unfolds, tool calls as one-line rows or full cards
// with their approval buttons, runs of tool activity folded into a summary), and under
// them the live status row while the reply is produced, or its footer once done.
#include <cmath>
#include <filesystem>

#include "ai/agent/tool_records.h"
#include "ai/tools/output.h"
#include "settings/fonts.h"
#include "text/unicode.h"
#include "ui/markdown/render.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "workspace/assistant/approval_text.h"
#include "workspace/assistant/context_ranges.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/view_kit.h"

namespace workspace::assistant {

using gui::px;
using gui::rems;
using gui::rgb;
using Kind = ToolState::Kind;

namespace {

// The limit given to `elide_middle` for a tool's output. The command or request printed above the
// output is not counted against it.
constexpr size_t kDetailBudget = 6000;
// The most diff lines one card draws, counted over all its excerpts; the "⋯" rows between excerpts
// are not counted.
constexpr size_t kDiffRows = 140;
// A card's text of more lines than this says that its box scrolls.
constexpr size_t kNotedLines = 12;
// A call's state before its turn comes.
constexpr const char* kWaiting = "Waiting";

// Joins the parts with hyphens: `ids("a", {3, 0, 2})` is "a-3-0-2", and an empty name gives the
// bare suffix "-3-0-2". The separators keep {1, 12} and {11, 2} apart.
std::string ids(std::string_view name, std::initializer_list<uint64_t> parts) {
  std::string out(name);
  for (uint64_t p : parts) out += "-" + std::to_string(p);
  return out;
}

// A call's caption in the tense it is in: what it asks to do until its turn comes, while
// it waits for approval and when it never ran, the present while it runs, the past once
// it ran. A call that failed did not do what the past tense says ("Remembered …" of a
// note that was never written): it keeps the words of what it set out to do.
const std::string& tool_caption(const ReplyBlock::Tool& tool) {
  // The result refers into `tool` and must not outlive it. Preparing, Running and Failed take the
  // default branch, and the other states fall back to `label` when their own wording is missing.
  switch (tool.state.kind) {
    case Kind::Queued:
    case Kind::AwaitingApproval:
    case Kind::Skipped:
      return tool.ask_label.empty() ? tool.label : tool.ask_label;
    case Kind::Done:
      return tool.done_label ? *tool.done_label : tool.label;
    default:
      return tool.label;
  }
}

// Needs both underscores: "mcp__files__read" matches, "mcp_files" does not.
bool is_mcp(std::string_view name) {
  return name.starts_with("mcp__");
}

// One render item: a single block, or a run of blocks [first, end) shown as a group.
struct Item {
  // Indices into the reply's blocks. When `group` is false, `end` is `first + 1`, which lets
  // `render_reply` draw such an item from `first` alone.
  size_t first = 0;
  size_t end = 0;
  bool group = false;
};

// Splits the blocks into items that cover all of them in order, without gaps. A text block stands
// alone and ends a run; a run of other blocks becomes a group when it has at least two blocks and
// one of them is a tool call. Thinking, Tool, Text, Thinking gives the group [0, 2) and the single
// items 2 and 3. Two thoughts in a row stay separate.
std::vector<Item> render_items(const std::vector<ReplyBlock>& blocks) {
  std::vector<Item> items;
  for (size_t i = 0; i < blocks.size();) {
    if (std::holds_alternative<ReplyBlock::Text>(blocks[i].kind)) {
      items.push_back({i, i + 1, false});
      ++i;
      continue;
    }
    size_t end = i;
    bool tool = false;
    // Block `i` is no text here, so the loop advances at least once and `i = end` below makes
    // progress.
    while (end < blocks.size() && !std::holds_alternative<ReplyBlock::Text>(blocks[end].kind)) {
      tool = tool || std::holds_alternative<ReplyBlock::Tool>(blocks[end].kind);
      ++end;
    }
    if (end - i >= 2 && tool) {
      items.push_back({i, end, true});
    } else {
      for (size_t k = i; k < end; ++k) items.push_back({k, k + 1, false});
    }
    i = end;
  }
  return items;
}

// Without a measured time the caption depends on whether the reply still runs. With one, 0.9 s
// reads "Thought briefly" and 75 s "Thought for 1m 15s". `render_block` recognises a thought in
// progress by comparing with the exact text "Thinking…", so that wording has to change in both
// places.
std::string thinking_caption(const ReplyBlock::Thinking& t, bool live) {
  if (!t.took) return live ? "Thinking…" : "Thought briefly";
  const float d = seconds(*t.took);
  if (d < 1) return "Thought briefly";
  return "Thought for " + format_took(d);
}

// `flex_none` keeps the counts whole when the row gets narrow, so the label beside them gives way
// instead.
gui::Div line_counts(const ToolDetail::Diff& diff) {
  return gui::div()
      .flex_none()
      .flex()
      .flex_row()
      .gap(rems(0.3125f))
      .text_size(rems(0.6875f))
      .font_weight(ui::theme::weight_semibold)
      .child(gui::div()
                 .text_color(rgb(ui::theme::success))
                 .child(gui::SharedString("+" + std::to_string(diff.added))))
      .child(gui::div()
                 .text_color(rgb(ui::theme::error))
                 .child(gui::SharedString("\u2212" + std::to_string(diff.removed))));
}

// The muted row that opens and closes a block: a thought, or a group of tool calls.
gui::Div disclosure_header(gui::ElementId id) {
  return style::hover_header(gui::div()
                                 .id(std::move(id))
                                 .flex()
                                 .flex_row()
                                 .items_center()
                                 .gap(rems(0.375f))
                                 .cursor_pointer()
                                 .text_size(rems(0.71875f))
                                 .text_color(rgb(ui::theme::muted)));
}

// Leaves padding, height limit and scrolling to the caller, since `detail_box` and `diff_box`
// differ in these.
gui::Div code_box(gui::ElementId id) {
  return gui::div()
      .id(std::move(id))
      .mx(rems(0.5625f))
      .mb(rems(0.5625f))
      .rounded(rems(0.375f))
      .bg(rgb(ui::theme::inset))
      .font_family(settings::code_font())
      .text_size(rems(0.6875f))
      .line_height(rems(1));
}

// Text beyond 13.75 rem scrolls inside the box. The id is built from the call's id, so boxes of
// different calls keep separate scroll positions.
gui::AnyElement detail_box(const std::string& call_id, std::string text, uint32_t color) {
  return code_box("detail-" + call_id)
      .px(rems(0.5625f))
      .py(rems(0.4375f))
      .max_h(rems(13.75f))
      .overflow_y_scroll()
      .text_color(rgb(color))
      .child(gui::SharedString(std::move(text)));
}

gui::AnyElement diff_box(const std::string& call_id, const ToolDetail::Diff& diff) {
  gui::Div box = code_box("diff-" + call_id)
                     .px(rems(0.3125f))
                     .py(rems(0.375f))
                     .max_h(rems(16.25f))
                     .overflow_scroll()
                     .flex()
                     .flex_col();
  // Runs on across the excerpts, so the limit holds for the whole diff.
  size_t shown = 0;
  // Each excerpt is a half-open range [start, end) of indices into `diff.lines`.
  std::vector<Excerpt> excerpts = context_ranges(diff.lines, 2);
  for (size_t e = 0; e < excerpts.size(); ++e) {
    if (e > 0) {
      box.child(gui::div()
                    .h(rems(0.875f))
                    .text_color(rgb(ui::theme::faint))
                    .child(gui::SharedString("\u22ef")));
    }
    for (size_t i = excerpts[e].start; i < excerpts[e].end; ++i) {
      // Tested before a row is added: a diff with exactly 140 lines to show is drawn whole and
      // without the note, while the 141st line is replaced by the note and ends the box.
      if (shown == kDiffRows) {
        box.child(gui::div()
                      .text_color(rgb(ui::theme::muted))
                      .child(gui::SharedString("… more lines not shown")));
        return std::move(box);
      }
      ++shown;
      const text::DiffLine& line = diff.lines[i];
      const char* marker = " ";
      uint32_t color = ui::theme::text_dim;
      // Long lines do not wrap, and the box scrolls sideways to reach them.
      gui::Div row = gui::div().px(rems(0.25f)).rounded(rems(0.125f)).flex().whitespace_nowrap();
      if (line.kind == text::DiffLine::Kind::Added) {
        marker = "+";
        color = ui::theme::added_text;
        row.bg(rgb(ui::theme::success).with_alpha(0.15f));
      } else if (line.kind == text::DiffLine::Kind::Removed) {
        marker = "\u2212";
        color = ui::theme::removed_text;
        row.bg(rgb(ui::theme::error).with_alpha(0.15f));
      }
      // The marker sits in a column of fixed width, and unchanged lines put a space there, so the
      // text of all rows starts at the same place.
      box.child(std::move(row)
                    .text_color(rgb(color))
                    .child(gui::div().w(rems(0.75f)).flex_none().child(gui::SharedString(marker)))
                    .child(gui::SharedString(line.text)));
    }
  }
  return std::move(box);
}

}  // namespace

std::vector<ui::selectable::ParagraphText> entry_paragraphs(ChatId chat, size_t index,
                                                            const ChatEntry& entry,
                                                            const GroupOpen& group_open) {
  // Lists the paragraphs of an entry that can be selected, in the order they are drawn. It has to
  // mirror `render_reply` and `render_block`: the same items, the same ids and the same rules for
  // what is unfolded. If they drift apart, a paragraph on screen has no text here, or the other
  // way round. An entry that is neither a user's nor an assistant's gives an empty list.
  std::vector<ui::selectable::ParagraphText> out;
  if (const auto* user = std::get_if<ChatEntry::User>(&entry.kind)) {
    if (!user->text.empty()) out.push_back({user_text_id(chat, index), user->text});
    return out;
  }
  const auto* reply = std::get_if<ChatEntry::Assistant>(&entry.kind);
  if (!reply) return out;
  for (const Item& item : render_items(reply->blocks)) {
    // A folded group draws no selectable text and is left out. Without a `group_open` callback,
    // groups count as folded.
    if (item.group && !(group_open && group_open(item.first, item.end))) continue;
    for (size_t i = item.first; i < item.end; ++i) {
      const ReplyBlock& block = reply->blocks[i];
      if (const auto* t = std::get_if<ReplyBlock::Text>(&block.kind)) {
        // Uses the parse of the full text, even while the reveal still shows a shorter part of it.
        for (auto& p : ui::markdown::paragraph_texts(t->parsed, ids("a", {chat, index, i})))
          out.push_back(std::move(p));
      } else if (const auto* t = std::get_if<ReplyBlock::Thinking>(&block.kind)) {
        // Trimmed as in `render_block`, so the text under this id is the same in both places. A
        // thought whose `expanded` is unset counts as closed.
        const std::string body(text::trim(t->raw));
        if (t->expanded.value_or(false) && !body.empty())
          out.push_back({ids("think-text", {chat, index, i}), body});
      }
    }
  }
  return out;
}

bool AssistantPanel::group_open(ChatId chat, size_t entry, size_t first, bool by_default) const {
  // The map holds an entry for a group once its header has been clicked; until then the caller's
  // default decides. Calls that join the end of a group leave `first`, and with it the key,
  // unchanged.
  auto it = open_groups.find(std::tuple(chat, entry, first));
  return it == open_groups.end() ? by_default : it->second;
}

gui::AnyElement AssistantPanel::render_reply(Chat& chat, size_t index, gui::Window& window,
                                             Cx& cx) {
  // The entry at `index` must be an assistant's, as the pointer is used without a check.
  ChatEntry::Assistant& reply = *chat.entries[index].assistant();
  // Just the last entry can be the one in production; earlier replies keep their footer while the
  // chat runs.
  const bool running = chat.running() && index + 1 == chat.entries.size();
  // Collects what the Copy button hands out: the text blocks, separated by blank lines, without
  // thoughts or tool calls.
  std::string text;
  for (const ReplyBlock& b : reply.blocks) {
    if (const auto* t = std::get_if<ReplyBlock::Text>(&b.kind)) {
      if (!text.empty()) text += "\n\n";
      text += t->text;
    }
  }
  const std::string model(short_model_name(reply.model));

  gui::Div column = gui::div().flex().flex_col().gap(rems(0.5f));
  column.child(gui::div()
                   .flex()
                   .items_center()
                   .gap(rems(0.4375f))
                   .text_size(rems(0.71875f))
                   .font_weight(ui::theme::weight_medium)
                   .text_color(rgb(ui::theme::text_dim))
                   .child(gui::SharedString(model)));
  for (const Item& item : render_items(reply.blocks)) {
    column.child(item.group
                     ? tool_group_summary(chat, index, item.first, item.end, running, window, cx)
                     : render_block(chat, index, item.first, running, window, cx));
  }

  // A running reply ends with the live status row in place of the footer, so Copy and Regenerate
  // appear once it is done.
  if (running) {
    column.child(running_line_view(chat.id, cx));
    return std::move(column);
  }
  // A reply that ended without any block shows the model's name and nothing to copy or regenerate.
  if (reply.blocks.empty()) return std::move(column);

  // Parts that are missing are left out along with their separator: a model "nova-2" that took 65
  // s, without a usage label, reads "nova-2 · 1m 5s".
  std::string summary = model;
  if (reply.usage_label) summary += " · " + *reply.usage_label;
  if (reply.took) summary += " · " + format_took(seconds(*reply.took));
  gui::Div footer = gui::div().flex().flex_row().items_center().gap(rems(0.125f));
  footer.child(gui::div()
                   .flex_1()
                   .min_w(px(0))
                   .text_size(rems(0.65625f))
                   .text_color(rgb(ui::theme::faint))
                   .child(one_line(std::move(summary), 1)));
  if (!text.empty()) {
    footer.child(icon_label_button(gui::ElementId("copy-reply", static_cast<int64_t>(index)),
                                   ui::icon::IconName::copy, "Copy")
                     .on_click([text](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                       app.write_to_clipboard(gui::ClipboardItem::of_text(text));
                     }));
  }
  // Offered on the newest reply alone; `regenerate` is given no index.
  if (!chat.running() && index + 1 == chat.entries.size()) {
    footer.child(icon_label_button(gui::ElementId("regenerate", static_cast<int64_t>(index)),
                                   ui::icon::IconName::refresh, "Regenerate")
                     .on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&,
                                              gui::Window&, Cx& cx) { p.regenerate(cx); })));
  }
  column.child(std::move(footer));
  return std::move(column);
}

// ---- blocks ----

namespace {

// Steps the reveal of a streamed text by one frame; returns the number of characters
// fading in at its end.
uint64_t advance_reveal(ReplyBlock::Text& t, gui::Instant now) {
  ReplyBlock::TextView& v = t.view;
  // The first frame has no predecessor and counts as zero time. The cap of 0.1 s keeps a long
  // pause between frames from releasing a large piece of text at once.
  const float dt = v.last_frame
                       ? std::min(std::chrono::duration<float>(now - *v.last_frame).count(), 0.1f)
                       : 0.0f;
  v.last_frame = now;
  // Clamps the reveal in case the text is now shorter, then steps back to the start of a
  // character. Bytes of the form 10xxxxxx continue a UTF-8 character, and a cut in front of one
  // would split it. At the end of the text there is no byte to inspect, hence the test against the
  // size.
  size_t shown = std::min(t.reveal, t.text.size());
  while (shown > 0 && shown < t.text.size() &&
         (static_cast<unsigned char>(t.text[shown]) & 0xC0) == 0x80) {
    --shown;
  }
  // Counts characters, not bytes, since the speed below is given in characters per second.
  size_t remaining = 0;
  for (size_t at = shown; at < t.text.size(); at += text::decode_at(t.text, at).length) {
    ++remaining;
  }
  // The speed grows with the backlog and has a floor of 140 characters per second. At 1/60 s per
  // frame, 100 waiting characters go at 600 per second, or 10 in this frame. With 10 waiting the
  // floor applies and the budget is about 2.33: two are shown and 0.33 is carried on.
  const float budget = std::max(6.0f * static_cast<float>(remaining), 140.0f) * dt + v.carry;
  const auto n = budget > 0 ? static_cast<size_t>(budget) : 0;
  size_t advanced = 0;
  size_t p = shown;
  while (advanced < n && p < t.text.size()) {
    p += text::decode_at(t.text, p).length;
    ++advanced;
  }
  // Keeps the fraction for the next frame, as otherwise slow stretches would lose it each time.
  // Once the text has caught up it is dropped, so a wait for more text does not save up budget.
  v.carry = advanced == remaining ? 0 : budget - std::trunc(budget);
  t.reveal = p;
  // Newly shown characters lengthen the fading tail up to 28, and time shortens it by 70 per
  // second. When nothing new arrives, a full tail is gone after 0.4 s. The rounded result may be 0
  // while `v.fade` is still slightly above it, so callers test `v.fade` to learn whether the
  // animation goes on.
  v.fade = std::max(std::min(v.fade + static_cast<float>(advanced), 28.0f) - 70 * dt, 0.0f);
  return static_cast<uint64_t>(std::lround(v.fade));
}

}  // namespace

// The line's height: its label's line at 0.75 rem.
constexpr float kRunningLineRems = 0.75f * 1.618f;

gui::AnyElement AssistantPanel::running_line_view(ChatId chat, Cx& cx) {
  // Keeps a single status view and replaces it when another chat asks for one. The same view must
  // live on between draws, because it remembers in `wake` which timer it has set. It refers to the
  // panel weakly, since the panel holds the view.
  if (!running_line || running_line_chat != chat) {
    running_line_chat = chat;
    running_line =
        cx.create<RunningLine>([weak = cx.weak_self(), chat](gui::Context<RunningLine>&) {
          return RunningLine{weak, chat, std::nullopt};
        });
  }
  // The cached view is given its size here, so the height has to agree with the text size set in
  // `render_running_line`.
  gui::LayoutStyle style;
  style.width = gui::relative(1);
  style.height = rems(kRunningLineRems);
  return gui::AnyElement(gui::ViewElement(gui::AnyView(running_line).cached(style)));
}

// The clock shows whole seconds, rounded, and the words change on whole seconds.
constexpr gui::Duration kRunningLineStep = gui::milliseconds(500);

std::pair<gui::AnyElement, std::optional<gui::Instant>> AssistantPanel::render_running_line(
    ChatId id, Cx& cx) {
  // Returns the row together with the moment at which its words or clock may next differ, which
  // `RunningLine::render` turns into a timer. No moment is returned when the chat is gone, no
  // longer runs or does not end in an assistant's reply.
  const gui::Instant now = cx.now();
  Chat* chat = find_chat(id);
  if (!chat || !chat->running() || chat->entries.empty() || !chat->entries.back().assistant())
    return {gui::div(), std::nullopt};
  const gui::Instant started = chat->entries.back().assistant()->started;
  // The clock rounds, so it changes on half seconds, while the activity word changes on whole
  // ones; steps of 500 ms meet both. After 1.2 s, two steps have passed and the next change is due
  // at 1.5 s. A start that lies in the future counts as no step passed.
  const float elapsed = seconds(now - started);
  // The next step of the clock; a server's silence is named once it has lasted long enough.
  gui::Instant next = started + (std::max(now - started, gui::Duration{}) / kRunningLineStep + 1) *
                                    kRunningLineStep;
  bool silent = false;
  if (chat->request_unanswered_since) {
    const gui::Instant named = *chat->request_unanswered_since + kSilentServerTime;
    silent = now >= named;
    // While the silence is not yet long enough to be named, the moment it will be may come before
    // the next clock step, so the earlier of the two wins.
    if (!silent) next = std::min(next, named);
  }
  // The first reason that applies wins: an approval the user owes, then servers still starting,
  // then a silent server.
  std::string label = chat->pending_approval ? std::string("Waiting for you")
                      : chat->waiting_for_servers > 0
                          ? servers_waited_for(ai::mcp::status_snapshot(chat->root))
                      : silent ? std::string(kNothingArrived)
                               : std::string();
  // Covers the case without a special reason, and also the one where servers are waited for but
  // the snapshot no longer shows any of them starting.
  if (label.empty()) label = std::string(activity_word(static_cast<uint64_t>(elapsed))) + "…";
  gui::AnyElement line = gui::div()
                             .id("running-line")
                             .size_full()
                             .flex()
                             .items_center()
                             .gap(rems(0.4375f))
                             .text_size(rems(0.75f))
                             .child(gui::div().flex_none().child(ui::motion::sparkling(
                                 ui::icon::icon(ui::icon::IconName::sparkles, 0.75f,
                                                ui::uikit::opaque(ui::theme::accent)),
                                 "assistant-sparkle")))
                             .child(styled_text(std::move(label), ui::theme::muted))
                             .child(gui::div()
                                        .text_size(rems(0.6875f))
                                        .text_color(rgb(ui::theme::faint))
                                        .child(gui::SharedString(format_took(elapsed))));
  return {std::move(line), next};
}

gui::AnyElement RunningLine::render(gui::Window&, gui::Context<RunningLine>& cx) {
  // The panel may be gone before this view, in which case the row is empty and no timer is set.
  auto strong = panel.upgrade();
  if (!strong) return gui::div();
  auto [line, changes] = strong->update(cx.app(), [&](AssistantPanel& p, AssistantPanel::Cx& pcx) {
    return p.render_running_line(chat, pcx);
  });
  // A reply that no longer runs changes no more with the time.
  if (changes && wake != changes) {
    // `wake` holds the moment a timer is already set for. Other redraws before that moment arrive
    // at the same value and skip this block, so timers do not pile up.
    const gui::Instant next = *changes;
    wake = next;
    cx.spawn([next](gui::WeakEntity<RunningLine> weak, gui::App& app) -> gui::Task<> {
        co_await app.timer(next - app.now());
        weak.update(app, [next](RunningLine& l, gui::Context<RunningLine>& cx) {
          // A later draw may have set a timer for another moment; this one is then out of date and
          // leaves the redraw to its successor.
          if (l.wake != next) return;
          // Cleared before the redraw, so that a draw which arrives at the same moment again can
          // still set a timer for it.
          l.wake.reset();
          cx.notify();
        });
      }).detach();
  }
  return std::move(line);
}

gui::AnyElement AssistantPanel::render_block(Chat& chat, size_t entry, size_t index, bool live,
                                             gui::Window& window, Cx& cx) {
  // Holds a mutable reference because drawing a text block also moves its reveal forward.
  ReplyBlock& block = chat.entries[entry].assistant()->blocks[index];
  if (auto* t = std::get_if<ReplyBlock::Text>(&block.kind)) {
    uint64_t fade = 0;
    const std::vector<ui::markdown::Block>* blocks = &t->parsed;
    // Text that is fully shown and has finished fading skips the animation and is drawn from its
    // full parse.
    if (t->reveal < t->text.size() || t->view.fade > 0) {
      fade = advance_reveal(*t, cx.now());
      // Looks at the state after the step, so frames are requested as long as something still
      // moves and stop by themselves afterwards.
      if (t->reveal < t->text.size() || t->view.fade > 0) window.request_animation_frame();
      if (t->reveal < t->text.size()) {
        // The shown part only grows while the text streams, so its parse is kept too.
        t->view.shown_parse.update(std::string_view(t->text).substr(0, t->reveal), t->view.shown);
        blocks = &t->view.shown;
      } else {
        // The whole text is visible now and its full parse takes over, so the parse of the partial
        // text can go.
        t->view.shown.clear();
        t->view.shown_parse = {};
      }
    }
    ui::markdown::MarkdownStyle style;
    // Must be the prefix that `entry_paragraphs` uses, since the selection finds its text by these
    // ids.
    style.id_prefix = ids("a", {chat.id, entry, index});
    style.selection = selection;
    style.group = entry;
    style.fade_chars = fade;
    style.font_size = 13;
    style.text_color = ui::theme::text;
    style.muted_color = ui::theme::text_dim;
    const std::string prefix = ids("copy", {chat.id, entry, index});
    return ui::markdown::render(
        *blocks, style, window,
        [prefix](size_t number, const std::string& code) -> std::optional<gui::AnyElement> {
          // The block's number completes the id, so several code blocks in one text have separate
          // buttons: "copy-3-0-2-1". The code is copied into the handler, which outlives the
          // reference passed in.
          return icon_label_button(gui::ElementId(prefix + "-" + std::to_string(number)),
                                   ui::icon::IconName::copy, "Copy")
              .h(rems(1.125f))
              .on_click([code](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                app.write_to_clipboard(gui::ClipboardItem::of_text(code));
              });
        });
  }
  if (auto* t = std::get_if<ReplyBlock::Thinking>(&block.kind)) {
    const std::string caption = thinking_caption(*t, live);
    const bool now_thinking = caption == "Thinking…";
    // Thoughts start out folded: an unset `expanded` counts as closed.
    const bool open = t->expanded.value_or(false);
    const std::string body(text::trim(t->raw));
    gui::Div header =
        disclosure_header(ids("think", {chat.id, entry, index}))
            .child(ui::icon::icon(
                ui::icon::IconName::brain, 0.75f,
                ui::uikit::opaque(now_thinking ? ui::theme::accent : ui::theme::muted)));
    if (now_thinking) {
      header.child(styled_text(caption, ui::theme::muted));
    } else {
      header.child(gui::SharedString(caption));
    }
    header.child(ui::motion::disclosure_chevron(ids("think-chevron", {chat.id, entry, index}), open,
                                                0.625f, ui::uikit::opaque(ui::theme::muted)));
    // Hands over the state that was drawn, so the toggle reverses what the user saw. The chat is
    // named by its id, because the reference may no longer hold when the click arrives.
    header.on_click(cx.listener([id = chat.id, entry, index, open](
                                    AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                    Cx& cx) { p.toggle_thinking(id, entry, index, open, cx); }));
    gui::Div column = gui::div().flex().flex_col().gap(rems(0.3125f)).child(std::move(header));
    // A thought without visible text can be open and still show nothing but its header.
    if (open && !body.empty()) {
      column.child(ui::motion::animate_in(
          ids("think-open", {chat.id, entry, index}), -5,
          gui::div()
              .ml(rems(0.3125f))
              .pl(rems(0.75f))
              .border_l(px(2))
              .border_color(ui::theme::wash)
              .text_size(rems(0.71875f))
              .line_height(rems(1.0625f))
              .text_color(rgb(ui::theme::muted))
              .child(ui::markdown::text_element(selection,
                                                ids("think-text", {chat.id, entry, index}),
                                                gui::SharedString(body))
                         .in_group(entry))));
    }
    return std::move(column);
  }

  // Text and thinking have returned above, so the block is taken to be a tool call; `std::get`
  // throws if it is anything else.
  const auto& tool = std::get<ReplyBlock::Tool>(block.kind);
  // A call that waits for approval gets the full card even when it is folded, as the buttons are
  // on the card.
  if (tool.state.kind == Kind::AwaitingApproval || tool.expanded) {
    return render_tool_call(chat, tool, cx);
  }
  const std::string& caption = tool_caption(tool);
  // Splits the caption at the first space so the verb can be set in a heavier weight: "Read
  // src/main.cpp" gives "Read" and "src/main.cpp". A caption of one word is all verb, with an
  // empty object.
  const size_t space = caption.find(' ');
  std::string verb = caption.substr(0, space);
  std::string object = space == std::string::npos ? "" : caption.substr(space + 1);
  gui::Div row = gui::div()
                     .id("row-" + std::to_string(chat.id) + "-" + tool.call_id)
                     .h(rems(1.5f))
                     .px(rems(0.375f))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.4375f))
                     .rounded(rems(0.3125f))
                     .text_size(rems(0.75f));
  // The hover look and the hand cursor mark rows with something to unfold: a detail, or the error
  // of a failed call.
  if (tool.state.kind == Kind::Failed || tool.detail)
    row = hover_subtle_bg(std::move(row).cursor_pointer());
  row.on_click(
      cx.listener([call = tool.call_id](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                        Cx& cx) { p.toggle_tool_block(call, cx); }));
  row.child(ui::icon::icon(tool_icon(tool.name), 0.75f, ui::uikit::opaque(ui::theme::muted)))
      .child(gui::div()
                 .flex_none()
                 .font_weight(ui::theme::weight_medium)
                 .text_color(rgb(ui::theme::text_dim))
                 .child(gui::SharedString(std::move(verb))));
  gui::Div object_box =
      gui::div().flex_1().min_w(px(0)).overflow_hidden().text_color(rgb(ui::theme::muted));
  if (runs_command(tool.name)) {
    object_box.font_family(settings::code_font()).text_size(rems(0.71875f));
  }
  // While the call is being prepared or runs, the object carries the moving light band and is
  // clipped at the edge of its box; afterwards it is still and ends in "…" when too long.
  if (tool.state.kind == Kind::Preparing || tool.state.kind == Kind::Running) {
    object_box.whitespace_nowrap().child(styled_text(std::move(object), ui::theme::muted));
  } else {
    object_box.child(one_line(std::move(object), 1.5f));
  }
  row.child(std::move(object_box));
  if (tool.detail) {
    if (const auto* d = std::get_if<ToolDetail::Diff>(&tool.detail->kind))
      row.child(line_counts(*d));
  }
  // A finished call gets no mark here, as its caption in the past tense already says so.
  if (tool.state.kind == Kind::Failed) {
    row.child(ui::icon::icon(ui::icon::IconName::alert_circle, 0.75f,
                             ui::uikit::opaque(ui::theme::error)));
  } else if (tool.state.kind == Kind::Skipped || tool.state.kind == Kind::Queued) {
    row.child(
        gui::div()
            .text_size(rems(0.65625f))
            .text_color(rgb(ui::theme::faint))
            .child(gui::SharedString(tool.state.kind == Kind::Queued ? kWaiting : "Skipped")));
  }
  return std::move(row);
}

namespace {

// The state at the end of a tool call's header: a spinner, an alert, a check, or the
// reason it was skipped.
gui::Div tool_status(const ReplyBlock::Tool& tool, const std::string& key) {
  gui::Div status = gui::div().flex_none().flex().items_center();
  switch (tool.state.kind) {
    case Kind::Preparing:
    case Kind::Running:
      status.child(ui::icon::spinner("spin-" + key, 12));
      break;
    case Kind::AwaitingApproval:
      status.child(ui::icon::icon(ui::icon::IconName::alert_circle, 0.8125f,
                                  ui::uikit::opaque(ui::theme::warning)));
      break;
    case Kind::Done:
      status.child(ui::icon::icon(ui::icon::IconName::check, 0.8125f,
                                  ui::uikit::opaque(ui::theme::success)));
      break;
    case Kind::Failed:
      status.child(ui::icon::icon(ui::icon::IconName::alert_circle, 0.8125f,
                                  ui::uikit::opaque(ui::theme::error)));
      break;
    case Kind::Queued:
      status.text_size(rems(0.65625f))
          .text_color(rgb(ui::theme::muted))
          .child(gui::SharedString(kWaiting));
      break;
    case Kind::Skipped:
      status.text_size(rems(0.65625f))
          .text_color(rgb(ui::theme::muted))
          .child(gui::SharedString(tool.state.text));
      break;
  }
  return status;
}

// The header: the tool's icon and label, the diff's line counts, the state and, when
// there is more to show, the chevron; a click folds the card or unfolds it.
gui::Div tool_header(const ReplyBlock::Tool& tool, const std::string& key, bool clickable,
                     const ToolDetail::Diff* diff, AssistantPanel::Cx& cx) {
  // Decides just how the caption is written; whether a click can unfold anything comes in through
  // `clickable`.
  const bool waiting = tool.state.kind == Kind::AwaitingApproval;
  gui::Div header =
      gui::div().h(rems(1.875f)).px(rems(0.5625f)).flex().flex_row().items_center().gap(rems(0.5f));
  if (clickable) header = hover_subtle_bg(std::move(header).cursor_pointer());
  header.on_click(cx.listener(
      [call = tool.call_id](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                            AssistantPanel::Cx& cx) { p.toggle_tool_block(call, cx); }));
  header.child(
      ui::icon::icon(tool_icon(tool.name), 0.8125f, ui::uikit::opaque(ui::theme::text_dim)));
  gui::Div label =
      gui::div().flex_1().min_w(px(0)).overflow_hidden().whitespace_nowrap().text_size(rems(0.75f));
  // Uses the plain label, which is also what `tool_caption` returns for these two states.
  if (tool.state.kind == Kind::Preparing || tool.state.kind == Kind::Running) {
    label.child(styled_text(tool.label, ui::theme::text_secondary));
  } else {
    // A call that waits for approval names what it asks to do, nothing in it hidden.
    const std::string& caption = tool_caption(tool);
    label.text_color(rgb(ui::theme::text_secondary))
        .child(one_line(waiting ? text::reveal_invisible(caption).text : caption, 1.125f));
  }
  header.child(std::move(label));
  // `diff` is null unless the call's detail is a diff.
  if (diff) header.child(line_counts(*diff));
  header.child(tool_status(tool, key));
  if (clickable) {
    header.child(ui::motion::disclosure_chevron("tool-chevron-" + key, tool.expanded, 0.625f,
                                                ui::uikit::opaque(ui::theme::muted)));
  }
  return header;
}

// What the note after the buttons says: where the call runs and, for a long text, that
// the box scrolls.
std::string approval_note_line(const ReplyBlock::Tool& tool, const ApprovalText& text) {
  // The test for MCP tools comes first. A tool that matches none of the cases gets no note on
  // where it runs, and the line may then be empty or hold just the part about scrolling.
  std::string note = is_mcp(tool.name)                ? "Runs on an MCP server"
                     : tool.name == "run_in_terminal" ? "Runs in your terminal"
                     : tool.name == "run_command"     ? "Runs in the project folder"
                                                      : "";
  if (text.pieces.size() > kNotedLines) {
    if (!note.empty()) note += " \u00b7 ";
    // With both parts the line reads, for example, "Runs in the project folder · 40 lines: scroll
    // the box to read them all".
    note += std::to_string(text.lines) + " lines: scroll the box to read them all";
  }
  return note;
}

// The approving button's word: the verb of what the card asks ("Write", "Read", "Run");
// an MCP tool's or an unknown tool's call is run.
std::string approve_word(const ReplyBlock::Tool& tool) {
  // Takes the first word of the request: "Write src/main.cpp" gives "Write", and a label without a
  // space is used whole. MCP tools, tools that `find_tool` does not know and calls without a
  // request text get "Run".
  if (is_mcp(tool.name) || !ai::agent::find_tool(tool.name) || tool.ask_label.empty()) return "Run";
  return tool.ask_label.substr(0, tool.ask_label.find(' '));
}

// What a call waiting for approval would run or change, and its approving button, Allow
// everything and Skip.
gui::Div approval_box(std::shared_ptr<const ApprovalText> text, const std::string& note,
                      const ReplyBlock::Tool& tool, AssistantPanel::Cx& cx) {
  // Turns a panel method that takes a call id into a click handler, so the three buttons share one
  // form. The id is captured by value, as `tool` may be gone by the time of the click.
  auto on = [call =
                 tool.call_id](void (AssistantPanel::*op)(std::string_view, AssistantPanel::Cx&)) {
    return [call, op](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                      AssistantPanel::Cx& cx) { (p.*op)(call, cx); };
  };
  gui::Div box = gui::div().flex().flex_col().px(rems(0.5625f)).pb(rems(0.5625f)).gap(rems(0.5f));
  if (!note.empty()) {
    box.child(gui::div()
                  .text_size(rems(0.71875f))
                  .text_color(rgb(ui::theme::warning))
                  .child(gui::SharedString(note)));
  }
  // Has to be computed before `text` is moved into the box in the next statement.
  const std::string where = approval_note_line(tool, *text);
  // What the user approves reads whole and in the order it runs: long runs break
  // anywhere, and what would draw nothing or reorder its neighbours shows as an escape.
  return box.child(approval_text_box(std::move(text), tool.call_id))
      .child(gui::div()
                 .flex()
                 .flex_row()
                 .flex_wrap()
                 .items_center()
                 .gap(rems(0.375f))
                 .child(filled_button("approve-command", approve_word(tool), ui::theme::run,
                                      ui::theme::run_hover)
                            .on_click(cx.listener(on(&AssistantPanel::approve_tool_call))))
                 .child(text_button("always-allow", "Allow everything (full access)",
                                    ui::theme::warning)
                            .on_click(cx.listener(on(&AssistantPanel::always_allow))))
                 .child(text_button("skip-command", "Skip", ui::theme::text_secondary)
                            .on_click(cx.listener(on(&AssistantPanel::skip_tool_call))))
                 .child(gui::div()
                            .text_size(rems(0.65625f))
                            .text_color(rgb(ui::theme::muted))
                            .child(gui::SharedString(where))));
}

// The text a waiting card approves, kept across frames while it stays the same.
std::shared_ptr<const ApprovalText> approved_text(AssistantPanel& p, const ReplyBlock::Tool& tool) {
  std::string text;
  if (tool.detail) {
    if (const auto* a = std::get_if<ToolDetail::Asked>(&tool.detail->kind)) text = a->summary;
  }
  // The prompt sign is part of the compared and shown text. A call without an `Asked` detail
  // leaves an empty text, or the bare sign for a command.
  if (runs_command(tool.name)) text = "$ " + text;
  // Creates an empty slot on the first draw of this call, which the test below then fills. Later
  // draws reuse the prepared text as long as its source is unchanged, and build a new one when the
  // request differs.
  std::shared_ptr<const ApprovalText>& kept = p.approval_texts[tool.call_id];
  if (!kept || kept->source != text) {
    kept = std::make_shared<const ApprovalText>(ApprovalText::of(std::move(text)));
  }
  return kept;
}

// What a card asked or ran, over the output it has.
gui::AnyElement command_box(const ReplyBlock::Tool& tool, const std::string& asked,
                            const std::string& output) {
  // Shortens the output alone; what was asked stays complete above it.
  return detail_box(tool.call_id,
                    (runs_command(tool.name) ? "$ " : "") + asked + "\n" +
                        ai::tools::elide_middle(output, kDetailBudget),
                    ui::theme::tool_output);
}

// The unfolded card's detail: the output, the command with its output, what the card
// asked, the diff, the plan, or the error of a call that failed before it gave any.
gui::AnyElement tool_detail(const ReplyBlock::Tool& tool, const ToolDetail::Diff* diff) {
  // Starts as an empty element, which remains when there is no detail and the call has not failed.
  gui::AnyElement content = gui::div();
  if (!tool.detail) {
    // The error text is shown when no detail exists; a failed call that has one shows the detail
    // instead.
    if (tool.state.kind == Kind::Failed)
      content = detail_box(tool.call_id, tool.state.text, ui::theme::error);
  } else if (const auto* t = std::get_if<ToolDetail::Text>(&tool.detail->kind)) {
    content = detail_box(tool.call_id, ai::tools::elide_middle(t->text, kDetailBudget),
                         ui::theme::tool_output);
  } else if (const auto* c = std::get_if<ToolDetail::Command>(&tool.detail->kind)) {
    content = command_box(tool, c->command, c->output);
  } else if (const auto* a = std::get_if<ToolDetail::Asked>(&tool.detail->kind)) {
    content = command_box(tool, a->summary, "");
  } else if (diff) {
    content = diff_box(tool.call_id, *diff);
  } else if (const auto* todos = std::get_if<ToolDetail::Todos>(&tool.detail->kind)) {
    // `false` leaves the step in progress without its tint, as a card shows a record of the plan.
    content = gui::div().mx(rems(0.5625f)).mb(rems(0.5625f)).child(todo_rows(todos->todos, false));
  }
  return content;
}

// The footer: open the changed file, revert the change or say it was reverted; none
// when there is nothing of these.
std::optional<gui::Div> tool_footer(const AssistantPanel& p, const Chat& chat,
                                    const ReplyBlock::Tool& tool, const std::string& key,
                                    const ToolDetail::Diff* diff, AssistantPanel::Cx& cx) {
  gui::Div footer = gui::div().flex().flex_row().px(rems(0.5625f)).pb(rems(0.5f)).gap(rems(0.375f));
  bool any = false;
  if (diff && p.project) {
    // The diff's path is joined to the project's root; by the rules of `std::filesystem`, an
    // absolute path would replace the root.
    std::filesystem::path file = p.project->first / diff->path;
    std::error_code ec;
    // Checked on each draw, so Open disappears when the file has been deleted or its status cannot
    // be read. The overload with an error code reports such failures without throwing.
    if (std::filesystem::status(file, ec).type() != std::filesystem::file_type::not_found && !ec) {
      any = true;
      footer.child(text_button("open-" + key, "Open", ui::theme::text_secondary)
                       .on_click(cx.listener(
                           [file](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                  AssistantPanel::Cx& cx) { p.open_tool_path(file, cx); })));
    }
  }
  // Looked up by call id and independent of the diff and the project, so Revert can appear without
  // Open. Once a change is reverted, a plain word takes the button's place.
  if (auto it = chat.file_changes.find(tool.call_id); it != chat.file_changes.end()) {
    any = true;
    if (it->second.reverted) {
      footer.child(gui::div()
                       .h(rems(1.375f))
                       .flex()
                       .items_center()
                       .text_size(rems(0.6875f))
                       .text_color(rgb(ui::theme::muted))
                       .child(gui::SharedString("Reverted")));
    } else {
      footer.child(
          text_button("revert-" + key, "Revert", ui::theme::text_secondary)
              .on_click(cx.listener([call = tool.call_id](AssistantPanel& p, const gui::ClickEvent&,
                                                          gui::Window&, AssistantPanel::Cx& cx) {
                p.revert_file_change(call, cx);
              })));
    }
  }
  // Returning nothing spares the card an empty row with its padding.
  if (!any) return std::nullopt;
  return footer;
}

}  // namespace

gui::AnyElement AssistantPanel::render_tool_call(const Chat& chat, const ReplyBlock::Tool& tool,
                                                 Cx& cx) {
  // The chat's id is part of the key, so equal call ids in two chats do not share element ids.
  const std::string key = std::to_string(chat.id) + "-" + tool.call_id;
  const bool waiting = tool.state.kind == Kind::AwaitingApproval;
  // The same condition that gives the one-line row in `render_block` its hover look.
  const bool clickable = tool.detail.has_value() || tool.state.kind == Kind::Failed;
  // Points into `tool`, and is handed to the header, the detail and the footer so that none of
  // them has to test the variant again.
  const ToolDetail::Diff* diff =
      tool.detail ? std::get_if<ToolDetail::Diff>(&tool.detail->kind) : nullptr;
  gui::Div card = gui::div()
                      .id("tool-" + key)
                      .flex()
                      .flex_col()
                      .overflow_hidden()
                      .rounded(rems(0.5f))
                      .border(px(1))
                      .border_color(waiting ? ui::theme::wash_vivid : ui::theme::wash)
                      .bg(ui::theme::wash_faint)
                      .child(tool_header(tool, key, clickable, diff, cx));
  // A waiting card shows the request and its buttons and returns here, so neither the detail nor
  // the footer appears, whatever `expanded` says.
  if (waiting) {
    auto note = approval_notes.find(tool.call_id);
    return card.child(approval_box(approved_text(*this, tool),
                                   note == approval_notes.end() ? std::string() : note->second,
                                   tool, cx));
  }
  // Both callers draw a call that is not waiting as a card just while it is expanded; folding it
  // brings back the one-line row.
  if (tool.expanded) {
    card.child(ui::motion::animate_in("tool-detail-" + key, -5, tool_detail(tool, diff)));
  }
  if (std::optional<gui::Div> footer = tool_footer(*this, chat, tool, key, diff, cx)) {
    card.child(std::move(*footer));
  }
  return std::move(card);
}

gui::AnyElement AssistantPanel::tool_group_summary(Chat& chat, size_t entry, size_t first,
                                                   size_t end, bool live, gui::Window& window,
                                                   Cx& cx) {
  const std::vector<ReplyBlock>& blocks = chat.entries[entry].assistant()->blocks;
  // The views point into the blocks' own strings, so they hold only as long as the blocks are left
  // alone, which is the case until the summary is built.
  std::vector<std::string_view> names, not_run;
  bool thought = false;
  size_t failed = 0, running = 0, waiting = 0;
  for (size_t i = first; i < end; ++i) {
    if (const auto* t = std::get_if<ReplyBlock::Tool>(&blocks[i].kind)) {
      // Sorts each call into one count of the summary. Preparing counts as waiting, since nothing
      // runs yet. A failed call did run, so it is among the names and is counted once more in
      // `failed`: two finished commands and a failed one give three names, and the header ends in
      // "· 1 failed".
      switch (t->state.kind) {
        case Kind::Running:
          ++running;
          break;
        case Kind::Preparing:
        case Kind::Queued:
        case Kind::AwaitingApproval:
          ++waiting;
          break;
        case Kind::Failed:
          ++failed;
          names.push_back(t->name);
          break;
        case Kind::Done:
          names.push_back(t->name);
          break;
        case Kind::Skipped:
          not_run.push_back(t->state.text);
          break;
      }
    } else {
      // `render_items` puts no text block into a group, so what is not a tool call is a thought.
      thought = true;
    }
  }
  std::string summary = tool_run_summary(thought, names, running, waiting, not_run);

  const auto key = std::tuple(chat.id, entry, first);
  // By default a group is open while the reply runs and the group is its last item. It folds by
  // itself when text follows or the reply ends, unless a click has set its state.
  const bool open = group_open(chat.id, entry, first, live && end == blocks.size());
  const std::string suffix = ids("", {chat.id, entry, first});
  gui::Div header = disclosure_header("group" + suffix);
  header
      .child(ui::motion::disclosure_chevron("group-chevron" + suffix, open, 0.625f,
                                            ui::uikit::opaque(ui::theme::muted)))
      .child(gui::SharedString(summary));
  if (failed > 0) {
    header.child(gui::div()
                     .text_color(rgb(ui::theme::error))
                     .child(gui::SharedString("· " + std::to_string(failed) + " failed")));
  }
  header.on_click(
      cx.listener([key, open](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, Cx& cx) {
        // Stores the opposite of the state that was drawn. From then on this value replaces the
        // default, so a group opened by hand stays open after the reply ends.
        p.open_groups[key] = !open;
        cx.notify();
      }));
  gui::Div column = gui::div().flex().flex_col().gap(rems(0.375f)).child(std::move(header));
  if (!open) {
    // Calls that wait for approval are drawn under the header of a folded group too; otherwise the
    // reply would wait for buttons that are out of sight.
    for (size_t i = first; i < end; ++i) {
      const auto* t = std::get_if<ReplyBlock::Tool>(&blocks[i].kind);
      if (t && t->state.kind == Kind::AwaitingApproval)
        column.child(render_tool_call(chat, *t, cx));
    }
    return std::move(column);
  }
  gui::Div inner = gui::div()
                       .ml(rems(0.25f))
                       .pl(rems(0.6875f))
                       .border_l(px(1))
                       .border_color(ui::theme::wash_strong)
                       .flex()
                       .flex_col()
                       .gap(rems(0.125f));
  for (size_t i = first; i < end; ++i) {
    const auto* t = std::get_if<ReplyBlock::Tool>(&blocks[i].kind);
    // `render_block` would pick the card for these calls as well; drawing it here adds the
    // entrance motion and some space above and below. The other blocks become plain rows or
    // thoughts.
    if (t && (t->state.kind == Kind::AwaitingApproval || t->expanded)) {
      inner.child(ui::motion::animate_in(
          "tool-open-" + std::to_string(chat.id) + "-" + t->call_id, -5,
          gui::div().py(rems(0.1875f)).child(render_tool_call(chat, *t, cx))));
    } else {
      inner.child(render_block(chat, entry, i, live, window, cx));
    }
  }
  column.child(ui::motion::animate_in("group-open" + suffix, -5, std::move(inner)));
  return std::move(column);
}

}  // namespace workspace::assistant
