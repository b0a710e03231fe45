/*
 * Turns git change data into the small widgets and labels shared by the lists of changed files.
 * kind_letter picks a letter and a theme colour for a change kind, and kind_mark builds its bold
 * column from that pair. The functions keep no state, so they can be called in any order on each
 * draw.
 */
#include "workspace/change_rows.h"

#include "gui/elements/div.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/kit.h"

namespace workspace {

using gui::rems;
using gui::rgb;
using ui::icon::IconName;

std::pair<const char*, uint32_t> kind_letter(git::FileChangeKind kind) {
  switch (kind) {
    case git::FileChangeKind::Modified:
      return {"M", ui::theme::warning};
    case git::FileChangeKind::Added:
      return {"A", ui::theme::success};
    case git::FileChangeKind::Deleted:
      return {"D", ui::theme::error};
    case git::FileChangeKind::Renamed:
      return {"R", ui::theme::warning};
    case git::FileChangeKind::Untracked:
      return {"U", ui::theme::success};
    case git::FileChangeKind::Conflicted:
      return {"!", ui::theme::error};
  }
  // Reached only by a value outside the listed kinds, which is then drawn like Modified.
  return {"M", ui::theme::warning};
}

gui::Div kind_mark(git::FileChangeKind kind) {
  const auto [letter, color] = kind_letter(kind);
  return gui::div()
      .w(rems(0.625))
      .flex_none()
      .whitespace_nowrap()
      .font_weight(ui::theme::weight_bold)
      .text_size(rems(0.6875))
      .text_color(rgb(color))
      .child(letter);
}

std::string count_label(size_t count, std::string_view word, bool grouped) {
  // The grouped form passes through 32 bits, so it suits counts up to 4294967295; the plain form
  // keeps the full size_t.
  std::string number =
      grouped ? format_thousands(static_cast<uint32_t>(count)) : std::to_string(count);
  // The plural is a bare "s", so `word` must be a singular that takes one: 0 and 2 give "files", 1
  // gives "file".
  return number + " " + std::string(word) + (count == 1 ? "" : "s");
}

gui::Div icon_button(gui::ElementId id, IconName icon) {
  return style::hover_raised(gui::div()
                                 .id(std::move(id))
                                 .size(rems(1.25))
                                 .flex_none()
                                 .flex()
                                 .items_center()
                                 .justify_center()
                                 .rounded(rems(0.3125))
                                 .cursor_pointer())
      .child(ui::icon::icon(icon, 0.75, ui::uikit::opaque(ui::theme::icon)));
}

}  // namespace workspace
