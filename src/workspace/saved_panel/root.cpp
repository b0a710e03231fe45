// The saved panel's operations over the root view: saving the editor's lines or an
// explorer entry into a group, opening an entry with its lines found again, folding, and
// the Saved section that lists them above the explorer's tree.
#include <algorithm>
#include <charconv>

#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/operations.h"
#include "platform/paths.h"
#include "text/unicode.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "workspace/explorer/root.h"
#include "workspace/explorer/rows.h"
#include "workspace/explorer/state.h"
#include "workspace/facts.h"
#include "workspace/kit.h"
#include "workspace/opening.h"
#include "workspace/orvane_session.h"
#include "workspace/project.h"
#include "workspace/saved_panel/root.h"
#include "workspace/saved_panel/state.h"
#include "workspace/servers/lsp_host.h"

namespace workspace::saved_panel {

namespace fs = std::filesystem;
using gui::rems;
using gui::rgb;
using servers::is_inside;
using Cx = gui::Context<Orvane>;

namespace {

// `path` relative to `root`, when it lies inside it.
std::optional<fs::path> relative_to(const fs::path& path, const fs::path& root) {
  // Tested first because lexically_relative works on the path text alone and could answer for an
  // outside path with leading ".." parts.
  if (!is_inside(path, root)) return std::nullopt;
  return path.lexically_relative(root);
}

std::string entry_text(const Item& item) {
  auto range = item.range_label();
  return range ? item.display_name() + ":" + *range : item.display_name();
}

// Adds `item` to group `group` of the active project; the group's name, or none.
std::optional<std::string> add_to_group(Orvane& ws, size_t group, Item item, Cx& cx) {
  SavedPanelState& s = state(ws);
  Project* p = active(ws);
  if (!p || group >= p->groups.size()) return std::nullopt;
  Group& g = p->groups[group];
  // Remembered even when the entry turns out to be held already, so the next save of a selection
  // or drop on the header goes to this group.
  s.last_group = group;
  // A group holds an entry once: saving the same file and range again adds nothing, but still
  // unfolds the group and returns its name, so the caller reports success.
  const bool held = std::any_of(g.items.begin(), g.items.end(),
                                [&](const Item& i) { return i.same_entry(item); });
  if (!held) g.items.push_back(std::move(item));
  g.open = true;
  const std::string name = g.name;
  save_saved_groups(ws, *p, cx);
  if (!s.section_shown) {
    s.section_shown = true;
    // The count is part of the animation's id in fold(), so raising it makes the section grow open
    // instead of jumping.
    ++s.toggles["section"];
  }
  // Gives a group without a count the count 0, so that fold() draws it through the animation; a
  // count already there stays, and with it the id of its animation.
  s.toggles.try_emplace("group-" + std::to_string(group), 0);
  cx.notify();
  return name;
}

// Opens the name input of a new group (which takes `item` once named) or of a rename.
void begin_group_naming(Orvane& ws, bool new_group, std::optional<Item> item, SavedTarget target,
                        gui::Window& window, Cx& cx);

}  // namespace

// Saves the selected lines of the active tab, or its whole file when nothing is selected. Without
// a project, a tab, a path or a path inside the project's root it returns and changes nothing.
void save_selection_to_group(Orvane& ws, gui::Context<Orvane>& cx) {
  Project* p = active(ws);
  if (!p) return;
  auto tab = p->active();
  if (!tab) return;
  const editor::Editor& e = tab->read(cx.app());
  const std::optional<fs::path>& path = editor::path_of(e);
  if (!path) return;
  auto relative = relative_to(*path, p->root);
  if (!relative) return;
  Item item{*relative, std::nullopt, "", std::nullopt};
  if (editor::has_selection(e)) {
    const auto [first, last] = editor::selected_lines(e);
    // The text of the first selected line becomes the anchor that the entry carries for finding
    // its lines again later.
    item = Item::for_lines(*relative, first, last, editor::buffer_of(e).line(first).value_or(""));
  }
  // A first group is made here so that index 0, the fallback below, exists.
  if (p->groups.empty()) {
    p->groups.push_back({unique_group_name(p->groups, "Saved"), {}, true});
    save_saved_groups(ws, *p, cx);
    cx.notify();
  }
  const auto& last = state(ws).last_group;
  // last_group lives in the panel's state, not in the project, so it may not fit the project
  // active now: with last_group 3 and two groups, the target is 0.
  const size_t target = last && *last < p->groups.size() ? *last : 0;
  // Taken before the item is moved into the group on the next line.
  const std::string text = entry_text(item);
  if (auto name = add_to_group(ws, target, std::move(item), cx)) {
    tab->update(cx.app(), [&](editor::Editor& ed, gui::Context<editor::Editor>& ecx) {
      editor::show_notice(ed, "Saved " + text + " to \u201c" + *name + "\u201d", false, ecx);
    });
  }
}

// Saves a file or directory path as a whole entry. With new_group set, `group` is not used and
// nothing is stored yet: the item waits in the naming state until commit_group_naming adds it, and
// is lost if the naming is cancelled.
void save_entry_to_group(Orvane& ws, const fs::path& entry, bool new_group, size_t group,
                         gui::Window& window, gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  if (!p) return;
  auto relative = relative_to(entry, p->root);
  if (!relative) return;
  Item item{*relative, std::nullopt, "", std::nullopt};
  if (new_group)
    begin_group_naming(ws, true, std::move(item), {}, window, cx);
  else
    (void)add_to_group(ws, group, std::move(item), cx);
}

namespace {

// Opens the entry with its lines found again and selected.
void open_saved_item(Orvane& ws, size_t group, size_t index, gui::Window& window, Cx& cx) {
  Project* p = active(ws);
  if (!p || group >= p->groups.size() || index >= p->groups[group].items.size()) return;
  // Item and root are copied because opening the path and updating the editor work on the same
  // workspace; the project and the stored entry are looked up afresh afterwards instead of being
  // held across those calls.
  const Item item = p->groups[group].items[index];
  const fs::path root = p->root;
  auto tab = open_path(ws, root / item.path, window, cx);
  // An entry for a whole file is done once its tab is open; what follows concerns line ranges.
  if (!tab || !item.lines) return;
  auto found = relocate_lines(item, editor::buffer_of(tab->read(cx.app())).text());
  // When the lines can't be found the file stays open without a selection, and the stored range is
  // left as it was.
  if (!found) return;
  std::string anchor;
  tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
    editor::select_lines(e, found->first, found->second, ecx);
    // Read again at the place found, so that the anchor stored below belongs to the new range.
    anchor = std::string(text::trim(editor::buffer_of(e).line(found->first).value_or("")));
  });
  if (*found == *item.lines) return;
  // The lines moved: the entry keeps where they are now.
  p = active(ws);
  // The indices are checked again, and the root compared, so that the new range is not written to
  // an entry of another project that happens to have the same indices.
  if (!p || p->root != root || group >= p->groups.size() || index >= p->groups[group].items.size())
    return;
  Item& stored = p->groups[group].items[index];
  stored.lines = *found;
  stored.anchor = std::move(anchor);
  save_saved_groups(ws, *p, cx);
  cx.notify();
}

