#include "gui/element.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "gui/text.h"

namespace gui {

// ---- frame storage ----

namespace detail {

namespace {
thread_local FrameArena* t_arena = nullptr;
}

FrameArena* FrameArena::current() {
  return t_arena;
}

void FrameArena::set_current(FrameArena* arena) {
  t_arena = arena;
}

void* FrameArena::allocate(size_t size, size_t align) {
  for (;;) {
    if (chunk_ < chunks_.size()) {
      size_t at = (used_ + align - 1) / align * align;
      if (at + size <= sizes_[chunk_]) {
        used_ = at + size;
        return chunks_[chunk_].get() + at;
      }
      ++chunk_;
      used_ = 0;
      continue;
    }
    size_t bytes = std::max(kChunk, size + align);
    chunks_.push_back(std::make_unique<std::byte[]>(bytes));
    sizes_.push_back(bytes);
    chunk_ = chunks_.size() - 1;
    used_ = 0;
  }
}

void FrameArena::reset() {
  chunk_ = 0;
  used_ = 0;
}

}  // namespace detail

// ---- ids ----

std::string ElementId::to_string() const {
  if (index && !name.empty_text()) return name.str() + "-" + std::to_string(*index);
  if (index) return std::to_string(*index);
  return name.str();
}

uint64_t ElementId::hash() const {
  uint64_t h = std::hash<std::string_view>()(name.view());
  if (index) h ^= std::hash<int64_t>()(*index) * 0x9e3779b97f4a7c15ull + 1;
  return h;
}

// ---- any element ----

AnyElement::AnyElement(const char* t) : AnyElement(StyledText(t)) {}
AnyElement::AnyElement(std::string t) : AnyElement(StyledText(std::move(t))) {}
AnyElement::AnyElement(SharedString t) : AnyElement(StyledText(std::move(t))) {}

LayoutId AnyElement::request_layout(Window& window, App& app) {
  layout_ = el_->request_layout(window, app);
  return layout_;
}

void AnyElement::prepaint(Point parent_origin, Window& window, App& app) {
  bounds_ = window.layout_engine().bounds(layout_).offset(parent_origin);
  el_->prepaint(bounds_, window, app);
}

void AnyElement::prepaint_at(Point origin, Window& window, App& app) {
  bounds_ = {origin, window.layout_engine().bounds(layout_).size};
  el_->prepaint(bounds_, window, app);
}

void AnyElement::paint(Window& window, App& app) {
  el_->paint(bounds_, window, app);
}

// ---- views ----

LayoutId ViewElement::request_layout(Window& window, App& app) {
  window.note_rendered(view_.id());
  child_ = view_.render(window, app);
  return child_.request_layout(window, app);
}

void ViewElement::prepaint(Bounds bounds, Window& window, App& app) {
  child_.prepaint_at(bounds.origin, window, app);
}

void ViewElement::paint(Bounds, Window& window, App& app) {
  child_.paint(window, app);
}

// ---- div ----

Div div() {
  return Div();
}

namespace {
Corners<float> resolve_radii(const Corners<Length>& r, Bounds b, float rem) {
  float base = std::min(b.size.width, b.size.height);
  auto one = [&](const Length& l) { return std::min(l.resolve(base, rem).value_or(0), base / 2); };
  return {one(r.top_left), one(r.top_right), one(r.bottom_right), one(r.bottom_left)};
}

Edges<float> resolve_edges(const Edges<Length>& e, float base, float rem) {
  return {e.top.resolve(base, rem).value_or(0), e.right.resolve(base, rem).value_or(0),
          e.bottom.resolve(base, rem).value_or(0), e.left.resolve(base, rem).value_or(0)};
}

struct ClickState {
  std::optional<MouseDownEvent> down;
};
struct HoverState {
  bool hovered = false;
};
struct TooltipState {
  std::optional<Instant> since;
  Task<> timer;
};
}  // namespace

LayoutId Div::request_layout(Window& window, App& app) {
  window.push_text_style(style_.text);
  std::vector<LayoutId> ids;
  ids.reserve(children_.size());
  for (auto& c : children_) ids.push_back(c.request_layout(window, app));
  window.pop_text_style();
  return window.layout_engine().add(style_.layout, std::move(ids));
}

bool Div::interactive() const {
  return !mouse_down_.empty() || !capture_down_.empty() || !mouse_up_.empty() ||
         !down_out_.empty() || !up_out_.empty() || !mouse_move_.empty() || !wheel_.empty() ||
         !click_.empty() || !hover_fn_.empty() || hover_style_ || group_ || occlude_ || tooltip_ ||
         drag_ || !drag_move_.empty() || !drag_over_.empty() || !drop_.empty() || focus_ ||
         style_.cursor || scrolls();
}

void Div::prepaint(Bounds bounds, Window& window, App& app) {
  if (id_) {
    window.push_element_id(*id_);
    global_id_ = window.global_element_id();
    window.record_element_bounds(*id_, bounds);
  }
  if (interactive()) hitbox_ = window.insert_hitbox(bounds, occlude_);
  if (group_) window.register_group(group_->str(), hitbox_);
  bool clips = style_.layout.overflow_x != Overflow::Visible ||
               style_.layout.overflow_y != Overflow::Visible;
  scroll_offset_ = {};
  if (scrolls()) {
    std::shared_ptr<ScrollHandle::State> state =
        scroll_ ? scroll_->state()
                : (id_ ? window.element_state<ScrollHandle::State>(global_id_) : nullptr);
    if (state) {
      Size content;
      state->children.clear();
      auto& engine = window.layout_engine();
      for (auto& c : children_) {
        Bounds b = engine.bounds(c.layout_id());
        state->children.push_back(b);
        content.width = std::max(content.width, b.right());
        content.height = std::max(content.height, b.bottom());
      }
      float rem = window.rem_size();
      auto pad = resolve_edges(style_.layout.padding, bounds.size.width, rem);
      content.width += pad.right;
      content.height += pad.bottom;
      if (state->pending_item && *state->pending_item < state->children.size()) {
        Bounds b = state->children[*state->pending_item];
        if (b.top() < state->offset.y) state->offset.y = b.top();
        if (b.bottom() > state->offset.y + bounds.size.height) {
          state->offset.y = b.bottom() - bounds.size.height;
        }
      }
      state->pending_item.reset();
      float max_x = style_.layout.overflow_x == Overflow::Scroll
                        ? std::max(0.f, content.width - bounds.size.width)
                        : 0;
      float max_y = style_.layout.overflow_y == Overflow::Scroll
                        ? std::max(0.f, content.height - bounds.size.height)
                        : 0;
      state->offset = {std::clamp(state->offset.x, 0.f, max_x),
                       std::clamp(state->offset.y, 0.f, max_y)};
      state->viewport = bounds;
      state->content = content;
      scroll_offset_ = {-state->offset.x, -state->offset.y};
    }
  }
  if (clips) window.push_clip(bounds, {});
  for (auto& c : children_) c.prepaint(bounds.origin + scroll_offset_, window, app);
  if (clips) window.pop_clip();
  if (id_) window.pop_element_id();
}

Style Div::effective_style(Window& window, App& app) const {
  Style s = style_;
  bool hovered = hitbox_ && window.is_hovered(hitbox_);
  if (hover_style_ && hovered) {
    StyleRefinement r(s);
    hover_style_(r);
  }
  for (auto& [name, fn] : group_hover_) {
    auto g = window.group_hitbox(name.str());
    if (g && window.is_hovered(*g)) {
      StyleRefinement r(s);
      fn(r);
    }
  }
  if (hovered && app.active_drag()) {
    for (auto& d : drag_over_) {
      if (d.type != app.active_drag()->type) continue;
      if (can_drop_ && !can_drop_(*app.active_drag(), window, app)) continue;
      StyleRefinement r(s);
      d.fn(r);
    }
  }
  return s;
}

void Div::paint(Bounds bounds, Window& window, App& app) {
  if (!style_.visible) return;
  if (id_) window.push_element_id(*id_);
  Style st = effective_style(window, app);
  float rem = window.rem_size();
  Corners<float> radii = resolve_radii(st.radii, bounds, rem);
  window.push_opacity(st.opacity);

  bool node = key_context_ || focus_ || !actions_.empty() || !key_down_.empty() ||
              !modifiers_.empty() || !dispatch_fns_.empty();
  auto& tree = window.next_tree();
  if (node) {
    tree.push_node();
    if (key_context_) tree.set_key_context(*key_context_);
    if (focus_) tree.set_focus(focus_.id());
    for (auto& a : actions_) {
      tree.on_action(a.type, [fn = a.fn, phase = a.phase](const Action& action, DispatchPhase p,
                                                          Window& w, App& app) {
        if (p == phase) {
          fn(action, w, app);
        } else {
          // A listener of the other pass leaves the propagation as it found it.
          app.propagate();
        }
      });
    }
    for (auto& [phase, fn] : key_down_) {
      tree.on_key_down(
          [phase = phase, fn = fn](const KeyDownEvent& e, DispatchPhase p, Window& w, App& app) {
            if (p == phase) fn(e, w, app);
          });
    }
    for (auto& fn : modifiers_) tree.on_modifiers_changed(fn);
    for (auto& fn : dispatch_fns_) fn(tree);
  }

  window.paint_shadows(bounds, radii, st.shadows);
  auto borders = resolve_edges(st.layout.border, bounds.size.width, rem);
  bool has_border = borders.top > 0 || borders.right > 0 || borders.bottom > 0 || borders.left > 0;
  if ((st.background && !st.background->transparent()) ||
      (has_border && !st.border_color.transparent())) {
    window.paint_quad(Quad{bounds, radii, st.background, borders, st.border_color});
  }
  if (hitbox_) {
    register_mouse(bounds, window);
    if (st.cursor) window.set_cursor_style(*st.cursor, hitbox_);
  }
  if (tooltip_ && id_) {
    auto state = window.element_state<TooltipState>(global_id_);
    if (window.is_hovered(hitbox_)) {
      Instant now = app.now();
      if (!state->since) {
        state->since = now;
        state->timer = app.spawn([wid = window.id()](App& app) -> Task<> {
          co_await app.timer(milliseconds(500));
          if (auto* w = app.window(wid)) w->refresh();
        });
      } else if (now - *state->since >= milliseconds(500)) {
        window.show_tooltip(tooltip_, window.mouse_position());
      }
    } else {
      state->since.reset();
      state->timer = Task<>();
    }
  }

  window.push_text_style(st.text);
  bool clips =
      st.layout.overflow_x != Overflow::Visible || st.layout.overflow_y != Overflow::Visible;
  if (clips) window.push_clip(bounds, radii);
  for (auto& c : children_) c.paint(window, app);
  if (clips) window.pop_clip();
  window.pop_text_style();
  if (node) tree.pop_node();
  window.pop_opacity();
  if (id_) window.pop_element_id();
}

void Div::register_mouse(Bounds bounds, Window& window) {
  HitboxId hb = hitbox_;
  if (focus_) {
    window.on_mouse_event(
        [hb, focus = focus_](const MouseEvent& e, DispatchPhase p, Window& w, App&) {
          if (p == DispatchPhase::Bubble && std::holds_alternative<MouseDownEvent>(e) &&
              w.is_hovered(hb) && !w.default_prevented()) {
            w.focus(focus);
            w.prevent_default();
          }
        });
  }
  if (drag_) {
    window.on_mouse_event([hb, drag = drag_](const MouseEvent& e, DispatchPhase p, Window& w,
                                             App&) {
      auto* d = std::get_if<MouseDownEvent>(&e);
      if (d && p == DispatchPhase::Bubble && d->button == MouseButton::Left && w.is_hovered(hb)) {
        w.set_pending_drag(drag, d->position);
      }
    });
  }
  for (auto& [button, fn] : mouse_down_) {
    window.on_mouse_event(
        [hb, button = button, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          auto* d = std::get_if<MouseDownEvent>(&e);
          if (d && p == DispatchPhase::Bubble && d->button == button && w.is_hovered(hb))
            fn(*d, w, app);
        });
  }
  for (auto& fn : capture_down_) {
    window.on_mouse_event([hb, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
      auto* d = std::get_if<MouseDownEvent>(&e);
      if (d && p == DispatchPhase::Capture && w.is_hovered(hb)) fn(*d, w, app);
    });
  }
  for (auto& [button, fn] : mouse_up_) {
    window.on_mouse_event(
        [hb, button = button, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          auto* u = std::get_if<MouseUpEvent>(&e);
          if (u && p == DispatchPhase::Bubble && u->button == button && w.is_hovered(hb))
            fn(*u, w, app);
        });
  }
  for (auto& fn : down_out_) {
    window.on_mouse_event([hb, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
      auto* d = std::get_if<MouseDownEvent>(&e);
      if (d && p == DispatchPhase::Capture && !w.is_hovered(hb)) fn(*d, w, app);
    });
  }
  for (auto& [button, fn] : up_out_) {
    window.on_mouse_event(
        [hb, button = button, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          auto* u = std::get_if<MouseUpEvent>(&e);
          if (u && p == DispatchPhase::Capture && u->button == button && !w.is_hovered(hb)) {
            fn(*u, w, app);
          }
        });
  }
  for (auto& fn : mouse_move_) {
    window.on_mouse_event([hb, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
      auto* m = std::get_if<MouseMoveEvent>(&e);
      if (m && p == DispatchPhase::Bubble && w.is_hovered(hb)) fn(*m, w, app);
    });
  }
  for (auto& fn : wheel_) {
    window.on_mouse_event([hb, fn = fn](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
      auto* m = std::get_if<ScrollWheelEvent>(&e);
      if (m && p == DispatchPhase::Bubble && w.is_hovered(hb)) fn(*m, w, app);
    });
  }
  if (!click_.empty() && id_) {
    auto state = window.element_state<ClickState>(global_id_);
    window.on_mouse_event(
        [hb, state, fns = click_](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          if (p != DispatchPhase::Bubble) return;
          if (auto* d = std::get_if<MouseDownEvent>(&e)) {
            if (d->button == MouseButton::Left && w.is_hovered(hb)) state->down = *d;
          } else if (auto* u = std::get_if<MouseUpEvent>(&e)) {
            if (u->button != MouseButton::Left) return;
            auto down = std::exchange(state->down, std::nullopt);
            if (down && w.is_hovered(hb) && !app.has_active_drag()) {
              for (auto& fn : fns) fn(ClickEvent{*down, *u}, w, app);
            }
          }
        });
  }
  if (!hover_fn_.empty() && id_) {
    auto state = window.element_state<HoverState>(global_id_);
    window.on_mouse_event(
        [hb, state, fns = hover_fn_](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          if (p != DispatchPhase::Capture || !std::holds_alternative<MouseMoveEvent>(e)) return;
          bool now = w.is_hovered(hb);
          if (now == state->hovered) return;
          state->hovered = now;
          for (auto& fn : fns) fn(now, w, app);
        });
  }
  for (auto& d : drag_move_) {
    window.on_mouse_event(
        [bounds, d = d](const MouseEvent& e, DispatchPhase p, Window& w, App& app) {
          auto* m = std::get_if<MouseMoveEvent>(&e);
          auto* drag = app.active_drag();
          if (m && p == DispatchPhase::Bubble && drag && drag->type == d.type) {
            d.fn(*drag, m->position, bounds, w, app);
          }
        });
  }
  for (auto& d : drop_) {
    window.on_mouse_event([hb, d = d, can = can_drop_](const MouseEvent& e, DispatchPhase p,
                                                       Window& w, App& app) {
      auto* u = std::get_if<MouseUpEvent>(&e);
      auto* drag = app.active_drag();
      if (!u || p != DispatchPhase::Bubble || !drag || drag->type != d.type || !w.is_hovered(hb)) {
        return;
      }
      if (can && !can(*drag, w, app)) return;
      auto held = app.active_drag();
      d.fn(*held, w, app);
      w.stop_propagation();
    });
  }
  if (scrolls()) {
    std::shared_ptr<ScrollHandle::State> state =
        scroll_ ? scroll_->state()
                : (id_ ? window.element_state<ScrollHandle::State>(global_id_) : nullptr);
    if (state) {
      bool sx = style_.layout.overflow_x == Overflow::Scroll;
      bool sy = style_.layout.overflow_y == Overflow::Scroll;
      window.on_mouse_event(
          [hb, state, sx, sy](const MouseEvent& e, DispatchPhase p, Window& w, App&) {
            auto* m = std::get_if<ScrollWheelEvent>(&e);
            if (!m || p != DispatchPhase::Bubble || !w.is_hovered(hb)) return;
            Point d = m->delta.pixels(w.line_height());
            Point max{std::max(0.f, state->content.width - state->viewport.size.width),
                      std::max(0.f, state->content.height - state->viewport.size.height)};
            Point next{sx ? std::clamp(state->offset.x - d.x, 0.f, max.x) : state->offset.x,
                       sy ? std::clamp(state->offset.y - d.y, 0.f, max.y) : state->offset.y};
            if (next == state->offset) return;
            state->offset = next;
            w.refresh();
            w.stop_propagation();
          });
    }
  }
}

// ---- text ----

std::vector<TextRun> StyledText::resolve_runs(const TextStyle& style) const {
  Font font{style.font_family, style.font_weight, style.font_style};
  TextRun base{0, font, style.color, style.background, style.underline, style.strikethrough};
  if (runs_) return *runs_;
  std::vector<TextRun> runs;
  size_t at = 0, len = text_.size();
  for (auto& h : highlights_) {
    size_t s = std::min(h.start, len), e = std::min(h.end, len);
    if (s < at || e <= s) continue;
    if (s > at) {
      runs.push_back(base);
      runs.back().len = s - at;
    }
    TextStyle hs = style;
    hs.refine(h.style);
    runs.push_back({e - s, Font{hs.font_family, hs.font_weight, hs.font_style}, hs.color,
                    hs.background, hs.underline, hs.strikethrough});
    at = e;
  }
  if (at < len || runs.empty()) {
    runs.push_back(base);
    runs.back().len = len - at;
  }
  return runs;
}

namespace {
// Splits a text at line feeds into paragraphs with their runs.
std::vector<std::pair<std::string, std::vector<TextRun>>> paragraphs(
    const std::string& text, const std::vector<TextRun>& runs) {
  std::vector<std::pair<std::string, std::vector<TextRun>>> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<TextRun> part;
    size_t at = 0;
    for (auto& r : runs) {
      size_t rs = at, re = at + r.len;
      at = re;
      size_t s = std::max(rs, start), e = std::min(re, end);
      if (e > s) {
        part.push_back(r);
        part.back().len = e - s;
      }
    }
    if (part.empty() && !runs.empty()) {
      part.push_back(runs.back());
      part.back().len = 0;
    }
    out.push_back({text.substr(start, end - start), std::move(part)});
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}
}  // namespace

std::string truncate_to_width(TextSystem& ts, const std::string& text, float font_size,
                              const std::vector<TextRun>& runs, float width,
                              std::vector<TextRun>* cut_runs) {
  static const std::string kEllipsis = "…";
  auto line = ts.shape_line(text, font_size, runs);
  std::vector<TextRun> ell_runs =
      runs.empty() ? std::vector<TextRun>{} : std::vector<TextRun>{runs.back()};
  if (!ell_runs.empty()) ell_runs[0].len = kEllipsis.size();
  float ell = ts.shape_line(kEllipsis, font_size, ell_runs)->width;
  size_t cut = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (line->x_for_index(i) + ell <= width) cut = i;
  }
  if (cut_runs) {
    cut_runs->clear();
    size_t at = 0;
    for (auto& r : runs) {
      if (at >= cut) break;
      cut_runs->push_back(r);
      cut_runs->back().len = std::min(r.len, cut - at);
      at += r.len;
    }
    TextRun tail =
        runs.empty() ? TextRun{}
                     : runs[std::min(runs.size() - 1, cut_runs->size() ? cut_runs->size() - 1 : 0)];
    tail.len = kEllipsis.size();
    cut_runs->push_back(tail);
  }
  return text.substr(0, cut) + kEllipsis;
}

