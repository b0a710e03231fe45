// The bottom panel's bar, shared by the terminal and the problems side: the drag grip,
// the five tabs under a sliding highlight with their counts, the terminal tabs, and the
// actions of the tab in front.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/config.h"
#include "terminal/terminal.h"
#include "ui/icon.h"
#include "ui/shortcut_label.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/parts.h"
#include "workspace/bottom_panel/review_view.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/change_rows.h"
#include "workspace/dock/root.h"
#include "workspace/dock/view.h"
#include "workspace/editor_area.h"
#include "workspace/facts.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/git_panel/root.h"
#include "workspace/give_way.h"
#include "workspace/history_panel/root.h"
#include "workspace/kit.h"
#include "workspace/on_root.h"
#include "workspace/palette/root.h"
#include "workspace/problems/list.h"
#include "workspace/terminal_panel/root.h"
#include "workspace/terminal_panel/view.h"

using workspace::terminal_panel::render_terminal_tabs;

namespace workspace {

namespace {

using bottom_panel::BottomTab;
using gui::px;
using gui::rems;
using gui::rgb;
using ui::icon::IconName;
using Cx = gui::Context<Orvane>;

// A tab is 6 rem wide with 0.125 rem between two tabs: half of it on each side of each,
// so that every tab and its share of the gaps take a fifth of the strip.
constexpr float kTabRem = 6;
constexpr float kTabSideRem = 0.0625f;
// What the bar takes beside the tab strip: its padding, the grip, the gaps and the
// buttons that stay, in rem.
constexpr float kBarFixedRem = 0.625f + 0.75f + 0.75f + 6 * 0.5f + 2 * 1.375f + 0.5f;
// The tab strip's share of a shortage, per pixel, against 1 for the other parts.
constexpr float kStripShrink = 0.01f;

gui::Div bar_icon_button(const char* id, IconName glyph) {
  return icon_button(id, glyph, 0.75f, ui::theme::text_secondary).size(rems(1.375));
}

gui::Div tab_frame(gui::ElementId id, bool active, float width) {
  // A bar too narrow for the five tabs narrows them (see `tab_widths`); what the measuring
  // missed still shrinks them all, their labels ending in "…".
  gui::Div tab = gui::div()
                     .id(std::move(id))
                     .w(px(width))
                     .min_w(px(0))
                     .mx(rems(kTabSideRem))
                     .h(rems(1.375))
                     .flex_shrink()
                     .flex()
                     .items_center()
                     .justify_center()
                     .rounded(rems(0.375))
                     .cursor_pointer();
  if (active) return std::move(tab).text_color(rgb(ui::theme::text_secondary));
  return style::hover_ground(std::move(tab).text_color(rgb(ui::theme::text_dim)));
}

// The count a tab of the problems side shows, if any.
std::optional<size_t> tab_count(const Orvane& ws, BottomTab tab,
                                const std::vector<problems::ProblemGroup>& groups) {
  const auto& s = bottom_panel::state(ws);
  switch (tab) {
    case BottomTab::Problems: {
      size_t total = 0;
      for (const auto& g : groups) total += g.diagnostics.size();
      if (total > 0) return total;
      return std::nullopt;
    }
    case BottomTab::Changes:
      if (s.changes.loaded() && !s.changes.files.empty()) return s.changes.files.size();
      return std::nullopt;
    case BottomTab::AiReview:
      if (const auto* done = s.review.done(); done && !done->findings.empty())
        return done->findings.size();
      return std::nullopt;
    case BottomTab::History:
      return std::nullopt;
  }
  return std::nullopt;
}

gui::AnyElement grip_handle(Cx& cx) {
  gui::Div grip = gui::div().w(rems(0.5)).flex_none().flex().flex_row().flex_wrap().gap(px(2));
  for (int i = 0; i < 6; ++i) grip.child(dock::grip_dot());
  return dock::drag_source(PanelKind::Terminal, "terminal-drag", cx)
      .h_full()
      .flex_none()
      .flex()
      .items_center()
      .px(rems(0.125))
      .child(std::move(grip));
}

// The width of the bar the bottom panel shows, in px: its dock's, or the centre's.
float bar_width(const Orvane& ws, gui::Window& window) {
  const std::vector<DockedPanel> entries = dock::effective_dock_layout(ws, window);
  const float rem = window.rem_size();
  for (const DockedPanel& e : entries)
    if (e.kind == PanelKind::Terminal && (e.side == DockSide::Left || e.side == DockSide::Right))
      return e.width * rem / 16;
  return shown_centre_px(ws, window);
}

// The five tabs' widths in px: 6 rem each with room; else an equal share while that
// holds every label; else the tab in front keeps its label and the others share the rest.
std::vector<float> tab_widths(const std::vector<float>& labels, size_t active, float room,
                              float rem) {
  const float side = 2 * kTabSideRem * rem;
  const size_t n = labels.size();
  const float full = kTabRem * rem;
  const float share = std::max(0.f, room / float(n) - side);
  if (share >= full) return std::vector<float>(n, full);
  if (share >= *std::max_element(labels.begin(), labels.end())) return std::vector<float>(n, share);
  std::vector<float> widths(n, 0);
  widths[active] = std::min(labels[active], std::max(0.f, room - side));
  const float rest = room - widths[active] - side;
  for (size_t i = 0; i < n; ++i)
    if (i != active) widths[i] = std::max(0.f, rest / float(n - 1) - side);
  return widths;
}

// The tab at a place of the strip: the terminal's, then the problems side's.
gui::ElementId bottom_tab_id(size_t place) {
  if (place == 0) return "bottom-tab-terminal";
  return gui::ElementId("problems-tab", int64_t(place - 1));
}

// The highlight of the tab in front, sliding between two tabs' places while p lies between
// them. It is drawn where the tabs were laid out, which a bar short of room squeezes
// beyond the widths they were given.
gui::AnyElement highlight(float p, size_t tabs, float rem) {
  return gui::canvas([](gui::Bounds, gui::PaintContext&, gui::App&) { return std::any(); },
                     [p, tabs, rem](gui::Bounds, std::any&, gui::PaintContext& cx, gui::App&) {
                       const size_t below = std::min(size_t(p), tabs - 1);
                       const auto from = cx.laid_out_bounds(bottom_tab_id(below));
                       const auto to =
                           cx.laid_out_bounds(bottom_tab_id(std::min(below + 1, tabs - 1)));
                       if (!from || !to) return;
                       const float f = p - float(below);
                       const float left = from->left() + f * (to->left() - from->left());
                       const float right = from->right() + f * (to->right() - from->right());
                       gui::Quad q;
                       q.bounds = {{left, from->top()}, {right - left, from->size.height}};
                       q.radii = gui::Corners<float>::all(0.375f * rem);
                       q.background = rgb(ui::theme::control);
                       cx.paint_quad(q);
                     })
      .absolute()
      .top(px(0))
      .left(px(0))
      .size_full();
}

// The five tabs' counts, and the width each tab needs for its label and count as drawn.
struct TabNeeds {
  std::vector<std::optional<size_t>> counts;
  std::vector<float> widths;
  // The least the strip takes with every label whole: its tabs at the widest of them.
  float whole(float rem) const {
    const float widest = *std::max_element(widths.begin(), widths.end());
    return float(widths.size()) * (widest + 2 * kTabSideRem * rem);
  }
};

TabNeeds tab_needs(const Orvane& ws, const std::vector<problems::ProblemGroup>& groups,
                   gui::Window& window) {
  const float rem = window.rem_size();
  const float text = 0.71875f * rem, pad = 0.75f * rem;
  std::vector<std::string> labels{"Terminal"};
  TabNeeds needs{{std::nullopt}, {}};
  for (BottomTab tab : bottom_panel::kBottomTabs) {
    labels.push_back(bottom_panel::tab_label(tab));
    needs.counts.push_back(tab_count(ws, tab, groups));
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    float w = text_width(window, labels[i], text) + pad;
    if (needs.counts[i])
      w += 0.3125f * rem + text_width(window, std::to_string(*needs.counts[i]), text);
    needs.widths.push_back(w);
  }
  return needs;
}

// `room` is what the strip has once the bar's grip, buttons, gaps and the actions it keeps
// are taken.
gui::AnyElement tab_strip(const Orvane& ws, uint32_t position, const TabNeeds& needs, float room,
                          gui::Window& window, Cx& cx) {
  const auto& s = bottom_panel::state(ws);
  const gui::Instant now = cx.now();
  const float p = bottom_panel::slide_position(s.tab_slide, position, now);
  if (p != float(position)) window.request_animation_frame();
  const float rem = window.rem_size();
  const std::vector<float>& need = needs.widths;
  const auto& counts = needs.counts;
  const std::vector<float> widths = tab_widths(need, position, room, rem);
  // The tabs keep their room longest: the hints and the actions beside them give way first
  // (`kept_actions`).
  gui::Div strip =
      gui::div().relative().min_w(px(0)).flex_shrink(kStripShrink).flex().flex_row().items_center();
  strip.child(highlight(p, widths.size(), rem));
  const auto weak = cx.weak_self();
  strip.child(tab_frame(bottom_tab_id(0), position == 0, widths[0])
                  .gap(rems(0.375))
                  .on_click(on_root(weak,
                                    [](Orvane& o, gui::Window& w, Cx& cx) {
                                      if (!terminal_open(o))
                                        terminal_panel::toggle_terminal(o, w, cx);
                                    }))
                  .child("Terminal"));
  for (BottomTab tab : bottom_panel::kBottomTabs) {
    const bool active = position != 0 && tab == s.problems_tab;
    const size_t place = 1 + size_t(tab);
    gui::Div t = tab_frame(bottom_tab_id(place), active, widths[place])
                     .gap(rems(0.3125))
                     .on_click(on_root(weak,
                                       [tab](Orvane& o, gui::Window& w, Cx& cx) {
                                         bottom_panel::select_bottom_tab(o, tab, w, cx);
                                       }))
                     .child(bottom_panel::tab_label(tab));
    if (const auto& count = counts[place])
      t.child(gui::div().text_color(rgb(ui::theme::muted)).child(std::to_string(*count)));
    strip.child(std::move(t));
  }
  return std::move(strip);
}

// One of the actions after the free space, with the width it takes and its place in the
// order in which the actions give way when the bar runs short (the lowest first).
struct BarAction {
  gui::AnyElement element;
  float width = 0;
  int turn = 1;
  // An action that shows a shortcut hint: its form without the hint, and the width the
  // hint adds. The hint gives way before any action.
  std::optional<gui::AnyElement> bare = std::nullopt;
  float hint = 0;
};

// Measures of the bar's actions as they are drawn, at the window's rem.
struct ActionWidths {
  gui::Window& window;
  float rem;
  float text(std::string_view t, float weight = 400) const {
    return text_width(window, t, 0.71875f * rem, weight);
  }
  // A text button: 0.5 rem on each side of its label.
  float button(std::string_view label) const { return rem + text(label, ui::theme::weight_medium); }
  float hint(std::string_view glyphs) const {
    return text_width(window, ui::modifier_label(glyphs), 0.71875f * rem);
  }
};

// `kept` is the room the terminal tabs keep before the actions: a few letters of each.
void terminal_actions(Orvane& ws, std::vector<gui::AnyElement>& lead, std::vector<BarAction>& tail,
                      const ActionWidths& m, float& kept, Cx& cx) {
  const auto weak = cx.weak_self();
  const TerminalList& list = terminal_panel::current_terminals(ws);
  const size_t active = terminal_panel::current_terminal_index(ws);
  if (list.size() >= 2) {
    kept = m.rem * (0.5f + 4.5f * float(list.size()));
    lead.push_back(gui::div().flex_none().w(px(1)).h(px(14)).bg(rgb(ui::theme::border)));
    std::vector<gui::AnyElement> tabs;
    const terminal_panel::TerminalTabClicks clicks{
        [weak](size_t i, gui::Window& w, gui::App& app) {
          weak.update(app,
                      [&](Orvane& o, Cx& cx) { terminal_panel::activate_terminal(o, i, w, cx); });
        },
        [weak](size_t i, gui::Window& w, gui::App& app) {
          weak.update(app, [&](Orvane& o, Cx& cx) { terminal_panel::close_terminal(o, i, w, cx); });
        }};
    render_terminal_tabs(list, active, clicks, tabs, cx.app());
    lead.push_back(gui::div()
                       .min_w(px(0))
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(px(2))
                       .overflow_hidden()
                       .children(std::move(tabs)));
  }
  lead.push_back(bar_icon_button("terminal-new", IconName::plus)
                     .on_click(on_root(weak, [](Orvane& o, gui::Window& w, Cx& cx) {
                       terminal_panel::new_terminal(o, w, cx);
                     })));
  if (active >= list.size()) return;
  // Only whether it ended: output in the shown terminal leaves the bar as it was.
  if (cx.app().read_part(list[active], [](const terminal::Terminal& t) { return t.exited(); })) {
    tail.push_back(
        {text_button("terminal-restart")
             .flex_none()
             .px(rems(0.5))
             .h(rems(1.375))
             .on_click(on_root(weak, [](Orvane& o, gui::Window& w,
                                        Cx& cx) { terminal_panel::restart_terminal(o, w, cx); }))
             .child("New shell"),
         m.rem + m.text("New shell")});
    return;
  }
  // The pill with its hint, and without it: the hint gives way first, then the pill.
  const auto ask = [&](bool hint) {
    gui::Div pill =
        text_button("terminal-ask-ai")
            .flex_none()
            .px(rems(0.5))
            .h(rems(1.375))
            .gap(rems(0.3125))
            .on_click(on_root(weak,
                              [](Orvane& o, gui::Window& w, Cx& cx) {
                                TerminalList& list = terminal_panel::current_terminals(o);
                                const size_t i = terminal_panel::current_terminal_index(o);
                                if (i >= list.size()) return;
                                list[i].update(cx.app(), [&](terminal::Terminal& t, auto& tcx) {
                                  t.open_ask(w, tcx);
                                });
                              }))
            .child(ui::icon::icon(IconName::sparkles, 0.6875f,
                                  ui::uikit::opaque(ui::theme::text_secondary)))
            .child("Ask AI");
    if (hint) pill.child(shortcut_hint("⌘⇧I"));
    return pill;
  };
  const float pill = (1 + 0.6875f + 0.3125f) * m.rem + m.text("Ask AI");
  tail.push_back({ask(true), pill, 1, ask(false), 0.3125f * m.rem + m.hint("⌘⇧I")});
}

void changes_actions(const Orvane& ws, std::vector<BarAction>& tail, const ActionWidths& m,
                     Cx& cx) {
  const auto& changes = bottom_panel::state(ws).changes;
  uint64_t added = 0, removed = 0;
  if (changes.loaded())
    for (const git::FileDiff& f : changes.files) {
      added += f.added;
      removed += f.removed;
    }
  if (added + removed != 0) {
    const std::string plus = "+" + std::to_string(added);
    const std::string minus = "\u2212" + std::to_string(removed);
    tail.push_back({gui::div()
                        .flex_none()
                        .flex()
                        .gap(rems(0.5))
                        .child(gui::div().text_color(rgb(ui::theme::success)).child(plus))
                        .child(gui::div().text_color(rgb(ui::theme::error)).child(minus)),
                    m.text(plus) + 0.5f * m.rem + m.text(minus)});
  }
  tail.push_back({bar_icon_button("problems-refresh", IconName::refresh)
                      .flex_none()
                      .on_click(on_root(cx.weak_self(),
                                        [](Orvane& o, gui::Window&, Cx& cx) {
                                          bottom_panel::refresh_changes(o, cx);
                                          cx.notify();
                                        })),
                  1.375f * m.rem, 2});
}

void history_actions(const Orvane& ws, std::vector<BarAction>& tail, const ActionWidths& m,
                     Cx& cx) {
  const git::RepoInfo& repo = git_panel::state(ws).repo;
  if (!repo.status) return;
  const auto weak = cx.weak_self();
  gui::Div pill =
      style::hover_ground(gui::div()
                              .id("history-branch")
                              .flex_none()
                              .h(rems(1.375))
                              .px(rems(0.4375))
                              .flex()
                              .items_center()
                              .gap(rems(0.3125))
                              .rounded(rems(0.375))
                              .cursor_pointer()
                              .text_color(rgb(ui::theme::text_secondary)))
          .on_click(
              on_root(weak, [](Orvane& o, gui::Window& w,
                               Cx& cx) { palette::open_branch_palette(o, std::nullopt, w, cx); }))
          .child(ui::icon::icon(IconName::git_branch, 0.75f, ui::uikit::opaque(ui::theme::muted)))
          .child(repo.status->head.value_or("Detached HEAD"));
  float width = (0.875f + 0.75f) * m.rem + m.text(repo.status->head.value_or("Detached HEAD"));
  for (const auto& [count, arrow] :
       {std::pair{repo.status->ahead, "↑"}, std::pair{repo.status->behind, "↓"}}) {
    if (count == 0) continue;
    const std::string text = arrow + std::to_string(count);
    pill.child(gui::div().text_color(rgb(ui::theme::muted)).child(text));
    width += 0.3125f * m.rem + m.text(text);
  }
  tail.push_back({std::move(pill), width});
  if (repo.github)
    tail.push_back({bar_icon_button("history-github", IconName::github)
                        .flex_none()
                        .on_click(on_root(weak, [](Orvane& o, gui::Window&,
                                                   Cx& cx) { git_panel::open_on_github(o, cx); })),
                    1.375f * m.rem});
  tail.push_back(
      {bar_icon_button("history-refresh", IconName::refresh)
           .flex_none()
           .on_click(on_root(weak, [](Orvane& o, gui::Window&,
                                      Cx& cx) { history_panel::reload_history(o, cx); })),
       1.375f * m.rem, 2});
}

void ai_actions(const Orvane& ws, BottomTab tab, const std::vector<problems::ProblemGroup>& groups,
                std::vector<BarAction>& tail, const ActionWidths& m, Cx& cx) {
  const auto& s = bottom_panel::state(ws);
  const bool ready = ai::AiConfig::current(cx.app()).is_ready();
  const auto weak = cx.weak_self();
  const float fix_all =
      (0.875f + 0.6875f + 0.25f) * m.rem + m.text("Fix all with AI", ui::theme::weight_medium);
  if (tab == BottomTab::Problems && !groups.empty() && ready)
    tail.push_back({problems::ai_button("problems-fix-all", "Fix all with AI")
                        .on_click(on_root(weak,
                                          [](Orvane& o, gui::Window& w, Cx& cx) {
                                            problems::fix_problems_with_assistant(o, std::nullopt,
                                                                                  w, cx);
                                          })),
                    fix_all});
  if (tab != BottomTab::AiReview) return;
  const auto* done = s.review.done();
  if (ready && done && !done->findings.empty())
    tail.push_back(
        {problems::ai_button("review-fix-all", "Fix all with AI")
             .on_click(on_root(weak, [](Orvane& o, gui::Window& w,
                                        Cx& cx) { bottom_panel::fix_all_findings(o, w, cx); })),
         fix_all});
  // Stopping a review keeps its room longest.
  if (s.review.running())
    tail.push_back({text_button("review-stop", "Stop", ui::theme::text_secondary)
                        .on_click(on_root(weak, [](Orvane& o, gui::Window&,
                                                   Cx& cx) { bottom_panel::stop_review(o, cx); })),
                    m.button("Stop"), 2});
  if (ready && (done || s.review.failed()))
    tail.push_back(
        {text_button("review-again", "Review again", ui::theme::text_secondary)
             .on_click(on_root(weak, [](Orvane& o, gui::Window& w,
                                        Cx& cx) { bottom_panel::start_review(o, w, cx); })),
         m.button("Review again")});
}

// The actions the bar keeps, whole, when the tabs with every label whole and the actions
// together are wider than `room`: the lowest turn gives way first, a later action before
// an earlier one of the same turn; of two forms of one action (with its hint and without)
// one is kept at most. Each action takes the bar's gap beside it.
std::vector<gui::AnyElement> kept_actions(std::vector<BarAction> tail, float room, float gap,
                                          float& taken) {
  // The hints first, then the actions from the last, each whole.
  std::vector<Yielding> parts;
  float wanted = 0;
  for (const BarAction& a : tail) {
    parts.push_back({a.hint, a.hint, 0});
    wanted += a.hint;
  }
  for (auto a = tail.rbegin(); a != tail.rend(); ++a) {
    parts.push_back({a->width + gap, a->width + gap, a->turn});
    wanted += a->width + gap;
  }
  const std::vector<float> kept = give_way(parts, wanted - room);
  taken = 0;
  for (float w : kept) taken += w;
  std::vector<gui::AnyElement> out;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (kept[2 * tail.size() - 1 - i] <= 0) continue;
    const bool hint = kept[i] > 0 || !tail[i].bare;
    out.push_back(hint ? std::move(tail[i].element) : std::move(*tail[i].bare));
  }
  return out;
}

}  // namespace

