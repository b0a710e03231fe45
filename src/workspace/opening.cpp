#include "workspace/opening.h"

#include "workspace/orvane.h"

namespace workspace {

std::optional<Tab> open_path(Orvane& ws, std::filesystem::path path, gui::Window& window,
                             gui::Context<Orvane>& cx) {
  return ws.open_path(std::move(path), window, cx);
}

}  // namespace workspace
