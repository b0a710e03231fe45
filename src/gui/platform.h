// The services the application asks of the platform: clipboard, opening URLs and
// revealing files, prompts and path pickers, displays and fonts, the run loop. The Qt
// implementation lives in qt/; tests swap in a recorder (test.h).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/channel.h"
#include "gui/geometry.h"

namespace gui {

class App;
class Window;
struct WindowOptions;
class PlatformWindow;

// One entry of a clipboard item: text, or an encoded image.
struct ClipboardEntry {
  enum Kind { Text, Image } kind = Text;
  std::string text;
  std::string image_format;  // "png", "jpeg", ...
  std::string image_bytes;
  uint64_t image_id = 0;
  static ClipboardEntry of_text(std::string t) { return {Text, std::move(t), {}, {}, 0}; }
};

// What the clipboard holds: entries in order.
struct ClipboardItem {
  std::vector<ClipboardEntry> entries;
  static ClipboardItem of_text(std::string t) { return {{ClipboardEntry::of_text(std::move(t))}}; }
  // The concatenation of the text entries; none without one.
  std::optional<std::string> text() const;
};

enum class PromptLevel { Info, Warning, Critical };

// A question with buttons; the answer is the chosen button's index.
struct PromptRequest {
  PromptLevel level = PromptLevel::Info;
  std::string message;
  std::optional<std::string> detail;
  std::vector<std::string> buttons;
  // The button Enter presses; none leaves it to the first.
  std::optional<size_t> default_button = std::nullopt;
  // The cancelling button, which Escape and closing the dialog press; none makes it the
  // last one.
  std::optional<size_t> cancel_button = std::nullopt;
  size_t cancelling() const {
    return cancel_button.value_or(buttons.empty() ? 0 : buttons.size() - 1);
  }
};

// What an open dialog may choose.
struct PathPromptOptions {
  bool files = true;
  bool directories = false;
  bool multiple = false;
  std::optional<std::string> prompt;  // the confirm button's label ("Open")
  // The kinds of file offered, the first shown first: a name and its patterns
  // ("Images", {"*.png", "*.jpg"}). None offers every file.
  std::vector<std::pair<std::string, std::vector<std::string>>> filters = {};
};

// The platform below the application.
class Platform {
 public:
  virtual ~Platform() = default;

  virtual void write_to_clipboard(const ClipboardItem& item) = 0;
  virtual std::optional<ClipboardItem> read_from_clipboard() = 0;
  virtual void open_url(const std::string& url) = 0;
  virtual void reveal_path(const std::filesystem::path& path) = 0;
  // False when no question can be shown (the toolkit's dialogs would wait for a thread
  // the process cannot start): every prompt then goes unanswered at once.
  virtual bool can_prompt() const { return true; }
  // The answer arrives later; a closed dialog answers nothing.
  virtual Reply<size_t> prompt(Window* parent, const PromptRequest& request) = 0;
  virtual Reply<std::vector<std::filesystem::path>> prompt_for_paths(
      const PathPromptOptions& options) = 0;
  virtual Reply<std::filesystem::path> prompt_for_new_path(const std::filesystem::path& directory,
                                                           const std::string& suggested_name) = 0;
  virtual std::vector<std::string> font_families() = 0;
  // The primary display's bounds in logical pixels, when a display is known.
  virtual std::optional<Bounds> primary_display_bounds() = 0;
  virtual std::unique_ptr<PlatformWindow> open_window(Window& window,
                                                      const WindowOptions& options) = 0;
  // Runs the event loop until quit; `on_launch` runs once it has started.
  virtual void run(std::function<void()> on_launch) = 0;
  virtual void quit() = 0;
  virtual void activate() = 0;
};

}  // namespace gui
