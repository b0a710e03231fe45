// What elements use while a frame is built: the layout engine, the inherited text style,
// element identity and state, hitboxes and cursors, painting primitives under the clip and
// opacity stacks, mouse listeners, deferred draws and tooltips. A window hands its paint
// context to every element's `request_layout`, `prepaint` and `paint`; views never see it.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "gui/geometry.h"
#include "gui/input.h"
#include "gui/scene.h"
#include "gui/shared_string.h"
#include "gui/text.h"
#include "gui/window.h"

namespace gui {

class AnyElement;
class AnyView;
class LayoutEngine;
class ViewElement;
struct ActiveDrag;
struct BoxShadow;
struct ImagePrim;
struct PathPrim;
struct Quad;
struct RasterPrim;
struct SvgPrim;
struct TextPrim;
struct TextStyle;
struct TextStyleRefinement;

// An element's identity among its siblings: a name, a number, or both ("palette-row", 5).
struct ElementId {
  SharedString name;
  std::optional<int64_t> index;
  ElementId() = default;
  ElementId(const char* n) : name(n) {}
  ElementId(std::string n) : name(std::move(n)) {}
  ElementId(SharedString n) : name(std::move(n)) {}
  ElementId(int64_t i) : index(i) {}
  ElementId(int i) : index(i) {}
  ElementId(SharedString n, int64_t i) : name(std::move(n)), index(i) {}
  std::string to_string() const;
  uint64_t hash() const;
};

// The frame being built, as its elements see it.
class PaintContext {
 public:
  explicit PaintContext(Window& window) : window_(window) {}
  PaintContext(const PaintContext&) = delete;

  Window& window() { return window_; }
  const Window& window() const { return window_; }
  App& app() { return window_.app(); }
  float rem_size() const { return window_.rem_size(); }
  Size viewport_size() const { return window_.viewport_size(); }
  Point mouse_position() const { return window_.mouse_position(); }
  bool is_hovered(HitboxId id) const { return window_.is_hovered(id); }

  // ---- layout ----
  LayoutEngine& layout_engine();
  // Lays out an element outside the main tree (list rows, overlays) in `available`.
  void layout_standalone(AnyElement& element, Size available);

  // ---- inherited text style ----
  const TextStyle& text_style() const;
  void push_text_style(const TextStyleRefinement& r);
  // Pushes a whole style captured earlier (an element painted away from its parents).
  void restore_text_style(const TextStyle& style);
  void pop_text_style();
  float line_height() const;

  // ---- identity and state: the path of ids from the root; state kept per path ----
  void push_element_id(const ElementId& id);
  void pop_element_id();
  uint64_t global_element_id() const;
  template <class S>
  std::shared_ptr<S> element_state(uint64_t global_id);
  std::any& element_state_any(uint64_t global_id, std::type_index type);
  // Tests find elements by id; every frame records the bounds of each id drawn.
  void record_element_bounds(const ElementId& id, Bounds bounds);
  // The bounds recorded for `id` in the frame being drawn, once its prepaint has run: what
  // paints under or over other elements can follow where the layout put them.
  std::optional<Bounds> laid_out_bounds(const ElementId& id) const;

  // ---- hit testing ----
  // With `takes_edge_presses`, a press on it inside the window's resize border goes to
  // its element instead of resizing the window (a scrollbar at the window's edge).
  HitboxId insert_hitbox(Bounds bounds, bool occlude, bool takes_edge_presses = false);
  Bounds hitbox_bounds(HitboxId id) const;
  void register_group(const std::string& name, HitboxId id);
  std::optional<HitboxId> group_hitbox(const std::string& name) const;
  void set_cursor_style(CursorStyle style, HitboxId over);

  // ---- painting ----
  void paint_quad(const Quad& q);
  // A caret of `owner`, shown or in the off phase of its blink; the blink then shows and
  // hides it through `Window::show_caret` without a frame drawn anew. With a slide, `q`
  // is the caret's place and the window moves it there on presents alone.
  void paint_caret(const Quad& q, EntityId owner, bool shown,
                   std::optional<CaretSlide> slide = std::nullopt);
  void paint_shadows(Bounds bounds, Corners<float> radii, const std::vector<BoxShadow>& shadows);
  void paint_text(const TextPrim& t);
  void paint_svg(const SvgPrim& s);
  void paint_image(const ImagePrim& i);
  void paint_raster(const RasterPrim& r);
  void paint_path(const PathPrim& p);
  void push_clip(Bounds bounds, Corners<float> radii);
  void pop_clip();
  // Lifts every clip until the matching `pop_clip`: what is drawn meanwhile is clipped
  // by nothing outside it.
  void push_unclipped();
  std::optional<Bounds> current_clip() const;
  void push_opacity(float o);
  void pop_opacity();
  // Primitives until the matching pop are composited as one group drawn with `opacity`;
  // with a fade, times the fade's opacity, and moved by its offset, at each present.
  void push_layer(float opacity, std::optional<LayerFade> fade = std::nullopt);
  void pop_layer();
  // Painted after the rest of the frame, in order of priority, at `origin` and in the text
  // style inherited where it was deferred; gives the ticket `place_deferred` takes.
  size_t defer_draw(AnyElement element, int priority, Point origin);
  // Called where the deferred element stands in the tree at paint: its keys and actions
  // then travel through the key contexts and listeners of the elements around that place.
  void place_deferred(size_t ticket);
  void show_tooltip(std::function<AnyElement(Window&, App&)> build, Point at);

  // ---- cached views: a view whose entities were not notified replays its last subtree ----
  enum class Phase { Prepaint, Paint };
  // Around each phase of a cached view, replayed or drawn anew: the view recording around
  // it keeps its place and context, to draw it there again when it replays.
  void enter_cached_view(const AnyView& view, Phase phase, Bounds bounds,
                         const TextStyle& inherited);
  void leave_cached_view(Phase phase);
  // True when the part `view` recorded last at `bounds` still holds this frame.
  bool view_cache_valid(EntityId view, Bounds bounds);
  // Replays the recorded phase: hitboxes and element state, or primitives and listeners;
  // the cached views inside it replay, or draw anew where they changed.
  void replay_view(EntityId view, Phase phase);
  // Records what the view adds to the frame between begin and end, besides what the
  // cached views inside it add.
  void begin_view_record(EntityId view, Phase phase, Bounds bounds);
  void end_view_record(EntityId view, Phase phase);
  // The cached views being recorded draw anew next frame instead of replaying: for what
  // their recordings can't hold (focus listeners, an image still decoding).
  void draw_uncached();
  // The cached views being recorded now, innermost last. A listener registered here that
  // changes what they drew without a notify hands them to `Window::redraw_views`.
  std::vector<EntityId> recording_views() const;

  // ---- listeners ----
  // Mouse listeners of the frame being painted, in paint order.
  void on_mouse_event(Window::MouseListener fn);
  // Focus-in and focus-out of the element tracking the handle `id` (gui/focus.h).
  void on_focus_change(FocusId id, FocusListeners listeners);

 private:
  void replay_prepaint(EntityId view);
  void replay_paint(EntityId view);
  ViewElement* prepaint_hole(EntityId view, size_t index);
  void end_prepaint_record(EntityId view);
  void end_paint_record(EntityId view);

  Window& window_;
};

template <class S>
std::shared_ptr<S> PaintContext::element_state(uint64_t global_id) {
  std::any& slot = element_state_any(global_id, typeid(S));
  if (!slot.has_value()) slot = std::make_shared<S>();
  return std::any_cast<std::shared_ptr<S>>(slot);
}

}  // namespace gui
