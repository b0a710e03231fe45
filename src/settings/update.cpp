#include "settings/update.h"

namespace settings {

WindowBackground window_background(const Settings& s) {
  if (s.theme == Theme::Dark) return WindowBackground::Opaque;
  return s.blur ? WindowBackground::Blurred : WindowBackground::Transparent;
}

void update(SettingsWindow& window, const std::function<void(Settings&)>& change, bool persist) {
  Settings next = current();
  change(next);
  next = clamped(std::move(next));
  // The file first, then the store, then the redraw: a redraw always sees the new value.
  if (persist) save(next);
  window.set_background_appearance(window_background(next));
  replace_current(std::move(next));
  window.refresh();
}

void set_theme(SettingsWindow& window, Theme theme, bool persist) {
  update(window, [theme](Settings& s) { s.theme = theme; }, persist);
}

void update_flag(SettingsWindow& window, const FlagSetter& setter, bool value, bool persist) {
  update(window, [&](Settings& s) { setter(s, value); }, persist);
}

void update_number(SettingsWindow& window, const NumberSetter& setter, float value, bool persist) {
  update(window, [&](Settings& s) { setter(s, value); }, persist);
}

void reset(SettingsWindow& window, bool persist) {
  update(window, [](Settings& s) { s = Settings{}; }, persist);
}

void toggle_minimap(SettingsWindow& window, bool persist) {
  update(window, [](Settings& s) { s.minimap = !s.minimap; }, persist);
}

void enable_format_on_save(SettingsWindow& window, bool persist) {
  update(window, [](Settings& s) { s.format_on_save = true; }, persist);
}

void set_font(SettingsWindow& window, FontChoice choice, bool persist) {
  update(
      window,
      [&](Settings& s) {
        (choice.role == FontRole::Code ? s.code_font : s.ui_font) = std::move(choice.family);
      },
      persist);
}

void set_icon_theme(SettingsWindow& window, std::optional<gui::SharedString> id, bool persist) {
  update(window, [&](Settings& s) { s.icon_theme = std::move(id); }, persist);
}

void clear_icon_theme(SettingsWindow& window) {
  update(window, [](Settings& s) { s.icon_theme = std::nullopt; }, true);
}

}  // namespace settings
