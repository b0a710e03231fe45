// The git panel, the "Changes" view of the workspace side panel: the branch bar with
// fetch, pull and push, the GitHub row, the commit box with its AI message button, the
// notice line, and the scrolling lists of staged and unstaged changes and stashes (only
// the rows in view are built). It draws the root view's state and hands every click to
// the root view's git operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "git/status.h"
#include "gui/element.h"
#include "gui/elements/div.h"
#include "ui/icon.h"
#include "workspace/git_panel/panel_state.h"

namespace workspace {
class Orvane;
}

namespace workspace::git_panel {

using Cx = gui::Context<Orvane>;

gui::AnyElement render_git_panel(const Orvane& ws, Cx& cx);

// The scrolling "changes" column: headers, file rows and stashes.
gui::AnyElement change_lists(const Orvane& ws, Cx& cx);

// A click that runs `fn` on the root view; a button's click stays off the row under it.
template <class F>
gui::Div::ClickFn on_root(const gui::WeakEntity<Orvane>& weak, F fn) {
  return [weak, fn = std::move(fn)](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
    w.stop_propagation();
    weak.update(app, [&](Orvane& o, Cx& cx) { fn(o, w, cx); });
  };
}

// The letter and colour of a change kind ("M" in the theme's warning colour for Modified).
std::pair<const char*, uint32_t> kind_letter(git::FileChangeKind kind);
// The kind's letter, bold at 0.6875 rem in its 0.625 rem column. A letter wider than the
// column ("M" in some fonts) stands whole rather than giving way to an ellipsis.
gui::Div kind_mark(git::FileChangeKind kind);

// The small square icon button of the commit box and the change lists.
gui::Div icon_button(gui::ElementId id, ui::icon::IconName icon);

}  // namespace workspace::git_panel
