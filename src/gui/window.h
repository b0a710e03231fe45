// A window: its root view and frame, rem size, focus and the focus chain of the last
// frame, the text-input handler of the focused element, key and mouse dispatch,
// refresh and animation frames, bounds, title, background appearance and the window
// operations of a frameless window (move, resize, minimise, zoom, full screen, close).
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_set>
#include <vector>

#include "gui/app.h"
#include "gui/dispatch.h"
#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/input.h"
#include "gui/input_handler.h"
#include "gui/window_appearance.h"

namespace gui {

class AnyElement;
class AnyView;
class PaintContext;
class LayoutEngine;
class TextSystem;
struct Scene;
struct Damage;
struct ActiveDrag;
struct PointerGesture;
struct Quad;
struct ShadowPrim;
struct TextPrim;
struct SvgPrim;
struct ImagePrim;
struct PathPrim;
struct TextStyle;
struct TextStyleRefinement;
struct BoxShadow;
using HitboxId = uint64_t;

// Which edge or corner of a frameless window a resize starts from.
enum class ResizeEdge { Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, TopLeft };

enum class CursorStyle {
  Arrow,
  IBeam,
  PointingHand,
  ResizeLeftRight,
  ResizeUpDown,
  ResizeColumn,
  ResizeRow,
  Crosshair,
  ClosedHand,
  OpenHand,
  OperationNotAllowed,
  DragCopy,
  ResizeDiagonalNwse,
  ResizeDiagonalNesw,
};

// How a window is opened.
struct WindowOptions {
  std::optional<Bounds> bounds;  // none: the platform chooses
  std::string title;
  std::string app_id;
  Size min_size;
  WindowBackgroundAppearance background = WindowBackgroundAppearance::Opaque;
  bool focus = true;
  bool show = true;
  bool frameless = true;
};

// The platform side of one window.
class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;
  virtual Size content_size() const = 0;
  virtual float scale_factor() const = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_background_appearance(WindowBackgroundAppearance appearance) = 0;
  virtual void request_frame() = 0;
  virtual void set_cursor(CursorStyle style) = 0;
  virtual void minimize() = 0;
  virtual void zoom() = 0;  // maximise or restore
  virtual bool is_maximized() const = 0;
  virtual void toggle_fullscreen() = 0;
  virtual bool is_fullscreen() const = 0;
  virtual void start_move() = 0;
  virtual void start_resize(ResizeEdge edge) = 0;
  virtual void close() = 0;
  virtual void activate() = 0;
  // The text-input handler or its selection changed.
  virtual void input_state_changed() = 0;
  // Shows a finished frame; only the `damage` changed since the last one shown: its move of
  // pixels first (a platform that cannot move them repaints the moved area), then its
  // rectangles. A platform may paint the first frame ahead, before the window system shows
  // the window, and put it on the screen when it does.
  virtual void present(const Scene& scene, const Damage& damage) = 0;
  // Told, through the window, that a frame painted ahead has reached the screen.
  virtual void frame_shown() {}
  // Whether a frame presented now reaches the screen; not while one is painted ahead.
  virtual bool on_screen() const { return true; }
};

class Window {
 public:
  Window(App& app, WindowId id);
  virtual ~Window();
  Window(const Window&) = delete;

  WindowId id() const { return id_; }
  App& app() { return app_; }
  void set_platform_window(std::unique_ptr<PlatformWindow> pw);
  // The platform put a frame painted ahead of the window's first showing on the screen:
  // the platform window (or what wraps it) hears of it.
  void frame_shown() {
    if (platform_) platform_->frame_shown();
    run_when_shown();
  }
  // Runs `fn` once a frame drawn from now on is on the screen: work that the first frame
  // should not wait for.
  void when_shown(std::function<void(App&)> fn) { when_shown_.push_back(std::move(fn)); }
  PlatformWindow* platform_window() { return platform_.get(); }

  // ---- focus ----
  void focus(const FocusHandle& handle);
  void blur();
  FocusId focused() const { return focused_; }
  bool is_focused(FocusId id) const { return id != 0 && focused_ == id; }
  bool contains_focused(FocusId id) const;
  // The focus chain of the last frame, root first.
  std::vector<size_t> focus_path() const { return rendered_tree_.path_to(focused_); }
  std::vector<KeyContext> context_stack() const;

  // ---- dispatch ----
  // The tree being built for the next frame, and the one of the last frame.
  DispatchTree& next_tree() { return next_tree_; }
  const DispatchTree& rendered_tree() const { return rendered_tree_; }
  // Makes the tree built so far the one events go to.
  void commit_dispatch_tree();

