// The few house colours the platform's own dialogs share with the views: gui draws those
// dialogs, and the views' theme (a layer above) reads these so both stay one colour.
#pragma once

#include <cstdint>

namespace gui::house {

// 0xRRGGBB, opaque.
inline constexpr std::uint32_t window_bg = 0x181918;
inline constexpr std::uint32_t error = 0xF0646E;
inline constexpr std::uint32_t warning = 0xE1AE20;

}  // namespace gui::house
