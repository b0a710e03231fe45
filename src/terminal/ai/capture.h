// Turning a shell's raw output into the plain text an agent reads: the bytes are played
// on a scratch screen, so carriage-return redraws (progress bars) leave only their last
// state, and long output keeps its head and tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal::ai {

// Rows of the scratch screen and the byte budget of the text returned.
inline constexpr uint16_t kCaptureRows = 1000;
inline constexpr size_t kCaptureTextBudget = 0x6000;

// The text `bytes` leave on a screen `columns` wide (at least 20), trailing empty
// lines dropped, shortened around its middle to `kCaptureTextBudget`.
std::string capture_text(std::string_view bytes, uint16_t columns);

}  // namespace terminal::ai
