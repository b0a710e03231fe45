#include "workspace/tabs/tab_bar.h"

#include "ui/theme.h"
#include "workspace/opening.h"
#include "workspace/rail_tip.h"

#include <cmath>
#include <functional>
#include <set>
#include <utility>

#include "editor/facts.h"
#include "settings/settings.h"
#include "text/utf8.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "workspace/browser_page/root.h"
#include "workspace/browser_page/state.h"
#include "workspace/browser_page/view.h"
#include "workspace/extensions_page/root.h"
#include "workspace/extensions_page/state.h"
#include "workspace/facts.h"
#include "workspace/helpers.h"
#include "workspace/kit.h"
#include "workspace/redraw.h"
#include "workspace/tabs/root.h"
#include "workspace/tabs/state.h"
#include "workspace/tabs/tab_drop.h"

namespace workspace::tabs {

namespace fs = std::filesystem;

namespace {

using gui::px;
using gui::rems;
using gui::rgb;
using Cx = gui::Context<Orvane>;

constexpr gui::Duration kMarkerIn = gui::milliseconds(140);
// The strip's gap between tabs and its padding at either end, in rem.
constexpr float kStripGapRem = 0.125f;
constexpr float kStripPadRem = 0.375f;
// The widths of a stack bar's row, in rem: a tab's at most.
constexpr float kStackRowMinRem = 4.5f;
constexpr float kStackRowMaxRem = 12.5f;

const std::map<gui::EntityId, std::string> kNoLabels;

// What one strip keeps across its tabs.
struct StripState {
  const Project* project = nullptr;
  std::set<const TabStack*> drawn;
  std::optional<Tab> active;
  bool pane_focused = true;
  const std::map<gui::EntityId, std::string>* labels = &kNoLabels;
};

// What a tab shows of its editor.
struct TabLook {
  std::string title;
  bool modified = false;
  std::string tip;
  bool operator==(const TabLook&) const = default;
};

std::vector<std::string> parent_parts(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path.parent_path())
    parts.push_back(text::to_utf8_lossy(part.native()));
  return parts;
}

std::string last_parts(const std::vector<std::string>& parts, size_t k) {
  std::string out;
  for (size_t i = parts.size() - std::min(k, parts.size()); i < parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += parts[i];
  }
  return out;
}

std::string tooltip_text(const editor::Editor& e, const fs::path& root) {
  const std::optional<fs::path>& path = editor::path_of(e);
  if (!path) return {};
  std::error_code ec;
  fs::path rel = path->lexically_relative(root);
  const bool under = !rel.empty() && *rel.begin() != "..";
  return text::to_utf8_lossy(under ? rel.native() : path->native());
}

gui::AnyElement insert_marker(TabDropSide side) {
  const bool before = side == TabDropSide::Before;
  gui::Div bar = gui::div()
                     .id(before ? "tab-insert-before" : "tab-insert-after")
                     .absolute()
                     .top(rems(0.375))
                     .bottom(rems(0.375))
                     .w(px(2))
                     .rounded(px(9999))
                     .bg(rgb(ui::theme::accent));
  auto in = gui::Animation{kMarkerIn}.with_easing(ui::motion::ease_out_cubic);
  return gui::with_animation<gui::Div>(
      std::move(bar), before ? "tab-insert-before-in" : "tab-insert-after-in", in,
      [before](gui::Div d, float p) {
        return ui::motion::insertion_marker_step(std::move(d), p, before);
      });
}

// A tab's entrance: it rises into place while it fades in, from when the tab first showed
// in the strip (`entered`), built or not.
gui::AnyElement entering(gui::Div tab, gui::Instant entered, gui::Window& window, Cx& cx) {
  const float t = gui::progress(entered, gui::milliseconds(ui::motion::kTab.duration_ms), cx.now());
  if (t < 1) window.request_animation_frame();
  return ui::motion::slide_step(std::move(tab), ui::motion::ease_out_quint(t), ui::motion::kTab);
}

// One editor tab, or one stack shown as a tab keyed by its first member.
gui::AnyElement render_tab(Orvane& ws, const Tab& key, const Tab& shown, size_t members,
                           bool active, const StripState& strip, gui::Instant entered,
                           gui::Window& window, Cx& cx) {
  // Typing in the tab's editor leaves the tab as it was: it reads only what it shows.
  const std::optional<fs::path> root =
      strip.project ? std::optional<fs::path>(strip.project->root) : std::nullopt;
  const TabLook look = cx.app().read_part(shown, [root](const editor::Editor& e) {
    return TabLook{tab_title(e), editor::is_modified(e), root ? tooltip_text(e, *root) : ""};
  });
  const std::string& title = look.title;
  const bool modified = look.modified;
  const std::string& tip = look.tip;
  const std::string group = "tab-" + std::to_string(key.id());
  const auto key_id = static_cast<int64_t>(key.id());
  std::optional<TabDropSide> marker;
  const TabDropTarget& target = state(ws).tab_drop_target;
  if (target.tab == shown.id() && target.side != TabDropSide::None && cx.app().has_active_drag())
    marker = target.side;

  gui::Div tab = tab_base(active && strip.pane_focused);
  if (active && !strip.pane_focused)
    tab.bg(rgb(ui::theme::hover)).text_color(rgb(ui::theme::text_secondary));
  if (marker == TabDropSide::Middle) tab.bg(rgb(ui::theme::drop_target));
  const auto weak = cx.weak_self();
  const gui::EntityId shown_id = shown.id();
  tab.id(gui::ElementId("tab", key_id))
      .group(gui::SharedString(group))
      .cursor_pointer()
      .on_mouse_down(gui::MouseButton::Left,
                     [weak, group](const gui::MouseDownEvent& d, gui::Window&, gui::App& app) {
                       weak.update(app,
                                   [&](Orvane& o, Cx&) { record_press(o, group, d.position); });
                     })
      .on_click([weak, shown_id](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, Cx& cx) { activate_tab_clicked(o, shown_id, w, cx); });
      })
      .on_mouse_up(
          gui::MouseButton::Left,
          [weak, group, shown_id](const gui::MouseUpEvent& u, gui::Window& w, gui::App& app) {
            weak.update(app, [&](Orvane& o, Cx& cx) {
              if (tab_press_released(o, group, shown_id, u.position, w, cx)) w.stop_propagation();
            });
          })
      .on_drag<TabDrag>(TabDrag{gui::SharedString(title), shown},
                        [](const TabDrag& d, gui::Point, gui::Window&, gui::App&) {
                          return tabs::render_preview(d);
                        })
      .can_drop([shown_id](const gui::ActiveDrag& d, gui::Window&, gui::App&) {
        return d.type == typeid(TabDrag) &&
               static_cast<const TabDrag*>(d.payload.get())->tab.id() != shown_id;
      })
      .on_drag_move<TabDrag>(
          [weak, shown_id](const gui::DragMoveEvent<TabDrag>& m, gui::Window&, gui::App& app) {
            weak.update(app, [&](Orvane& o, Cx& cx) {
              drag_over_tab(o, m.payload.tab.id(), shown_id, m.position, m.bounds, cx);
            });
          })
      .on_drop<TabDrag>([weak, shown](const TabDrag& d, gui::Window& w, gui::App& app) {
        w.stop_propagation();
        weak.update(app, [&](Orvane& o, Cx& cx) { drop_tab(o, d.tab, shown, w, cx); });
      });
  if (!tip.empty()) tab.tooltip(rail_tip(gui::SharedString(tip)));

  if (marker == TabDropSide::Before || marker == TabDropSide::After)
    tab.child(insert_marker(*marker));
  if (auto icon = ui::file_icons::file_icon(title)) tab.child(std::move(*icon));

  gui::Div row =
      gui::div()
          .absolute()
          .top(px(0))
          .left(px(0))
          .right(px(0))
          .flex()
          .items_baseline()
          .gap(rems(0.375))
          .overflow_hidden()
          .line_height(rems(1.125))
          .child(
              gui::div().flex_shrink().min_w(px(0)).overflow_hidden().truncate().text_ltr().child(
                  gui::text(gui::SharedString(title))));
  if (auto label = strip.labels->find(shown.id()); label != strip.labels->end()) {
    row.child(gui::div()
                  .flex_shrink()
                  .min_w(px(0))
                  .overflow_hidden()
                  .truncate()
                  .text_size(rems(0.6875))
                  .font_weight(ui::theme::weight_regular)
                  .text_color(rgb(ui::theme::placeholder))
                  .child(gui::text(gui::SharedString(label->second))));
  }
  tab.child(gui::div().relative().flex_1().min_w(px(0)).h(rems(1.125)).child(std::move(row)));
  if (members >= 2) {
    tab.child(gui::div()
                  .flex_none()
                  .px(rems(0.3125))
                  .rounded(rems(0.5))
                  .bg(rgb(ui::theme::selected))
                  .text_size(rems(0.625))
                  .text_color(rgb(ui::theme::text_dim))
                  .child(gui::text(gui::SharedString(std::to_string(members)))));
  }
  gui::Div dot =
      gui::div()
          .absolute()
          .top(rems(0.375))
          .left(rems(0.375))
          .size(rems(0.375))
          .rounded_full()
          .bg(rgb(ui::theme::text_dim))
          .opacity(modified ? 1 : 0)
          .group_hover(gui::SharedString(group), [](gui::StyleRefinement& s) { s.opacity(0); });
  gui::Div close =
      style::hover_raised(gui::div())
          .id(gui::ElementId("close-tab", key_id))
          .absolute()
          .top(px(0))
          .left(px(0))
          .size(rems(1.125))
          .flex()
          .items_center()
          .justify_center()
          .rounded(rems(0.25))
          .opacity(active && !modified ? 1 : 0)
          .group_hover(gui::SharedString(group), [](gui::StyleRefinement& s) { s.opacity(1); })
          .child(ui::icon::icon(ui::icon::IconName::close, 0.6875f,
                                ui::uikit::opaque(ui::theme::icon_bright)))
          .on_click([weak, shown](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
            w.stop_propagation();
            weak.update(app, [&](Orvane& o, Cx& cx) { close_tab(o, shown, w, cx); });
          });
  tab.child(gui::div()
                .relative()
                .flex_none()
                .size(rems(1.125))
                .child(std::move(dot))
                .child(std::move(close)));
  return entering(std::move(tab), entered, window, cx);
}

