/*
 * Keeps a project's strip of tabs, its stacks and the panes of a split in step while tabs are
 * activated, moved, stacked, split off or closed. `tabs` is the strip; stacks and panes hold their
 * own lists of the same handles, so a change has to reach each of them. The active tab is an
 * index, so reordering code remembers the tab and looks its index up again, or puts it last.
 * Splitting off a tab, or moving it to another pane, settles the panes first and ends in
 * activate_at_end.
 */
#include "workspace/project.h"

#include <algorithm>

#include "text/unicode.h"
#include "workspace/project_list.h"
#include "workspace/saved_panel/store.h"

namespace workspace {

namespace {

std::optional<size_t> find_tab(const std::vector<Tab>& tabs, const Tab& tab) {
  auto it = std::find(tabs.begin(), tabs.end(), tab);
  if (it == tabs.end()) return std::nullopt;
  return static_cast<size_t>(it - tabs.begin());
}

void erase_tab(std::vector<Tab>& tabs, const Tab& tab) {
  if (auto i = find_tab(tabs, tab)) tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(*i));
}

}  // namespace

bool Pane::holds(const Tab& tab) const {
  return find_tab(tabs, tab).has_value();
}

// The pointer refers into `panes`, so adding or removing a pane invalidates it. Code that goes on
// after such a change keeps the id and looks the pane up again.
Pane* SplitLayout::pane(PaneId id) {
  auto it = std::find_if(panes.begin(), panes.end(), [&](const Pane& p) { return p.id == id; });
  return it == panes.end() ? nullptr : &*it;
}

const Pane* SplitLayout::pane(PaneId id) const {
  return const_cast<SplitLayout*>(this)->pane(id);
}

Pane* SplitLayout::pane_holding(const Tab& tab) {
  auto it = std::find_if(panes.begin(), panes.end(), [&](const Pane& p) { return p.holds(tab); });
  return it == panes.end() ? nullptr : &*it;
}

const Pane* SplitLayout::pane_holding(const Tab& tab) const {
  return const_cast<SplitLayout*>(this)->pane_holding(tab);
}

void SplitLayout::take_tab(PaneId id, const Tab& tab, const std::optional<Tab>& fallback) {
  Pane* p = pane(id);
  if (!p) return;
  // The active pane shows the project's active tab, and its own `active` may lag behind, so
  // `fallback` stands in for it there. If the shown tab is the one leaving, the next tab takes
  // over, or the previous one at the end: from [A, B, C], taking B shows C and taking C shows B.
  const std::optional<Tab> candidate = id != active_pane ? p->active : fallback;
  if (candidate && *candidate != tab) {
    p->active = candidate;
  } else if (auto i = find_tab(p->tabs, tab)) {
    if (*i + 1 < p->tabs.size()) {
      p->active = p->tabs[*i + 1];
    } else if (*i > 0) {
      p->active = p->tabs[*i - 1];
    }
  }
  // Erased last, because the neighbours above are found from the tab's position. A pane that loses
  // its only tab stays behind empty, and the caller has to remove it.
  erase_tab(p->tabs, tab);
}

// The list and the tree both know the pane, so it must leave both. `active_pane` is not touched:
// the caller points it at a remaining pane.
void SplitLayout::remove_pane(PaneId id) {
  std::erase_if(panes, [&](const Pane& p) { return p.id == id; });
  root.remove(id);
}

// `root` is declared before `name` and `groups`, so it is initialised first and both can be read
// from it after `folder` has been moved away.
Project::Project(std::filesystem::path folder)
    : root(std::move(folder)), name(path_label(root)), groups(saved_panel::load_groups(root)) {}

Project::Project(std::filesystem::path folder, std::vector<SavedGroup> saved)
    : root(std::move(folder)), name(path_label(root)), groups(std::move(saved)) {}

void Project::set_name(std::string_view text) {
  // Cleaning before trimming lets a control character at either end be trimmed as a space:
  // "\tapi\n" becomes "api".
  const std::string cleaned = controls_to_spaces(text);
  const std::string trimmed(text::trim(cleaned));
  const std::string label = path_label(root);
  if (trimmed.empty() || trimmed == label) {
    custom_name.reset();
  } else {
    custom_name = trimmed;
  }
  name = custom_name.value_or(label);
}

std::optional<Tab> Project::active() const {
  if (!active_tab || *active_tab >= tabs.size()) return std::nullopt;
  return tabs[*active_tab];
}

std::optional<size_t> Project::index_of(const Tab& tab) const {
  return find_tab(tabs, tab);
}

void Project::activate_tab(size_t index) {
  if (index >= tabs.size()) return;
  const Tab fresh = tabs[index];
  // Read before `active_tab` changes. The old tab is written into its pane, so that pane goes on
  // showing it once another pane is the active one.
  const std::optional<Tab> old = active();
  if (layout) {
    if (old) {
      if (Pane* p = layout->pane_holding(*old)) p->active = old;
    }
    if (Pane* p = layout->pane_holding(fresh)) {
      layout->active_pane = p->id;
      p->active = fresh;
    }
  }
  active_tab = index;
}

