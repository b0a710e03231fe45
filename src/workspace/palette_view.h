// The command palette and launcher overlays as the root render draws them: the
// palette's backdrop, card, query row, list of at most 12 rows with its sliding
// highlight, empty text and key hints; the launcher's card of five tiles; and the
// listeners that turn keys, presses and the wheel on them into root-view operations.
#pragma once

#include <optional>
#include <vector>

#include "core/result.h"
#include "gui/keymap.h"

#include "gui/element.h"
#include "gui/entity.h"

namespace workspace {

class Orvane;

// One palette row for `index` of the whole list.
gui::AnyElement palette_row_element(const Orvane& workspace, size_t index, gui::Window& window,
                                    gui::Context<Orvane>& cx);

// The palette overlay over the window's content; none while it is closed.
std::optional<gui::AnyElement> palette_overlay(Orvane& workspace, gui::Window& window,
                                               gui::Context<Orvane>& cx);

// The launcher overlay; none while it is closed.
std::optional<gui::AnyElement> launcher_overlay(Orvane& workspace, gui::Window& window,
                                                gui::Context<Orvane>& cx);

// The launcher's default key bindings.
std::vector<Result<gui::KeyBinding>> launcher_key_bindings();

// The palette's and launcher's actions handled on the workspace's root element.
void on_palette_actions(gui::DispatchTree& tree, const gui::WeakEntity<Orvane>& workspace);

}  // namespace workspace