// Folds or unfolds what `key` names: "section" or "group-" with the group's index, the same keys
// that render_saved_section passes to fold(). The raised count gives the fold a new animation id.
void toggle_saved_fold(Orvane& ws, const std::string& key, Cx& cx) {
  SavedPanelState& s = state(ws);
  ++s.toggles[key];
  if (key == "section") {
    // The section's fold is kept in the panel's state and returns before the save; a group's fold
    // is part of the project's groups and is saved with them.
    s.section_shown = !s.section_shown;
    cx.notify();
    return;
  }
  Project* p = active(ws);
  if (!p || !key.starts_with("group-")) return;
  std::string_view digits = std::string_view(key).substr(6);
  // from_chars takes no leading plus sign, so one is dropped first. The key "group-3" leaves "3"
  // here, and n becomes 3.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  size_t n = 0;
  // The number must reach the end of the key: for "group-3x" parsing stops at the x, and no group
  // is folded.
  if (digits.empty() || std::from_chars(digits.data(), digits.data() + digits.size(), n).ptr !=
                            digits.data() + digits.size())
    return;
  if (n < p->groups.size()) p->groups[n].open = !p->groups[n].open;
  save_saved_groups(ws, *p, cx);
  cx.notify();
}

// ---- the menu and naming ----

Group* target_group(Project* p, const SavedTarget& t) {
  // Targets are bare indices kept while a menu or a name input is open, and the groups may change
  // meanwhile, so each use goes through this check; null means that the group is gone or there is
  // no project.
  return p && t.group < p->groups.size() ? &p->groups[t.group] : nullptr;
}