LayoutId StyledText::request_layout(Window& window, App& app) {
  style_ = window.text_style();
  auto runs = resolve_runs(style_);
  float rem = window.rem_size();
  float size = style_.font_size_px(rem), lh = style_.line_height_px(rem);
  bool nowrap = style_.white_space == WhiteSpace::Nowrap;
  TextSystem* ts = &app.text_system();
  auto parts = std::make_shared<std::vector<std::pair<std::string, std::vector<TextRun>>>>(
      paragraphs(text_.str(), runs));
  return window.layout_engine().add_measured(
      LayoutStyle{}, [ts, parts, size, lh, nowrap](std::optional<float> kw, std::optional<float>,
                                                   std::optional<float> aw, std::optional<float>) {
        std::optional<float> wrap = nowrap ? std::nullopt : (kw ? kw : aw);
        Size total;
        float baseline = NAN;
        for (auto& [t, r] : *parts) {
          auto w = ts->shape_wrapped(t, size, r, wrap);
          total.width = std::max(total.width, w->width);
          if (std::isnan(baseline)) {
            auto [asc, desc] = ts->metrics(r.empty() ? Font{} : r[0].font, size);
            baseline = total.height + (lh - (asc + desc)) / 2 + asc;
          }
          total.height += lh * static_cast<float>(w->row_count());
        }
        if (kw) total.width = *kw;
        return Measured{{std::ceil(total.width), total.height}, baseline};
      });
}