gui::AnyElement bottom_panel::render_bottom_panel_bar(
    Orvane& ws, uint32_t position, const std::vector<problems::ProblemGroup>& groups,
    gui::Window& window, Cx& cx) {
  gui::Div bar = gui::div()
                     .id("bottom-bar")
                     .flex_none()
                     .h(rems(1.875))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.5))
                     .pl(rems(0.625))
                     .pr(rems(0.75))
                     .overflow_hidden()
                     .border_b(px(1))
                     .border_color(rgb(ui::theme::border))
                     .text_size(rems(0.71875))
                     .text_color(rgb(ui::theme::text_dim))
                     // What does not fit is cut with "…", never wrapped.
                     .whitespace_nowrap()
                     .text_ellipsis();
  // Short of room, the shortcut hints (which only repeat the menus) leave the bar first,
  // then the actions after the free space, each whole, and only then do the tabs narrow.
  const float rem = window.rem_size();
  const ActionWidths m{window, rem};
  std::vector<gui::AnyElement> lead;
  std::vector<BarAction> tail;
  const BottomTab tab = bottom_panel::state(ws).problems_tab;
  float terminal_tabs = 0;
  if (position == 0) {
    terminal_actions(ws, lead, tail, m, terminal_tabs, cx);
  } else if (tab == BottomTab::Changes) {
    changes_actions(ws, tail, m, cx);
  } else if (tab == BottomTab::History) {
    history_actions(ws, tail, m, cx);
  }
  if (position != 0) ai_actions(ws, tab, groups, tail, m, cx);
  const char* bar_hint = position == 0 ? "⌘J" : "⌘⇧M";
  tail.push_back({shortcut_hint(bar_hint).flex_none(), m.hint(bar_hint), 0});
  const TabNeeds needs = tab_needs(ws, groups, window);
  const float room = bar_width(ws, window) - kBarFixedRem * rem - terminal_tabs;
  float actions = 0;
  std::vector<gui::AnyElement> kept =
      kept_actions(std::move(tail), room - needs.whole(rem), 0.5f * rem, actions);
  bar.child(grip_handle(cx)).child(tab_strip(ws, position, needs, room - actions, window, cx));
  bar.children(std::move(lead));
  bar.child(dock::drag_source(PanelKind::Terminal, "terminal-drag-space", cx)
                .flex_grow()
                .flex_shrink()
                .flex_basis(px(0))
                .h_full());
  bar.children(std::move(kept));
  bar.child(icon_button("bottom-hide", IconName::close, 0.75f, ui::theme::text_secondary)
                .on_click(on_root(cx.weak_self(), [](Orvane& o, gui::Window& w, Cx& cx) {
                  if (terminal_open(o)) return terminal_panel::toggle_terminal(o, w, cx);
                  if (bottom_panel::state(o).problems_open)
                    bottom_panel::toggle_bottom_panel(o, w, cx);
                })));
  return std::move(bar);
}

}  // namespace workspace
