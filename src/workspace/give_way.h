// Rows that run short of room: which parts give way, in which turn, and the widths of
// texts as the interface font sets them.
#pragma once

#include <string_view>
#include <vector>

#include "gui/style.h"
#include "gui/window.h"

namespace workspace {

// A part of a row that gives up room when the row runs short: its width, the width
// below which it is left out instead (its width: it is only left out), and its turn.
struct Yielding {
  float width = 0;
  float least = 0;
  int turn = 0;
};

// The width each part keeps when together they are `short_by` too wide: the lowest
// turn gives way first, down to its least width and then wholly; 0 is left out.
std::vector<float> give_way(const std::vector<Yielding>& parts, float short_by);

// The width of one line of `text` in the interface font at `size` px. Measured in the
// `colour` it is drawn in, the text's drawing finds the measured shape instead of making
// another.
float text_width(gui::Window& window, std::string_view text, float size, float weight = 400,
                 gui::Hsla colour = gui::black());
float text_width(gui::TextSystem& texts, std::string_view text, float size, float weight = 400,
                 gui::Hsla colour = gui::black());

}  // namespace workspace
