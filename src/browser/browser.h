// `Browser`: the owning handle of one running headless browser and the page commands the
// browser pane sends through it (navigation, history steps, keys, text, composition,
// mouse, wheel, device metrics, the screencast switch, the selection, element picks).
// Every command takes a fresh id and is written without waiting; dropping the handle
// sends "Browser.close" and ends a browser that does not quit within about a second.
// Also the keystroke-to-key translation of the page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/devtools.h"
#include "browser/pick.h"
#include "gui/channel.h"
#include "gui/keymap.h"

namespace browser {

// A key as the page's key events name it.
struct KeyDescriptor {
  std::string key;
  std::string code;
  uint32_t windows_virtual_key_code = 0;
  std::optional<std::string> text;
};

// The page's key for a keystroke, or none when it should arrive as typed text.
std::optional<KeyDescriptor> key_descriptor(const gui::Keystroke& keystroke);
// The page's modifier mask: alt 1, control 2, platform 4, shift 8.
uint32_t modifier_mask(const gui::Modifiers& m);

enum class MouseEventKind { Pressed, Released, Moved };
enum class PageMouseButton { None, Left, Middle, Right };

// The parameters of "Page.startScreencast".
Json screencast_params();

class Browser {
 public:
  explicit Browser(std::shared_ptr<DevToolsClient> client) : client_(std::move(client)) {}
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  const std::shared_ptr<DevToolsClient>& client() const { return client_; }

  void navigate(std::string_view url);
  void go_to_history_entry(int step);
  void insert_text(std::string_view text);
  void send_key(const KeyDescriptor& key, uint32_t modifiers);
  void send_mouse(MouseEventKind kind, float x, float y, PageMouseButton button, uint32_t buttons,
                  uint32_t click_count, uint32_t modifiers);
  void send_wheel(float x, float y, float delta_x, float delta_y, uint32_t modifiers);
  void set_viewport(uint32_t width, uint32_t height, float scale);
  void set_screencast(bool on);
  void set_composition(std::string_view text, uint32_t selection_start, uint32_t selection_end);
  // Sends a page command with empty parameters ("Page.reload", "Page.stopLoading").
  void page_command(std::string_view method);
  // The page's selected text; no answer when there is none or the browser went away.
  gui::Reply<std::string> selected_text(bool cut);
  // Starts a pick in the page; no answer when it was cancelled or failed.
  gui::Reply<Picked> pick_element();
  void cancel_pick();

 private:
  void to_page(std::string_view method, Json params);
  std::shared_ptr<DevToolsClient> client_;
};

}  // namespace browser
