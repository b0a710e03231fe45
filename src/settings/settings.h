// The editor's user settings: the `Settings` record with its defaults, one `Record` per
// setting (its key in settings.json, its field, its kept range), the process-wide store
// `SETTINGS`, and settings.json in the per-user config folder.
// Read settings only through `settings::current`; change them only through the update
// operations of settings/update.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/field_count.h"
#include "core/result.h"
#include "gui/shared_string.h"

namespace settings {

// The window theme: an opaque dark window, or a see-through one.
enum class Theme : uint8_t { Dark, Transparent };

// A hand-edited settings.json of every key stays far below this. A larger one is
// refused unread.
inline constexpr size_t kMaxFileBytes = 64 * 1024;

// The user settings. A field's initializer is its default; its record in `kRecords`
// below says how settings.json holds it.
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

// The values a number setting is kept in; `clamped` moves one outside to the nearer end.
struct Range {
  double min;
  double max;
};

// A field type that may have a range: a number.
template <class T>
concept Ranged = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

// One setting as settings.json holds it: its key, its field, for a number the range it
// is kept in, and the description the settings modal shows under it (none for one the
// modal does not show). The field's type says how the file spells the value (`Codec` in
// settings_file.cpp); a type without a spelling there does not compile.
template <class T>
struct Record {
  consteval Record(std::string_view key, T Settings::*field, std::string_view description = {})
      : key(key), field(field), description(description) {
    if (key.empty() || field == nullptr) throw "a setting needs its key and its field";
  }
  consteval Record(std::string_view key, T Settings::*field, Range range,
                   std::string_view description = {}) requires Ranged<T>
      : key(key), field(field), range(range), description(description) {
    if (key.empty() || field == nullptr) throw "a setting needs its key and its field";
    if (!(range.min <= range.max)) throw "a range goes from its lower end to its upper end";
  }

  std::string_view key;
  T Settings::*field;
  std::optional<Range> range;
  // Shortcuts written with key glyphs (⇧⌥F), as every text of the program writes them.
  std::string_view description;
};

// Every setting, in the order of settings.json; the reader, the writer, `clamped` and the
// settings modal's descriptions go through these and nothing else lists the keys. The
// theme's row describes the chosen theme rather than the setting, so the modal words it.
inline constexpr std::tuple kRecords{
    Record{"theme", &Settings::theme},
    Record{"opacity", &Settings::opacity, Range{20, 100},
           "How much of the dark background stays behind the text."},
    Record{"blur", &Settings::blur,
           "Frosts whatever is under the window. Works on macOS and KDE Plasma; elsewhere it's "
           "plain transparency."},
    Record{"editor_font_size", &Settings::editor_font_size, Range{8, 28},
           "The size of code in the editor."},
    Record{"terminal_font_size", &Settings::terminal_font_size, Range{8, 28},
           "The size of text in the terminal panel."},
    Record{"cursor_blink", &Settings::cursor_blink,
           "Applies to the editor, the terminal and text fields."},
    Record{"file_icons", &Settings::file_icons,
           "Colored icons beside file names in the explorer, tabs, search and changes."},
    Record{"folder_icons", &Settings::folder_icons, "Folder icons in the explorer."},
    Record{"code_font", &Settings::code_font,
           "Any font installed on your system. Used in the editor, the terminal and code "
           "blocks."},
    Record{"ui_font", &Settings::ui_font,
           "Any font installed on your system. Menus, the sidebar, tabs and chat use it."},
    Record{"icon_theme", &Settings::icon_theme},
    Record{"format_on_save", &Settings::format_on_save,
           "Runs the language server's formatter, or one like rustfmt, Prettier or StyLua, "
           "before each save. ⇧⌥F formats any time."},
    Record{"ai_completions", &Settings::ai_completions,
           "Suggests code as you type, up to whole functions. Tab accepts, ⌃→ takes a "
           "word, ⌥\\ asks on demand. Uses the assistant's provider and key."},
    Record{"minimap", &Settings::minimap,
           "Shows a map of the whole file beside the scrollbar. Right-click the scrollbar to "
           "toggle it."},
};

inline constexpr size_t kRecordCount = std::tuple_size_v<decltype(kRecords)>;

// Calls `fn(record)` for each record, in order.
template <class F>
constexpr void for_each_record(F&& fn) {
  std::apply([&](const auto&... record) { (fn(record), ...); }, kRecords);
}

namespace detail {

template <class T, class U>
constexpr bool same_field(const Record<T>& a, const Record<U>& b) {
  if constexpr (std::is_same_v<T, U>) {
    return a.field == b.field;
  } else {
    return false;
  }
}

// No two records share a key or a field.
constexpr bool records_apart() {
  bool apart = true;
  size_t i = 0;
  for_each_record([&](const auto& a) {
    size_t j = 0;
    for_each_record([&](const auto& b) {
      if (j++ > i && (a.key == b.key || same_field(a, b))) apart = false;
    });
    ++i;
  });
  return apart;
}

}  // namespace detail

static_assert(core::field_count<Settings>() == kRecordCount,
              "each field of Settings needs its record in kRecords");
static_assert(detail::records_apart(), "two records in kRecords name the same key or field");

// The description in the record of the setting kept in `field`; a setting without one
// does not compile.
template <auto field>
consteval std::string_view description_of() {
  std::string_view found;
  for_each_record([&](const auto& record) {
    if constexpr (std::is_same_v<decltype(record.field), decltype(field)>) {
      if (record.field == field) found = record.description;
    }
  });
  if (found.empty()) throw "the setting's record needs its description";
  return found;
}

// `s` with each number in its record's range (a NaN goes to the lower end).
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