Item* target_item(Project* p, const SavedTarget& t) {
  Group* g = target_group(p, t);
  return g && t.item && *t.item < g->items.size() ? &g->items[*t.item] : nullptr;
}

void open_saved_menu(Orvane& ws, SavedTarget target, gui::Point position, gui::Window& window,
                     Cx& cx) {
  SavedPanelState& s = state(ws);
  // A naming in progress is dropped without being committed, so the menu and the name input are
  // not shown together; begin_group_naming clears the menu in turn.
  s.naming.reset();
  s.menu = SavedMenu{target, position};
  // The explorer panel behind the row would open its own menu.
  window.stop_propagation();
  cx.notify();
}

void close_saved_menu(Orvane& ws, Cx& cx) {
  SavedPanelState& s = state(ws);
  if (!s.menu) return;
  s.menu.reset();
  cx.notify();
}

// Carries out a row of the menu. `target` comes by value, so clearing the menu first does not
// disturb it, and the menu closes even when the target no longer exists.
void saved_menu_action(Orvane& ws, SavedMenuAction action, SavedTarget target, gui::Window& window,
                       Cx& cx) {
  state(ws).menu.reset();
  Project* p = active(ws);
  switch (action) {
    case SavedMenuAction::NewGroup:
      begin_group_naming(ws, true, std::nullopt, {}, window, cx);
      break;
    case SavedMenuAction::Rename:
      begin_group_naming(ws, false, std::nullopt, target, window, cx);
      break;
    case SavedMenuAction::ResetName:
      if (Item* item = target_item(p, target)) {
        // Without a label, display_name() falls back to the file name.
        item->label.reset();
        save_saved_groups(ws, *p, cx);
      }
      break;
    case SavedMenuAction::Remove:
      // Deleting a group moves the later ones down, so a remembered index could name another
      // group: after group 1 of three goes, the old group 2 is group 1. Removing an entry leaves
      // the group indices alone.
      if (!target.item) state(ws).last_group.reset();
      if (target.item && target_item(p, target)) {
        auto& items = p->groups[target.group].items;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(*target.item));
        save_saved_groups(ws, *p, cx);
      } else if (!target.item && target_group(p, target)) {
        p->groups.erase(p->groups.begin() + static_cast<std::ptrdiff_t>(target.group));
        save_saved_groups(ws, *p, cx);
      }
      break;
  }
  cx.notify();
}

void cancel_group_naming(Orvane& ws, gui::Window& window, Cx& cx);
void commit_group_naming(Orvane& ws, gui::Window& window, Cx& cx);