// Where a run of `count` tabs far from the strip's view stands: as wide as they and the
// gaps between them, narrowing as they would. Nothing of them is built.
gui::AnyElement tabs_place(size_t count) {
  const float n = static_cast<float>(count);
  const float gaps = kStripGapRem * (n - 1);
  // A strip shrinks its children by their widths times this: the place gives what its
  // tabs would, its gaps nothing.
  const float shrink = kTabWidthRem * n / (kTabWidthRem * n + gaps);
  return gui::div()
      .w(rems(kTabWidthRem * n + gaps))
      .min_w(rems(kTabMinWidthRem * n + gaps))
      .flex_shrink(shrink);
}

// One child of the strip: an editor tab, or a stack shown as one tab keyed by its first
// member.
struct StripEntry {
  Tab key, shown;
  size_t members = 1;
  bool active = false;
};

std::vector<StripEntry> strip_entries(const std::vector<Tab>& tabs, StripState& strip) {
  std::vector<StripEntry> entries;
  entries.reserve(tabs.size());
  for (const Tab& tab : tabs) {
    const TabStack* in = nullptr;
    for (const TabStack& stack : strip.project->tab_stacks)
      if (std::find(stack.tabs.begin(), stack.tabs.end(), tab) != stack.tabs.end()) {
        in = &stack;
        break;
      }
    if (!in) {
      entries.push_back({tab, tab, 1, strip.active == std::optional<Tab>(tab)});
      continue;
    }
    if (!strip.drawn.insert(in).second) continue;
    const Tab& shown = in->tabs[std::min(in->active, in->tabs.size() - 1)];
    const bool active = strip.active && std::find(in->tabs.begin(), in->tabs.end(),
                                                  *strip.active) != in->tabs.end();
    entries.push_back({in->tabs.front(), shown, in->tabs.size(), active});
  }
  return entries;
}

