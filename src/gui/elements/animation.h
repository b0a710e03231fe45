// Animations: an element rebuilt each frame from its progress; the easing curves are
// gui/transition.h's.
#pragma once

#include <functional>
#include <optional>

#include "gui/any_element.h"
#include "gui/transition.h"

namespace gui {

// ---- animation ----

struct Animation {
  Duration duration = milliseconds(170);
  bool repeat = false;
  std::function<float(float)> easing = [](float t) { return t; };
  Animation&& repeating() {
    repeat = true;
    return std::move(*this);
  }
  Animation&& with_easing(std::function<float(float)> e) {
    easing = std::move(e);
    return std::move(*this);
  }
};

// The linear progress (0 to 1) of the animation `id` in this frame; starts it on its first
// frame and asks for frames while it runs.
float animation_progress(PaintContext& cx, ElementId id, const Animation& animation);
// When the animation `id` started: at the first frame that drew it. Asks for no frame.
Instant animation_start(PaintContext& cx, const ElementId& id);

template <class E>
class AnimationElement : public Element {
 public:
  AnimationElement(E element, ElementId id, Animation a, std::function<E(E, float)> step)
      : element_(std::move(element)),
        id_(std::move(id)),
        anim_(std::move(a)),
        step_(std::move(step)) {}
  LayoutId request_layout(PaintContext& cx, App& app) override {
    float t = animation_progress(cx, id_, anim_);
    child_ = AnyElement(step_(std::move(element_), anim_.easing(t)));
    return child_.request_layout(cx, app);
  }
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override {
    child_.prepaint_at(bounds.origin, cx, app);
  }
  void paint(Bounds, PaintContext& cx, App& app) override { child_.paint(cx, app); }

 private:
  E element_;
  ElementId id_;
  Animation anim_;
  std::function<E(E, float)> step_;
  AnyElement child_;
};

template <class E>
AnimationElement<E> with_animation(E element, ElementId id, Animation a,
                                   std::function<E(E, float)> step) {
  return AnimationElement<E>(std::move(element), std::move(id), std::move(a), std::move(step));
}

// An element that fades as `fade` says from the first frame that draws `id` (the fade's
// `opened`): composited as one layer whose opacity and offset the window moves at each
// present, so that what enters is drawn once and no frame is drawn for the fade. `E` fades
// as a `Div` does (`fade(LayerFade)`).
template <class E>
class FadeElement : public Element {
 public:
  FadeElement(E element, ElementId id, LayerFade fade)
      : element_(std::move(element)), id_(std::move(id)), fade_(fade) {}
  LayoutId request_layout(PaintContext& cx, App& app) override {
    fade_.opened = animation_start(cx, id_);
    child_ = AnyElement(E(std::move(element_).fade(fade_)));
    return child_.request_layout(cx, app);
  }
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override {
    child_.prepaint_at(bounds.origin, cx, app);
  }
  void paint(Bounds, PaintContext& cx, App& app) override { child_.paint(cx, app); }

 private:
  E element_;
  ElementId id_;
  LayerFade fade_;
  AnyElement child_;
};

template <class E>
FadeElement<E> with_fade(E element, ElementId id, LayerFade fade) {
  return FadeElement<E>(std::move(element), std::move(id), fade);
}

}  // namespace gui