// Shows the name input and returns; the result arrives later through its events. Submitting leads
// to commit_group_naming and cancelling to cancel_group_naming, and both end the naming state
// stored here.
void begin_group_naming(Orvane& ws, bool new_group, std::optional<Item> item, SavedTarget target,
                        gui::Window& window, Cx& cx) {
  explorer::prepare_sidebar_naming(ws, cx);
  SavedPanelState& s = state(ws);
  s.menu.reset();
  // The input is a row inside the section's list, so a folded section has to open for it to be
  // seen.
  if (!s.section_shown) {
    s.section_shown = true;
    ++s.toggles["section"];
  }
  std::string text;
  // A new group starts with an empty input, a rename with the name shown now. If the target is
  // gone by now, the text stays empty too.
  if (!new_group) {
    Project* p = active(ws);
    if (const Item* entry = target.item ? target_item(p, target) : nullptr)
      text = entry->display_name();
    else if (const Group* g = target.item ? nullptr : target_group(p, target))
      text = g->name;
  }
  auto input = ui::text_input::TextInput::create(
      cx.app(), "Group name\u2026", ui::text_input::TextInputOptions().with_text(text));
  // All of the old name is selected, so typing replaces it.
  input.update(cx.app(), [](auto& t, auto& tcx) { t.select_all(tcx); });
  GroupNaming naming{new_group, std::move(item), target, input, {}};
  // The callbacks keep the window's id instead of a reference, since they run later; the lookup
  // gives null when the window can't be found, and the event is then ignored.
  const gui::WindowId id = window.id();
  naming.subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      input, [id](Orvane& o, auto, const ui::text_input::SubmitEvent&, Cx& cx) {
        if (gui::Window* w = cx.app().window(id)) commit_group_naming(o, *w, cx);
      }));
  naming.subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      input, [id](Orvane& o, auto, const ui::text_input::CancelEvent&, Cx& cx) {
        if (gui::Window* w = cx.app().window(id)) cancel_group_naming(o, *w, cx);
      }));
  // The root view draws the input's row, so it is notified when the input changes.
  naming.subscriptions.push_back(cx.observe(input, [](Orvane&, auto, Cx& cx) { cx.notify(); }));
  input.read(cx.app()).focus_handle().focus(window);
  // The subscriptions move into the state with the input and live as long as the naming does;
  // resetting the naming releases them together.
  s.naming = std::move(naming);
  cx.notify();
}

// Ends the naming without touching the groups; an item that was waiting for a new group is
// discarded with it. The keyboard focus goes back to the explorer, as the input is about to
// vanish.
void cancel_group_naming(Orvane& ws, gui::Window& window, Cx& cx) {
  state(ws).naming.reset();
  explorer::state(ws).focus.focus(window);
  cx.notify();
}

// Ends the naming and applies the typed name in one of three ways: a new group is added, with the
// waiting item if there is one; an entry gets a label; or a group is renamed. A target that no
// longer exists changes nothing.
void commit_group_naming(Orvane& ws, gui::Window& window, Cx& cx) {
  SavedPanelState& s = state(ws);
  if (!s.naming) return;
  // Moved out and cleared before anything else happens, so a second submit finds no naming and
  // returns. The local copy keeps the input alive while its text is read.
  GroupNaming naming = std::move(*s.naming);
  s.naming.reset();
  const std::string typed = naming.input.read(cx.app()).text().str();
  const std::string text(text::trim(typed));
  explorer::state(ws).focus.focus(window);
  Project* p = active(ws);
  if (!p) return;
  if (naming.new_group) {
    p->groups.push_back({unique_group_name(p->groups, text), {}, true});
    save_saved_groups(ws, *p, cx);
    // The new group becomes the current one even without an item, so the next saved selection
    // lands in it: added after two others, it has index 2.
    s.last_group = p->groups.size() - 1;
    if (naming.item) (void)add_to_group(ws, p->groups.size() - 1, std::move(*naming.item), cx);
  } else if (Item* entry = naming.target.item ? target_item(p, naming.target) : nullptr) {
    Item plain = *entry;
    plain.label.reset();
    // Compared with the name the entry would have without a label, so typing the file name back
    // clears the label instead of storing a copy. For src/main.cpp labelled "Start", typing
    // "main.cpp" resets the label, while "Entry" is stored.
    if (text == plain.display_name())
      entry->label.reset();
    else
      entry->label = text;
    save_saved_groups(ws, *p, cx);
  } else if (Group* g = naming.target.item ? nullptr : target_group(p, naming.target)) {
    g->name = text;
    save_saved_groups(ws, *p, cx);
  }
  cx.notify();
}

}  // namespace

