// The root view's saved groups: saving the editor's lines or an explorer entry into a
// group, opening an entry with its lines found again, folding, and the Saved section
// that lists them above the explorer's tree.
#include <algorithm>
#include <charconv>

#include "actions.h"
#include "editor/editor.h"
#include "paths.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "unicode.h"
#include "workspace/explorer/rows.h"
#include "workspace/explorer/state.h"
#include "workspace/kit.h"
#include "workspace/lsp_host.h"
#include "workspace/orvane.h"

namespace workspace {

namespace fs = std::filesystem;
using gui::rems;
using gui::rgb;
using lsp_host::is_inside;
using saved_panel::Item;
using Cx = gui::Context<Orvane>;

namespace {

// `path` relative to `root`, when it lies inside it.
std::optional<fs::path> relative_to(const fs::path& path, const fs::path& root) {
  // Entries are stored relative to the project root. The relative path is worked out from the text
  // alone, without the disk: /work/app/src/a.cpp under /work/app gives src/a.cpp.
  if (!is_inside(path, root)) return std::nullopt;
  return path.lexically_relative(root);
}

std::string entry_text(const Item& item) {
  // The name alone for a whole file, or the name, a colon and the range label for lines.
  auto range = item.range_label();
  return range ? item.display_name() + ":" + *range : item.display_name();
}

}  // namespace

// Saves the active editor's file, or its selected lines, into the group used last. It does nothing
// without an active editor, for a buffer with no path, or for a file outside the project.
void Orvane::save_selection_to_group(gui::Context<Orvane>& cx) {
  Project* p = active();
  if (!p) return;
  auto tab = p->active();
  if (!tab) return;
  const editor::Editor& e = tab->read(cx.app());
  if (!e.path) return;
  auto relative = relative_to(*e.path, p->root);
  if (!relative) return;
  // Without a selection the entry has no lines and stands for the whole file.
  Item item{*relative, std::nullopt, "", std::nullopt};
  if (e.has_selection()) {
    // The text of the first selected line goes into the entry too, so that open_saved_item can
    // look for the lines again after the file was edited.
    const auto [first, last] = e.selected_lines();
    item = Item::for_lines(*relative, first, last, e.buffer.line(first).value_or(""));
  }
  // The first save in a project creates an open group, so the target chosen below exists.
  if (p->groups.empty()) {
    p->groups.push_back({saved_panel::unique_group_name(p->groups, "Saved"), {}, true});
    saved_panel::save_groups(p->root, p->groups);
    cx.notify();
  }
  const auto& last = saved_panel.last_group;
  // The remembered index may come from a longer list, so it counts only while it is in range;
  // otherwise the first group is taken. With last group 3 and two groups left, the target is 0.
  const size_t target = last && *last < p->groups.size() ? *last : 0;
  // Built before the item is moved into add_to_group, because the notice still needs it.
  const std::string text = entry_text(item);
  if (auto name = add_to_group(target, std::move(item), cx)) {
    tab->update(cx.app(), [&](editor::Editor& ed, gui::Context<editor::Editor>& ecx) {
      ed.show_notice("Saved " + text + " to \u201c" + *name + "\u201d", false, ecx);
    });
  }
}

// The shared end of saving from the editor and from the explorer. Returns the group's name for the
// notice, or none when there is no active project or the index is out of range.
std::optional<std::string> Orvane::add_to_group(size_t group, Item item, gui::Context<Orvane>& cx) {
  Project* p = active();
  if (!p || group >= p->groups.size()) return std::nullopt;
  saved_panel::Group& g = p->groups[group];
  saved_panel.last_group = group;
  // An entry the group already holds is not added twice. The group is still opened and remembered
  // and its name returned, so the caller reports success either way.
  const bool held = std::any_of(g.items.begin(), g.items.end(),
                                [&](const Item& i) { return i.same_entry(item); });
  if (!held) g.items.push_back(std::move(item));
  g.open = true;
  const std::string name = g.name;
  saved_panel::save_groups(p->root, p->groups);
  // A hidden section is opened so that the new entry can be seen. Its toggle count rises only when
  // it really changes from hidden to shown.
  if (!saved_panel.section_shown) {
    saved_panel.section_shown = true;
    ++saved_panel.toggles["section"];
  }
  // Gives the group a count of 0 if it has none yet; an existing count stays as it is.
  saved_panel.toggles.try_emplace("group-" + std::to_string(group), 0);
  cx.notify();
  return name;
}

void Orvane::save_entry_to_group(const fs::path& entry, size_t group, gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (!p) return;
  // An entry outside the project root has no relative path to store and is ignored.
  auto relative = relative_to(entry, p->root);
  if (!relative) return;
  (void)add_to_group(group, Item{*relative, std::nullopt, "", std::nullopt}, cx);
}

void Orvane::open_saved_item(size_t group, size_t index, gui::Window& window,
                             gui::Context<Orvane>& cx) {
  Project* p = active();
  if (!p || group >= p->groups.size() || index >= p->groups[group].items.size()) return;
  // Item and root are copied, because open_path works on the whole view and these values are
  // compared with the project again after it.
  const Item item = p->groups[group].items[index];
  const fs::path root = p->root;
  auto tab = open_path(root / item.path, window, cx);
  // A whole-file entry is done once the file is open.
  if (!tab || !item.lines) return;
  // Looks for the saved lines in the text as it is now. When they are not found, the file stays
  // open without a selection and the entry keeps its old lines.
  auto found = saved_panel::relocate_lines(item, tab->read(cx.app()).buffer.text());
  if (!found) return;
  std::string anchor;
  tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
    e.select_lines(found->first, found->second, ecx);
    // The trimmed text of the first line found becomes the new anchor, so the next search starts
    // from the current wording.
    anchor = std::string(unicode::trim(e.buffer.line(found->first).value_or("")));
  });
  // Nothing is written when the lines are where the entry says.
  if (*found == *item.lines) return;
  // The lines moved: the entry keeps where they are now.
  p = active();
  // The project pointer from above is fetched anew and the indices checked again, and the root
  // must still be the same, or the new lines could go into another project's entry. Lines saved as
  // 10 to 12 and found at 14 to 16 are stored as 14 to 16.
  if (!p || p->root != root || group >= p->groups.size() || index >= p->groups[group].items.size())
    return;
  Item& stored = p->groups[group].items[index];
  stored.lines = *found;
  stored.anchor = std::move(anchor);
  saved_panel::save_groups(p->root, p->groups);
  cx.notify();
}