// Notes when each tab of the strip first shows in it; forgets the tabs gone from it.
void note_entrances(TabStripView& view, const std::vector<StripEntry>& entries, gui::Instant now) {
  for (const StripEntry& e : entries) view.entered.try_emplace(e.key.id(), now);
  if (view.entered.size() <= entries.size()) return;
  std::unordered_map<gui::EntityId, gui::Instant> kept;
  for (const StripEntry& e : entries) kept.emplace(e.key.id(), view.entered.at(e.key.id()));
  view.entered = std::move(kept);
}

// The stretch of the strip, in its own coordinates, whose tabs are laid out: what the
// strip shows (as wide as the window at most, and moved back where a strip that got
// shorter will be scrolled back), and, when the active tab is out of its view, a window's
// width on each side of it, where this frame's scroll to it (a switch, or the strip
// changing width) may bring the strip.
// Nothing else moves the strip without building it again.
struct StripWindow {
  float pad = 0, stride = 0, width = 0;
  float from = 0, to = INFINITY, active_from = 0, active_to = 0;
  bool holds(size_t i) const {
    const float left = pad + stride * static_cast<float>(i), right = left + width;
    return (right > from && left < to) || (right > active_from && left < active_to);
  }
};

// Where this frame's scroll to the active tab takes the strip, if it scrolls at all.
enum class StripFollow { none, file, page };