std::optional<gui::AnyElement> render_saved_menu(Orvane& ws, gui::Window& window,
                                                 gui::Context<Orvane>& cx) {
  SavedPanelState& s = state(ws);
  std::optional<SavedMenuView> current;
  if (s.menu) {
    const Item* item = target_item(active(ws), s.menu->target);
    // Whether the entry has a label is recorded with the menu, so that the Reset Name row does not
    // depend on looking the entry up again while the menu closes.
    current = SavedMenuView{*s.menu, item && item->label.has_value()};
  }
  auto held = project_menu::hold_closing_value(s.menu_hold, current, cx.now());
  // From here on the held value is read, not s.menu, which is already empty while a closing menu
  // is still drawn.
  if (!held) return std::nullopt;
  const gui::WeakEntity<Orvane> weak = cx.weak_self();
  const SavedTarget target = held->value.menu.target;
  std::vector<std::pair<const char*, SavedMenuAction>> rows;
  // An entry's menu offers Reset Name just when there is a label to drop; a group's menu has New
  // Group in its place and deletes the whole group.
  if (target.item) {
    rows.emplace_back("Rename\u2026", SavedMenuAction::Rename);
    if (held->value.labelled) rows.emplace_back("Reset Name", SavedMenuAction::ResetName);
    rows.emplace_back("Remove from Group", SavedMenuAction::Remove);
  } else {
    rows = {{"New Group\u2026", SavedMenuAction::NewGroup},
            {"Rename\u2026", SavedMenuAction::Rename},
            {"Delete Group", SavedMenuAction::Remove}};
  }
  gui::Div menu =
      explorer::menu_surface("saved-menu", 11.875f)
          .on_mouse_down_out([weak](const gui::MouseDownEvent&, gui::Window&, gui::App& app) {
            weak.update(app, [](Orvane& o, Cx& cx) { close_saved_menu(o, cx); });
          });
  for (size_t i = 0; i < rows.size(); ++i) {
    const SavedMenuAction action = rows[i].second;
    menu.child(explorer::menu_row(gui::ElementId("saved-menu-item", static_cast<int64_t>(i)),
                                  rows[i].first, action == SavedMenuAction::Remove)
                   .on_click([weak, action, target](const gui::ClickEvent&, gui::Window& w,
                                                    gui::App& app) {
                     weak.update(app, [&](Orvane& o, Cx& cx) {
                       saved_menu_action(o, action, target, w, cx);
                     });
                   }));
  }
  return explorer::place_menu("saved-menu-enter", held->value.menu.position, std::move(menu),
                              held->open, held->visibility, window);
}

// ---- the section ----

namespace {

constexpr float kRowSixteenths = 24;  // one row of the section, 1.5 rem

gui::Div chevron_box(const std::string& id, bool open) {
  return gui::div()
      .w(rems(0.75f))
      .flex_none()
      .child(ui::motion::disclosure_chevron(gui::ElementId(id), open, 0.6875f,
                                            ui::uikit::opaque(ui::theme::muted)));
}

// Only colours the element while an explorer entry is dragged over it; the two callers add what a
// drop does.
gui::Div entry_drop_target(gui::Div el) {
  return std::move(el).drag_over<explorer::DraggedEntry>(
      [](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::drop_target)); });
}

// A drop of an explorer entry adds it to group `group`.
gui::Div group_drop_target(gui::Div el, size_t group, gui::WeakEntity<Orvane> weak) {
  return entry_drop_target(std::move(el))
      .on_drop<explorer::DraggedEntry>([weak, group](const explorer::DraggedEntry& d,
                                                     gui::Window& w, gui::App& app) {
        // Stops the drop here, so that elements behind the row don't handle it as well.
        w.stop_propagation();
        weak.update(
            app, [&](Orvane& o, Cx& cx) { save_entry_to_group(o, d.path, false, group, w, cx); });
      });
}

// A drop on the header goes to the current group, or names a first group for it.
gui::Div header_drop_target(gui::Div el, gui::WeakEntity<Orvane> weak) {
  return entry_drop_target(std::move(el))
      .on_drop<explorer::DraggedEntry>(
          [weak](const explorer::DraggedEntry& d, gui::Window& w, gui::App& app) {
            w.stop_propagation();
            weak.update(app, [&](Orvane& o, Cx& cx) {
              const Project* p = active(o);
              if (!p) return;
              const auto& last = state(o).last_group;
              // The same choice as in save_selection_to_group: the last group used if its index
              // still fits, else the first. With no groups, the call below asks for a new one and
              // the index is not used.
              const size_t group = last && *last < p->groups.size() ? *last : 0;
              save_entry_to_group(o, d.path, p->groups.empty(), group, w, cx);
            });
          });
}