void StyledText::prepaint(Bounds, Window&, App&) {}

void StyledText::paint(Bounds bounds, Window& window, App& app) {
  TextStyle style = style_;
  // A hover may recolour plain text while the element paints.
  if (!runs_ && highlights_.empty()) style.color = window.text_style().color;
  auto runs = resolve_runs(style);
  float rem = window.rem_size();
  float size = style.font_size_px(rem), lh = style.line_height_px(rem);
  auto& ts = app.text_system();
  bool nowrap = style.white_space == WhiteSpace::Nowrap;
  float y = bounds.top();
  for (auto& [t, r] : paragraphs(text_.str(), runs)) {
    std::string shown = t;
    std::vector<TextRun> shown_runs = r;
    if (nowrap && style.ellipsis && ts.shape_line(t, size, r)->width > bounds.size.width + 0.5f) {
      shown = truncate_to_width(ts, t, size, r, bounds.size.width, &shown_runs);
    }
    auto w = ts.shape_wrapped(shown, size, shown_runs,
                              nowrap ? std::nullopt : std::optional<float>(bounds.size.width));
    float x = bounds.left();
    if (style.align == TextAlign::Center) x += (bounds.size.width - w->width) / 2;
    if (style.align == TextAlign::Right) x += bounds.size.width - w->width;
    window.paint_text(TextPrim{nullptr, w, {x, y}, lh});
    y += lh * static_cast<float>(w->row_count());
  }
}

