// The browser page's view: one per window, kept for the window's life. It owns the
// address bar, the running headless browser with its start task and event pump, the
// newest screencast frame, the page's address, title, loading and history flags, the
// element picker's state, the local dev servers found, and the plumbing that forwards
// keys, text, compositions, mouse and wheel input and the viewport's size to the page.
// A picked element leaves the view as its `browser::Picked` event.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/launch.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/executor.h"
#include "gui/focus.h"
#include "ui/text_input/text_input.h"

namespace workspace::browser_page {

// The state of the page's browser.
struct BrowserState {
  enum class Kind { Idle, Starting, Ready, Missing, Failed } kind = Kind::Idle;
  std::string message;  // for Failed
  static BrowserState failed(std::string m) { return {Kind::Failed, std::move(m)}; }
  friend bool operator==(const BrowserState&, const BrowserState&) = default;
};

// What a start gives: a browser with its events, or Missing / Failed.
struct StartResult {
  std::optional<browser::Launched> launched;
  BrowserState error;
};

// Finds the browser and starts it in the profile folder, falling back to a private
// temporary one; blocking (runs on the background pool).
StartResult start_browser();

inline constexpr std::string_view kPickingText =
    "Click an element to open its code · Esc to cancel";

class BrowserView : public gui::EventEmitter<browser::Picked> {
 public:
  using Cx = gui::Context<BrowserView>;
  // How a start is made; tests replace it.
  using Starter = std::function<StartResult()>;

  BrowserView(gui::Window& window, Cx& cx);

  // ---- lifecycle ----
  void start(Cx& cx);
  void ensure_started(gui::Window& window, Cx& cx);
  void retry(Cx& cx);
  void navigate_to(const std::string& url, Cx& cx);
  void submit_address(gui::Window& window, Cx& cx);
  std::optional<gui::Receiver<browser::BrowserEvent>> on_started(StartResult result, Cx& cx);
  void apply_event(const browser::BrowserEvent& event, Cx& cx);
  void set_viewport_bounds(gui::Bounds bounds, float scale, Cx& cx);
  void set_visible(bool visible, Cx& cx);
  void reset(Cx& cx);
  void reload(Cx& cx);
  void notice_no_project(Cx& cx);
  void set_notice(std::string text, Cx& cx);

  // ---- input ----
  bool key_down(const gui::Keystroke& keystroke);
  void mouse_down(const gui::MouseDownEvent& e, gui::Window& window, bool& handled);
  bool mouse_up(gui::MouseButton button, gui::Point position, gui::Modifiers modifiers, int clicks);
  void mouse_move(gui::Point position, gui::Modifiers modifiers);
  bool scroll_wheel(const gui::ScrollWheelEvent& e, float rem_size);
  void commit_text(std::string_view text);
  void set_composition(std::string_view text, std::optional<gui::Utf16Range> selected);
  void end_composition() { marked_text.clear(); }
  void paste(gui::App& app);
  void copy_selection(bool cut, Cx& cx);
  void reload_or_stop(Cx& cx);
  void history_step(int step);
  void toggle_pick(gui::Window& window, Cx& cx);

  gui::AnyElement render(gui::Window& window, Cx& cx);

  // The page shown: a frame held at an address other than the blank page.
  bool page_shown() const;

  gui::Entity<ui::text_input::TextInput> address_input;
  gui::FocusHandle focus_handle;
  gui::FocusHandle address_focus;
  std::vector<gui::Subscription> subscriptions;
  BrowserState state;
  std::unique_ptr<browser::Browser> browser;
  std::optional<gui::Task<>> start_task;
  std::optional<std::string> pending_url;
  std::string url;
  std::string title;
  bool loading = false;
  std::optional<gui::Instant> loading_changed_at;
  bool can_go_back = false;
  bool can_go_forward = false;
  bool local_page = false;
  std::optional<gui::Instant> local_changed_at;
  bool picking = false;
  std::optional<gui::Task<>> pick_task;
  std::optional<std::pair<std::string, gui::Instant>> notice;
  struct ChipFade {
    std::optional<std::string> text;
    std::optional<gui::Instant> fade_start;
  } chip_fade;
  std::shared_ptr<const gui::Raster> frame;
  uint64_t frame_generation = 0;
  bool visible = false;
  std::optional<gui::Bounds> viewport_bounds;
  std::optional<std::array<uint32_t, 3>> sent_metrics;
  std::optional<gui::Instant> metrics_sent_at;
  std::optional<gui::Task<>> resize_timer;
  uint32_t held_buttons = 0;
  bool editing_address = false;
  std::string marked_text;
  std::vector<uint16_t> dev_server_ports;
  bool resize_pending = false;
  gui::WindowId window_id = 0;
  Starter starter = start_browser;

  // Focus moving into and out of the address bar.
  void address_focused(gui::Window& window, Cx& cx);
  void address_blurred(Cx& cx);

 private:
  void show_url_in_address(Cx& cx);
};

// The page's root element, for the editor area.
gui::AnyElement render_view(BrowserView& view, gui::Window& window, BrowserView::Cx& cx);

// Registers the page's key bindings (context "BrowserPage").
void key_bindings(gui::App& app);

inline constexpr std::string_view kKeyContext = "BrowserPage";

}  // namespace workspace::browser_page