// Opens the menu at the pointer for `target`; a group's row passes no item index, which is how the
// menu tells the two kinds apart.
gui::Div on_right_press(gui::Div el, SavedTarget target, gui::WeakEntity<Orvane> weak) {
  return std::move(el).on_mouse_down(
      gui::MouseButton::Right,
      [weak, target](const gui::MouseDownEvent& e, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, Cx& cx) { open_saved_menu(o, target, e.position, w, cx); });
      });
}

// The name input row, `indent` rems in.
gui::AnyElement name_input_row(const GroupNaming& naming, float indent) {
  return gui::div()
      .flex_none()
      .h(rems(1.5f))
      .ml(rems(indent))
      .mr(rems(0.5f))
      .flex()
      .items_center()
      .child(gui::div()
                 .id("saved-naming")
                 .flex_1()
                 .min_w(gui::px(0))
                 .px(rems(0.25f))
                 .h(rems(1.375f))
                 .border(gui::px(1))
                 .border_color(rgb(ui::theme::focus))
                 .rounded(rems(0.1875f))
                 .text_size(rems(0.8125f))
                 .line_height(rems(1.25f))
                 .child(naming.input));
}

// `content` (`rows` rows high) shown or hidden as its fold says: without a toggle in this
// run as it stands, else growing or shrinking in, one animation per toggle.
std::optional<gui::AnyElement> fold(const SavedPanelState& state, const std::string& key, bool open,
                                    size_t rows, gui::Div content) {
  const auto count = state.toggles.find(key);
  // Without a count there is nothing to animate: open content is returned as it is, shut content
  // not at all.
  if (count == state.toggles.end()) {
    if (!open) return std::nullopt;
    return gui::AnyElement(std::move(content));
  }
  // The count makes the id new after a toggle, so the animation starts from its beginning:
  // "saved-fold-group-2-1" is followed by "saved-fold-group-2-2".
  const std::string id = "saved-fold-" + key + "-" + std::to_string(count->second);
  // The height is worked out from the row count instead of measured, in sixteenths of a rem: 3
  // rows give 72, which is 4.5 rem. A row of another height would make the animation end at the
  // wrong size.
  const float full = static_cast<float>(rows) * kRowSixteenths;
  gui::Animation animation{
      gui::milliseconds(open ? ui::motion::kFoldOpenMs : ui::motion::kFoldCloseMs)};
  return gui::AnyElement(gui::with_animation<gui::Div>(
      gui::div().id(gui::ElementId(id)).flex_none().overflow_hidden().child(std::move(content)),
      gui::ElementId(id + "-motion"), std::move(animation).with_easing(ui::motion::ease_out_quint),
      [full, open](gui::Div el, float p) {
        return ui::motion::fold_step(std::move(el), p, full, open);
      }));
}

// Which saved items, group after group, are where the active editor stands: its file, and
// for a range the cursor's line within it. Read as that alone, so that typing in the file
// draws the section again only when a mark moves.
std::vector<char> current_items(const Project& p, gui::App& app) {
  const auto tab = p.active();
  if (!tab) return {};
  // Paths and ranges are copied out so that the closure owns what it compares and needs nothing of
  // the project. Their flat order is the one render_saved_section counts through with k.
  std::vector<std::pair<fs::path, std::optional<std::pair<uint64_t, uint64_t>>>> places;
  for (const Group& group : p.groups)
    for (const Item& item : group.items) places.emplace_back(p.root / item.path, item.lines);
  return app.read_part(*tab, [places = std::move(places)](const editor::Editor& e) {
    std::vector<char> marks(places.size(), 0);
    const std::optional<fs::path>& path = editor::path_of(e);
    if (!path) return marks;
    const size_t line = editor::cursor_of(e).line;
    for (size_t k = 0; k < places.size(); ++k) {
      const auto& [file, lines] = places[k];
      marks[k] = editor::same_file_path(*path, file) &&
                 (!lines || (line >= lines->first && line <= lines->second));
    }
    return marks;
  });
}

