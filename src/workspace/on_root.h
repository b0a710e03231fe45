// The click of a view that runs on the root view through its weak handle.
#pragma once

#include <utility>

#include "gui/elements/div.h"
#include "gui/forward.h"

namespace workspace {

class Orvane;

// A click that runs `fn` on the root view; a button's click stays off the row under it.
template <class F>
gui::Div::ClickFn on_root(const gui::WeakEntity<Orvane>& weak, F fn) {
  return [weak, fn = std::move(fn)](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
    w.stop_propagation();
    weak.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) { fn(o, w, cx); });
  };
}

}  // namespace workspace
