// Action listeners that lend a view its entity: `fn(T&, Window&, Context<T>&)` runs when
// action A reaches the element in the bubble pass, as long as the entity still lives.
// Views list their actions as one `on<A>` line each instead of a listener apiece.
#pragma once

#include <utility>

#include "gui/app.h"
#include "gui/dispatch.h"
#include "gui/elements/div.h"

namespace gui {

// `fn` as a listener of `Div::on_action`, which listens in the bubble pass.
template <class T, class F>
auto entity_listener(WeakEntity<T> entity, F fn) {
  return [entity = std::move(entity), fn = std::move(fn)](const auto&, Window& window, App& app) {
    entity.update(app, [&](T& self, Context<T>& cx) { fn(self, window, cx); });
  };
}

// On an element.
template <class A, class T, class F>
Div& on(Div& div, WeakEntity<T> entity, F fn) {
  div.on_action<A>(entity_listener(std::move(entity), std::move(fn)));
  return div;
}

// On the current node of a dispatch tree, for a view that keeps its listeners in a table
// (`Div::on_dispatch_node`).
template <class A, class T, class F>
void on(DispatchTree& tree, WeakEntity<T> entity, F fn) {
  tree.on_action(A::static_type_id(),
                 [listen = entity_listener(std::move(entity), std::move(fn))](
                     const Action& action, DispatchPhase phase, Window& window, App& app) {
                   if (phase == DispatchPhase::Bubble) listen(action, window, app);
                 });
}

}  // namespace gui
