// Inside the gui layer only: what a window keeps while it draws frames — the last frame's
// hitboxes, listeners, element bounds and state, the stacks of the frame being built, and
// the recordings of cached views (gui/view_cache.cpp) that replay what did not change.
#pragma once

#include <any>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gui/any_element.h"
#include "gui/dispatch.h"
#include "gui/layout.h"
#include "gui/scene.h"
#include "gui/window.h"

namespace gui {

namespace detail {
// The key of one element's state: the path of ids to it and the state's type.
struct StateKey {
  uint64_t id;
  std::type_index type;
  bool operator==(const StateKey&) const = default;
};
struct StateKeyHash {
  size_t operator()(const StateKey& k) const { return k.id ^ (k.type.hash_code() << 1); }
};

// An element deferred to the end of the frame, with where and how it was to be drawn.
struct DeferredDraw {
  int priority = 0;
  AnyElement element;
  Point origin;
  TextStyle style;
  size_t ticket = 0;  // what `defer_draw` returned
};

// A stretch [at, end) of one of the frame's lists.
struct Span {
  size_t at = 0;
  size_t end = 0;
  size_t size() const { return end - at; }
};
}  // namespace detail

struct Window::Frame {
  struct Hitbox {
    HitboxId id;
    Bounds bounds;
    std::optional<Bounds> clip;
    bool occlude;
    bool takes_edge_presses = false;
  };
  std::vector<Hitbox> hitboxes;
  std::vector<SharedMouseListener> mouse_listeners;
  std::unordered_map<std::string, HitboxId> groups;
  std::vector<std::pair<HitboxId, CursorStyle>> cursors;
  std::map<std::string, Bounds> element_bounds;
  std::unordered_map<detail::StateKey, std::any, detail::StateKeyHash> states;
  Scene scene;
  // Empties the frame and keeps its lists' room: the next frame fills them again.
  void clear() {
    hitboxes.clear();
    mouse_listeners.clear();
    groups.clear();
    cursors.clear();
    element_bounds.clear();
    states.clear();
    scene.clear();
    scene.serial = 0;
  }
};

struct Window::Drawing {
  using StateKey = detail::StateKey;
  using Span = detail::Span;

  // A cached view drawn inside another one's recording: where its part of the frame goes
  // among the outer view's own part, and what it was drawn under. While the outer view
  // records, the spans are the frame's own indices; once it has, `at` is the place in the
  // outer view's own lists where the inner view's part goes.
  struct Hole {
    EntityId view = 0;
    std::function<std::optional<AnyView>()> upgrade;  // does not keep the view alive
    LayoutStyle style;
    Bounds bounds;
    TextStyle inherited;
    uint64_t element_id = 0;
    std::optional<Bounds> hit_clip;  // the clip its hitboxes were cut to
    Span hitboxes, primitives, clips, layers, listeners, cursors, nodes;
    int clip = -1;           // the clip it was painted under: own index, or -1 for the outer
    int layer = -1;          // the same for the layer
    size_t node = SIZE_MAX;  // the dispatch node it hangs from: own index, or the outer
    float opacity = 1;       // relative to the outer view's
  };

  // What a cached view added to a frame, kept across frames to replay it while nothing it
  // drew from changed. It holds only its own part: the cached views drawn inside it are
  // holes, each replayed or drawn anew on its own, so that a change inside one of them
  // leaves the rest of the outer view replayed. Indices into its own lists (clips, layers,
  // dispatch nodes) point at its own items, or at the outer one's (-1, SIZE_MAX), so a
  // replay can put them anywhere.
  struct ViewRecord {
    EntityId view = 0;
    Bounds bounds;
    bool complete = false;  // both phases recorded
    bool cacheable = true;  // no deferred draw, tooltip or animation of its own
    FocusId focus = 0;
    float rem = 0;
    Size viewport;
    bool dragging = false;
    // The clip it was drawn inside: its own clips and its hitboxes' are cut to it.
    std::optional<Bounds> clip;
    std::unordered_set<EntityId> entities;  // views and models its own part read
    // Parts of entities it read (`App::read_part`): a notify of one leaves the record
    // whole while the part is unchanged.
    struct PartRead {
      EntityId entity = 0;
      std::function<bool(const App&)> unchanged;
    };
    std::vector<PartRead> parts;
    std::vector<StateKey> states;
    std::vector<Hole> holes;   // in the order they were drawn
    size_t painted_holes = 0;  // while recording: holes whose paint phase began
    bool used = false;         // drawn in the frame being built; the others go at its end
    std::shared_ptr<InputHandler> input;
    FocusId input_focus = 0;
    // Prepaint.
    size_t hitbox_start = 0;
    std::vector<Frame::Hitbox> hitboxes;
    std::vector<std::pair<std::string, HitboxId>> groups;
    std::vector<std::pair<std::string, Bounds>> element_bounds;
    std::vector<HitboxId> hovered;
    // Paint.
    size_t primitive_start = 0, listener_start = 0, cursor_start = 0, node_start = 0;
    size_t clip_start = 0, layer_start = 0;
    float opacity = 1;
    std::vector<Primitive> primitives;
    std::vector<ClipNode> clips;
    std::vector<LayerNode> layers;
    std::vector<SharedMouseListener> listeners;
    std::vector<std::pair<HitboxId, CursorStyle>> cursors;
    std::vector<DispatchNode> nodes;
  };

  detail::FrameArena arena;
  AnyView root;
  LayoutEngine layout;
  std::vector<TextStyle> text_styles{TextStyle{}};
  std::vector<uint64_t> ids{0};
  std::vector<int> clips;
  std::vector<float> opacity{1};
  std::vector<int> layers;
  std::vector<detail::DeferredDraw> deferred;
  // By ticket, the dispatch node each deferred element was painted under in the tree.
  std::vector<size_t> deferred_nodes;
  // Cached views: their last recordings; the cached views being drawn now, outermost
  // first, each with its recording or none while it replays; the elements of holes
  // replayed in this frame, kept from prepaint to paint; and the entities notified since
  // the last frame (`notified`) and before this one (`stale`).
  std::unordered_map<EntityId, ViewRecord> views;
  std::vector<ViewRecord*> nesting;
  std::deque<ViewElement> hole_elements;
  std::unordered_map<EntityId, std::vector<ViewElement*>> replayed_holes;
  std::unordered_set<EntityId> notified;
  std::unordered_set<EntityId> stale;
  // Per cached view drawn in the last frames, how often it rendered anew.
  std::unordered_map<EntityId, uint64_t> renders;
  // What the platform shows, to tell it only what changed.
  std::optional<Size> presented_size;
  WindowBackgroundAppearance presented_background = WindowBackgroundAppearance::Opaque;
  std::function<AnyElement(Window&, App&)> tooltip;
  Point tooltip_at;
  // A key was pressed since the pointer last moved: tooltips stay away, as the user types.
  bool tooltips_dismissed = false;
  HitboxId next_hitbox = 0;
  bool active = false;
  std::shared_ptr<InputHandler> input;
  FocusId input_focus = 0;
  std::shared_ptr<ActiveDrag> pending_drag;
  Point pending_drag_at;

  // The recording that the elements drawn now belong to: the innermost cached view's,
  // when it is drawn anew.
  ViewRecord* recording() const { return nesting.empty() ? nullptr : nesting.back(); }
};

}  // namespace gui