// ---- svg ----

Svg svg() {
  return Svg();
}

LayoutId Svg::request_layout(Window& window, App&) {
  return window.layout_engine().add(style_.layout);
}

void Svg::paint(Bounds bounds, Window& window, App& app) {
  static std::unordered_map<std::string, std::shared_ptr<const std::string>> cache;
  std::string key = file_.empty() ? "asset:" + path_.str() : "file:" + file_;
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::optional<std::string> bytes;
    if (file_.empty()) {
      bytes = app.load_asset(path_.str());
    } else {
      std::ifstream in(file_, std::ios::binary);
      if (in) bytes = std::string(std::istreambuf_iterator<char>(in), {});
    }
    it =
        cache.emplace(key, bytes ? std::make_shared<const std::string>(std::move(*bytes)) : nullptr)
            .first;
  }
  if (!it->second) return;
  TextStyle ts = window.text_style();
  if (style_.text.color) ts.color = *style_.text.color;
  window.paint_svg(
      SvgPrim{key, it->second, bounds, ts.color, transform_.rotation, transform_.scale});
}

// ---- img ----

Img img(ImageSource source) {
  return Img(std::move(source));
}

Bounds fit_image(Size image, Bounds b, ObjectFit fit) {
  if (image.width <= 0 || image.height <= 0) return b;
  float sx = b.size.width / image.width, sy = b.size.height / image.height;
  float scale = 1;
  switch (fit) {
    case ObjectFit::Fill:
      return b;
    case ObjectFit::Contain:
      scale = std::min(sx, sy);
      break;
    case ObjectFit::Cover:
      scale = std::max(sx, sy);
      break;
    case ObjectFit::ScaleDown:
      scale = std::min({sx, sy, 1.f});
      break;
    case ObjectFit::None:
      scale = 1;
      break;
  }
  Size s{image.width * scale, image.height * scale};
  return {{b.left() + (b.size.width - s.width) / 2, b.top() + (b.size.height - s.height) / 2}, s};
}

