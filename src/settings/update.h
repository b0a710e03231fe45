// Changing the settings after start-up. Every operation is `settings::update` with one
// change built in: copy the current record, apply the change, clamp, write
// settings.json when `persist` is true (the change is final, not a slider mid-drag),
// set the window's background, swap the record into the store, redraw the window. A
// write that fails is said in one line ("Couldn't save settings: No space left on
// device"), once until a write works; the change still holds in the window and is kept,
// so that a later change or `write_unwritten` writes it once there is room.
// Call on the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gui/shared_string.h"
#include "gui/window_appearance.h"
#include "settings/settings.h"

namespace gui {
class Window;
}

namespace settings {

// The window's background appearance.
using WindowBackground = gui::WindowBackgroundAppearance;

// What an update needs of the application window; the gui window implements it.
class SettingsWindow {
 public:
  virtual void set_background_appearance(WindowBackground background) = 0;
  // Redraws the window with every view drawn anew; views read the new settings as they draw.
  virtual void refresh() = 0;
  // Tells the user, in one sentence, that a change could not be written.
  virtual void report_failure(const std::string& sentence) { (void)sentence; }

 protected:
  ~SettingsWindow() = default;
};

// The application window as an update's target.
class WindowTarget final : public SettingsWindow {
 public:
  explicit WindowTarget(gui::Window& window) : window_(window) {}
  void set_background_appearance(WindowBackground background) override;
  void refresh() override;
  void report_failure(const std::string& sentence) override;

 private:
  gui::Window& window_;
};

// The background `s` asks for: opaque for the dark theme, else blurred or transparent.
WindowBackground window_background(const Settings& s);

// Which font a font choice applies to.
enum class FontRole { Code, Interface };

// A family for one role; none means the default family.
struct FontChoice {
  std::optional<gui::SharedString> family;
  FontRole role = FontRole::Code;
};

using FlagSetter = std::function<void(Settings&, bool)>;
using NumberSetter = std::function<void(Settings&, float)>;

// The procedure every operation below follows, with `change` as its change. A change
// that is written starts from settings.json's values when the file was edited by hand
// since the program last read or wrote it, with the changes not yet written on top.
// `change` is kept (copied) when its write fails: it must hold what it captures.
void update(SettingsWindow& window, bool persist, const std::function<void(Settings&)>& change);

// Writes the changes that could not be written before, saying nothing of a failure again.
void write_unwritten(SettingsWindow& window);
// "Couldn't save settings: {reason}" while changes are not written; none when all are.
std::optional<std::string> unwritten_failure();

void set_theme(SettingsWindow& window, Theme theme, bool persist);
void update_flag(SettingsWindow& window, const FlagSetter& setter, bool value, bool persist);
void update_number(SettingsWindow& window, const NumberSetter& setter, float value, bool persist);
// Every setting back to its default.
void reset(SettingsWindow& window, bool persist);
void toggle_minimap(SettingsWindow& window, bool persist);
void enable_format_on_save(SettingsWindow& window, bool persist);
void set_font(SettingsWindow& window, FontChoice choice, bool persist);
void set_icon_theme(SettingsWindow& window, std::optional<gui::SharedString> id, bool persist);
// Back to the built-in icons; always written.
void clear_icon_theme(SettingsWindow& window);

}  // namespace settings
