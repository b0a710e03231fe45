// The drawing half of a window. In this file, in order:
// - the root view, the text style and element ids with their per-id state and bounds;
// - hit testing: hitboxes, hover, groups and cursors;
// - painting: the primitives, clips, opacity and layers, deferred draws and tooltips;
// - the frame: which views draw anew, drawing, floating elements, presenting the damage
//   and the frame log;
// - carets: blinks and slides presented without a frame;
// - the mouse: drags, captured gestures, dispatch, dragged-in files, leaving the window;
// - the parts of `App` that need the element types (opening a window, the text system,
//   the drag under way).
#include <algorithm>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "gui/drag.h"
#include "gui/element.h"
#include "gui/frame_log.h"
#include "gui/paint_context.h"
#include "gui/platform.h"
#include "gui/text.h"
#include "gui/wake_log.h"
#include "gui/window.h"

#include <new>
#include "gui/window_drawing.h"

namespace gui {

namespace {
// A press turns into a drag once the pointer is this far from where the press began. The test in
// start_drag_if_moved is "less than", so a distance of exactly 2 starts it.
constexpr float kDragThreshold = 2;
constexpr float kResizeBorder = 6;
}  // namespace

void Window::set_root(AnyView root) {
  // The drawing state is made with the first root. Until then draw_frame returns at once and
  // line_height uses its fallback.
  if (!drawing_) drawing_ = std::make_unique<Drawing>();
  drawing_->root = std::move(root);
  refresh();
}

LayoutEngine& PaintContext::layout_engine() {
  return window_.drawing_->layout;
}

TextSystem& Window::text_system() {
  return app_.text_system();
}

// Before the first frame this answers one shared empty scene. Otherwise the reference points into
// the last frame, which a later draw replaces and empties, so it must not be kept across draws.
const Scene& Window::scene() const {
  static const Scene empty;
  return frame_ ? frame_->scene : empty;
}

size_t Window::frame_reserve_bytes() const {
  return drawing_ ? drawing_->arena.reserved_bytes() + drawing_->layout.reserved_bytes() : 0;
}

void Window::release_spare_memory() {
  // While a frame is being built its elements live in the arena and its nodes in the layout and
  // the next tree, so nothing may be released then.
  if (!drawing_ || drawing_->active) return;
  drawing_->arena.release_spare();
  drawing_->layout.release_spare();
  // The next draw allocates a fresh frame instead of reusing this one's lists.
  spare_frame_.reset();
  next_tree_.release_spare();
}

// Lays out an element outside the tree's own pass: the width is fixed to the available one, the
// height is left for the content to decide.
void PaintContext::layout_standalone(AnyElement& element, Size available) {
  LayoutId id = element.request_layout(*this, window_.app_);
  window_.drawing_->layout.compute_sized(id, available.width, std::nullopt, available);
}

const TextStyle& Window::text_style() const {
  return drawing_->text_styles.back();
}

// Refines a copy of the style on top, so nested elements build on what surrounds them. Pair it
// with pop_text_style.
void PaintContext::push_text_style(const TextStyleRefinement& r) {
  TextStyle s = window_.drawing_->text_styles.back();
  s.refine(r);
  window_.drawing_->text_styles.push_back(std::move(s));
}

void PaintContext::pop_text_style() {
  // The base entry stays even after one pop too many, because text_style reads the top without
  // checking for an empty stack.
  if (window_.drawing_->text_styles.size() > 1) window_.drawing_->text_styles.pop_back();
}

const TextStyle& PaintContext::text_style() const {
  return window_.text_style();
}

float PaintContext::line_height() const {
  return window_.line_height();
}

// Without drawing state there is no text style to ask; at a rem size of 16 the fallback is 16 *
// 1.618 = 25.888 pixels.
float Window::line_height() const {
  return drawing_ ? text_style().line_height_px(rem_size_) : rem_size_ * 1.618f;
}

// Chains the id's hash onto the parent's, so the same id under two parents gets separate state.
// The stack starts with 0, so a top-level id is simply its own hash. Multiplying the parent first
// makes the nesting order count: a inside b differs from b inside a.
void PaintContext::push_element_id(const ElementId& id) {
  uint64_t parent = window_.drawing_->ids.back();
  window_.drawing_->ids.push_back(parent * 0x100000001b3ull ^ id.hash());
}

void PaintContext::pop_element_id() {
  if (window_.drawing_->ids.size() > 1) window_.drawing_->ids.pop_back();
}

uint64_t PaintContext::global_element_id() const {
  return window_.drawing_->ids.back();
}

// Finds state that outlives a frame, by global id and type. It is moved from the last frame into
// the one being drawn when first asked for; state that is not asked for stays behind in the old
// frame and goes when that is emptied. The key is also noted in the recording, if a cached view is
// being recorded.
std::any& PaintContext::element_state_any(uint64_t global_id, std::type_index type) {
  detail::StateKey key{global_id, type};
  if (auto* r = window_.drawing_->recording()) r->states.push_back(key);
  // Outside a drawing, as in an event handler, this is the last frame's state, so a change made
  // there is what the next frame picks up.
  auto& target = window_.next_frame_ && window_.drawing_->active ? window_.next_frame_->states
                                                                 : window_.frame_->states;
  auto it = target.find(key);
  if (it != target.end()) return it->second;
  if (window_.frame_ && &target != &window_.frame_->states) {
    auto old = window_.frame_->states.find(key);
    if (old != window_.frame_->states.end()) return target[key] = std::move(old->second);
  }
  // First use: the entry is created holding no value yet.
  return target[key];
}

void PaintContext::record_element_bounds(const ElementId& id, Bounds bounds) {
  std::string name = id.to_string();
  // The recording takes its copy of the name first, since the line after moves the name away.
  if (auto* r = window_.drawing_->recording()) r->element_bounds.push_back({name, bounds});
  window_.next_frame_->element_bounds.emplace(std::move(name), bounds);
}

// Looks in the frame being built, so it finds an element only after that element has recorded its
// bounds in this same frame.
std::optional<Bounds> PaintContext::laid_out_bounds(const ElementId& id) const {
  const auto& all = window_.next_frame_->element_bounds;
  auto it = all.find(id.to_string());
  if (it == all.end()) return std::nullopt;
  return it->second;
}

std::optional<Bounds> Window::element_bounds(const std::string& id) const {
  if (!frame_) return std::nullopt;
  auto it = frame_->element_bounds.find(id);
  if (it == frame_->element_bounds.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Window::element_ids() const {
  std::vector<std::string> out;
  if (frame_) {
    for (auto& [id, b] : frame_->element_bounds) out.push_back(id);
  }
  return out;
}

// ---- hit testing ----

HitboxId PaintContext::insert_hitbox(Bounds bounds, bool occlude, bool takes_edge_presses) {
  // The counter is not reset between frames, so an id kept from an earlier frame does not match a
  // hitbox of this one. An id of 0 means "no hitbox" to is_hovered.
  HitboxId id = ++window_.drawing_->next_hitbox;
  // Insertion order is stacking order: later hitboxes lie on top, and hit testing walks the list
  // from the back. The clip is stored along, so a part scrolled out of view takes no hits.
  window_.next_frame_->hitboxes.push_back(
      {id, bounds, current_clip(), occlude, takes_edge_presses});
  return id;
}

bool Window::is_hovered(HitboxId id) const {
  return id && std::find(hovered_.begin(), hovered_.end(), id) != hovered_.end();
}

// Searches the frame being drawn during a drawing and the last one otherwise; an unknown id gives
// empty bounds.
Bounds PaintContext::hitbox_bounds(HitboxId id) const {
  const Window::Frame* f = window_.drawing_ && window_.drawing_->active ? window_.next_frame_.get()
                                                                        : window_.frame_.get();
  if (f) {
    for (auto& h : f->hitboxes) {
      if (h.id == id) return h.bounds;
    }
  }
  return {};
}

void PaintContext::register_group(const std::string& name, HitboxId id) {
  if (auto* r = window_.drawing_->recording()) r->groups.push_back({name, id});
  // A later registration of the same name replaces the earlier one, so a lookup while drawing gets
  // the latest one registered so far.
  window_.next_frame_->groups[name] = id;
}

std::optional<HitboxId> PaintContext::group_hitbox(const std::string& name) const {
  const Window::Frame* f = window_.drawing_ && window_.drawing_->active ? window_.next_frame_.get()
                                                                        : window_.frame_.get();
  if (!f) return std::nullopt;
  auto it = f->groups.find(name);
  if (it == f->groups.end()) return std::nullopt;
  return it->second;
}

// Order matters: present_frame walks this list backwards and takes the first hovered entry, so the
// cursor set last wins.
void PaintContext::set_cursor_style(CursorStyle style, HitboxId over) {
  window_.next_frame_->cursors.push_back({over, style});
}

namespace {
// The edge of a frameless window's resize border at `p`, in a window of size `s`.
std::optional<ResizeEdge> edge_at(Point p, Size s) {
  // In a window 800 wide, x = 5 is on the left border and x = 6 is not; the right border starts at
  // 794.
  bool l = p.x < kResizeBorder, r = p.x >= s.width - kResizeBorder;
  bool t = p.y < kResizeBorder, b = p.y >= s.height - kResizeBorder;
  // Corners go first, since a point in a corner also satisfies both of its plain edges.
  if (t && l) return ResizeEdge::TopLeft;
  if (t && r) return ResizeEdge::TopRight;
  if (b && l) return ResizeEdge::BottomLeft;
  if (b && r) return ResizeEdge::BottomRight;
  if (t) return ResizeEdge::Top;
  if (b) return ResizeEdge::Bottom;
  if (l) return ResizeEdge::Left;
  if (r) return ResizeEdge::Right;
  return std::nullopt;
}

// Opposite edges share a cursor, because they are pulled along the same line.
CursorStyle resize_cursor(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::Top:
    case ResizeEdge::Bottom:
      return CursorStyle::ResizeUpDown;
    case ResizeEdge::Left:
    case ResizeEdge::Right:
      return CursorStyle::ResizeLeftRight;
    case ResizeEdge::TopLeft:
    case ResizeEdge::BottomRight:
      return CursorStyle::ResizeDiagonalNwse;
    case ResizeEdge::TopRight:
    case ResizeEdge::BottomLeft:
      return CursorStyle::ResizeDiagonalNesw;
  }
  return CursorStyle::Arrow;
}
}  // namespace

std::optional<ResizeEdge> Window::resize_edge_at(Point p, const Frame* f) const {
  // A maximised or full-screen window has no border to pull, and without a platform window nothing
  // could carry out the resize.
  if (!platform_ || is_maximized() || is_fullscreen()) return std::nullopt;
  auto edge = edge_at(p, viewport_size());
  if (!edge || !f) return edge;
  // The border gives way to an element under the pointer that takes the press itself.
  for (auto it = f->hitboxes.rbegin(); it != f->hitboxes.rend(); ++it) {
    // Passes over hitboxes the pointer misses, including those whose part under the pointer is
    // clipped away.
    if (!it->bounds.contains(p) || (it->clip && !it->clip->contains(p))) continue;
    if (it->takes_edge_presses) return std::nullopt;
    // What lies beneath an occluding hitbox cannot be pressed, so it has no say and the border
    // keeps the press.
    if (it->occlude) break;
  }
  return edge;
}

// Recomputes which hitboxes lie under the pointer, topmost first, down to and including the first
// that occludes. build_frame calls it between prepaint and paint, so painting already sees the
// hover state of the new frame's own hitboxes.
void Window::update_hover() {
  const Frame* f = drawing_ && drawing_->active ? next_frame_.get() : frame_.get();
  std::vector<HitboxId> hovered;
  if (f) {
    for (auto it = f->hitboxes.rbegin(); it != f->hitboxes.rend(); ++it) {
      if (!it->bounds.contains(mouse_)) continue;
      if (it->clip && !it->clip->contains(mouse_)) continue;
      hovered.push_back(it->id);
      if (it->occlude) break;
    }
  }
  // Sorted, so the comparison below looks at which hitboxes are hovered and not at how they are
  // stacked.
  std::sort(hovered.begin(), hovered.end());
  // The border's cursor shows on the next frame.
  const std::optional<ResizeEdge> edge = resize_edge_at(mouse_, f);
  if (hovered != hovered_ || edge != border_edge_) {
    hovered_ = std::move(hovered);
    border_edge_ = edge;
    // No refresh during a drawing: the frame under way paints with the new state already. Hitbox
    // ids are new in each frame, so with anything hovered, asking here would make every frame
    // request another.
    if (!drawing_ || !drawing_->active) refresh();
  }
}

// ---- painting ----

namespace {
// The index of the innermost clip or layer in the scene's lists, or -1 when there is none.
int top_or_none(const std::vector<int>& stack) {
  return stack.empty() ? -1 : stack.back();
}

// Adds a primitive under the current clip, opacity and layer.
template <class P>
void add_primitive(Scene& scene, const std::vector<int>& clips, float opacity,
                   const std::vector<int>& layers, P&& prim) {
  // Clip and layer are kept as indices into the scene, so many primitives share one node. A layer
  // that fades later changes its node, not the primitives; the opacity from push_opacity is fixed
  // into each primitive.
  scene.primitives.push_back(
      {std::forward<P>(prim), top_or_none(clips), opacity, top_or_none(layers)});
}
}  // namespace

void PaintContext::paint_quad(const Quad& q) {
  add_primitive(window_.next_frame_->scene, window_.drawing_->clips,
                window_.drawing_->opacity.back(), window_.drawing_->layers, q);
}

void PaintContext::paint_caret(const Quad& q, EntityId owner, bool shown,
                               std::optional<CaretSlide> slide) {
  // The quad is painted even in its off phase. Visibility is kept apart, in the list of hidden
  // owners, so a blink can be shown later without drawing a frame.
  window_.note_caret_phase(owner, shown);
  paint_quad(q);
  Primitive& caret = window_.next_frame_->scene.primitives.back();
  caret.blinks_with = owner;
  if (slide) {
    // The slide is told where the caret will come to rest, then the quad is put where the slide
    // stands at this moment. The primitive just added is a Quad, so the std::get below cannot
    // throw.
    slide->place = q.bounds.origin;
    caret.slide = slide;
    std::get<Quad>(caret.kind).bounds.origin = slide->at(window_.app_.now());
  }
}

void PaintContext::paint_shadows(Bounds bounds, Corners<float> radii,
                                 const std::vector<BoxShadow>& shadows) {
  for (auto& s : shadows)
    add_primitive(window_.next_frame_->scene, window_.drawing_->clips,
                  window_.drawing_->opacity.back(), window_.drawing_->layers,
                  ShadowPrim{bounds, radii, s});
}

void PaintContext::paint_text(const TextPrim& t) {
  add_primitive(window_.next_frame_->scene, window_.drawing_->clips,
                window_.drawing_->opacity.back(), window_.drawing_->layers, t);
}

void PaintContext::paint_svg(const SvgPrim& s) {
  add_primitive(window_.next_frame_->scene, window_.drawing_->clips,
                window_.drawing_->opacity.back(), window_.drawing_->layers, s);
}

void PaintContext::paint_image(const ImagePrim& i) {
  add_primitive(window_.next_frame_->scene, window_.drawing_->clips,
                window_.drawing_->opacity.back(), window_.drawing_->layers, i);
}

void PaintContext::paint_raster(const RasterPrim& r) {
  add_primitive(window_.next_frame_->scene, window_.drawing_->clips,
                window_.drawing_->opacity.back(), window_.drawing_->layers, r);
}

void PaintContext::paint_path(const PathPrim& p) {
  add_primitive(window_.next_frame_->scene, window_.drawing_->clips,
                window_.drawing_->opacity.back(), window_.drawing_->layers, p);
}

// Clips nest by intersection: a clip from x = 50 to 150 inside one from 0 to 100 becomes 50 to
// 100. The stored bounds thus already include the ancestors', and hit testing needs to check one
// rectangle only.
void PaintContext::push_clip(Bounds bounds, Corners<float> radii) {
  auto& clips = window_.next_frame_->scene.clips;
  int parent = top_or_none(window_.drawing_->clips);
  if (parent >= 0) bounds = bounds.intersect(clips[parent].bounds);
  clips.push_back({bounds, radii, parent, top_or_none(window_.drawing_->layers)});
  window_.drawing_->clips.push_back(static_cast<int>(clips.size()) - 1);
}

void PaintContext::push_unclipped() {
  // A replayed recording would put its primitives back under the clip it lies in.
  if (auto* r = window_.drawing_->recording()) r->cacheable = false;
  // A -1 on the stack reads as "no clip" to primitives, hitboxes and nested push_clip calls alike.
  // It is an ordinary entry, so pop_clip must undo it.
  window_.drawing_->clips.push_back(-1);
}

void PaintContext::pop_clip() {
  if (!window_.drawing_->clips.empty()) window_.drawing_->clips.pop_back();
}

// The innermost clip's bounds, already cut by those around it; none when nothing clips, including
// under push_unclipped.
std::optional<Bounds> PaintContext::current_clip() const {
  if (!window_.drawing_ || window_.drawing_->clips.empty() || window_.drawing_->clips.back() < 0)
    return std::nullopt;
  return window_.next_frame_->scene.clips[window_.drawing_->clips.back()].bounds;
}

void PaintContext::push_opacity(float o) {
  // The stack holds products: 0.5 inside 0.5 puts 0.25 on top, so painting reads just the top
  // entry.
  window_.drawing_->opacity.push_back(window_.drawing_->opacity.back() * o);
}

void PaintContext::pop_opacity() {
  if (window_.drawing_->opacity.size() > 1) window_.drawing_->opacity.pop_back();
}

// Opens a layer whose opacity is kept on its own node and linked to its parent, not multiplied
// into the primitives as push_opacity does. This is what lets place_motion fade a whole layer in a
// scene already painted.
void PaintContext::push_layer(float opacity, std::optional<LayerFade> fade) {
  auto& layers = window_.next_frame_->scene.layers;
  LayerNode node;
  node.opacity = opacity;
  node.parent = top_or_none(window_.drawing_->layers);
  if (fade) {
    const Instant now = window_.app_.now();
    // The base keeps the opacity without the fade. With an opacity of 0.8 and a fade standing at
    // 0.5, the node shows at 0.4 and its base stays 0.8, so later steps do not compound.
    node.base = opacity;
    node.opacity = opacity * fade->opacity(now);
    node.offset = fade->offset(now);
    node.fade = fade;
  }
  layers.push_back(node);
  window_.drawing_->layers.push_back(static_cast<int>(layers.size()) - 1);
}

void PaintContext::pop_layer() {
  if (!window_.drawing_->layers.empty()) window_.drawing_->layers.pop_back();
}

// Pushes a complete style, not a refinement: deferred elements are drawn once the stack has
// unwound, when the styles around their place are gone. pop_text_style undoes it.
void PaintContext::restore_text_style(const TextStyle& style) {
  window_.drawing_->text_styles.push_back(style);
}

// Puts an element aside to be drawn after the tree, with the text style that holds here. The
// ticket indexes deferred_nodes, which keeps its order when build_frame sorts the deferred
// elements by priority.
size_t PaintContext::defer_draw(AnyElement element, int priority, Point origin) {
  auto& d = *window_.drawing_;
  if (auto* r = d.recording()) r->cacheable = false;
  const size_t ticket = d.deferred_nodes.size();
  // Node 0 stands in until place_deferred fills in the real one.
  d.deferred_nodes.push_back(0);
  d.deferred.push_back({priority, std::move(element), origin, text_style(), ticket});
  return ticket;
}

// Call it while the dispatch tree stands at the place the element belongs to. build_frame
// re-enters that node when painting the element, so its events travel through the ancestors it has
// there. A ticket that is out of range is ignored.
void PaintContext::place_deferred(size_t ticket) {
  auto& nodes = window_.drawing_->deferred_nodes;
  if (ticket < nodes.size()) nodes[ticket] = window_.next_tree_.current_index();
}

void PaintContext::show_tooltip(std::function<AnyElement(Window&, App&)> build, Point at) {
  if (auto* r = window_.drawing_->recording()) r->cacheable = false;
  // Once dismissed, tooltips stay away until the next mouse move reaches the window's ordinary
  // dispatch.
  if (window_.drawing_->tooltips_dismissed) return;
  // One tooltip per frame: a later call replaces an earlier one.
  window_.drawing_->tooltip = std::move(build);
  window_.drawing_->tooltip_at = at;
}

void PaintContext::on_mouse_event(Window::MouseListener fn) {
  // Listeners run in this order in the capture phase and in reverse in the bubble phase, so paint
  // order decides who hears an event first.
  window_.next_frame_->mouse_listeners.push_back(std::move(fn));
}

// ---- the frame ----

uint64_t Window::renders_of(EntityId view) const {
  if (!drawing_) return 0;
  auto it = drawing_->renders.find(view);
  return it == drawing_->renders.end() ? 0 : it->second;
}

void Window::note_view_render(EntityId view) {
  if (drawing_) ++drawing_->renders[view];
}

void Window::request_animation_frame() {
  // draw_frame clears this flag as it starts and, if the frame has set it again, asks for another
  // at its end. An animation therefore has to ask anew in each frame.
  animation_frame_requested_ = true;
  // A subtree that animates draws anew every frame.
  if (drawing_) {
    if (auto* r = drawing_->recording()) r->cacheable = false;
  }
}

void Window::redraw_views(const std::vector<EntityId>& views) {
  // A view's own id is among what its recording read, so it counts as notified.
  if (drawing_) drawing_->notified.insert(views.begin(), views.end());
  refresh();
}

void Window::redraw_all_views() {
  // While a frame is being drawn its records are in use, so they are left alone then.
  if (drawing_ && !drawing_->active) drawing_->views.clear();
  refresh();
}

void Window::entity_notified(EntityId id) {
  // Noted even when the entity is not among those drawn: the next frame compares the notified ids
  // against cached views. A redraw is asked for only if the last frame showed the entity.
  if (drawing_) drawing_->notified.insert(id);
  if (rendered_entities_.count(id)) refresh();
}

namespace {
// Empties the stacks and lists of a frame's drawing; the arena's elements are gone now.
template <class D>
void reset_drawing(D& d, float rem) {
  d.layout.clear();
  d.layout.set_rem_size(rem);
  // The text style, id and opacity stacks start with one entry each, because their readers take
  // the top without a check.
  d.text_styles = {TextStyle{}};
  d.ids = {0};
  d.clips.clear();
  d.opacity = {1};
  d.layers.clear();
  d.deferred.clear();
  d.deferred_nodes.clear();
  d.nesting.clear();
  d.replayed_holes.clear();
  d.hole_elements.clear();
  // The lists that hold elements are emptied above, before the arena their elements live in is
  // reset. Keep that order, or their destructors would run on memory already given back.
  d.arena.reset();
  d.tooltip = nullptr;
  d.input.reset();
  // Notifies until now make cached views draw anew; later ones count for the next frame.
  d.stale = std::move(d.notified);
  // A moved-from set is valid but not guaranteed empty, so it is cleared explicitly.
  d.notified.clear();
  // Unmarks each record; those still unmarked after the drawing are what drop_unused_views
  // removes.
  for (auto& [id, record] : d.views) record.used = false;
}

// Records of cached views not drawn in this frame are dropped: they may have missed notifies.
template <class D>
void drop_unused_views(D& d) {
  std::erase_if(d.views, [](auto& entry) { return !entry.second.used; });
  // Runs after the records are dropped, since a render count lasts as long as its view's record
  // does.
  std::erase_if(d.renders, [&](auto& entry) { return !d.views.count(entry.first); });
}
}  // namespace

void Window::draw() {
  try {
    draw_frame();
  } catch (const std::bad_alloc&) {
    // No room on the rest of a frame's way (its commit, its present): as with its
    // building, it is not shown, and the window draws anew at the next change.
    if (drawing_ && drawing_->active && next_frame_) abandon_frame();
    dirty_ = true;
  }
}

void Window::draw_frame() {
  if (!drawing_ || !drawing_->root) return;
  wake_log::note("a frame");
  // A start of 0 means the frame log is off; the checks further down rely on it.
  const int64_t started = frame_log::enabled() ? frame_log::now_us() : 0;
  ++frames_drawn_;
  App::UpdateScope scope(app_);
  auto& d = *drawing_;
  // Reusing the emptied frame keeps the room its lists have already grown to.
  next_frame_ = spare_frame_ ? std::move(spare_frame_) : std::make_unique<Frame>();
  next_frame_->scene.serial = next_scene_serial();
  // The first draw gets an empty previous frame, so looking up old state and comparing scenes need
  // no special case.
  if (!frame_) frame_ = std::make_unique<Frame>();
  // From here until the flag is cleared, state, hitbox and group lookups go to the frame being
  // drawn.
  d.active = true;
  reset_drawing(d, rem_size_);
  detail::FrameArena::set_current(&d.arena);
  next_tree_.clear();
  next_rendered_.clear();
  animation_frame_requested_ = false;
  app_.rendering_.push_back(this);

  try {
    PaintContext cx(*this);
    build_frame(cx);
  } catch (const std::bad_alloc&) {
    // No room for the frame's elements, layout or scene: the frame is not drawn, the
    // window keeps showing the last one and draws anew at the next change.
    abandon_frame();
    // Logged as not drawn, with nothing repainted.
    if (started) log_frame(false, started, {});
    return;
  }
  // The holes drawn for replayed views hold their views: they go with the frame.
  d.replayed_holes.clear();
  d.hole_elements.clear();

  app_.rendering_.pop_back();
  detail::FrameArena::set_current(nullptr);
  d.active = false;
  drop_unused_views(d);
  auto before = std::move(frame_);
  // The new frame takes its place before the commits and the present, which read it as the current
  // one. The old one is held in a local until the scenes have been compared.
  frame_ = std::move(next_frame_);
  commit_dispatch_tree();
  commit_focus_listeners();
  // Entities noted during this drawing become the ones whose notify redraws the window.
  std::swap(rendered_entities_, next_rendered_);
  next_rendered_.clear();
  const Damage damage = present_frame(before->scene);
  // Emptied only after presenting, because the damage is worked out against its scene.
  before->clear();
  spare_frame_ = std::move(before);
  if (started) log_frame(true, started, damage.rects);
  // Comes after present_frame, which clears the dirty flag; a refresh made earlier would be wiped
  // out.
  if (animation_frame_requested_) refresh();
  // If the frame was only painted ahead, these callbacks wait for frame_shown instead.
  if (platform_ && platform_->on_screen()) run_when_shown();
}

void Window::run_when_shown() {
  // The list is taken out first, so a callback that registers another does not grow the vector
  // being walked; the new one waits for a later showing.
  for (auto& fn : std::exchange(when_shown_, {})) fn(app_);
}

void Window::abandon_frame() {
  auto& d = *drawing_;
  d.replayed_holes.clear();
  d.hole_elements.clear();
  // Memory may have run out before this window was pushed, so it is popped only when it is on top.
  if (!app_.rendering_.empty() && app_.rendering_.back() == this) app_.rendering_.pop_back();
  detail::FrameArena::set_current(nullptr);
  d.active = false;
  // The records of cached views may be half made: every view draws anew next time.
  d.views.clear();
  d.renders.clear();
  next_tree_.clear();
  next_rendered_.clear();
  next_frame_->clear();
  // The last good frame was never touched: it stays on the screen and goes on receiving events,
  // while the half-built one becomes the spare.
  spare_frame_ = std::move(next_frame_);
}

// Goes through layout, prepaint and paint for the whole tree in turn. Prepaint places the hitboxes
// and hover is settled from them before painting starts, so changing the order would paint with
// the hover of the frame before.
void Window::build_frame(PaintContext& cx) {
  auto& d = *drawing_;
  Size vp = viewport_size();
  AnyElement root(ViewElement(d.root));
  LayoutId id = root.request_layout(cx, app_);
  d.layout.compute(id, vp);
  root.prepaint({0, 0}, cx, app_);
  // Lower priorities come first, so higher ones end up on top; the stable sort keeps elements of
  // equal priority in the order they were deferred.
  std::stable_sort(d.deferred.begin(), d.deferred.end(),
                   [](auto& a, auto& b) { return a.priority < b.priority; });
  // Deferred elements draw where they were laid out, in the style they inherited there.
  for (auto& def : d.deferred) {
    cx.restore_text_style(def.style);
    def.element.prepaint_at(def.origin, cx, app_);
    cx.pop_text_style();
  }
  update_hover();

  root.paint(cx, app_);
  for (auto& def : d.deferred) {
    cx.restore_text_style(def.style);
    // Paints under the dispatch node noted by place_deferred, so keys and actions bubble through
    // the element's logical parents though it is drawn last. The pop_node after the paint leaves
    // that place again.
    next_tree_.reenter(d.deferred_nodes[def.ticket]);
    def.element.paint(cx, app_);
    next_tree_.pop_node();
    cx.pop_text_style();
  }
  paint_floating(cx);
}

// Runs after everything else is painted, so the tooltip lies above the window's content and a drag
// preview above both. Their layout is a separate pass, sized by their content.
void Window::paint_floating(PaintContext& cx) {
  auto& d = *drawing_;
  Size vp = viewport_size();
  if (d.tooltip) {
    AnyElement tip = d.tooltip(*this, app_);
    LayoutId tid = tip.request_layout(cx, app_);
    d.layout.compute_sized(tid, std::nullopt, std::nullopt, vp);
    Size size = d.layout.bounds(tid).size;
    // The tip is anchored 16 pixels below the recorded point: for y = 100 its top is asked for at
    // 116.
    tip.prepaint_at(
        anchored_origin({d.tooltip_at.x, d.tooltip_at.y + 16}, Corner::TopLeft, size, vp), cx,
        app_);
    tip.paint(cx, app_);
  }
  if (auto* drag = app_.active_drag(); drag && drag->preview) {
    AnyElement preview = drag->preview(*this, app_);
    LayoutId pid = preview.request_layout(cx, app_);
    d.layout.compute_sized(pid, std::nullopt, std::nullopt, vp);
    // Keeps the grabbed spot under the pointer: with the pointer at (300, 200) and an offset of
    // (10, 5), the preview starts at (290, 195).
    preview.prepaint_at(mouse_ - drag->cursor_offset, cx, app_);
    preview.paint(cx, app_);
  }
}

// Makes the new frame visible to the platform: text input first, then the cursor, then the carets
// and fades at their present place, and last the pixels that differ from the scene before.
Damage Window::present_frame(const Scene& before) {
  auto& d = *drawing_;
  bool changed =
      d.input_focus != input_focus_ || (d.input == nullptr) != (input_handler_ == nullptr);
  // The new handler is in place before the platform hears of the change, so whatever it asks in
  // response meets the new one.
  input_handler_ = d.input;
  input_focus_ = d.input ? d.input_focus : 0;
  // Cleared before the platform check, so a window without a platform window comes to rest too.
  dirty_ = false;
  if (!platform_) return {};
  if (changed) platform_->input_state_changed();
  CursorStyle cursor = CursorStyle::Arrow;
  for (auto it = frame_->cursors.rbegin(); it != frame_->cursors.rend(); ++it) {
    if (is_hovered(it->first)) {
      cursor = it->second;
      break;
    }
  }
  // A resize border overrides the elements' cursor, and a captured gesture overrides both.
  if (border_edge_) cursor = resize_cursor(*border_edge_);
  // A captured gesture keeps its cursor wherever the pointer is.
  if (capture_ && capture_->cursor) cursor = *capture_->cursor;
  platform_->set_cursor(cursor);
  // Owners whose carets left the frame keep no phase: they set it when they paint again.
  std::erase_if(hidden_carets_, [&](EntityId owner) {
    return std::none_of(frame_->scene.primitives.begin(), frame_->scene.primitives.end(),
                        [&](const Primitive& p) { return p.blinks_with == owner; });
  });
  frame_->scene.hidden_carets = hidden_carets_;
  // This frame already shows the carets in their current phase, so no blink is left to present.
  blinked_.clear();
  std::vector<Bounds> moved;
  // Motion is placed before the scenes are compared, so the damage covers where things stand now.
  if (place_motion(frame_->scene, moved)) platform_->request_frame();
  // The platform is told only what changed; all of it after a resize or a new background.
  Size vp = viewport_size();
  bool whole = d.presented_size != vp || d.presented_background != background_;
  d.presented_size = vp;
  d.presented_background = background_;
  Damage damage = whole ? Damage{{Bounds{{0, 0}, vp}}, std::nullopt}
                        : scene_damage(before, frame_->scene, vp, platform_->scale_factor());
  platform_->present(frame_->scene, damage);
  return damage;
}

void Window::log_frame(bool drawn, int64_t started, const std::vector<Bounds>& repainted) {
  frame_log::Entry e{drawn, started, frame_log::now_us(), 0, repainted.size()};
  // Sums the areas of the rectangles as they are; where two overlap, the shared part counts twice.
  for (const Bounds& b : repainted) e.pixels += b.size.width * b.size.height;
  frame_log::record(e);
}

// ---- carets ----

void Window::note_caret_phase(EntityId owner, bool shown) {
  // Only hidden owners are listed, each at most once; an owner not in the list counts as shown.
  auto at = std::find(hidden_carets_.begin(), hidden_carets_.end(), owner);
  if (shown && at != hidden_carets_.end()) hidden_carets_.erase(at);
  if (!shown && at == hidden_carets_.end()) hidden_carets_.push_back(owner);
}

void Window::show_caret(EntityId owner, bool shown) {
  const bool was_shown =
      std::find(hidden_carets_.begin(), hidden_carets_.end(), owner) == hidden_carets_.end();
  if (was_shown == shown) return;
  // The phase is noted even if nothing can be presented now, so the next frame painted picks it
  // up.
  note_caret_phase(owner, shown);
  if (!frame_ || !platform_) return;
  // Among the scene's carets, found once for the frame, not its thousands of primitives.
  const Scene& scene = frame_->scene;
  const auto& carets = scene.carets();
  if (std::none_of(carets.begin(), carets.end(),
                   [&](size_t i) { return scene.primitives[i].blinks_with == owner; }))
    return;
  // An owner that blinks twice before the next present is still listed once.
  if (std::find(blinked_.begin(), blinked_.end(), owner) == blinked_.end())
    blinked_.push_back(owner);
  platform_->request_frame();
}

void Window::draw_changes() {
  if (dirty_) {
    // A full frame also settles blinks, slides and fades through present_frame, so nothing more is
    // needed.
    draw();
    return;
  }
  if (blinked_.empty() && !sliding_ && !fading_ && !turning_) return;
  try {
    present_motion();
  } catch (const std::bad_alloc&) {
    // A caret's step with no room is not shown: the window draws anew whole.
    dirty_ = true;
  }
}

bool Window::place_motion(Scene& scene, std::vector<Bounds>& moved) {
  const Instant now = app_.now();
  // Three separate calls on purpose: joined with ||, the first that still moves would keep the
  // others from being placed.
  sliding_ = place_sliding_carets(scene, now, moved);
  fading_ = place_fading_layers(scene, now, moved);
  turning_ = place_turning_icons(scene, now, moved);
  return sliding_ || fading_ || turning_;
}

void Window::present_motion() {
  // Takes the blinked owners out before presenting, so a blink from here on counts for the next
  // step.
  const std::vector<EntityId> owners = std::move(blinked_);
  blinked_.clear();
  // place_motion overwrites the flag. The old value lets the end of this function tell that a fade
  // finished in this very step, and then ask once for the frame that drops the closed layers.
  const bool faded = fading_;
  sliding_ = fading_ = turning_ = false;
  if (!frame_ || !platform_) return;
  const int64_t started = frame_log::enabled() ? frame_log::now_us() : 0;
  Scene& scene = frame_->scene;
  scene.hidden_carets = hidden_carets_;
  std::vector<Bounds> moved;
  const bool moving = place_motion(scene, moved);
  // Nothing moved and nothing will: the present is for a blink alone.
  const bool still = !moving && moved.empty();
  const std::vector<Bounds> damage = caret_damage(scene, owners, viewport_size(), std::move(moved));
  if (!damage.empty()) platform_->present(scene, Damage{damage, std::nullopt, still});
  if (started && !damage.empty()) log_frame(false, started, damage);
  // The next step, a frame's pace later.
  if (moving) platform_->request_frame();
  // What faded out is let go of in a frame drawn once it has.
  if (faded && !fading_ && std::any_of(scene.layers.begin(), scene.layers.end(), [](auto& l) {
        return l.fade && l.fade->closed;
      }))
    refresh();
}

// ---- mouse ----

bool Window::drawing_active() const {
  return drawing_ && drawing_->active;
}

void Window::set_frame_input(FocusId focus, std::shared_ptr<InputHandler> handler) {
  if (auto* r = drawing_->recording()) {
    // A view being recorded keeps its own reference to the handler, copied here before the handler
    // is moved away below.
    r->input = handler;
    r->input_focus = focus;
  }
  drawing_->input = std::move(handler);
  drawing_->input_focus = focus;
}

void Window::set_pending_drag(std::shared_ptr<ActiveDrag> drag, Point at) {
  if (drawing_->pending_drag) return;  // the innermost draggable wins
  drawing_->pending_drag = std::move(drag);
  drawing_->pending_drag_at = at;
}

void Window::start_drag_if_moved(Point at) {
  auto& d = *drawing_;
  if (!d.pending_drag || app_.has_active_drag()) return;
  // After a press at (10, 10), a move to (11, 10) is a distance of 1 and does nothing, while (12,
  // 10) starts the drag.
  if (at.distance_to(d.pending_drag_at) < kDragThreshold) return;
  auto drag = std::make_shared<ActiveDrag>(*d.pending_drag);
  drag->position = at;
  // The drag works on a copy, so the pending one can go before the source's callback runs.
  d.pending_drag.reset();
  // The source makes its payload now that the drag starts.
  if (auto start = std::exchange(drag->start, nullptr)) start(*drag, *this, app_);
  // Made active only after the source has filled in its payload, so drop targets do not meet an
  // unfinished drag.
  app_.set_active_drag(std::move(drag));
  refresh();
}

void Window::end_drag() {
  drawing_->pending_drag.reset();
  // Redraws only if a drag was really under way, to take its preview off the screen.
  if (app_.stop_active_drag()) refresh();
}

void Window::capture_pointer(PointerGesture gesture) {
  capture_ = std::make_shared<PointerGesture>(std::move(gesture));
  // A gesture and a payload drag do not share one press.
  if (drawing_) drawing_->pending_drag.reset();
  // Shows the gesture's cursor at once rather than with the next frame.
  if (platform_ && capture_->cursor) platform_->set_cursor(*capture_->cursor);
}

void Window::end_capture(const MouseUpEvent& release) {
  // The capture is taken out before the callback, so the callback finds none active and may start
  // a new one.
  auto gesture = std::exchange(capture_, nullptr);
  if (gesture && gesture->on_release) gesture->on_release(release, *this, app_);
  update_hover();
  refresh();
}

// Swallows just the moves made with the gesture's button held. Other events return false and go on
// to the elements.
bool Window::dispatch_captured(const MouseEvent& event) {
  if (auto* m = std::get_if<MouseMoveEvent>(&event)) {
    if (m->pressed_button != capture_->button) {
      // The release happened where the window could not see it.
      end_capture(MouseUpEvent{capture_->button, m->position, m->modifiers, 1});
      return false;
    }
    // Held across the call: the gesture may start another or end itself.
    auto gesture = capture_;
    if (gesture->on_move) gesture->on_move(*m, *this, app_);
    return true;
  }
  // The release ends the gesture, then reaches the elements as any release does.
  if (auto* u = std::get_if<MouseUpEvent>(&event); u && u->button == capture_->button) {
    end_capture(*u);
  }
  return false;
}

void Window::dispatch_mouse(const MouseEvent& event) {
  if (!frame_ || !drawing_) return;
  App::UpdateScope scope(app_);
  std::visit(
      [&](auto& e) {
        // Stored first, since the hover update and the listeners read the position and modifiers
        // from the window.
        mouse_ = e.position;
        modifiers_ = e.modifiers;
      },
      event);
  if (auto* d = std::get_if<MouseDownEvent>(&event)) {
    pressed_ = d->button;
    default_prevented_ = false;
    // A fresh press forgets a drag that an earlier one prepared; the listeners below may set a new
    // one.
    drawing_->pending_drag.reset();
    // A frameless window resizes from its edges.
    if (d->button == MouseButton::Left) {
      if (auto edge = resize_edge_at(d->position, frame_.get())) {
        // The press goes to the resize alone; no listener hears of it.
        start_window_resize(*edge);
        return;
      }
    }
  }
  if (capture_ && dispatch_captured(event)) return;
  if (auto* m = std::get_if<MouseMoveEvent>(&event)) {
    if (drawing_->tooltips_dismissed) {
      drawing_->tooltips_dismissed = false;
      refresh();
    }
    // Taken from the move itself, which corrects the state when a release went unseen.
    pressed_ = m->pressed_button;
    if (m->pressed_button == MouseButton::Left) start_drag_if_moved(m->position);
    if (auto* drag = app_.active_drag()) {
      const_cast<ActiveDrag*>(drag)->position = m->position;
      refresh();
    }
  }
  // Updated before the listeners run, so their is_hovered checks match this event's position.
  update_hover();
  // Listeners may draw a new frame; dispatch over this one.
  auto listeners = frame_->mouse_listeners;
  app_.propagate();
  for (auto& fn : listeners) {
    fn(event, DispatchPhase::Capture, *this, app_);
    if (!app_.propagating()) break;
  }
  // Stopping propagation in the capture phase skips the bubble phase altogether.
  if (app_.propagating()) {
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
      (*it)(event, DispatchPhase::Bubble, *this, app_);
      if (!app_.propagating()) break;
    }
  }
  app_.propagate();
  if (std::holds_alternative<MouseUpEvent>(event)) {
    pressed_.reset();
    // The drag ends after the listeners have run, so a drop target can still see it and take its
    // payload.
    end_drag();
  }
}

void Window::dispatch_external_drag(const ExternalPaths& paths, Point at) {
  App::UpdateScope scope(app_);
  // The payload is made when the files first arrive; later calls only move the existing drag.
  if (!app_.has_active_drag()) {
    auto drag = std::make_shared<ActiveDrag>();
    drag->payload = std::make_shared<const ExternalPaths>(paths);
    drag->type = typeid(ExternalPaths);
    app_.set_active_drag(std::move(drag));
  }
  // Acts as a move with the left button held, so files from outside drive the same hover and drop
  // handling as a drag from within.
  dispatch_mouse(MouseMoveEvent{at, MouseButton::Left, modifiers_});
}

void Window::dispatch_files_dropped(const ExternalPaths& paths, Point at) {
  // Moves there first, so the drag exists and the hover is right when the release follows.
  dispatch_external_drag(paths, at);
  dispatch_mouse(MouseUpEvent{MouseButton::Left, at, modifiers_, 1});
}

void Window::dispatch_external_drag_exit() {
  App::UpdateScope scope(app_);
  auto* drag = app_.active_drag();
  // A drag that started inside the application carries another type and goes on.
  if (!drag || drag->type != typeid(ExternalPaths)) return;
  // Targets see the files move away before the drag ends.
  dispatch_mouse(MouseMoveEvent{{-1e6f, -1e6f}, MouseButton::Left, modifiers_});
  end_drag();
}

void Window::dispatch_mouse_exit() {
  mouse_ = {-1e6f, -1e6f};
  // A captured gesture goes on outside the window.
  if (capture_) return;
  // Without a button held, the elements see the pointer move out of them, as when it
  // moves to another part of the window.
  if (!pressed_) {
    dispatch_mouse(MouseMoveEvent{mouse_, std::nullopt, modifiers_});
    return;
  }
  // With a button held, hover is cleared but the listeners get no move, so a press in progress is
  // not disturbed.
  update_hover();
}

// ---- app pieces that need the element types ----

Result<Window*> App::open_window(const WindowOptions& options,
                                 std::function<AnyView(Window&, App&)> build) {
  UpdateScope scope(*this);
  auto owned = std::make_unique<Window>(*this, next_window_id());
  // The window is registered before the platform opens it, because the platform is handed the
  // window; on failure it is taken out again.
  Window& w = add_window(std::move(owned));
  auto pw = platform().open_window(w, options);
  if (!pw) {
    remove_window(w.id());
    return err("The platform could not create a window.");
  }
  w.set_platform_window(std::move(pw));
  w.set_title(options.title);
  w.set_background_appearance(options.background);
  // The root is built last, when the platform window is in place, so the builder can already ask
  // for size and scale.
  w.set_root(build(w, *this));
  return &w;
}

TextSystem& App::text_system() {
  // Made on first use and then shared by all windows of the application.
  if (!text_system_) text_system_ = std::make_unique<TextSystem>();
  return *text_system_;
}

void App::set_active_drag(std::shared_ptr<ActiveDrag> drag) {
  active_drag_ = std::move(drag);
}

bool App::stop_active_drag() {
  // Cleared before the callback, which therefore sees no active drag and may start another.
  auto drag = std::exchange(active_drag_, nullptr);
  if (!drag) return false;
  if (drag->on_end) {
    // The source window may be gone by now; then its callback is skipped, and the drag still
    // counts as stopped.
    if (Window* w = window(drag->window)) drag->on_end(drag->dropped, *w, *this);
  }
  return true;
}

}  // namespace gui

// Defined here because destroying the unique_ptr members needs the full definitions of Frame and
// Drawing, which the window's header only declares.
gui::Window::~Window() = default;
gui::Window::Window(App& app, WindowId id) : app_(app), id_(id) {}