LayoutId Img::request_layout(Window& window, App& app) {
  image_ = decode_image(source_);
  if (!image_ && fallback_) {
    fallback_el_ = fallback_();
    return fallback_el_.request_layout(window, app);
  }
  return window.layout_engine().add(style_.layout);
}

void Img::prepaint(Bounds bounds, Window& window, App& app) {
  if (fallback_el_) fallback_el_.prepaint_at(bounds.origin, window, app);
}

void Img::paint(Bounds bounds, Window& window, App& app) {
  if (fallback_el_) {
    fallback_el_.paint(window, app);
    return;
  }
  if (!image_) return;
  Bounds target = fit_image({static_cast<float>(image_->width), static_cast<float>(image_->height)},
                            bounds, fit_);
  window.push_clip(bounds, resolve_radii(style_.radii, bounds, window.rem_size()));
  window.paint_image(ImagePrim{image_, target, {}});
  window.pop_clip();
}

// ---- canvas ----

Canvas canvas(Canvas::PrepaintFn prepaint, Canvas::PaintFn paint) {
  return Canvas(std::move(prepaint), std::move(paint));
}

LayoutId Canvas::request_layout(Window& window, App&) {
  return window.layout_engine().add(style_.layout);
}

// ---- uniform list ----

UniformList uniform_list(ElementId id, size_t count, UniformList::RenderFn render) {
  return UniformList(std::move(id), count, std::move(render));
}

