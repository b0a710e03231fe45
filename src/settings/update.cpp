#include "settings/update.h"

#include "gui/window.h"
#include "platform/fs.h"
#include "settings/settings_file.h"

namespace settings {

void WindowTarget::set_background_appearance(WindowBackground background) {
  window_.set_background_appearance(background);
}

void WindowTarget::report_failure(const std::string& sentence) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Critical;
  request.message = sentence;
  request.buttons = {"OK"};
  (void)window_.prompt(request);
}

void WindowTarget::refresh() {
  // Every view reads the settings, and no notify says they changed.
  window_.redraw_all_views();
}

namespace {

// "Couldn't save settings: No space left on device" out of the writer's "Can't write
// “settings.json”: No space left on device.", and "…: settings.json is read-only" out of
// its "…: it is read-only.".
std::string save_failure(std::string_view message) {
  return "Couldn't save settings: " + platform::failure_reason(message, "settings.json");
}

}  // namespace

WindowBackground window_background(const Settings& s) {
  if (s.theme == Theme::Dark) return WindowBackground::Opaque;
  return s.blur ? WindowBackground::Blurred : WindowBackground::Transparent;
}

void update(SettingsWindow& window, bool persist, const std::function<void(Settings&)>& change) {
  Settings next = current();
  // A hand edit of the file since the program last read or wrote it is kept: the change
  // goes on top of the file's values.
  if (persist) {
    if (std::optional<Settings> edited = changed_on_disk()) next = std::move(*edited);
  }
  change(next);
  next = clamped(std::move(next));
  // The file first, then the store, then the redraw: a redraw always sees the new value.
  std::optional<std::string> failure;
  if (persist) {
    if (Result<void> saved = save(next); !saved) failure = save_failure(saved.message());
  }
  window.set_background_appearance(window_background(next));
  replace_current(std::move(next));
  window.refresh();
  if (failure) window.report_failure(*failure);
}

void set_theme(SettingsWindow& window, Theme theme, bool persist) {
  update(window, persist, [theme](Settings& s) { s.theme = theme; });
}

void update_flag(SettingsWindow& window, const FlagSetter& setter, bool value, bool persist) {
  update(window, persist, [&](Settings& s) { setter(s, value); });
}

void update_number(SettingsWindow& window, const NumberSetter& setter, float value, bool persist) {
  update(window, persist, [&](Settings& s) { setter(s, value); });
}

void reset(SettingsWindow& window, bool persist) {
  update(window, persist, [](Settings& s) { s = Settings{}; });
}

void toggle_minimap(SettingsWindow& window, bool persist) {
  update(window, persist, [](Settings& s) { s.minimap = !s.minimap; });
}

void enable_format_on_save(SettingsWindow& window, bool persist) {
  update(window, persist, [](Settings& s) { s.format_on_save = true; });
}

void set_font(SettingsWindow& window, FontChoice choice, bool persist) {
  update(window, persist, [&](Settings& s) {
    (choice.role == FontRole::Code ? s.code_font : s.ui_font) = std::move(choice.family);
  });
}

void set_icon_theme(SettingsWindow& window, std::optional<gui::SharedString> id, bool persist) {
  update(window, persist, [&](Settings& s) { s.icon_theme = std::move(id); });
}

void clear_icon_theme(SettingsWindow& window) {
  update(window, true, [](Settings& s) { s.icon_theme = std::nullopt; });
}

}  // namespace settings
