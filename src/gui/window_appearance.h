// How a window's background shows: opaque, or see-through with or without blurring
// what lies behind it (transparent where the compositor offers no blur).
#pragma once

namespace gui {

enum class WindowBackgroundAppearance { Opaque, Transparent, Blurred };

}  // namespace gui