LayoutId UniformList::request_layout(Window& window, App&) {
  return window.layout_engine().add(style_.layout);
}

void UniformList::prepaint(Bounds bounds, Window& window, App& app) {
  window.push_element_id(id_);
  window.record_element_bounds(id_, bounds);
  hitbox_ = window.insert_hitbox(bounds, false);
  auto state = scroll_.state();
  state->viewport = bounds;
  items_.clear();
  if (count_ > 0) {
    auto probe = render_(0, 1, window, app);
    float h = 1;
    if (!probe.empty()) {
      window.layout_standalone(probe[0], {bounds.size.width, bounds.size.height});
      h = std::max(1.f, probe[0].get()
                            ? window.layout_engine().bounds(probe[0].layout_id()).size.height
                            : 1);
    }
    float content = h * static_cast<float>(count_);
    state->content = {bounds.size.width, content};
    if (state->pending_item) {
      float top = h * static_cast<float>(*state->pending_item);
      if (top < state->offset.y) state->offset.y = top;
      if (top + h > state->offset.y + bounds.size.height)
        state->offset.y = top + h - bounds.size.height;
      state->pending_item.reset();
    }
    state->offset.y = std::clamp(state->offset.y, 0.f, std::max(0.f, content - bounds.size.height));
    size_t first = static_cast<size_t>(std::floor(state->offset.y / h));
    size_t end = std::min(
        count_, static_cast<size_t>(std::ceil((state->offset.y + bounds.size.height) / h)) + 1);
    if (first < end) items_ = render_(first, end, window, app);
    window.push_clip(bounds, {});
    for (size_t i = 0; i < items_.size(); ++i) {
      window.layout_standalone(items_[i], {bounds.size.width, h});
      items_[i].prepaint_at(
          {bounds.left(), bounds.top() + h * static_cast<float>(first + i) - state->offset.y},
          window, app);
    }
    window.pop_clip();
  }
  window.pop_element_id();
}

