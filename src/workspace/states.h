// The records the root view keeps for the panels and overlays that draw from it: the
// dock layout, panel transitions, the image shown and the drop zones of the panes. The
// features with more state keep it in their own folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gui/entity.h"
#include "gui/executor.h"
#include "gui/focus.h"
#include "gui/scene.h"
#include "lsp/navigation.h"
#include "lsp/server_spec.h"
#include "ui/text_input/text_input.h"
#include "workspace/window_records.h"

namespace workspace {

enum class PanelKind : uint8_t { Workspace, Assistant, Image, Terminal };

enum class DockSide : uint8_t { Left, Right, Top, Bottom };

// One docked panel; lengths in layout units (pixels at 100 % zoom).
struct DockedPanel {
  PanelKind kind = PanelKind::Workspace;
  DockSide side = DockSide::Left;
  float width = 0;
  float height = 0;
  bool operator==(const DockedPanel&) const = default;
};

// Workspace left 304 × 320, image right 380 × 320, assistant right 400 × 320, terminal
// bottom 520 × 280.
std::vector<DockedPanel> default_dock_layout();

namespace dock {
// A resize drag of one panel's handle: the pointer and the panel's size when it began.
struct DockResize {
  PanelKind kind = PanelKind::Workspace;
  DockSide side = DockSide::Left;
  float start_pointer = 0;
  float start_size = 0;
};
}  // namespace dock

// A part of a drop target, as fractions of its bounds.
struct ZoneRect {
  float x = 0;
  float y = 0;
  float width = 1;
  float height = 1;
  bool operator==(const ZoneRect&) const = default;
};

// The drop zones of a pane or of the unsplit editor area: an edge (the split
// directions' values) or the whole.
enum class DropZone : uint8_t { Left = 0, Right = 1, Up = 2, Down = 3, Center = 255 };

// The zone a dragged tab is over. The generation grows with every change after the
// first, and `previous` is the zone it moved from within the same target, so the
// highlight can slide from there.
struct PaneDropTarget {
  enum class Target : uint8_t { None, EditorArea, Pane };
  Target target = Target::None;
  uint64_t pane = 0;
  uint64_t generation = 0;
  std::optional<ZoneRect> previous;
  DropZone zone = DropZone::Center;
};

// A divider being dragged: the split node and the boundary after child `index`.
struct SplitResize {
  uint64_t node = 0;
  size_t index = 0;
  bool operator==(const SplitResize&) const = default;
};

}  // namespace workspace