StripWindow strip_window(const TabStripView& view, const std::vector<StripEntry>& entries,
                         size_t page_tabs, StripFollow follow, float rem, float window_width) {
  StripWindow w{kStripPadRem * rem, (kTabWidthRem + kStripGapRem) * rem, kTabWidthRem * rem};
  // Not laid out yet: all of it.
  if (view.scroll.viewport().empty()) return w;
  // Tabs narrow alike to fit the strip as it was last laid out, down to their minimum.
  const float shown = view.scroll.viewport().size.width;
  const auto tabs = static_cast<float>(entries.size() + page_tabs);
  const float gap = kStripGapRem * rem;
  w.width = std::clamp((shown - 2 * w.pad - gap * (tabs - 1)) / tabs, kTabMinWidthRem * rem,
                       kTabWidthRem * rem);
  w.stride = w.width + gap;
  const float offset = view.scroll.offset().x;
  const float content = 2 * w.pad + w.stride * static_cast<float>(entries.size());
  w.from = std::min(offset, std::max(0.f, content - window_width));
  w.to = offset + window_width;
  // A page's tab stands after the file tabs.
  if (follow == StripFollow::page) {
    w.active_from = content - window_width - w.stride;
    w.active_to = INFINITY;
    return w;
  }
  // A tab the strip shows whole is not scrolled to: a strip that narrows this frame moves
  // by what it loses at most, which stays within what it shows now.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].active) {
      const float left = w.pad + w.stride * static_cast<float>(i);
      if (left >= offset && left + w.width <= offset + shown) break;
      w.active_from = left - window_width;
      w.active_to = left + w.width + window_width;
    }
  return w;
}

// Keys of the page tabs among the strip's active keys: no entity has these ids.
constexpr gui::EntityId kExtensionsKey = ~gui::EntityId{0};
constexpr gui::EntityId kBrowserKey = ~gui::EntityId{0} - 1;

// Brings the strip's active tab (child `child`, keyed `key`) into view when it was
// activated since the strip last showed it, and again whenever the strip changes width
// (a restored session's first scroll came before the window and the side panel settled);
// the strip is never scrolled otherwise, so a strip scrolled by hand stays where it was put.
void follow_active_tab(TabStripView& view, std::optional<gui::EntityId> key,
                       std::optional<size_t> child, uint64_t activation) {
  if (key && child && (view.shown != key || view.activation != activation))
    view.scroll.scroll_to_item(*child);
  view.scroll.keep_in_view_on_resize(key ? child : std::nullopt);
  view.shown = key;
  view.activation = activation;
}

// The key of the strip's active tab: a shown page's (the browser's over the extensions'),
// else the active file tab's.
std::optional<gui::EntityId> active_strip_key(const Orvane& ws, const StripState& strip,
                                              bool extensions, bool browser) {
  if (browser && browser_page::state(ws).shown) return kBrowserKey;
  if (extensions && extensions_page::state(ws).shown) return kExtensionsKey;
  if (strip.active) return strip.active->id();
  return std::nullopt;
}