void UniformList::paint(Bounds bounds, Window& window, App& app) {
  auto state = scroll_.state();
  window.on_mouse_event(
      [hb = hitbox_, state](const MouseEvent& e, DispatchPhase p, Window& w, App&) {
        auto* m = std::get_if<ScrollWheelEvent>(&e);
        if (!m || p != DispatchPhase::Bubble || !w.is_hovered(hb)) return;
        float max = std::max(0.f, state->content.height - state->viewport.size.height);
        float next = std::clamp(state->offset.y - m->delta.pixels(w.line_height()).y, 0.f, max);
        if (next == state->offset.y) return;
        state->offset.y = next;
        w.refresh();
        w.stop_propagation();
      });
  window.push_clip(bounds, {});
  for (auto& it : items_) it.paint(window, app);
  window.pop_clip();
}

// ---- deferred and anchored ----

LayoutId Deferred::request_layout(Window& window, App& app) {
  return child_.request_layout(window, app);
}

void Deferred::prepaint(Bounds bounds, Window& window, App&) {
  (void)bounds;
  window.defer_draw(std::move(child_), priority_);
}

Point anchored_origin(Point at, Corner corner, Size size, Size window, float margin) {
  Point o = at;
  if (corner == Corner::TopRight || corner == Corner::BottomRight) o.x -= size.width;
  if (corner == Corner::BottomLeft || corner == Corner::BottomRight) o.y -= size.height;
  o.x = std::max(margin, std::min(o.x, window.width - margin - size.width));
  o.y = std::max(margin, std::min(o.y, window.height - margin - size.height));
  return o;
}

