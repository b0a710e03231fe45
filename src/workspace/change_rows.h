// The pieces every list of changed files draws alike (the git panel, the Changes tab and
// the History tab's commit files): a change kind's letter and its mark, the count labels
// of their headers, and the small square icon button of their rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "git/status.h"
#include "gui/element.h"
#include "ui/icon.h"

namespace workspace {

// The letter and colour of a change kind ("M" in the theme's warning colour for Modified).
std::pair<const char*, uint32_t> kind_letter(git::FileChangeKind kind);
// The kind's letter, bold at 0.6875 rem in its 0.625 rem column. A letter wider than the
// column ("M" in some fonts) stands whole rather than giving way to an ellipsis.
gui::Div kind_mark(git::FileChangeKind kind);

// "3 files", "1 file", "0 files"; `grouped` writes 1200 as "1,200".
std::string count_label(size_t count, std::string_view word, bool grouped = false);

// The small square icon button of the commit box and the change lists.
gui::Div icon_button(gui::ElementId id, ui::icon::IconName icon);

}  // namespace workspace
