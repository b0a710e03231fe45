#include "workspace/editor_area.h"

#include "workspace/orvane.h"

namespace workspace {

gui::AnyElement editor_area(Orvane& self, float, float, float, gui::Window&,
                            gui::Context<Orvane>&) {
  auto area = gui::div().id("editor-area").flex_1().min_h(gui::px(0)).flex().flex_col();
  // The editor is a cached child view: redraws of the window around it replay it.
  if (auto editor = self.active_editor())
    return std::move(area).child(gui::ViewElement(gui::AnyView(*editor).cached()));
  return area;
}

}  // namespace workspace
