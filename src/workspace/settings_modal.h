// The settings modal: a card over a darkened backdrop with every editor setting and its
// control (theme pills, On/Off pills, sliders, the two font pickers), the interface
// zoom, where settings.json lives and "Reset to defaults". It keeps no copy of the
// settings: every frame draws from `settings::current`, and every control writes
// through the `settings::update` family. Also the option pill other settings screens
// share, and the font pickers' filter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/element.h"
#include "gui/window.h"
#include "settings/update.h"
#include "workspace/overlays.h"

namespace workspace {
class Orvane;
}

namespace workspace::settings_modal {

// 80 → "80%": rounded to a whole number.
std::string format_percent(float value);
// 12.5 → "12.5 px", 13 → "13 px": the shortest text that reads back as the same float.
std::string format_px(float value);

gui::Div section_heading(std::string_view text);
// One option pill; the caller adds the click.
gui::Div choice_pill(gui::ElementId id, std::string_view label, bool selected, uint32_t accent);
// The "Dark" and "Transparent" pills.
gui::AnyElement theme_choice(settings::Theme current, gui::WeakEntity<Orvane> root);
// The "On" and "Off" pills of one boolean setting.
gui::AnyElement segmented_control(std::string row_id, bool current, gui::WeakEntity<Orvane> root,
                                  settings::FlagSetter setter);

// The backdrop with the card; the root render adds it while `settings_open` is set.
gui::AnyElement render(Orvane& root, gui::Window& window, gui::Context<Orvane>& cx);

// ---- the font pickers ----

// The installed families whose lower-cased names contain the trimmed, lower-cased
// filter text, in the installed list's order, at most 200.
std::vector<gui::SharedString> matching_fonts(std::string_view filter,
                                              const std::vector<gui::SharedString>& installed);
gui::AnyElement render_font_picker(const Orvane& root, FontPickerKind kind, gui::Window& window,
                                   gui::Context<Orvane>& cx);
void toggle_font_picker(Orvane& root, FontPickerKind kind, gui::Window& window,
                        gui::Context<Orvane>& cx);
// Chooses a family (none: the system default) for the unfolded picker and folds it.
void choose_font(Orvane& root, FontPickerKind kind, std::optional<gui::SharedString> family,
                 gui::Window& window, gui::Context<Orvane>& cx);
// Enter in the filter: the first listed family, when a picker is unfolded.
void pick_first_font(Orvane& root, gui::Window& window, gui::Context<Orvane>& cx);
// Subscribes the root view to the filter's Enter and Escape.
void watch_font_search(Orvane& root, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::settings_modal
