// One folder of the sidebar with everything the window shows for it: names and icon,
// editor tabs in tab-strip order with the active one, tab stacks, terminals, the split
// layout of panes while it is split, the expanded explorer folders and the git summary.
// The operations keep tabs, stacks and panes consistent; none of them notifies,
// focuses or saves (their callers in the root view do).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/forward.h"
#include "git/status.h"
#include "gui/entity.h"
#include "workspace/folders.h"
#include "workspace/git_refresh.h"
#include "workspace/saved_groups.h"
#include "workspace/split_tree.h"

// Terminals are held by handle, so their header reaches only the files that use them.
namespace terminal {
class Terminal;
}  // namespace terminal

namespace workspace {

// A tab is an editor handle; tabs compare by entity id.
using Tab = gui::Entity<editor::Editor>;

// Two or more tabs shown as one tab, with the member shown.
struct TabStack {
  std::vector<Tab> tabs;
  size_t active = 0;
};

// One leaf of the split tree: its tabs in the order they entered, and the tab it shows
// while it is not the active pane.
struct Pane {
  PaneId id = 0;
  std::vector<Tab> tabs;
  std::optional<Tab> active;
  bool holds(const Tab& tab) const;
};

// The panes of a split project; present only while it is split, never saved.
struct SplitLayout {
  std::vector<Pane> panes;
  SplitNode root;
  PaneId active_pane = 0;
  uint64_t next_id = 0;

  Pane* pane(PaneId id);
  const Pane* pane(PaneId id) const;
  // The first pane (in creation order) holding the tab.
  Pane* pane_holding(const Tab& tab);
  const Pane* pane_holding(const Tab& tab) const;
  // Takes `tab` out of pane `id` and picks the pane's next shown tab; `fallback` is the
  // project's active tab.
  void take_tab(PaneId id, const Tab& tab, const std::optional<Tab>& fallback);
  void remove_pane(PaneId id);
};

// One sidebar folder.
class Project {
 public:
  explicit Project(std::filesystem::path root);
  // With its saved groups read already.
  Project(std::filesystem::path root, std::vector<SavedGroup> groups);

  std::filesystem::path root;
  std::string name;  // the custom name, else the folder label
  std::optional<std::string> custom_name;
  std::optional<std::string> icon;
  std::optional<std::string> branch;
  std::optional<git::ChangeTotals> change_totals;
  // What the last git refresh made of the folder; none until one came back.
  std::optional<GitRead> git_read;
  std::vector<Tab> tabs;
  std::optional<size_t> active_tab;
  std::vector<TabStack> tab_stacks;
  std::vector<gui::Entity<terminal::Terminal>> terminals;
  size_t active_terminal = 0;
  // The saved groups of the root, read from saved.json when the project is made.
  std::vector<SavedGroup> groups;
  // The last write of the groups failed ("Couldn't save the saved groups: {reason}"): they
  // are written again until one works.
  std::optional<std::string> groups_failure;
  std::optional<SplitLayout> layout;
  FolderSet expanded;

  // Control characters become spaces, the ends are trimmed; an empty name or the
  // folder's own name clears the custom name.
  void set_name(std::string_view text);
  // The tab at `active_tab` when that is in range.
  std::optional<Tab> active() const;
  std::optional<size_t> index_of(const Tab& tab) const;
  void activate_tab(size_t index);
  // The tab a pane shows: the active tab for the active pane, else the pane's own.
  std::optional<Tab> shown_tab(const Pane& pane) const;
  // (pane, shown tab) in tree order, panes that show nothing skipped.
  std::vector<std::pair<PaneId, Tab>> visible_tabs() const;
  // Without a layout no tab counts as visible.
  bool is_tab_visible(const Tab& tab) const;
  void unstack_tab(const Tab& tab);
  // Moves tab `index` to the end and activates it; a layout of fewer than two panes goes.
  void activate_at_end(size_t index);
  // Moves a tab to the end, keeping the active tab.
  void move_tab_to_end(const Tab& tab);
  // The pane bookkeeping before a tab is closed; returns the tab to activate afterwards
  // when the project is split.
  std::optional<Tab> detach_tab(const Tab& tab);
  // Puts `tab` into a new pane beside `target`, creating the layout when there is none.
  void split_tab(const Tab& tab, std::optional<PaneId> target, SplitDirection direction);
  void split_active(SplitDirection direction);

  // ---- dropping a dragged tab ----
  // Just before (`after` false) or just after `target` in the strip, into the pane that
  // holds the target; a target inside a stack counts at the stack's place.
  void move_tab_beside(const Tab& dragged, const Tab& target, bool after);
  // Into the target's stack, or a new stack of the two, showing the dragged tab.
  void stack_tab_with(const Tab& dragged, const Tab& target);
  // Into pane `pane`, last in the strip and active; an emptied pane goes.
  void move_tab_to_pane(const Tab& tab, PaneId pane);
};

// A list of terminal tabs: a project's, or the workspace's for no project.
using TerminalList = std::vector<gui::Entity<terminal::Terminal>>;
// The active terminal gives way to `t` (its shell ends with its last handle); with no
// valid active index `t` is appended and becomes active.
void replace_active_terminal(TerminalList& list, size_t& active, gui::Entity<terminal::Terminal> t);
// Removes terminal `i`; the active index then points at the one after it, or the one
// before when it was the last.
void remove_terminal(TerminalList& list, size_t& active, size_t i);

}  // namespace workspace
