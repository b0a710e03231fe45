// The few house colours gui's own drawing shares with the views (the platform's dialogs,
// the ground a window is cleared to): the views' theme (a layer above) reads these so
// both stay one colour.
#pragma once

#include <cstdint>

namespace gui::house {

// 0xRRGGBB, opaque.
inline constexpr std::uint32_t window_bg = 0x181918;
inline constexpr std::uint32_t error = 0xF0646E;
inline constexpr std::uint32_t warning = 0xE1AE20;

}  // namespace gui::house