gui::AnyElement item_row(const Project& p, size_t g, size_t i, const Item& item, bool current,
                         gui::WeakEntity<Orvane> weak) {
  const fs::path file = p.root / item.path;
  gui::Div row = explorer::row_base(
      gui::ElementId("saved-item-" + std::to_string(g) + "-" + std::to_string(i)), 1.875f);
  std::error_code ec;
  // The overload with an error code does not throw. A file that is missing or can't be examined
  // leaves its row in place but faint, so the entry can still be renamed or removed.
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) row.opacity(0.45f);
  if (current)
    row.bg(rgb(ui::theme::selected)).text_color(rgb(ui::theme::text));
  else
    row = style::hover_ground(std::move(row));
  if (auto picture = ui::file_icons::file_icon(platform::to_slash(item.path.filename())))
    row.child(std::move(*picture));
  row.child(truncated_text(item.display_name(), 1.125f));
  if (auto range = item.range_label())
    row.child(gui::div()
                  .flex_none()
                  .text_size(rems(0.71875f))
                  .text_color(rgb(ui::theme::muted))
                  .child(gui::SharedString(*range)));
  return on_right_press(std::move(row), {g, i}, weak)
      .on_click([weak, g, i](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        // The click carries indices, not the item; open_saved_item checks them against the groups
        // as they are at that moment.
        weak.update(app, [&](Orvane& o, Cx& cx) { open_saved_item(o, g, i, w, cx); });
      });
}

// A click folds the group, a right press opens its menu, and a dropped explorer entry is added to
// it. The key has to match the one built in render_saved_section, or the fold would not animate.
gui::AnyElement group_row(const Group& group, size_t g, gui::WeakEntity<Orvane> weak) {
  const std::string id = std::to_string(g);
  gui::Div row =
      style::hover_ground(explorer::row_base(gui::ElementId("saved-group-" + id), 1.125f))
          .child(chevron_box("saved-group-chevron-" + id, group.open))
          .child(ui::icon::icon(ui::icon::IconName::bookmark, 0.8125f,
                                ui::uikit::opaque(ui::theme::text_dim)))
          .child(truncated_text(group.name, 1.125f))
          .child(gui::div()
                     .flex_none()
                     .text_size(rems(0.71875f))
                     .text_color(rgb(ui::theme::faint))
                     .child(std::to_string(group.items.size())))
          .on_click(
              [weak, key = "group-" + id](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                weak.update(app, [&](Orvane& o, Cx& cx) { toggle_saved_fold(o, key, cx); });
              });
  return group_drop_target(on_right_press(std::move(row), {g, std::nullopt}, weak), g, weak);
}

gui::AnyElement hint_row() {
  return gui::div()
      .flex_none()
      .h(rems(1.5f))
      .pl(rems(1.875f))
      .pr(rems(0.5f))
      .flex()
      .items_center()
      .text_size(rems(0.71875f))
      .text_color(rgb(ui::theme::faint))
      .child(truncated_text("Drop files here, or select lines and press Ctrl+Alt+S", 1.125f));
}