LayoutId Anchored::request_layout(Window& window, App&) {
  LayoutStyle s;
  s.position = Position::Absolute;
  return window.layout_engine().add(s);
}

void Anchored::prepaint(Bounds bounds, Window& window, App& app) {
  if (!child_) return;
  Size vp = window.viewport_size();
  window.layout_standalone(child_, vp);
  Size size = window.layout_engine().bounds(child_.layout_id()).size;
  child_.prepaint_at(anchored_origin(position_.value_or(bounds.origin), corner_, size, vp), window,
                     app);
}

void Anchored::paint(Bounds, Window& window, App& app) {
  if (child_) child_.paint(window, app);
}

// ---- animation ----

float ease_out_quint(float t) {
  return 1 - std::pow(1 - t, 5.f);
}
float ease_out_cubic(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return 1 - std::pow(1 - t, 3.f);
}
float ease_in_out_quad(float t) {
  return t < 0.5f ? 2 * t * t : 1 - std::pow(2 - 2 * t, 2.f) / 2;
}

namespace {
struct AnimationState {
  std::optional<Instant> start;
};
}  // namespace

float animation_progress(Window& window, ElementId id, const Animation& a) {
  window.push_element_id(id);
  auto state = window.element_state<AnimationState>(window.global_element_id());
  window.pop_element_id();
  Instant now = window.app().now();
  if (!state->start) state->start = now;
  double elapsed = std::chrono::duration<double>(now - *state->start).count();
  double total = std::chrono::duration<double>(a.duration).count();
  double t = total > 0 ? elapsed / total : 1;
  if (a.repeat) {
    window.request_animation_frame();
    return static_cast<float>(t - std::floor(t));
  }
  if (t < 1) window.request_animation_frame();
  return static_cast<float>(std::min(t, 1.0));
}

}  // namespace gui