  // A key press from the platform: bindings, key-down listeners, then text input.
  bool dispatch_key_down(const KeyDownEvent& event);
  void dispatch_modifiers_changed(const ModifiersChangedEvent& event);
  // Dispatches along the focus chain after the current effects.
  void dispatch_action(const Action& action);
  // Dispatches along the focus chain now; true when a handler took it.
  bool dispatch_action_now(const Action& action);
  // Whether the action being dispatched came from a key press (a binding), rather than
  // from a palette, a menu or code: a command may do a step more for its key.
  bool dispatching_keystroke() const { return dispatching_keystroke_; }
  // Every action some element on the focus chain or the application handles.
  std::vector<ActionTypeId> available_actions() const;
  void stop_propagation() { app_.stop_propagation(); }
  void propagate() { app_.propagate(); }
  // The keystroke the user would see for `action` in the current focus chain.
  const KeyBinding* binding_for_action(const Action& action) const;

  // ---- text input ----
  // Registered by the focused text element during paint; held until the next frame.
  void handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler);
  InputHandler* input_handler() { return input_handler_.get(); }
  // The platform's character palette; Linux offers none, so this does nothing.
  void show_character_palette() {}

  // ---- frames ----
  float rem_size() const { return rem_size_; }
  void set_rem_size(float px);
  // Draw again at the next frame.
  void refresh();
  // Draw again at the next frame, the cached views `views` rendered anew rather than
  // replayed: for a change of what they show that no notify announces (a wheel that
  // scrolled a list inside them).
  void redraw_views(const std::vector<EntityId>& views);
  // Redraws the window with every cached view drawn anew, not replayed: for a change all
  // views read that no notify announces (the settings).
  void redraw_all_views();
  bool needs_redraw() const {
    return dirty_ || !blinked_.empty() || sliding_ || fading_ || turning_;
  }
  // What the platform calls when it may draw: a frame when something asked for one, else
  // only the carets that blinked or slide and the layers that fade.
  void draw_changes();
  // A caret's blink: the carets `owner` painted show or hide in the last frame, which is
  // presented again for their rectangles alone, without drawing a frame.
  void show_caret(EntityId owner, bool shown);
  void request_animation_frame();
  void set_title(std::string title);
  const std::string& title() const { return title_; }
  void set_background_appearance(WindowBackgroundAppearance appearance);
  WindowBackgroundAppearance background_appearance() const { return background_; }

  // ---- window operations ----
  Size viewport_size() const;
  float scale_factor() const;
  void minimize();
  void zoom();
  bool is_maximized() const;
  void toggle_fullscreen();
  bool is_fullscreen() const;
  void start_window_move();
  void start_window_resize(ResizeEdge edge);
  void activate();
  // A question with buttons; the answer is the chosen index, none when dismissed.
  Reply<size_t> prompt(const PromptRequest& request) {
    return app_.platform().prompt(this, request);
  }
  // The one close path: asks every should-close handler; closes when none refuses.
  void request_close();
  Subscription on_should_close(std::function<bool(Window&, App&)> fn);

  // Entities drawn in the last frame; a notify of one redraws the window.
  void entity_notified(EntityId id);
  void note_rendered(EntityId id);
  void note_part_rendered(EntityId id, std::function<bool(const App&)> unchanged);

  // ---- drawing ----
  void set_root(AnyView root);
  // Renders, lays out, prepaints and paints a frame, then hands it to the platform. A
  // frame that runs out of memory on its way is not shown: the next change draws anew.
  void draw();
  // Frames drawn since the window opened (the at-rest probe counts them).
  uint64_t frames_drawn() const { return frames_drawn_; }
  // The room kept for building frames (elements, layout nodes), sized by the largest
  // frame drawn; at rest `release_spare_memory` lets go of what the last one left over.
  size_t frame_reserve_bytes() const;
  void release_spare_memory();
  // How often the cached view `view` rendered anew rather than replayed its recording,
  // over the frames it has been drawn in without a break (tests tell the two apart by it).
  uint64_t renders_of(EntityId view) const;
  void note_view_render(EntityId view);
  const Scene& scene() const;
  TextSystem& text_system();
  // The inherited text style while the frame is built (a view's render reads it).
  const TextStyle& text_style() const;
  float line_height() const;
  // Tests find elements by id: the bounds of each id drawn in the last frame.
  std::optional<Bounds> element_bounds(const std::string& id) const;
  std::vector<std::string> element_ids() const;

  // Hit testing of the last painted frame.
  bool is_hovered(HitboxId id) const;

  // ---- mouse ----
  using MouseListener = std::function<void(const MouseEvent&, DispatchPhase, Window&, App&)>;
  // Held by every frame that shows it (gui/dispatch.h).
  using SharedMouseListener = SharedListener<const MouseEvent&, DispatchPhase, Window&, App&>;
  void dispatch_mouse(const MouseEvent& event);
  void dispatch_files_dropped(const ExternalPaths& paths, Point at);
  void dispatch_external_drag(const ExternalPaths& paths, Point at);
  // Files dragged in from outside went away again without a drop.
  void dispatch_external_drag_exit();
  void dispatch_mouse_exit();
  // From a press handler: the press's moves and release go to `gesture` alone, wherever
  // the pointer is, and its cursor shows until the release (gui/drag.h).
  void capture_pointer(PointerGesture gesture);
  bool has_pointer_capture() const { return capture_ != nullptr; }
  Point mouse_position() const { return mouse_; }
  Modifiers modifiers() const { return modifiers_; }
  std::optional<MouseButton> pressed_button() const { return pressed_; }
  // A mouse-down handler may keep the focus where it is.
  void prevent_default() { default_prevented_ = true; }
  bool default_prevented() const { return default_prevented_; }
  // The drag a press on a draggable element may start.
  void set_pending_drag(std::shared_ptr<ActiveDrag> drag, Point at);
  bool animation_frame_requested() const { return animation_frame_requested_; }

 private:
  friend class PaintContext;
  bool drawing_active() const;
  void set_frame_input(FocusId focus, std::shared_ptr<InputHandler> handler);
  // The steps of `draw`: the tree, then tooltips and drag previews, then the platform.
  void build_frame(PaintContext& cx);
  // `draw`'s work, which may run out of memory.
  void draw_frame();
  // Undoes what a frame's drawing began, when it ran out of memory part way.
  void abandon_frame();
  void run_when_shown();
  void paint_floating(PaintContext& cx);
  // Shows the frame drawn and answers the rectangles it repainted.
  Damage present_frame(const Scene& before);
  // Moves the scene's sliding carets and fading layers to where they stand now, adding
  // what they left and entered to `moved`; whether any still moves.
  bool place_motion(Scene& scene, std::vector<Bounds>& moved);
  // Presents the last frame again where its carets blinked or slid and its layers faded.
  void present_motion();
  void log_frame(bool drawn, int64_t started, const std::vector<Bounds>& repainted);
  void note_caret_phase(EntityId owner, bool shown);
  // Pointer capture: true when the gesture took the event.
  bool dispatch_captured(const MouseEvent& event);
  void end_capture(const MouseUpEvent& release);
  // Focus events: the listeners of the frame being painted, and the path's comparison.
  void on_focus_change(FocusId id, FocusListeners listeners);
  std::vector<FocusId> focus_chain() const;
  void commit_focus_listeners();
  void update_focus_path(const FocusListenerMap* previous_frame);

 protected:
  bool dispatch_action_on_path(const Action& action, const std::vector<size_t>& path);
  bool dispatch_keystroke(const KeyDownEvent& event);

  App& app_;
  WindowId id_;
  std::unique_ptr<PlatformWindow> platform_;
  FocusId focused_ = 0;
  DispatchTree rendered_tree_;
  DispatchTree next_tree_;
  std::vector<Keystroke> pending_keys_;
  bool dispatching_keystroke_ = false;
  std::shared_ptr<InputHandler> input_handler_;
  FocusId input_focus_ = 0;
  float rem_size_ = 16;
  bool dirty_ = true;
  bool animation_frame_requested_ = false;
  std::vector<std::function<void(App&)>> when_shown_;
  std::vector<EntityId> hidden_carets_;  // owners whose carets are in their off phase
  std::vector<EntityId> blinked_;        // owners whose carets blinked since the last present
  bool sliding_ = false;                 // a caret of the last frame still slides
  bool fading_ = false;                  // a layer of the last frame still fades
  bool turning_ = false;                 // an icon of the last frame turns by itself
  uint64_t frames_drawn_ = 0;
  std::string title_;
  WindowBackgroundAppearance background_ = WindowBackgroundAppearance::Opaque;
  std::unordered_set<EntityId> rendered_entities_;
  std::unordered_set<EntityId> next_rendered_;
  std::vector<std::shared_ptr<std::function<bool(Window&, App&)>>> should_close_;

  struct Frame;
  std::unique_ptr<Frame> frame_;       // the last painted frame (events go to it)
  std::unique_ptr<Frame> next_frame_;  // the frame being drawn
  // The frame before the last, emptied: the next one is drawn into its lists, which have
  // the room a frame takes, instead of growing new ones.
  std::unique_ptr<Frame> spare_frame_;
  struct Drawing;
  std::unique_ptr<Drawing> drawing_;
  Point mouse_{-1e9f, -1e9f};  // outside until the pointer enters
  Modifiers modifiers_;
  std::optional<MouseButton> pressed_;
  bool default_prevented_ = false;
  std::vector<HitboxId> hovered_;
  std::optional<ResizeEdge> border_edge_;  // under the pointer, as of the last hover update
  std::shared_ptr<PointerGesture> capture_;
  std::vector<FocusId> focus_chain_;  // root first, as last compared
  FocusListenerMap focus_listeners_;
  FocusListenerMap next_focus_listeners_;
  void update_hover();
  // The edge of the resize border at `p` that a press there pulls, by the hitboxes of `f`.
  std::optional<ResizeEdge> resize_edge_at(Point p, const Frame* f) const;
  void start_drag_if_moved(Point at);
  void end_drag();
};

}  // namespace gui
