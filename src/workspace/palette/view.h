// The command palette and launcher overlays as the root render draws them: the
// palette's backdrop, card, query row, list of at most 12 rows with its sliding
// highlight, empty text and key hints; the launcher's card of five tiles; and the
// listeners that turn keys, presses and the wheel on them into root-view operations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "gui/keymap.h"

#include "gui/element.h"
#include "gui/entity.h"
#include "gui/executor.h"
#include "gui/transition.h"

namespace workspace {
class Orvane;
}

namespace workspace::palette {

// An overlay's fade: its visibility eased in over 170 ms from `opened`, out over 130 ms
// from `closing`, its opacity and its distance from its place, `slide` at 0, following it.
// The window plays it on presents, so the card is drawn once for it.
gui::LayerFade overlay_fade(gui::Instant opened, std::optional<gui::Instant> closing,
                            gui::Point slide);
// A highlight slide's eased progress over 110 ms, none once it has run.
std::optional<float> slide_progress(gui::Instant started, gui::Instant now, bool& animating);
// The line of key hints under a card; the last hint can be pushed to the right edge.
gui::AnyElement hint_footer(std::vector<std::string> hints, bool spacer_before_last);

// One palette row for `index` of the whole list.
gui::AnyElement palette_row_element(const Orvane& workspace, size_t index, gui::Window& window,
                                    gui::Context<Orvane>& cx);

// The palette overlay over the window's content; none while it is closed.
std::optional<gui::AnyElement> palette_overlay(Orvane& workspace, gui::Window& window,
                                               gui::Context<Orvane>& cx);

// The palette's actions handled on the workspace's root element.
void on_palette_actions(gui::DispatchTree& tree, const gui::WeakEntity<Orvane>& workspace);

}  // namespace workspace::palette