// Whether and to what the strip is brought this frame, as `follow_active_tab` will do it.
StripFollow strip_follow(const TabStripView& view, std::optional<gui::EntityId> key,
                         uint64_t activation) {
  if (view.shown == key && view.activation == activation) return StripFollow::none;
  return key == kBrowserKey || key == kExtensionsKey ? StripFollow::page : StripFollow::file;
}

// The icon a page tab leads with: its glyph, brighter while the page is shown.
gui::AnyElement page_glyph(ui::icon::IconName glyph, bool shown) {
  return gui::AnyElement(ui::icon::icon(
      glyph, 0.8125f, ui::uikit::opaque(shown ? ui::theme::text : ui::theme::text_dim)));
}

// What the Browser tab shows of its page: the title of an open page, and whether that
// page is loading. The blank page counts as none.
struct BrowserTabLook {
  std::string title = "Browser";
  bool loading = false;
  bool operator==(const BrowserTabLook&) const = default;
};

BrowserTabLook browser_tab_look(const browser_page::BrowserView& v) {
  BrowserTabLook look;
  if (v.url.empty() || v.url == "about:blank") return look;
  if (!v.title.empty()) look.title = v.title;
  look.loading = v.loading;
  return look;
}

gui::AnyElement page_tab(const char* id, const char* close_id, gui::AnyElement lead,
                         std::string title, bool shown,
                         std::function<void(Orvane&, gui::Window&, Cx&)> open,
                         std::function<void(Orvane&, Cx&)> shut, Cx& cx) {
  const auto weak = cx.weak_self();
  return tab_base(shown)
      .id(id)
      .group(id)
      .cursor_pointer()
      .on_click([weak, open](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, Cx& cx) { open(o, w, cx); });
      })
      .child(std::move(lead))
      .child(truncated_label(gui::SharedString(std::move(title)), 1.125f))
      .child(style::hover_raised(gui::div())
                 .id(close_id)
                 .size(rems(1.125))
                 .flex_none()
                 .flex()
                 .items_center()
                 .justify_center()
                 .rounded(rems(0.25))
                 .opacity(shown ? 1 : 0)
                 .group_hover(id, [](gui::StyleRefinement& s) { s.opacity(1); })
                 .child(ui::icon::icon(ui::icon::IconName::close, 0.6875f,
                                       ui::uikit::opaque(ui::theme::icon_bright)))
                 .on_click([weak, shut](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                   w.stop_propagation();
                   weak.update(app, [&](Orvane& o, Cx& cx) {
                     shut(o, cx);
                     focus_active_item(o, w, cx.app());
                     cx.notify();
                   });
                 }));
}

bool split_possible(const Project* p) {
  if (!p || !p->active()) return false;
  if (!p->layout) return p->tabs.size() >= 2;
  const Pane* holder = p->layout->pane_holding(*p->active());
  return holder && holder->tabs.size() >= 2;
}

// Each tab's label where its file name alone would not tell it from another's. Only tabs
// sharing a file name need more of their path: grouped by name first, so a strip of many
// distinct files costs one pass rather than a comparison of every pair.
std::map<gui::EntityId, std::string> labels_of(
    const std::vector<std::pair<gui::EntityId, fs::path>>& paths) {
  std::map<fs::path, std::vector<std::pair<gui::EntityId, const fs::path*>>> by_name;
  for (const auto& [id, path] : paths) by_name[path.filename()].push_back({id, &path});
  std::map<gui::EntityId, std::string> labels;
  for (const auto& [name, group] : by_name) {
    if (group.size() < 2) continue;
    for (const auto& [id, path] : group) {
      std::vector<std::vector<std::string>> others;
      for (const auto& other : group)
        if (*other.second != *path) others.push_back(parent_parts(*other.second));
      if (others.empty()) continue;
      const std::vector<std::string> mine = parent_parts(*path);
      std::string label = last_parts(mine, mine.size());
      for (size_t k = 1; k <= mine.size(); ++k) {
        const std::string candidate = last_parts(mine, k);
        const bool shared = std::any_of(others.begin(), others.end(), [&](const auto& parts) {
          return last_parts(parts, k) == candidate;
        });
        if (!shared) {
          label = candidate;
          break;
        }
      }
      if (!label.empty()) labels[id] = std::move(label);
    }
  }
  return labels;
}
}  // namespace