// The key is "section" for the whole section or "group-" and an index, as render_saved_section
// builds it. The section's state lives in the view, a group's in the project, and only the latter
// is saved here.
void Orvane::toggle_saved_fold(const std::string& key, gui::Context<Orvane>& cx) {
  ++saved_panel.toggles[key];
  if (key == "section") {
    saved_panel.section_shown = !saved_panel.section_shown;
    cx.notify();
    return;
  }
  Project* p = active();
  if (!p || !key.starts_with("group-")) return;
  // Skips the six characters of "group-", so "group-12" leaves "12".
  std::string_view digits = std::string_view(key).substr(6);
  // from_chars accepts no leading plus sign, so one is taken off first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  size_t n = 0;
  // The digits must reach the end of the key: "group-3x" stops at the x and folds nothing.
  if (digits.empty() || std::from_chars(digits.data(), digits.data() + digits.size(), n).ptr !=
                            digits.data() + digits.size())
    return;
  if (n < p->groups.size()) p->groups[n].open = !p->groups[n].open;
  saved_panel::save_groups(p->root, p->groups);
  cx.notify();
}

// ---- the section ----

namespace {

// The fixed width that does not shrink keeps the titles aligned, whatever their length.
gui::Div chevron_box(const std::string& id, bool open) {
  return gui::div()
      .w(rems(0.75f))
      .flex_none()
      .child(
          motion::disclosure_chevron(gui::ElementId(id), open, 0.6875f, uikit::opaque(0x6E6E6E)));
}

// A drop of an explorer entry adds it to group `group`.
gui::Div group_drop_target(gui::Div el, size_t group, gui::WeakEntity<Orvane> weak) {
  return std::move(el)
      .drag_over<explorer::DraggedEntry>([](gui::StyleRefinement& s) { s.bg(rgb(0x38495B)); })
      .on_drop<explorer::DraggedEntry>(
          [weak, group](const explorer::DraggedEntry& d, gui::Window& w, gui::App& app) {
            // The drop is used up here, so the elements around this one do not handle it as well.
            w.stop_propagation();
            weak.update(app, [&](Orvane& o, Cx& cx) { o.save_entry_to_group(d.path, group, cx); });
          });
}

gui::AnyElement item_row(const Project& p, size_t g, size_t i, const Item& item, gui::App& app,
                         gui::WeakEntity<Orvane> weak) {
  const fs::path file = p.root / item.path;
  bool current = false;
  if (auto tab = p.active()) {
    const editor::Editor& e = tab->read(app);
    if (e.path && editor::same_file_path(*e.path, file))
      current = !item.lines ||
                (e.cursor.line >= item.lines->first && e.cursor.line <= item.lines->second);
  }
  gui::Div row = explorer::row_base(
      gui::ElementId("saved-item-" + std::to_string(g) + "-" + std::to_string(i)), 1.875f);
  std::error_code ec;
  // The file is looked up each time the row is built, with the error code form, which does not
  // throw. A missing or unreadable file dims the row but leaves it clickable.
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) row.opacity(0.45f);
  if (current)
    row.bg(rgb(0x313131)).text_color(rgb(0xEBEBEB));
  else
    row = style::hover_bg_232323(std::move(row));
  if (auto picture = file_icons::file_icon(paths::to_slash(item.path.filename())))
    row.child(std::move(*picture));
  row.child(truncated_text(item.display_name(), 1.125f));
  if (auto range = item.range_label())
    row.child(gui::div()
                  .flex_none()
                  .text_size(rems(0.71875f))
                  .text_color(rgb(0x6E6E6E))
                  .child(gui::SharedString(*range)));
  // The row holds only indices, which may be out of date when the click comes; open_saved_item
  // checks them again.
  return std::move(row).on_click(
      [weak, g, i](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, Cx& cx) { o.open_saved_item(g, i, w, cx); });
      });
}

}  // namespace

