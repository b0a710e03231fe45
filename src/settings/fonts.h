// Installed font families and the font defaults. `INSTALLED_FONTS` holds the families
// the text system reports (sorted, internal aliases dropped); `FONT_DEFAULTS` the code
// and interface families fixed once at start-up. `code_font` and `ui_font` answer which
// family to draw with now: the setting when it names an installed family exactly, else
// the default.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/shared_string.h"

namespace settings {

// Where the families come from: the application's text system.
class FontSource {
 public:
  virtual ~FontSource() = default;
  virtual std::vector<std::string> families() const = 0;
  // The family the system substitutes for a generic name ("monospace", "sans-serif").
  virtual std::string generic_family(std::string_view generic) const = 0;
};

// The system's fonts through Qt; needs the application object.
const FontSource& system_fonts();

// The default code and interface families.
struct FontDefaults {
  gui::SharedString code;
  gui::SharedString ui;
  bool operator==(const FontDefaults&) const = default;
};

// Until the defaults are fixed, readers use these.
inline constexpr std::string_view kUnsetCodeDefault = "Consolas";
inline constexpr std::string_view kUnsetUiDefault = "Segoe UI";

// A FontDefaults value that is set at most once; the first value stays. The value lives
// to the end of the process, so a thread still drawing at exit never reads a freed one.
class FontDefaultsCell {
 public:
  FontDefaultsCell() = default;
  FontDefaultsCell(const FontDefaultsCell&) = delete;
  FontDefaultsCell& operator=(const FontDefaultsCell&) = delete;

  // False (and nothing changes) when a value was set before.
  bool set(FontDefaults defaults);
  std::optional<FontDefaults> get() const;
  // The value, or "Consolas" and "Segoe UI" while none is set.
  FontDefaults get_or_unset_defaults() const;

 private:
  std::atomic<const FontDefaults*> value_{nullptr};
};

extern FontDefaultsCell FONT_DEFAULTS;

// What the text system reported, as the list keeps it: names starting with "." dropped,
// stably sorted by their lower-case forms byte by byte, exact neighbours merged.
std::vector<gui::SharedString> sorted_families(const std::vector<std::string>& reported);

// The defaults for these installed families: for code the first installed of "Cascadia
// Mono", "Cascadia Code", "Consolas", "JetBrains Mono", "DejaVu Sans Mono", "Liberation
// Mono", "Noto Sans Mono", else the system's monospace family; for the interface "Segoe
// UI", "Inter", "Noto Sans", "DejaVu Sans", else the system's sans-serif family.
FontDefaults choose_font_defaults(const std::vector<gui::SharedString>& installed,
                                  const FontSource& source);

// Rebuilds INSTALLED_FONTS from `source`.
void refresh_installed_fonts(const FontSource& source = system_fonts());

// Refreshes the list and fixes FONT_DEFAULTS (only the first call fixes them).
void init_fonts(const FontSource& source = system_fonts());

// A copy of INSTALLED_FONTS; the texts are shared.
std::vector<gui::SharedString> installed_fonts();

// The family to draw code with now.
gui::SharedString code_font();

// The family to draw the interface with now.
gui::SharedString ui_font();

}  // namespace settings
