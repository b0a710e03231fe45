// The editor's render: the housekeeping the frame relies on, the root element with the
// key context, focus, action and mouse listeners around the text area, and the overlays.
#include "editor/view.h"
#include "editor/complete.h"
#include "editor/editor.h"
#include "editor/find_bar.h"
#include "editor/find_state.h"
#include "editor/ghost.h"
#include "editor/inline_edit.h"
#include "editor/keys.h"
#include "editor/language.h"
#include "editor/navigate.h"
#include "editor/pointer.h"
#include "editor/scrollbar.h"
#include "editor/text_area.h"

namespace editor {

namespace {

std::string context_text(const gui::KeyContext& context) {
  std::string text;
  for (const auto& id : context.identifiers) {
    if (!text.empty()) text += ' ';
    text += id;
  }
  return text;
}

// The selection follows a pressed pointer wherever it goes, until the release.
gui::PointerGesture drag_selection(gui::WeakEntity<Editor> weak) {
  gui::PointerGesture g;
  g.on_move = [weak](const gui::MouseMoveEvent& move, gui::Window&, gui::App& app) {
    weak.update(
        app, [&](Editor& e, gui::Context<Editor>& cx) { drag_selection_to(e, move.position, cx); });
  };
  g.on_release = [weak](const gui::MouseUpEvent&, gui::Window&, gui::App& app) {
    weak.update(app, [](Editor& e, gui::Context<Editor>&) { e.dragging = false; });
  };
  return g;
}

}  // namespace

gui::KeyContext key_context(const Editor& e) {
  gui::KeyContext context;
  context.add("Editor");
  bool completing = e.completion && e.completion->visible_count() > 0;
  if (completing) context.add("completing");
  if (!completing && suggestion_at_cursor(e)) context.add("ghost");
  if (e.find && e.find->is_open()) context.add("finding");
  return context;
}

gui::AnyElement Editor::render(gui::Window& window, gui::Context<Editor>& cx) {
  Editor& e = *this;
  if (e.completion && !window.is_focused(e.focus_handle.id())) close_completions(e, cx);
  refresh_find(e, false, cx);

  auto weak = cx.weak_self();
  auto root =
      gui::div()
          .id("editor")
          .key_context(context_text(key_context(e)))
          .track_focus(e.focus_handle)
          .size_full()
          .cursor_text()
          .on_dispatch_node([weak](gui::DispatchTree& tree) { on_actions(tree, weak); })
          .on_mouse_down(gui::MouseButton::Left,
                         cx.listener([](Editor& e, const gui::MouseDownEvent& event, gui::Window& w,
                                        gui::Context<Editor>& cx) {
                           mouse_down(e, event, w, cx);
                           if (e.dragging) w.capture_pointer(drag_selection(cx.weak_self()));
                         }))
          .on_mouse_move(cx.listener([](Editor& e, const gui::MouseMoveEvent& event, gui::Window&,
                                        gui::Context<Editor>& cx) { on_mouse_move(e, event, cx); }))
          // The pointer gone to another part of the window takes the hover card with it,
          // unless it went onto the card: the card's own enter, in the same move, says so.
          .on_hover([weak](bool entered, gui::Window&, gui::App& app) {
            if (entered) return;
            app.defer([weak](gui::App& app) {
              weak.update(app, [](Editor& e, gui::Context<Editor>& cx) {
                if (!e.hover || !e.hover->pointer_inside) close_hover(e, cx);
              });
            });
          })
          .on_scroll_wheel(cx.listener([](Editor& e, const gui::ScrollWheelEvent& event,
                                          gui::Window& w, gui::Context<Editor>& cx) {
            scroll_wheel(e, event.delta, w.rem_size(), cx);
            w.stop_propagation();
          }))
          .child(EditorElement(cx.entity()));
  auto wrapper = gui::div().relative().size_full().child(std::move(root));
  // The overlays in their fixed order: the inline edit's and then the find bar paint over
  // the text where they stand; the deferred popup and cards stack above by priority.
  if (auto popup = completion_popup_view(e, cx)) wrapper.child(std::move(*popup));
  if (auto card = render_hover_card(e, window, cx)) wrapper.child(std::move(*card));
  if (auto overlay = render_inline_edit(e, window, cx)) wrapper.child(std::move(*overlay));
  if (e.find) wrapper.child(render_find_bar(e, window, cx));
  if (auto card = render_rename_card(e, window, cx)) wrapper.child(std::move(*card));
  return std::move(wrapper);
}

}  // namespace editor