std::optional<Tab> Project::shown_tab(const Pane& pane) const {
  if (layout && pane.id == layout->active_pane) return active();
  return pane.active;
}

std::vector<std::pair<PaneId, Tab>> Project::visible_tabs() const {
  std::vector<std::pair<PaneId, Tab>> out;
  if (!layout) return out;
  // Follows the tree, since `panes` is in order of creation; detach_tab relies on this order to
  // find the pane before the one that closes.
  for (PaneId id : layout->root.leaves()) {
    const Pane* p = layout->pane(id);
    if (!p) continue;
    if (auto shown = shown_tab(*p)) out.emplace_back(id, *shown);
  }
  return out;
}

bool Project::is_tab_visible(const Tab& tab) const {
  if (!layout) return false;
  for (const Pane& p : layout->panes)
    if (shown_tab(p) == std::optional<Tab>(tab)) return true;
  return false;
}

void Project::unstack_tab(const Tab& tab) {
  // Runs backwards, so erasing stack k does not shift the stacks still to be visited.
  for (size_t k = tab_stacks.size(); k-- > 0;) {
    TabStack& stack = tab_stacks[k];
    if (!find_tab(stack.tabs, tab)) continue;
    erase_tab(stack.tabs, tab);
    if (stack.active >= stack.tabs.size())
      stack.active = stack.tabs.empty() ? 0 : stack.tabs.size() - 1;
    // A stack needs two members: taking A out of {A, B} dissolves it, and B remains a plain tab of
    // the strip.
    if (stack.tabs.size() < 2)
      tab_stacks.erase(tab_stacks.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

void Project::activate_at_end(size_t index) {
  if (index >= tabs.size()) return;
  Tab tab = tabs[index];
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));
  tabs.push_back(std::move(tab));
  active_tab = tabs.size() - 1;
  if (layout && layout->panes.size() < 2) layout.reset();
}

void Project::move_tab_to_end(const Tab& tab) {
  unstack_tab(tab);
  // Remembered as a tab, since its index can shift: with [A, B, C] and B active at 1, moving A
  // gives [B, C, A] and B is found at 0.
  const std::optional<Tab> remembered = active();
  auto i = find_tab(tabs, tab);
  if (!i) return;
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(*i));
  tabs.push_back(tab);
  if (remembered) active_tab = find_tab(tabs, *remembered);
}

// Changes only the layout; the tab stays in `tabs` and in its stack.
std::optional<Tab> Project::detach_tab(const Tab& tab) {
  const std::optional<Tab> a = active();
  if (!a || !layout) return std::nullopt;
  Pane* p = layout->pane_holding(tab);
  if (!p) return std::nullopt;
  std::vector<Tab> ordered;
  // The pane lists its tabs by entry, but the neighbour is chosen by strip order, so the pane's
  // tabs are collected again from the strip.
  for (const Tab& t : tabs)
    if (p->holds(t)) ordered.push_back(t);
  // Taken while the closing pane is still in the tree, because its place decides which pane
  // follows it.
  std::vector<std::pair<PaneId, Tab>> visible = visible_tabs();

  std::optional<Tab> neighbour;
  if (auto i = find_tab(ordered, tab)) {
    if (*i + 1 < ordered.size()) {
      neighbour = ordered[*i + 1];
    } else if (*i > 0) {
      neighbour = ordered[*i - 1];
    }
  }
  if (neighbour) {
    erase_tab(p->tabs, tab);
    if (p->active == std::optional<Tab>(tab)) p->active = neighbour;
    return tab == *a ? neighbour : a;
  }

  const PaneId gone = p->id;
  auto at = std::find_if(visible.begin(), visible.end(),
                         [&](const auto& pair) { return pair.first == gone; });
  const size_t j = static_cast<size_t>(at - visible.begin());
  // The pane before the closing one takes over, or the next if it was first. For panes [X, Y, Z],
  // closing Y gives index 0, X; closing X also gives 0, which is Y once X is erased.
  const size_t preferred = at == visible.end() || j == 0 ? 0 : j - 1;
  layout->remove_pane(gone);
  if (at != visible.end()) visible.erase(at);
  std::optional<Tab> result;
  if (tab != *a) {
    result = a;
  } else {
    if (visible.empty()) return std::nullopt;
    result = visible[std::min(preferred, visible.size() - 1)].second;
  }
  if (result) {
    if (Pane* holder = layout->pane_holding(*result)) layout->active_pane = holder->id;
  }
  if (layout->panes.size() <= 1) layout.reset();
  return result;
}