gui::Div header_row(bool open, bool has_groups, gui::WeakEntity<Orvane> weak) {
  gui::Div add = icon_button("saved-new-group", ui::icon::IconName::plus, 0.8125f, ui::theme::muted)
                     .size(rems(1.25f))
                     .flex_none()
                     .on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                       // The header behind would fold the section.
                       w.stop_propagation();
                       weak.update(app, [&](Orvane& o, Cx& cx) {
                         begin_group_naming(o, true, std::nullopt, {}, w, cx);
                       });
                     });
  // Shown while the pointer is over the header; always while there is no group.
  if (has_groups)
    add.opacity(0).group_hover("saved-header", [](gui::StyleRefinement& s) { s.opacity(1); });
  // The entire header folds the section on a click and takes drops; the add button inside it stops
  // its own click from getting here.
  return header_drop_target(
      style::hover_ground(gui::div()
                              .id("saved-header")
                              .group("saved-header")
                              .flex_none()
                              .h(rems(1.5f))
                              .mx(rems(0.375f))
                              .pl(rems(0.375f))
                              .pr(rems(0.125f))
                              .flex()
                              .flex_row()
                              .items_center()
                              .gap(rems(0.3125f))
                              .rounded(rems(0.3125f))
                              .cursor_pointer())
          .child(chevron_box("saved-section-chevron", open))
          .child(gui::div()
                     .flex_1()
                     .text_size(rems(0.75f))
                     .text_color(rgb(ui::theme::label))
                     .child(gui::SharedString("Saved")))
          .child(std::move(add))
          .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
            weak.update(app, [](Orvane& o, Cx& cx) { toggle_saved_fold(o, "section", cx); });
          }),
      weak);
}

}  // namespace

gui::AnyElement render_saved_section(Orvane& ws, gui::Context<Orvane>& cx) {
  const gui::WeakEntity<Orvane> weak = cx.weak_self();
  const Project* p = active(ws);
  const SavedPanelState& s = state(ws);
  gui::Div section = gui::div()
                         .flex_none()
                         .flex()
                         .flex_col()
                         .pb(rems(0.25f))
                         .mb(rems(0.25f))
                         .border_b(gui::px(1))
                         .border_color(rgb(ui::theme::border));
  // Without a project the section is an empty box with its bottom border.
  if (!p) return std::move(section);
  const auto& naming = s.naming;
  section.child(header_row(s.section_shown, !p->groups.empty(), weak));

  gui::Div list = gui::div().flex().flex_col();
  // Counts the rows the unfolded list will show, for the height in fold(). Two groups with the
  // first open on 3 entries make 5 rows, so 120 sixteenths or 7.5 rem.
  size_t rows = p->groups.size();
  const std::vector<char> current = current_items(*p, cx.app());
  // Runs over the entries of the groups in the order of current_items: after a first group of 3,
  // entry 1 of the second group has k = 4.
  size_t k = 0;
  for (size_t g = 0; g < p->groups.size(); ++g) {
    const Group& group = p->groups[g];
    // The name input takes the place of the row being renamed, so the number of rows stays the
    // same.
    if (naming && naming->renames({g, std::nullopt}))
      list.child(name_input_row(*naming, 1.5f));
    else
      list.child(group_row(group, g, weak));
    const std::string key = "group-" + std::to_string(g);
    // A shut group that has not moved in this run shows none of its rows: none are built.
    if (!group.open && !s.toggles.contains(key)) {
      // The skipped entries still have to be counted, or the marks of later groups would fall on
      // the wrong rows.
      k += group.items.size();
      continue;
    }
    gui::Div items = gui::div().flex().flex_col();
    for (size_t i = 0; i < group.items.size(); ++i, ++k) {
      // Bounds are tested because `current` is empty when no tab is active; no row is marked then.
      if (naming && naming->renames({g, i}))
        items.child(name_input_row(*naming, 3));
      else
        items.child(item_row(*p, g, i, group.items[i], k < current.size() && current[k], weak));
    }
    // A group that is shut but still has a count is built for its closing animation, yet its
    // entries don't add to the section's full height.
    if (group.open) rows += group.items.size();
    if (auto folded = fold(s, key, group.open, group.items.size(), std::move(items)))
      list.child(std::move(*folded));
  }
  // The input for a new group stands last, where commit_group_naming will append the group. It
  // replaces the hint when there are no groups; either one adds a row to the height.
  if (naming && naming->new_group) {
    list.child(name_input_row(*naming, 1.5f));
    ++rows;
  } else if (p->groups.empty()) {
    list.child(hint_row());
    ++rows;
  }
  if (auto folded = fold(s, "section", s.section_shown, rows, std::move(list)))
    section.child(std::move(*folded));
  return std::move(section);
}

}  // namespace workspace::saved_panel
