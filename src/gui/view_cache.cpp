// Cached child views: the recording of what a view adds to a frame, and its replay while
// nothing it drew from changed. A recording holds the view's own part only; a cached view
// drawn inside it is a hole that replays or draws anew on its own, so a caret that blinks
// in an editor redraws the editor's part alone, not every view around it.
#include <algorithm>

#include "gui/element.h"
#include "gui/paint_context.h"
#include "gui/window.h"
#include "gui/window_drawing.h"

namespace gui {

namespace {

using detail::Span;

int top_or_none(const std::vector<int>& stack) {
  return stack.empty() ? -1 : stack.back();
}

template <class Hitboxes>
std::vector<HitboxId> hovered_among(const Hitboxes& hitboxes, const Window& window) {
  std::vector<HitboxId> out;
  for (auto& h : hitboxes) {
    if (window.is_hovered(h.id)) out.push_back(h.id);
  }
  return out;
}

// Focus that moved between handles a subtree does not hold (an overlay taking it, say)
// leaves the subtree as it was: its elements only ask about their own handles.
template <class Record>
bool focus_change_unseen(Record& r, FocusId now) {
  if (r.focus == now) return true;
  for (const DispatchNode& node : r.nodes) {
    if (node.focus != 0 && (node.focus == r.focus || node.focus == now)) return false;
  }
  r.focus = now;
  return true;
}

// Maps indices of the frame's lists, from a recording's start on, to its own lists, which
// leave out what its holes added; an index before the start is the outer one's.
class OwnIndex {
 public:
  OwnIndex(size_t start, std::vector<Span> holes) : start_(start), holes_(std::move(holes)) {}
  bool outer(size_t index) const { return index < start_; }
  size_t operator()(size_t index) const {
    size_t skipped = 0;
    for (const Span& h : holes_) {
      if (h.at >= index) break;
      skipped += std::min(index, h.end) - h.at;
    }
    return index - start_ - skipped;
  }
  // Calls `fn(i)` for each index of [start, end) outside the holes.
  template <class F>
  void for_own(size_t end, F fn) const {
    size_t i = start_;
    for (const Span& h : holes_) {
      for (; i < h.at; ++i) fn(i);
      i = std::max(i, h.end);
    }
    for (; i < end; ++i) fn(i);
  }

