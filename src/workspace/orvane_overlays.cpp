// The root view's side of the settings modal, the project menu and the project editor:
// opening and closing them, the live rename and the icon choice. The drawing is in
// workspace/settings_modal.cpp and workspace/project_menu/menu.cpp.
#include <algorithm>
#include <cmath>

#include "text/unicode.h"
#include "workspace/assistant/root.h"
#include "workspace/dock/state.h"
#include "workspace/kit.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/orvane_projects.h"
#include "workspace/overlay_view.h"
#include "workspace/overlays.h"
#include "workspace/project_menu/menu.h"
#include "workspace/servers/install_toast.h"
#include "workspace/servers/state.h"
#include "workspace/settings_modal.h"

namespace workspace {

namespace {

using Cx = gui::Context<Orvane>;

// Overlays remember a project by its root, not its index, because removing another project shifts
// the indices. The match is an exact path comparison, and null means no project with that root is
// in the list. The pointer points into the vector, so it must not be kept across an insertion or
// removal.
Project* project_with_root(std::vector<Project>& projects, const std::filesystem::path& root) {
  for (Project& p : projects)
    if (p.root == root) return &p;
  return nullptr;
}

// The rail's settings button shown pressed while the modal is open, over the one the
// cached window content drew where it was last laid out: the content is not drawn again
// for the modal.
std::optional<gui::AnyElement> pressed_settings_button(const gui::Window& window) {
  // With no recorded bounds for the button there is nowhere to place the pressed copy, so none is
  // drawn.
  const std::optional<gui::Bounds> at = window.element_bounds("settings");
  if (!at) return std::nullopt;
  return gui::AnyElement(
      gui::div()
          .absolute()
          .left(gui::px(at->origin.x))
          .top(gui::px(at->origin.y))
          .child(toggle_icon_button("settings-pressed", ui::icon::IconName::settings, true)));
}

// The name field changed: the edited project takes the name at once (saved on close).
void rename_live(Orvane& ws, Cx& cx) {
  // Runs when the editor's name field notifies. The editor may have closed or its project may have
  // left the list by then, and both cases end quietly.
  const OverlayState& overlays = overlay_state(ws);
  if (!overlays.project_editor) return;
  Project* p = project_with_root(ws.projects, overlays.project_editor->root);
  if (!p) return;
  const std::string text(overlays.project_editor->name_input.read(cx.app()).text().view());
  // The comparison ignores outer spaces: with the name "api", typing "api " changes nothing and so
  // skips the assistant sync and the redraw.
  if (text::trim(text) == p->name) return;
  p->set_name(text);
  assistant::sync_assistant_project(ws, cx.app());
  cx.notify();
}

}  // namespace

// Collects what lies over the window content for one frame: menu and editor first, then settings,
// the install toast and the kept-copy card. Each optional part adds nothing when its render
// function returns none.
std::vector<gui::AnyElement> overlay_elements(Orvane& o, gui::Window& window, Cx& cx) {
  std::vector<gui::AnyElement> out = project_menu::render_overlays(o, window, cx);
  // In the root's own tree, so that the root's actions still reach a focused modal.
  if (o.settings_open) {
    if (auto pressed = pressed_settings_button(window)) out.push_back(std::move(*pressed));
    out.push_back(settings_modal::render(o, window, cx));
  }
  servers::RootState& s = servers::state(o);
  if (s.installs) {
    // The dot is created the first time installs exist and then stays in the server state, so
    // later frames pass the same entity to the toast instead of a new one.
    if (!s.toast_busy_dot)
      s.toast_busy_dot = cx.create<servers::BusyDot>(
          [](gui::Context<servers::BusyDot>& dcx) { return servers::BusyDot::create(dcx); });
    if (auto toast = servers::render(s.installs, *s.toast_busy_dot, window, cx.app()))
      out.push_back(std::move(*toast));
  }
  if (auto card = render_kept_copy_card(o, window, cx)) out.push_back(std::move(*card));
  return out;
}

void toggle_settings(Orvane& ws, gui::Window& window, Cx& cx) {
  // A second toggle goes through close_settings, so the font picker and the focus are put in order
  // the same way as for any other close.
  if (ws.settings_open) {
    close_settings(ws, window, cx);
    return;
  }
  ws.settings_open = true;
  ws.settings_focus.focus(window);
  // Only the root draws the modal: the window under it replays its last frame.
  window.refresh();
}

void close_settings(Orvane& ws, gui::Window& window, Cx& cx) {
  ws.settings_open = false;
  // The modal's font picker is dropped with it, and the focus that toggle_settings gave to the
  // modal goes back to the active item.
  font_picker(ws).reset();
  focus_active_item(ws, window, cx.app());
  window.refresh();
}

void open_project_menu(Orvane& ws, size_t index, gui::Point position, gui::Window& window, Cx& cx) {
  if (index >= ws.projects.size()) return;
  // Opening the menu ends an editor that is still open and keeps what was typed, so the menu and
  // the editor are not up together.
  close_project_editor(ws, true, window, cx);
  overlay_state(ws).project_menu = ProjectMenu{ws.projects[index].root, position};
  cx.notify();
}

void project_menu_action(Orvane& ws, size_t row, const std::filesystem::path& root,
                         gui::Window& window, Cx& cx) {
  OverlayState& overlays = overlay_state(ws);
  // A click while the menu fades out finds it closed: the pointer stands in for its place.
  const gui::Point position =
      overlays.project_menu ? overlays.project_menu->position : window.mouse_position();
  // The position was copied out above because this reset destroys the menu that holds it.
  overlays.project_menu.reset();
  for (size_t i = 0; i < ws.projects.size(); ++i) {
    if (ws.projects[i].root != root) continue;
    // Row 2 asks about removal. The other rows open the same editor and differ only in the
    // selection: row 0 selects the whole name for typing over, row 1 does not. If no project has
    // this root any more, only the menu closes.
    if (row == 2) {
      confirm_remove_project(ws, i, window, cx);
    } else {
      open_project_editor(ws, i, position, row == 0, window, cx);
    }
    break;
  }
  cx.notify();
}

void open_project_editor(Orvane& ws, size_t index, gui::Point position, bool select_all,
                         gui::Window& window, Cx& cx) {
  if (index >= ws.projects.size()) return;
  OverlayState& overlays = overlay_state(ws);
  overlays.project_menu.reset();
  const Project& p = ws.projects[index];
  ProjectEditor editor;
  // The custom name is remembered, not the shown one, so a cancel can also restore the state of
  // having no custom name.
  editor.initial_name = p.custom_name;
  editor.initial_icon = p.icon;
  editor.root = p.root;
  editor.position = position;
  editor.name_input = ui::text_input::TextInput::create(cx.app(), "Project name");
  editor.name_input.update(cx.app(), [&](auto& input, auto& icx) {
    input.set_text(p.name, icx);
    if (select_all) input.select_all(icx);
  });
  const gui::WindowId id = window.id();
  // Builds the handlers for submit (keep) and cancel (put back). They hold the window's id instead
  // of a reference and look it up when the event arrives; if the window is gone, nothing happens.
  const auto close = [id](bool keep) {
    return [id, keep](Orvane& self, auto, const auto&, Cx& cx) {
      if (gui::Window* w = cx.app().window(id)) close_project_editor(self, keep, *w, cx);
    };
  };
  editor.subscriptions.push_back(
      cx.observe(editor.name_input, [](Orvane& self, auto, Cx& cx) { rename_live(self, cx); }));
  editor.subscriptions.push_back(
      cx.subscribe<ui::text_input::SubmitEvent>(editor.name_input, close(true)));
  editor.subscriptions.push_back(
      cx.subscribe<ui::text_input::CancelEvent>(editor.name_input, close(false)));
  editor.name_input.read(cx.app()).focus_handle().focus(window);
  // Forgets when the icon last changed, since that change belongs to an earlier editor.
  overlays.project_icon_change.changed_at.reset();
  overlays.project_editor = std::move(editor);
  cx.notify();
}

void close_project_editor(Orvane& ws, bool keep, gui::Window& window, Cx& cx) {
  OverlayState& overlays = overlay_state(ws);
  if (!overlays.project_editor) return;
  // The editor is moved out and the state emptied before anything else runs. The calls below
  // therefore find no open editor, while its name field and subscriptions live until this function
  // returns.
  ProjectEditor editor = std::move(*overlays.project_editor);
  overlays.project_editor.reset();
  // Keeping needs no work here, because rename_live and set_project_icon have already changed the
  // project. Only a cancel writes to it, and an empty name stands for no custom name.
  if (Project* p = project_with_root(ws.projects, editor.root); p && !keep) {
    p->set_name(editor.initial_name.value_or(""));
    p->icon = editor.initial_icon;
  }
  // A cancel must save too: set_project_icon may already have written the new icon to the list,
  // and this puts the old one back there.
  save_project_list(ws);
  assistant::sync_assistant_project(ws, cx.app());
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

void set_project_icon(Orvane& ws, size_t choice, std::optional<std::string> icon, Cx& cx) {
  OverlayState& overlays = overlay_state(ws);
  if (!overlays.project_editor) return;
  Project* p = project_with_root(ws.projects, overlays.project_editor->root);
  if (!p) return;
  // An icon that matches no choice counts as choice 0. The old index and the time are recorded
  // only when the choice really moves, so picking the same icon again starts no change.
  const size_t old = project_menu::icon_choice_index(p->icon).value_or(0);
  if (old != choice) overlays.project_icon_change = {old, cx.now()};
  p->icon = std::move(icon);
  save_project_list(ws);
  cx.notify();
}

// The editor's initial name and icon stay as they were, so a cancel after this reset still brings
// them back.
void reset_project_name_and_icon(Orvane& ws, gui::Window& window, Cx& cx) {
  OverlayState& overlays = overlay_state(ws);
  if (!overlays.project_editor) return;
  Project* p = project_with_root(ws.projects, overlays.project_editor->root);
  if (!p) return;
  if (const auto old = project_menu::icon_choice_index(p->icon); old && *old != 0)
    overlays.project_icon_change = {*old, cx.now()};
  p->icon.reset();
  p->set_name("");
  const auto& input = overlays.project_editor->name_input;
  // The field is filled after the name was cleared, so it shows what the project is called now.
  // When the observer then runs rename_live, the text matches the name and is not stored as a
  // typed one.
  input.update(cx.app(), [&](auto& i, auto& icx) { i.set_text(p->name, icx); });
  input.read(cx.app()).focus_handle().focus(window);
  save_project_list(ws);
  cx.notify();
}

void close_image_panel(Orvane& ws, Cx& cx) {
  // Closing a closed panel must not restart its transition.
  if (!ws.image_open) return;
  ws.image_open = false;
  ws.panel_transitions.image = cx.now();
  cx.notify();
}

void zoom_slider_changed(Orvane& ws, double value, gui::Window& window, gui::Context<Orvane>& cx) {
  // NaN becomes 0 and ends at the minimum. The clamp below works on the double, before the cast,
  // because converting NaN or a value too large for int32_t is undefined: 133.9 gives 133, and
  // 1e12 gives the maximum.
  const double whole = std::isnan(value) ? 0.0 : std::trunc(value);
  // A resize under way measured the pointer at the old zoom; it ends unsaved.
  dock::state(ws).dock_resize.reset();
  set_zoom(ws, static_cast<int32_t>(std::clamp<double>(whole, Orvane::kMinZoom, Orvane::kMaxZoom)),
           window);
  cx.notify();
}

void show_image(Orvane& ws, ImageViewState state, gui::Context<Orvane>& cx) {
  // Each image shown gets a new, higher generation number, also when it replaces one in an open
  // panel. The transition time is set only when the panel was closed.
  state.generation = ++ws.image_generation;
  ws.image_view = std::move(state);
  if (!ws.image_open) {
    ws.image_open = true;
    ws.panel_transitions.image = cx.now();
  }
  cx.notify();
}

void set_zoom(Orvane& ws, int32_t percent, gui::Window& window) {
  ws.zoom_percent = std::clamp(percent, Orvane::kMinZoom, Orvane::kMaxZoom);
  // One rem is 16 pixels at 100 percent, so 125 percent gives 20 pixels. Sizes given in rems
  // follow from this one value.
  window.set_rem_size(16.0f * static_cast<float>(ws.zoom_percent) / 100.0f);
  window.refresh();
}

void change_zoom(Orvane& ws, int32_t delta, bool reset, gui::Window& window,
                 gui::Context<Orvane>& cx) {
  // The current zoom is worked out from the window's rem size, not from zoom_percent: 17.6 pixels
  // give 110. Rounding removes the float error, which a cast could turn into 109.
  const auto current = static_cast<int32_t>(std::lround(window.rem_size() / 16.0f * 100.0f));
  // A resize under way measured the pointer at the old zoom; it ends unsaved.
  dock::state(ws).dock_resize.reset();
  // With reset the delta is ignored. Otherwise the sum may leave the range, and set_zoom clamps
  // it: 195 plus 10 ends at 200.
  set_zoom(ws, reset ? 100 : current + delta, window);
  cx.notify();
}

}  // namespace workspace