const std::map<gui::EntityId, std::string>& tab_labels(const std::vector<Tab>& tabs,
                                                       const gui::App& app) {
  // The strip is built again at each frame with the same tabs: the labels of the last ones
  // are kept, and each path is looked at in place, by a hash of it, rather than copied
  // (copies of a few hundred paths at each frame cost more than the rest of the strip).
  thread_local struct {
    std::vector<std::pair<gui::EntityId, size_t>> keys, seen;
    std::map<gui::EntityId, std::string> labels;
  } last;
  auto& seen = last.seen;
  seen.clear();
  for (const Tab& tab : tabs) {
    const size_t key = app.read_part(tab, [](const editor::Editor& e) -> size_t {
      const std::optional<fs::path>& path = editor::path_of(e);
      if (!path || !path->has_filename()) return 0;
      return std::hash<std::string>{}(path->native()) | 1;
    });
    if (key != 0) seen.emplace_back(tab.id(), key);
  }
  if (seen == last.keys) return last.labels;
  std::vector<std::pair<gui::EntityId, fs::path>> paths;
  paths.reserve(seen.size());
  for (const Tab& tab : tabs) {
    auto path = app.read_part(tab, [](const editor::Editor& e) { return editor::path_of(e); });
    if (path && !path->filename().empty()) paths.emplace_back(tab.id(), std::move(*path));
  }
  last.labels = labels_of(paths);
  std::swap(last.keys, seen);
  return last.labels;
}

