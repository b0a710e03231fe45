// The editor's user settings: the `Settings` record, its defaults and kept ranges, the
// process-wide store `SETTINGS`, and settings.json in the per-user config folder.
// Read settings only through `settings::current`; change them only through the update
// operations of settings/update.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/result.h"
#include "gui/shared_string.h"

namespace settings {

// The window theme: an opaque dark window, or a see-through one.
enum class Theme : uint8_t { Dark, Transparent };

inline constexpr uint8_t kMinOpacity = 20;
inline constexpr uint8_t kMaxOpacity = 100;
inline constexpr float kMinFontSize = 8.0f;
inline constexpr float kMaxFontSize = 28.0f;
// A hand-edited settings.json of every key stays far below this. A larger one is
// refused unread.
inline constexpr size_t kMaxFileBytes = 64 * 1024;

// The user settings, in the order of settings.json.
struct Settings {
  Theme theme = Theme::Dark;
  // How much of the dark base stays behind the text with the transparent theme, in %.
  uint8_t opacity = 80;
  bool blur = true;
  float editor_font_size = 12.5f;
  float terminal_font_size = 12.5f;
  bool cursor_blink = true;
  bool file_icons = true;
  bool folder_icons = true;
  // Font families; none means the automatic default (settings/fonts.h).
  std::optional<gui::SharedString> code_font = std::nullopt;
  std::optional<gui::SharedString> ui_font = std::nullopt;
  // Id of the extension whose icons replace the built-in file icons; none: built-in.
  std::optional<gui::SharedString> icon_theme = std::nullopt;
  bool format_on_save = false;
  bool ai_completions = true;
  bool minimap = false;

  bool operator==(const Settings&) const = default;
};

// `s` with opacity in 20..100 and both font sizes in 8..28.
Settings clamped(Settings s);

// settings.json in the config folder; none when there is no config folder.
std::optional<std::filesystem::path> settings_path();

// Replaces the store's value with settings.json's (all defaults when it is missing or
// invalid), clamped. Never writes the file.
void load();

// A copy of the current settings; texts are shared, not copied. Any thread.
Settings current();

// Writes `s` to settings.json, keeping the keys of the file that `Settings` does not own
// (settings_file.h); the error says why the file could not be written. A settings.json
// that exists but is not valid is first set aside as settings.json.invalid. Does not
// touch the store.
Result<void> save(const Settings& s);

// Swaps `s` (already clamped) into the store. Only the update operations call it.
void replace_current(Settings s);

}  // namespace settings
