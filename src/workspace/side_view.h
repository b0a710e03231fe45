// The views of the side panel. orvane.h declares the type ahead, so a new view rebuilds
// only the files that name a view, not every file that knows the root view.
#pragma once

#include <cstdint>

namespace workspace {

// The view the side panel shows under its tab strip, in the strip's order.
enum class SideView : uint8_t { Explorer = 0, Search = 1, Changes = 2 };

}  // namespace workspace
