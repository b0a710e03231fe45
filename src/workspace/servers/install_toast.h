// The install toast: the card in the window's bottom-right corner that offers to install
// a missing language server or formatter, follows the installation to its end, and asks
// about format on save after a first format. It draws from `servers::Installs` and
// its buttons call that entity's operations.
#pragma once

#include <optional>

#include "gui/element.h"
#include "gui/window.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/lsp_install.h"

namespace workspace::servers {

// The card, placed absolutely in its parent (the root element); none without a toast
// or once its exit has run out. `busy` is the mark of the installing status.
std::optional<gui::AnyElement> render(const gui::Entity<servers::Installs>& installs,
                                      const gui::Entity<servers::BusyDot>& busy,
                                      gui::Window& window, gui::App& app);

}  // namespace workspace::servers