gui::AnyElement Orvane::render_saved_section(gui::Context<Orvane>& cx) {
  const gui::WeakEntity<Orvane> weak = cx.weak_self();
  const Project* p = active();
  gui::Div section = gui::div()
                         .flex_none()
                         .flex()
                         .flex_col()
                         .pb(rems(0.25f))
                         .mb(rems(0.25f))
                         .border_b(gui::px(1))
                         .border_color(rgb(0x262625));
  // Without a project only the empty, bordered section is returned.
  if (!p) return std::move(section);
  const bool open = saved_panel.section_shown;
  gui::Div header =
      style::hover_bg_232323(gui::div()
                                 .id("saved-header")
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
                     .text_color(rgb(0x828281))
                     .child(gui::SharedString("Saved")))
          .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
            weak.update(app, [](Orvane& o, Cx& cx) { o.toggle_saved_fold("section", cx); });
          });
  // A drop on the header needs a group to go to and picks it as save_selection_to_group does: the
  // last one used while in range, else the first. Without groups the header takes no drops.
  if (!p->groups.empty()) {
    const auto& last = saved_panel.last_group;
    header =
        group_drop_target(std::move(header), last && *last < p->groups.size() ? *last : 0, weak);
  }
  section.child(std::move(header));
  if (!open) return std::move(section);

  gui::Div list = gui::div().flex().flex_col();
  for (size_t g = 0; g < p->groups.size(); ++g) {
    const saved_panel::Group& group = p->groups[g];
    // The index forms both the element ids and the fold key that toggle_saved_fold reads back.
    const std::string id = std::to_string(g);
    gui::Div row =
        style::hover_bg_232323(explorer::row_base(gui::ElementId("saved-group-" + id), 1.125f))
            .child(chevron_box("saved-group-chevron-" + id, group.open))
            .child(icon::icon(icon::IconName::bookmark, 0.8125f, uikit::opaque(0x8C8C8B)))
            .child(truncated_text(group.name, 1.125f))
            .child(gui::div()
                       .flex_none()
                       .text_size(rems(0.71875f))
                       .text_color(rgb(0x4E4E4D))
                       .child(std::to_string(group.items.size())))
            .on_click(
                [weak, key = "group-" + id](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                  weak.update(app, [&](Orvane& o, Cx& cx) { o.toggle_saved_fold(key, cx); });
                });
    list.child(group_drop_target(std::move(row), g, weak));
    // A folded group still shows its row with the entry count and still takes drops; only its
    // entries are left out.
    if (!group.open) continue;
    for (size_t i = 0; i < group.items.size(); ++i)
      list.child(item_row(*p, g, i, group.items[i], cx.app(), weak));
  }
  if (p->groups.empty())
    list.child(gui::div()
                   .h(rems(1.5f))
                   .pl(rems(1.875f))
                   .pr(rems(0.5f))
                   .flex()
                   .items_center()
                   .text_size(rems(0.71875f))
                   .text_color(rgb(0x4E4E4D))
                   .child(truncated_text("Drop files here, or select lines and press Ctrl+Alt+S",
                                         1.125f)));
  return std::move(section).child(std::move(list));
}

}  // namespace workspace
