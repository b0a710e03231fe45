/*
 * Draws one frame of a held overlay: its entrance while open, otherwise its fade at the given
 * visibility, with another frame requested.
 */
#include "workspace/project_menu/closing_hold.h"

#include "ui/motion.h"

namespace workspace::project_menu {

gui::AnyElement draw_held_frame(gui::ElementId id, float distance, gui::AnyElement content,
                                bool open, float visibility, gui::Window& window,
                                WhileClosing input) {
  if (open) return ui::motion::animate_in(std::move(id), distance, std::move(content));
  window.request_animation_frame();
  if (input == WhileClosing::Inert) return ui::motion::at_progress(std::move(content), visibility);
  // At visibility 0.5 the top offset is 0.5 * 4 / 16 = 0.125 rem.
  return gui::div()
      .relative()
      .opacity(visibility)
      .top(gui::rems((1 - visibility) * 4 / 16))
      .child(std::move(content));
}

}  // namespace workspace::project_menu
