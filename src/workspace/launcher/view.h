// The launcher overlay as the root render draws it: the card of five tiles with its
// sliding highlight and key hints, and the launcher's default key bindings. Its
// operations are the root view's (launcher/root.cpp).
#pragma once

#include <optional>
#include <vector>

#include "core/result.h"
#include "gui/element.h"
#include "gui/entity.h"
#include "gui/keymap.h"

namespace workspace {
class Orvane;
}

namespace workspace::launcher {

// The launcher overlay; none while it is closed.
std::optional<gui::AnyElement> launcher_overlay(Orvane& workspace, gui::Window& window,
                                                gui::Context<Orvane>& cx);

// The launcher's default key bindings.
std::vector<Result<gui::KeyBinding>> launcher_key_bindings();

}  // namespace workspace::launcher
