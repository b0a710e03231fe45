// Motion: the easing curves of the interface's animations and the per-frame values of
// the shared effects (the editor notice's fade in, hold and fade out; a folding group;
// the disclosure chevron's quarter turn, which animates only when its open state
// changes after its first appearance).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace motion {

// 1 - (1 - t)^5, not clamped.
float ease_out_quint(float t);
// t limited to [0, 1], then 1 - (1 - t)^3.
float ease_out_cubic(float t);
// 2t^2 below one half, else 1 - (2 - 2t)^2 / 2.
float ease_in_out_quad(float t);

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

}  // namespace motion
