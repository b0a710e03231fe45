#include "ui/motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace motion {
namespace {

// The eased fade of the notice's two ends: `t` is progress through that end's span.
float quint_edge(float t) {
  return 1 - std::pow(1 - std::clamp(t, 0.0f, 1.0f), 5.0f);
}

// The open state each chevron was last drawn with, and whether it has turned since.
struct ChevronMemory {
  bool open = false;
  bool animating = false;
};

}  // namespace

float ease_out_quint(float t) {
  return 1 - std::pow(1 - t, 5.0f);
}

float ease_out_cubic(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return 1 - std::pow(1 - t, 3.0f);
}

float ease_in_out_quad(float t) {
  if (t < 0.5f) return 2 * t * t;
  const float u = 2 - 2 * t;
  return 1 - u * u / 2;
}

NoticeFrame notice_frame(float a) {
  // 170 ms in and 350 ms out, as fractions of 3.2 s.
  constexpr float kIn = 0.053125f;
  constexpr float kOut = 0.109375f;
  const float in = quint_edge(a / kIn);
  const float out = quint_edge((1 - a) / kOut);
  return {std::isnan(out) ? in : std::min(in, out), 4 * (1 - in)};
}

std::optional<FoldFrame> fold_frame(float p, float full_height, bool opening) {
  if (opening && p >= 1) return std::nullopt;
  const float q = opening ? p : 1 - p;
  return FoldFrame{full_height * q, q};
}

ChevronMotion chevron_motion(std::string_view key, bool open) {
  thread_local std::unordered_map<std::string, ChevronMemory> memory;
  auto [it, first] = memory.try_emplace(std::string(key));
  const bool animate = !first && (it->second.animating || it->second.open != open);
  it->second = {open, animate};
  if (!animate) return {};
  return {true, std::string(key) + (open ? "-true" : "-false")};
}

float chevron_angle(bool open, float p) {
  constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;
  return (open ? p : 1 - p) * kQuarterTurn;
}

}  // namespace motion