void Project::split_tab(const Tab& tab, std::optional<PaneId> target, SplitDirection direction) {
  std::optional<PaneId> from;
  if (layout) {
    const Pane* p = layout->pane_holding(tab);
    if (!p || !target || !layout->pane(*target)) return;
    // A pane's only tab cannot be split off beside that same pane: the pane would end up empty and
    // be removed.
    if (*target == p->id && p->tabs.size() <= 1) return;
    from = p->id;
  } else {
    // The first split needs a second tab, which stays behind in pane 0.
    if (tabs.size() < 2 || !index_of(tab)) return;
    target = 0;
  }
  const size_t i = *index_of(tab);
  unstack_tab(tab);
  const std::optional<Tab> a = active();
  if (!layout) {
    Pane first;
    first.id = 0;
    for (const Tab& t : tabs)
      if (t != tab) first.tabs.push_back(t);
    if (a && *a != tab) {
      first.active = a;
    } else if (i + 1 < tabs.size()) {
      first.active = tabs[i + 1];
    } else if (i > 0) {
      first.active = tabs[i - 1];
    }
    layout = SplitLayout{{std::move(first)}, SplitNode::leaf(0), 0, 0};
  } else {
    layout->take_tab(*from, tab, a);
  }
  // Each split uses up two numbers, so ids do not repeat within a layout: the first split has n =
  // 0 and makes pane 1, passing 2 to the tree; the next makes pane 3 and passes 4.
  const uint64_t n = layout->next_id;
  layout->next_id = n + 2;
  layout->panes.push_back(Pane{n + 1, {tab}, tab});
  layout->root.split(*target, n + 1, direction, n + 2);
  // Removed only after the split. The check above ensures that an emptied source is not the
  // target, so the target's leaf was there to be divided.
  if (from) {
    const Pane* left = layout->pane(*from);
    if (left && left->tabs.empty()) layout->remove_pane(*from);
  }
  layout->active_pane = n + 1;
  activate_at_end(i);
}

void Project::split_active(SplitDirection direction) {
  const std::optional<Tab> tab = active();
  if (!tab) return;
  std::optional<PaneId> target;
  if (layout) {
    if (const Pane* p = layout->pane_holding(*tab)) target = p->id;
  }
  split_tab(*tab, target, direction);
}

void Project::stack_tab_with(const Tab& dragged, const Tab& target) {
  if (dragged == target) return;
  // Unstacking first also covers two tabs that already share a stack: a pair dissolves and is made
  // anew below, while in a larger stack the dragged tab moves to the end.
  unstack_tab(dragged);
  for (TabStack& stack : tab_stacks) {
    if (!find_tab(stack.tabs, target)) continue;
    if (!find_tab(stack.tabs, dragged)) stack.tabs.push_back(dragged);
    stack.active = stack.tabs.size() - 1;
    return;
  }
  tab_stacks.push_back(TabStack{{target, dragged}, 1});
}

void Project::move_tab_beside(const Tab& dragged, const Tab& target, bool after) {
  if (dragged == target) return;
  unstack_tab(dragged);
  if (layout) {
    if (const Pane* p = layout->pane_holding(target)) move_tab_to_pane(dragged, p->id);
  }
  // Read after the pane move, which makes the dragged tab active and may put it at the end of the
  // strip. Without a layout the earlier active tab is kept.
  const std::optional<Tab> remembered = active();
  auto g = find_tab(tabs, dragged);
  if (!g) return;
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(*g));
  std::optional<size_t> at;
  auto stack = std::find_if(tab_stacks.begin(), tab_stacks.end(), [&](const TabStack& s) {
    return find_tab(s.tabs, target).has_value();
  });
  if (stack != tab_stacks.end()) {
    auto first = std::find_if(tabs.begin(), tabs.end(),
                              [&](const Tab& t) { return find_tab(stack->tabs, t).has_value(); });
    if (first != tabs.end()) at = static_cast<size_t>(first - tabs.begin());
  } else {
    at = find_tab(tabs, target);
  }
  // `at` was found with the dragged tab already out, so it needs no correction: dragging A after C
  // in [A, B, C] finds C at 1 in [B, C] and inserts at 2. Without a target in the strip, the tab
  // returns to its old place.
  const size_t index = at ? *at + (after ? 1 : 0) : *g;
  tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(std::min(index, tabs.size())), dragged);
  active_tab = remembered ? find_tab(tabs, *remembered) : std::nullopt;
}

void Project::move_tab_to_pane(const Tab& tab, PaneId pane) {
  auto i = find_tab(tabs, tab);
  if (!i || !layout) return;
  Pane* from = layout->pane_holding(tab);
  if (!from) return;
  if (from->id == pane) {
    activate_tab(*i);
    return;
  }
  const std::optional<Tab> remembered = active();
  Pane* to = layout->pane(pane);
  if (!to) return;
  const PaneId source = from->id;
  // Must run before `active_pane` changes, since take_tab compares the source with it. The list of
  // panes keeps its size here, so `to` stays valid until remove_pane.
  layout->take_tab(source, tab, remembered);
  to->tabs.push_back(tab);
  if (const Pane* left = layout->pane(source); left && left->tabs.empty())
    layout->remove_pane(source);
  layout->active_pane = pane;
  unstack_tab(tab);
  activate_at_end(*i);
}

}  // namespace workspace