 private:
  size_t start_;
  std::vector<Span> holes_;
};

template <class Holes, class F>
std::vector<Span> spans_of(const Holes& holes, F span) {
  std::vector<Span> out;
  out.reserve(holes.size());
  for (const auto& h : holes) out.push_back(span(h));
  return out;
}

}  // namespace

// ---- drawing a cached view, replayed or anew ----

void PaintContext::enter_cached_view(const AnyView& view, Phase phase, Bounds bounds,
                                     const TextStyle& inherited) {
  auto& d = *window_.drawing_;
  Window::Frame& next = *window_.next_frame_;
  if (auto* outer = d.recording()) {
    if (phase == Phase::Prepaint) {
      Window::Drawing::Hole h;
      h.view = view.id();
      h.upgrade = view.weak_upgrade();
      h.style = view.cache_style().value_or(LayoutStyle{});
      h.bounds = bounds;
      h.inherited = inherited;
      h.element_id = d.ids.back();
      h.hit_clip = current_clip();
      h.hitboxes.at = next.hitboxes.size();
      outer->holes.push_back(std::move(h));
    } else if (outer->painted_holes < outer->holes.size()) {
      auto& h = outer->holes[outer->painted_holes++];
      h.primitives.at = next.scene.primitives.size();
      h.clips.at = next.scene.clips.size();
      h.layers.at = next.scene.layers.size();
      h.listeners.at = next.mouse_listeners.size();
      h.cursors.at = next.cursors.size();
      h.nodes.at = window_.next_tree_.size();
      h.clip = top_or_none(d.clips);
      h.layer = top_or_none(d.layers);
      h.node = window_.next_tree_.current_index();
      h.opacity = d.opacity.back();
    }
  }
  d.nesting.push_back(nullptr);
}

void PaintContext::leave_cached_view(Phase phase) {
  auto& d = *window_.drawing_;
  Window::Frame& next = *window_.next_frame_;
  d.nesting.pop_back();
  auto* outer = d.recording();
  if (!outer || outer->holes.empty()) return;
  if (phase == Phase::Prepaint) {
    outer->holes.back().hitboxes.end = next.hitboxes.size();
    return;
  }
  if (outer->painted_holes == 0) return;
  auto& h = outer->holes[outer->painted_holes - 1];
  h.primitives.end = next.scene.primitives.size();
  h.clips.end = next.scene.clips.size();
  h.layers.end = next.scene.layers.size();
  h.listeners.end = next.mouse_listeners.size();
  h.cursors.end = next.cursors.size();
  h.nodes.end = window_.next_tree_.size();
}

bool PaintContext::view_cache_valid(EntityId view, Bounds bounds) {
  auto& d = *window_.drawing_;
  auto it = d.views.find(view);
  if (it == d.views.end()) return false;
  auto& r = it->second;
  if (!r.complete || !r.cacheable || r.bounds != bounds) return false;
  // A clip around it that opened or closed (a panel sliding over a view that keeps its
  // width) cuts its clips and hitboxes otherwise: drawn while it was shut, they are empty.
  if (r.clip != current_clip()) return false;
  // Focus, hover, drags and the rem size change how a subtree looks without a notify.
  if (!focus_change_unseen(r, window_.focused_)) return false;
  if (r.rem != window_.rem_size_ || r.viewport != window_.viewport_size() ||
      r.dragging != window_.app_.has_active_drag()) {
    return false;
  }
  for (EntityId e : r.entities) {
    if (d.stale.count(e)) return false;
  }
  for (const auto& part : r.parts) {
    if (d.stale.count(part.entity) && !part.unchanged(window_.app_)) return false;
  }
  return hovered_among(r.hitboxes, window_) == r.hovered;
}

// ---- replay ----

void PaintContext::replay_view(EntityId view, Phase phase) {
  if (phase == Phase::Prepaint) {
    replay_prepaint(view);
  } else {
    replay_paint(view);
  }
}

void PaintContext::replay_prepaint(EntityId view) {
  auto& d = *window_.drawing_;
  auto& r = d.views.at(view);
  r.used = true;
  Window::Frame& next = *window_.next_frame_;
  for (EntityId e : r.entities) window_.next_rendered_.insert(e);
  for (const auto& part : r.parts) window_.next_rendered_.insert(part.entity);
  for (auto& key : r.states) {
    auto old = window_.frame_->states.find(key);
    if (old != window_.frame_->states.end()) {
      next.states.try_emplace(key, std::move(old->second));
      window_.frame_->states.erase(old);
    }
  }
  for (auto& [name, id] : r.groups) next.groups[name] = id;
  for (auto& [name, b] : r.element_bounds) next.element_bounds.emplace(name, b);
  r.hitbox_start = next.hitboxes.size();
  std::vector<ViewElement*> elements;
  size_t from = 0;
  for (size_t i = 0; i < r.holes.size(); ++i) {
    const size_t at = r.holes[i].hitboxes.at;
    next.hitboxes.insert(next.hitboxes.end(), r.hitboxes.begin() + static_cast<long>(from),
                         r.hitboxes.begin() + static_cast<long>(at));
    from = at;
    elements.push_back(prepaint_hole(view, i));
  }
  next.hitboxes.insert(next.hitboxes.end(), r.hitboxes.begin() + static_cast<long>(from),
                       r.hitboxes.end());
  d.replayed_holes[view] = std::move(elements);
}

// Draws a hole of a replayed view anew or from its own recording, in the context the view
// drew it in: its inherited text style, element id and the clip its hitboxes were cut to.
ViewElement* PaintContext::prepaint_hole(EntityId view, size_t index) {
  auto& d = *window_.drawing_;
  const auto& h = d.views.at(view).holes[index];
  std::optional<AnyView> inner = h.upgrade ? h.upgrade() : std::nullopt;
  if (!inner) return nullptr;
  ViewElement& element = d.hole_elements.emplace_back(inner->cached(h.style), h.inherited);
  d.ids.push_back(h.element_id);
  if (h.hit_clip) {
    push_clip(*h.hit_clip, {});
  } else {
    d.clips.push_back(-1);
  }
  element.prepaint(h.bounds, *this, window_.app_);
  d.clips.pop_back();
  d.ids.pop_back();
  return &element;
}

void PaintContext::replay_paint(EntityId view) {
  auto& d = *window_.drawing_;
  auto& r = d.views.at(view);
  Window::Frame& next = *window_.next_frame_;
  Scene& scene = next.scene;
  const int outer_clip = top_or_none(d.clips), outer_layer = top_or_none(d.layers);
  const size_t outer_node = window_.next_tree_.current_index();
  const float fade = r.opacity > 0 ? d.opacity.back() / r.opacity : 1;
  // Where each of the view's own clips, layers and nodes lands in this frame.
  std::vector<int> clip_at(r.clips.size()), layer_at(r.layers.size());
  std::vector<size_t> node_at(r.nodes.size());
  const auto clip_of = [&](int own) { return own >= 0 ? clip_at[own] : outer_clip; };
  const auto layer_of = [&](int own) { return own >= 0 ? layer_at[own] : outer_layer; };
  size_t clips = 0, layers = 0, nodes = 0, prims = 0, listeners = 0, cursors = 0;
  // The view's own items up to a hole's place (or to the end).
  const auto own_until = [&](const Window::Drawing::Hole* h) {
    const size_t first_clip = clips;
    for (const size_t end = h ? h->clips.at : r.clips.size(); clips < end; ++clips) {
      ClipNode c = r.clips[clips];
      c.parent = clip_of(c.parent);
      clip_at[clips] = static_cast<int>(scene.clips.size());
      scene.clips.push_back(c);
    }
    for (const size_t end = h ? h->layers.at : r.layers.size(); layers < end; ++layers) {
      LayerNode l = r.layers[layers];
      l.parent = layer_of(l.parent);
      layer_at[layers] = static_cast<int>(scene.layers.size());
      scene.layers.push_back(l);
    }
    // A clip made in a layer is recorded before it: its layer is placed now.
    for (size_t c = first_clip; c < clips; ++c)
      scene.clips[clip_at[c]].layer = layer_of(r.clips[c].layer);
    for (const size_t end = h ? h->nodes.at : r.nodes.size(); nodes < end; ++nodes) {
      DispatchNode n = r.nodes[nodes];
      n.parent = n.parent == SIZE_MAX ? outer_node : node_at[n.parent];
      node_at[nodes] = window_.next_tree_.append_node(std::move(n));
    }
    for (const size_t end = h ? h->primitives.at : r.primitives.size(); prims < end; ++prims) {
      Primitive p = r.primitives[prims];
      p.clip = clip_of(p.clip);
      p.layer = layer_of(p.layer);
      p.opacity *= fade;
      scene.primitives.push_back(std::move(p));
    }
    const size_t listeners_end = h ? h->listeners.at : r.listeners.size();
    next.mouse_listeners.insert(next.mouse_listeners.end(),
                                r.listeners.begin() + static_cast<long>(listeners),
                                r.listeners.begin() + static_cast<long>(listeners_end));
    listeners = listeners_end;
    const size_t cursors_end = h ? h->cursors.at : r.cursors.size();
    next.cursors.insert(next.cursors.end(), r.cursors.begin() + static_cast<long>(cursors),
                        r.cursors.begin() + static_cast<long>(cursors_end));
    cursors = cursors_end;
  };
  const std::vector<ViewElement*> elements = std::move(d.replayed_holes[view]);
  for (size_t i = 0; i < r.holes.size(); ++i) {
    const auto& h = r.holes[i];
    own_until(&h);
    if (i >= elements.size() || !elements[i]) continue;
    d.clips.push_back(clip_of(h.clip));
    d.layers.push_back(layer_of(h.layer));
    d.opacity.push_back(h.opacity * d.opacity.back());
    d.ids.push_back(h.element_id);
    window_.next_tree_.reenter(h.node == SIZE_MAX ? outer_node : node_at[h.node]);
    restore_text_style(h.inherited);
    elements[i]->paint(h.bounds, *this, window_.app_);
    pop_text_style();
    window_.next_tree_.pop_node();
    d.ids.pop_back();
    d.opacity.pop_back();
    d.layers.pop_back();
    d.clips.pop_back();
  }
  own_until(nullptr);
  if (r.input) window_.set_frame_input(r.input_focus, r.input);
}

// ---- recording ----

void PaintContext::begin_view_record(EntityId view, Phase phase, Bounds bounds) {
  auto& d = *window_.drawing_;
  Window::Frame& next = *window_.next_frame_;
  auto& r = d.views[view];
  if (phase == Phase::Prepaint) {
    // Recorded anew into the old record's lists, emptied: a view that draws again mostly
    // draws as much as it did, and its lists keep the room for it.
    Window::Drawing::ViewRecord fresh;
    const auto keep = [](auto& from, auto& to) {
      from.clear();
      to = std::move(from);
    };
    keep(r.entities, fresh.entities);
    keep(r.states, fresh.states);
    keep(r.hitboxes, fresh.hitboxes);
    keep(r.element_bounds, fresh.element_bounds);
    keep(r.primitives, fresh.primitives);
    keep(r.clips, fresh.clips);
    keep(r.layers, fresh.layers);
    keep(r.listeners, fresh.listeners);
    keep(r.cursors, fresh.cursors);
    keep(r.nodes, fresh.nodes);
    r = std::move(fresh);
    r.view = view;
    r.used = true;
    r.bounds = bounds;
    r.rem = window_.rem_size_;
    r.viewport = window_.viewport_size();
    r.focus = window_.focused_;
    r.dragging = window_.app_.has_active_drag();
    r.clip = current_clip();
    r.hitbox_start = next.hitboxes.size();
  } else {
    r.primitive_start = next.scene.primitives.size();
    r.clip_start = next.scene.clips.size();
    r.layer_start = next.scene.layers.size();
    r.listener_start = next.mouse_listeners.size();
    r.cursor_start = next.cursors.size();
    r.node_start = window_.next_tree_.size();
    r.opacity = d.opacity.back();
    r.painted_holes = 0;
  }
  // The elements drawn from here to the end are this view's own, or its holes'.
  d.nesting.back() = &r;
}

void PaintContext::end_view_record(EntityId view, Phase phase) {
  if (phase == Phase::Prepaint) {
    end_prepaint_record(view);
  } else {
    end_paint_record(view);
  }
}

void PaintContext::end_prepaint_record(EntityId view) {
  auto& r = window_.drawing_->views.at(view);
  const auto& all = window_.next_frame_->hitboxes;
  const OwnIndex own(r.hitbox_start, spans_of(r.holes, [](const auto& h) { return h.hitboxes; }));
  own.for_own(all.size(), [&](size_t i) { r.hitboxes.push_back(all[i]); });
  for (auto& h : r.holes) h.hitboxes.at = own(h.hitboxes.at);
}

void PaintContext::end_paint_record(EntityId view) {
  auto& r = window_.drawing_->views.at(view);
  Window::Frame& next = *window_.next_frame_;
  const Scene& scene = next.scene;
  const OwnIndex clips(r.clip_start, spans_of(r.holes, [](const auto& h) { return h.clips; }));
  const OwnIndex layers(r.layer_start, spans_of(r.holes, [](const auto& h) { return h.layers; }));
  const OwnIndex nodes(r.node_start, spans_of(r.holes, [](const auto& h) { return h.nodes; }));
  const auto own_clip = [&](int i) {
    return i < 0 || clips.outer(static_cast<size_t>(i))
               ? -1
               : static_cast<int>(clips(static_cast<size_t>(i)));
  };
  const auto own_layer = [&](int i) {
    return i < 0 || layers.outer(static_cast<size_t>(i))
               ? -1
               : static_cast<int>(layers(static_cast<size_t>(i)));
  };
  const auto own_node = [&](size_t i) {
    return i == SIZE_MAX || nodes.outer(i) ? SIZE_MAX : nodes(i);
  };
  clips.for_own(scene.clips.size(), [&](size_t i) {
    ClipNode c = scene.clips[i];
    c.parent = own_clip(c.parent);
    c.layer = own_layer(c.layer);
    r.clips.push_back(c);
  });
  layers.for_own(scene.layers.size(), [&](size_t i) {
    LayerNode l = scene.layers[i];
    l.parent = own_layer(l.parent);
    r.layers.push_back(l);
  });
  nodes.for_own(window_.next_tree_.size(), [&](size_t i) {
    DispatchNode n = window_.next_tree_.node(i);
    n.parent = own_node(n.parent);
    r.nodes.push_back(std::move(n));
  });
  const OwnIndex prims(r.primitive_start,
                       spans_of(r.holes, [](const auto& h) { return h.primitives; }));
  prims.for_own(scene.primitives.size(), [&](size_t i) {
    Primitive p = scene.primitives[i];
    p.clip = own_clip(p.clip);
    p.layer = own_layer(p.layer);
    r.primitives.push_back(std::move(p));
  });
  const OwnIndex listeners(r.listener_start,
                           spans_of(r.holes, [](const auto& h) { return h.listeners; }));
  listeners.for_own(next.mouse_listeners.size(),
                    [&](size_t i) { r.listeners.push_back(next.mouse_listeners[i]); });
  const OwnIndex cursors(r.cursor_start,
                         spans_of(r.holes, [](const auto& h) { return h.cursors; }));
  cursors.for_own(next.cursors.size(), [&](size_t i) { r.cursors.push_back(next.cursors[i]); });
  // The holes' places and what they hang from, counted in the view's own lists.
  for (auto& h : r.holes) {
    h.clip = own_clip(h.clip);
    h.layer = own_layer(h.layer);
    h.node = own_node(h.node);
    h.opacity = r.opacity > 0 ? h.opacity / r.opacity : 1;
    h.primitives.at = prims(h.primitives.at);
    h.clips.at = clips(h.clips.at);
    h.layers.at = layers(h.layers.at);
    h.nodes.at = nodes(h.nodes.at);
    h.listeners.at = listeners(h.listeners.at);
    h.cursors.at = cursors(h.cursors.at);
  }
  r.hovered = hovered_among(r.hitboxes, window_);
  r.complete = true;
}

void Window::note_part_rendered(EntityId id, std::function<bool(const App&)> unchanged) {
  next_rendered_.insert(id);
  if (drawing_) {
    if (auto* r = drawing_->recording()) r->parts.push_back({id, std::move(unchanged)});
  }
}

void Window::note_rendered(EntityId id) {
  next_rendered_.insert(id);
  // Reads while a cached view draws anew are its own: a notify of one draws it again.
  if (drawing_) {
    if (auto* r = drawing_->recording()) r->entities.insert(id);
  }
}

void PaintContext::draw_uncached() {
  if (auto* r = window_.drawing_->recording()) r->cacheable = false;
}

std::vector<EntityId> PaintContext::recording_views() const {
  std::vector<EntityId> views;
  for (const auto* r : window_.drawing_->nesting) {
    if (r) views.push_back(r->view);
  }
  return views;
}

}  // namespace gui
