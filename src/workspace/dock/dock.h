// The dock layout: which panel sits on which window side in which order and how large
// the user made it. Offers the per-kind sizes and limits, sidebar-layout.txt (a strict
// reader that falls back to the default layout and completes missing kinds, an atomic
// writer), moving a panel to a side or next to another panel, fitting the stored sizes
// into the window without changing them, and the resize rules of a panel's handle.
// Lengths are layout units: pixels at 100 % zoom.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "workspace/states.h"

namespace workspace::dock {

// "workspace", "assistant", "image", "terminal".
std::string_view panel_word(PanelKind kind);
// "Workspace", "Assistant", "Image", "Terminal".
std::string_view panel_title(PanelKind kind);
// "left", "right", "top", "bottom".
std::string_view side_word(DockSide side);
// Left and Right size a panel by its width, Top and Bottom by its height.
inline bool is_horizontal(DockSide side) {
  return side == DockSide::Left || side == DockSide::Right;
}

// Where a moved panel goes among the others.
enum class Placement : uint8_t { Before, After, End };

// Which panels are drawn (open, or still animating closed).
struct PanelVisibility {
  bool workspace = false;
  bool assistant = false;
  bool image = false;
  bool terminal = false;
  bool of(PanelKind kind) const;
};

// The dock layout file and the operations on the list.
struct DockLayout {
  static constexpr float kMaxSize = 800;
  // Four lines of a few words.
  static constexpr size_t kMaxFileBytes = 64 * 1024;
  static constexpr float kMinHeight = 160;

  static float default_width(PanelKind kind);
  // 280 for the terminal, 320 for the others.
  static float default_height(PanelKind kind);
  static float min_width(PanelKind kind);

  // sidebar-layout.txt in the config folder; none without one.
  static std::optional<std::filesystem::path> path();
  // The file's layout, or the default when it is missing or any line is malformed.
  static std::vector<DockedPanel> load();
  static std::vector<DockedPanel> parse(std::string_view text);
  static std::string to_text(const std::vector<DockedPanel>& layout);
  // Written through a temporary sibling and a rename; the writer's error on failure
  // (nothing to write without a config folder is no error).
  static Result<void> save(const std::vector<DockedPanel>& layout);
  static void move_panel(std::vector<DockedPanel>& layout, PanelKind kind, DockSide side,
                         PanelKind anchor, Placement placement);
  // The entry of `kind`; every kind is in the list (the loader completes it).
  static DockedPanel& entry(std::vector<DockedPanel>& layout, PanelKind kind);
  static const DockedPanel* find(const std::vector<DockedPanel>& layout, PanelKind kind);
};

// The editor area's reserve on an axis of `extent`: min(0.35 × extent, cap).
float reserve(float extent, float cap);
inline constexpr float kHorizontalReserveCap = 280;
inline constexpr float kVerticalReserveCap = 200;

// The visible entries in layout order, widths of the left and right panels (and heights
// of the top and bottom ones) scaled down together so the editor keeps its reserve.
std::vector<DockedPanel> fit_panels(const std::vector<DockedPanel>& layout, float width,
                                    float height, const PanelVisibility& visible);

// The window in layout units: its width, and its height less the title bar.
struct Extent {
  float width = 0;
  float height = 0;
};
Extent available_extent(float window_width_px, float window_height_px, float rem_size);

// The size a resize drag gives the panel, `pointer_delta` already negated for Right and
// Bottom. `others` is what the other panels on that axis take on screen. The result is
// never below the kind's minimum, so the panel can always be seen and grabbed again;
// when the window cannot hold that much the fitting shrinks it on screen instead.
float resized_size(const DockResize& resize, float pointer_delta, float extent, float others);

}  // namespace workspace::dock