gui::AnyElement render_tab_bar(Orvane& ws, std::optional<PaneId> pane, bool show_split,
                               gui::Window& window, Cx& cx) {
  const Project* p = active(ws);
  // The project's tabs, or those of one pane.
  std::vector<Tab> pane_tabs;
  const std::vector<Tab>* strip_tabs = &pane_tabs;
  StripState strip;
  strip.project = p;
  bool first = true;
  if (p) {
    if (!pane) {
      strip_tabs = &p->tabs;
      strip.active = p->active();
    } else if (const Pane* found = p->layout ? p->layout->pane(*pane) : nullptr) {
      for (const Tab& t : p->tabs)
        if (found->holds(t)) pane_tabs.push_back(t);
      strip.pane_focused = p->layout->active_pane == *pane;
      strip.active = strip.pane_focused ? p->active() : found->active;
      const std::vector<PaneId> leaves = p->layout->root.leaves();
      first = !leaves.empty() && leaves.front() == *pane;
    }
    strip.labels = &tab_labels(p->tabs, cx.app());
  }
  const ExtensionsPageState& extensions_page = extensions_page::state(ws);
  const BrowserPageState& browser_page = browser_page::state(ws);
  if (extensions_page.shown || browser_page.shown) strip.active.reset();
  const bool extensions = extensions_page.open && first;
  const bool browser = browser_page.open && first;

  const auto weak = cx.weak_self();
  gui::Div tabs =
      gui::div()
          .id(pane ? gui::ElementId("tabs", static_cast<int64_t>(*pane)) : gui::ElementId("tabs"))
          .flex_1()
          .min_w(px(0))
          .h(rems(2.25))
          .flex()
          .gap(rems(kStripGapRem))
          .pt(rems(0.03125))
          .px(rems(kStripPadRem))
          .overflow_x_scroll()
          .on_drop<TabDrag>([weak, pane](const TabDrag& d, gui::Window& w, gui::App& app) {
            weak.update(app, [&](Orvane& o, Cx& cx) { drop_tab_on_strip(o, d.tab, pane, w, cx); });
          });
  size_t children = 0;
  std::optional<size_t> active_child;
  const std::optional<gui::EntityId> active_key = active_strip_key(ws, strip, extensions, browser);
  if (strip_tabs->empty() && !extensions && !browser) {
    tabs.child(tab_base(true)
                   .child(ui::icon::icon(ui::icon::IconName::spark, 0.75f,
                                         ui::uikit::opaque(ui::theme::accent)))
                   .child(truncated_str("Welcome")));
    ++children;
  }
  TabsState& s = state(ws);
  TabStripView& view = s.tab_strips[pane];
  if (p) {
    // A strip of many tabs lays out those near its view; the others keep their places.
    const std::vector<StripEntry> entries = strip_entries(*strip_tabs, strip);
    const StripWindow near = strip_window(view, entries, (extensions ? 1 : 0) + (browser ? 1 : 0),
                                          strip_follow(view, active_key, s.tab_activations),
                                          window.rem_size(), window.viewport_size().width);
    note_entrances(view, entries, cx.now());
    size_t skipped = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      const StripEntry& e = entries[i];
      if (!e.active && !near.holds(i)) {
        ++skipped;
        continue;
      }
      if (skipped > 0) {
        tabs.child(tabs_place(std::exchange(skipped, 0)));
        ++children;
      }
      if (e.active) active_child = children;
      tabs.child(render_tab(ws, e.key, e.shown, e.members, e.active, strip,
                            view.entered.at(e.key.id()), window, cx));
      ++children;
    }
    if (skipped > 0) {
      tabs.child(tabs_place(skipped));
      ++children;
    }
  }
  if (active_key == kBrowserKey)
    active_child = children + (extensions ? 1 : 0);
  else if (active_key == kExtensionsKey)
    active_child = children;
  follow_active_tab(view, active_key, active_child, s.tab_activations);
  tabs.track_scroll(view.scroll);
  if (extensions) {
    tabs.child(page_tab(
        "extensions-tab", "close-extensions",
        page_glyph(ui::icon::IconName::puzzle, extensions_page.shown), "Extensions",
        extensions_page.shown,
        [](Orvane& o, gui::Window& w, Cx& cx) { extensions_page::open_extensions_page(o, w, cx); },
        [](Orvane& o, Cx&) {
          ExtensionsPageState& page = extensions_page::state(o);
          page.open = page.shown = false;
        },
        cx));
  }
  if (browser) {
    // Only the title and the loading flag redraw the strip, not every event of the page.
    BrowserTabLook look = cx.app().read_part(browser_page.view, browser_tab_look);
    gui::AnyElement lead = look.loading ? ui::icon::spinner("browser-tab-spinner", 12)
                                        : page_glyph(ui::icon::IconName::globe, browser_page.shown);
    tabs.child(page_tab(
        "browser-tab", "close-browser", std::move(lead), std::move(look.title), browser_page.shown,
        [](Orvane& o, gui::Window& w, Cx& cx) { browser_page::open_browser_page(o, w, cx); },
        [](Orvane& o, Cx& cx) { browser_page::close_browser_page(o, cx); }, cx));
  }
  gui::Div bar = gui::div()
                     .flex_none()
                     .flex()
                     .items_center()
                     .border_b(px(1))
                     .border_color(rgb(ui::theme::border))
                     .child(std::move(tabs));
  if (pane) {
    bar.on_drag_move<TabDrag>(
        [weak, pane = *pane](const gui::DragMoveEvent<TabDrag>& e, gui::Window&, gui::App& app) {
          weak.update(app, [&](Orvane& o, Cx& cx) {
            if (tabs::give_way_to_bar(o, pane, e.position, e.bounds)) redraw_window_content(o, cx);
          });
        });
  }
  if (show_split) {
    const uint32_t colour = split_possible(p) ? ui::theme::text_dim : ui::theme::icon_disabled;
    bar.child(
        gui::div()
            .px(rems(0.375))
            .child(icon_button("split-right", ui::icon::IconName::split, 0.875f, colour)
                       .on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                         weak.update(app, [&](Orvane& o, Cx& cx) {
                           split_active(o, SplitDirection::Right, w, cx);
                         });
                       })));
  }
  return std::move(bar);
}

