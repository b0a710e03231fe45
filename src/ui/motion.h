// Motion: the easing curves of the interface's animations, the shared entrance
// (`animate_in`, and `at_progress` for owners that drive the progress themselves), the
// disclosure chevron's quarter turn (animated only when its open state changes after
// its first appearance), and the per-frame steps views attach to their animations:
// slides with fades, the editor notice's fade in, hold and fade out, folding groups,
// the tab insertion marker, the loading sweep and the working sparkle.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gui/element.h"
#include "ui/uikit.h"

namespace ui::motion {

// The easing curves are the gui layer's: ease_out_quint is 1 - (1 - t)^5, not clamped;
// ease_out_cubic limits t to [0, 1], then 1 - (1 - t)^3; ease_in_out_quad is 2t^2 below
// one half, else 1 - (2 - 2t)^2 / 2.
using gui::ease_in_out_quad;
using gui::ease_out_cubic;
using gui::ease_out_quint;
// Progress as it is, for an animation that moves evenly.
inline float linear(float t) {
  return t;
}

// An easing curve, as the functions above.
using Curve = float (*)(float);

// ease_out_quint of `t` clamped to 0..1, for progress a view works out itself.
float ease_out_quint_clamped(float t);
// `curve` at the elapsed fraction of `span` since `start` (gui::progress, clamped).
float eased_since(Curve curve, gui::Instant start, gui::Duration span, gui::Instant now);
// `curve` at the elapsed fraction of `seconds` since `start`, clamped to 0..1.
float eased_since(Curve curve, gui::Instant start, double seconds, gui::Instant now);

// The editor notice at linear progress `a` of its 3.2 s: opacity, and how far (in
// sixteenths of a rem) it still sits below its place while fading in.
struct NoticeFrame {
  float opacity = 1;
  float rise = 0;
};
NoticeFrame notice_frame(float a);

// A folding group at eased progress `p`: its height in sixteenths of a rem and its
// opacity; none once an opening fold has finished (the natural height applies).
struct FoldFrame {
  float height = 0;
  float opacity = 1;
};
std::optional<FoldFrame> fold_frame(float p, float full_height, bool opening);

// What a disclosure chevron drawn now does: turn through an animation with this id, or
// stand at its final angle.
struct ChevronMotion {
  bool animate = false;
  std::string animation_id;
};
// Consults and updates this thread's chevron memory for `key`.
ChevronMotion chevron_motion(std::string_view key, bool open);
// The chevron's rotation in radians at eased progress `p` of its turn (1: at rest).
float chevron_angle(bool open, float p);

// ---- elements ----

// `child` in a relatively positioned container that fades in over 170 ms while sliding
// `distance` sixteenths of a rem into place (negative: down from above; positive: up
// from below; 0: a pure fade). Plays once per appearance of `id`.
gui::AnyElement animate_in(gui::ElementId id, float distance, gui::AnyElement child);

// `child` styled as the entrance at progress `p` over a fixed 4/16 rem, covered by a
// layer that takes the pointer, so nothing inside can be clicked or hovered.
gui::AnyElement at_progress(gui::AnyElement child, float p);

// The `chevron_right` icon (`size` rems, in `color`) pointing down when open and right
// when closed, turning a quarter in 160 ms when the state changes.
gui::AnyElement disclosure_chevron(const gui::ElementId& id, bool open, float size,
                                   ui::uikit::Rgba color);

// ---- steps ----

// The offset a slide moves.
enum class Edge { top, left, margin_top };
// A slide with a fade: at eased progress p the element sits (1 - p) x `distance` from
// its place along `edge` (in sixteenths of a rem, or plain pixels when `pixels`), at
// opacity `start_opacity` + (1 - `start_opacity`) x p.
struct Slide {
  Edge edge = Edge::top;
  float distance = 0;
  bool pixels = false;
  float start_opacity = 0;
  bool relative = true;
  int duration_ms = 170;

  gui::Animation animation() const;
};
gui::Div slide_step(gui::Div element, float p, const Slide& slide);
// `element` playing `slide` once per appearance of `id`, over the slide's duration eased
// by `curve`.
gui::AnyElement slide_in(gui::ElementId id, gui::Div element, const Slide& slide,
                         Curve curve = ease_out_quint);
// A slide in plain pixels along the top or left edge as a fade of its layer, played by the
// window on presents (`gui::with_fade`): the same opacity, and the offset in whole pixels.
gui::LayerFade entrance_fade(const Slide& slide);

// The slides of the interface.
inline constexpr Slide kGitRow{Edge::left, -6, false, 0, true, 170};
inline constexpr Slide kTab{Edge::top, 3, false, 0, true, 200};
inline constexpr Slide kWorkspaceElement{Edge::top, -6, false, 0, false, 260};
inline constexpr Slide kBrowserReveal{Edge::top, 8, true, 0.35f, false, 220};
inline constexpr Slide kSettingsOpen{Edge::margin_top, 12, true, 0.4f, false, 180};
inline constexpr Slide kFade{Edge::top, 0, false, 0, false, 170};
inline constexpr Slide kBrowserPageElement{Edge::top, 6, true, 0, false, 220};
inline constexpr Slide kTabReveal{Edge::top, 14, true, 0.35f, false, 260};
inline constexpr Slide kRailTip{Edge::left, -4, false, 0, false, 140};

// The editor notice at linear progress `a` of its 3.2 s animation (linear, one-shot).
gui::Div notice_step(gui::Div element, float a);
inline constexpr int kNoticeDurationMs = 3200;

// A folding group `full_height` sixteenths of a rem tall at eased progress `p`; an
// opening fold that has finished leaves the element at its natural height.
gui::Div fold_step(gui::Div element, float p, float full_height, bool opening);
inline constexpr int kFoldOpenMs = 200;
inline constexpr int kFoldCloseMs = 150;

// The insertion marker of a dragged tab, before or after its tab (140 ms, cubic).
gui::Div insertion_marker_step(gui::Div element, float p, bool before);

// The loading bar sweeping across its parent (1.1 s, in-out quadratic, repeating).
gui::Div loading_sweep_step(gui::Div element, float p);

// The assistant's working sparkle: one turn with two pulses (2.4 s, linear, repeating),
// turned by the window at each present.
gui::Svg sparkling(gui::Svg icon, gui::ElementId id);

}  // namespace ui::motion