gui::AnyElement render_tab_stack_bar(Orvane& ws, const std::optional<Tab>& view, gui::Window&,
                                     Cx& cx) {
  const Project* p = active(ws);
  const TabStack* stack = nullptr;
  if (view && p) {
    for (const TabStack& s : p->tab_stacks) {
      if (std::find(s.tabs.begin(), s.tabs.end(), *view) == s.tabs.end()) continue;
      stack = &s;
      break;
    }
  }
  if (!stack) return gui::div();
  const std::vector<Tab> members = stack->tabs;
  const size_t shown = stack->active;
  gui::Div bar =
      gui::div()
          .id("tab-stack-bar")
          .flex_none()
          .h(rems(1.625))
          .flex()
          .items_center()
          .gap(rems(0.25))
          .pl(rems(0.625))
          .pr(rems(0.375))
          .min_w(px(0))
          .overflow_hidden()
          .border_b(px(1))
          .border_color(rgb(ui::theme::border))
          .bg(settings::current().theme == settings::Theme::Transparent ? gui::transparent_black()
                                                                        : rgb(ui::theme::bar_bg));
  const auto weak = cx.weak_self();
  for (size_t i = 0; i < members.size(); ++i) {
    const Tab member = members[i];
    // Like a tab, a row reads only what it shows: typing in a member leaves the bar be.
    const TabLook look = cx.app().read_part(member, [](const editor::Editor& e) {
      return TabLook{tab_title(e), editor::is_modified(e), ""};
    });
    const std::string& title = look.title;
    const auto member_id = static_cast<int64_t>(member.id());
    // A row is as wide as its title, up to a tab's width, and narrows down to a few
    // letters when the bar runs out of room: a label that only fills what its row leaves
    // would leave a row sized by its content nothing but the "…".
    gui::Div row = gui::div()
                       .id(gui::ElementId("tab-stack", member_id))
                       .flex_shrink(1)
                       .min_w(rems(kStackRowMinRem))
                       .max_w(rems(kStackRowMaxRem))
                       .h(rems(1.25))
                       .px(rems(0.5))
                       .flex()
                       .items_center()
                       .gap(rems(0.375))
                       .rounded(rems(0.3125))
                       .text_size(rems(0.75))
                       .cursor_pointer();
    if (i == shown) {
      row.bg(rgb(ui::theme::tab_active)).text_color(rgb(ui::theme::text));
    } else {
      row.text_color(rgb(ui::theme::text_dim));
      row = style::hover_ground(std::move(row));
    }
    row.on_click([weak, member](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
      weak.update(app, [&](Orvane& o, Cx& cx) {
        if (Project* p = active(o)) {
          for (TabStack& s : p->tab_stacks) {
            auto at = std::find(s.tabs.begin(), s.tabs.end(), member);
            if (at == s.tabs.end()) continue;
            s.active = static_cast<size_t>(at - s.tabs.begin());
            break;
          }
        }
        activate_tab_clicked(o, member.id(), w, cx);
      });
    });
    if (auto icon = ui::file_icons::file_icon(title)) row.child(std::move(*icon));
    row.child(gui::div()
                  .flex_shrink(1)
                  .min_w(px(0))
                  .overflow_hidden()
                  .truncate()
                  .text_ltr()
                  .line_height(rems(0.875))
                  .child(gui::text(gui::SharedString(title))));
    if (look.modified)
      row.child(
          gui::div().flex_none().size(rems(0.3125)).rounded(px(9999)).bg(rgb(ui::theme::text_dim)));
    row.child(style::hover_raised(gui::div())
                  .id(gui::ElementId("close-tab-stack", member_id))
                  .flex_none()
                  .size(rems(0.875))
                  .flex()
                  .items_center()
                  .justify_center()
                  .rounded(rems(0.1875))
                  .child(ui::icon::icon(ui::icon::IconName::close, 0.5625f,
                                        ui::uikit::opaque(ui::theme::icon_bright)))
                  .on_click([weak, member](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                    w.stop_propagation();
                    weak.update(app, [&](Orvane& o, Cx& cx) { close_tab(o, member, w, cx); });
                  }));
    bar.child(std::move(row));
  }
  return std::move(bar);
}

}  // namespace workspace::tabs
