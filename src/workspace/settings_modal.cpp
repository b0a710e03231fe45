/*
 * Builds the settings window's card as an element tree that is made anew on each render from the
 * current settings, and carries out what its controls ask for. A control's handler reaches the
 * root view through a weak handle, applies the change through a `WindowTarget` or the zoom
 * functions, and asks for a redraw, so the controls keep no value of their own. The two font
 * pickers share one open/closed state and one filter input on the root view, so at most one is
 * unfolded. `watch_font_search` must have run for Enter and cancel in that input to act on the
 * picker.
 */
#include "workspace/settings_modal.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "actions/orvane_commands.h"
#include "gui/transition.h"
#include "settings/fonts.h"
#include "settings/settings.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/popup.h"
#include "ui/shortcut_label.h"
#include "ui/slider.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/overlays.h"

namespace workspace::settings_modal {

namespace {

using Cx = gui::Context<Orvane>;
using gui::px;
using gui::rems;
using gui::rgb;
using settings::Settings;

// Bounds the rows a popup builds on a render. It counts matches, not fonts looked at, so a family
// past the first 200 can still be reached by typing part of its name.
constexpr size_t kMaxListedFonts = 200;

// Replaces the alpha of an opaque theme color; `choice_pill` uses it to draw its fill and its
// border from one accent.
gui::Hsla with_alpha(uint32_t color, float alpha) {
  gui::Hsla c = rgb(color);
  c.a = alpha;
  return c;
}

// Runs `fn` on the root view from a click.
template <class F>
gui::Div::ClickFn on_root_click(gui::WeakEntity<Orvane> root, F fn) {
  // The handler outlives the render that made it, so `root` and `fn` are held by value. The lambda
  // is not mutable, which means `fn` must be callable as const, and whatever it captures must not
  // point into the render's locals.
  return [root = std::move(root), fn](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
    root.update(app, [&](Orvane& o, Cx& cx) { fn(o, w, cx); });
  };
}

// A titled block: the title, the control, the description.
gui::Div setting_row(std::string_view title, std::string_view description,
                     gui::AnyElement control) {
  // Rows keep their height: the body scrolls instead of squeezing them.
  return gui::div()
      .flex_shrink_0()
      .flex()
      .flex_col()
      .gap(rems(0.375f))
      .child(gui::div()
                 .text_size(rems(0.71875f))
                 .text_color(rgb(ui::theme::label))
                 .child(gui::text(gui::SharedString(std::string(title)))))
      .child(std::move(control))
      .child(gui::div()
                 .text_size(rems(0.71875f))
                 .line_height(rems(1.0625f))
                 .text_color(rgb(ui::theme::muted))
                 .child(gui::text(gui::SharedString(std::string(description)))));
}

// The description of a setting's row, as its record gives it, with its shortcuts in the
// platform's words.
template <auto field>
std::string described() {
  // The field is a member pointer given at compile time, so a renamed or removed setting breaks
  // the build instead of leaving a row with the wrong text.
  return ui::shortcut_label(settings::description_of<field>());
}

// Wraps, so pills that do not fit the card's width go on to a next line.
gui::Div pill_row() {
  return gui::div().flex().flex_row().flex_wrap().gap(rems(0.3125f));
}

// The two ids must differ: both pickers are drawn in the same card, and the id names the button as
// well as the popup's list and rows.
const char* picker_id(FontPickerKind kind) {
  return kind == FontPickerKind::Code ? "code-font" : "ui-font";
}

// The family in effect while the setting is unset. It is shown on the button and beside the
// popup's "System default" row.
gui::SharedString default_family(FontPickerKind kind) {
  const settings::FontDefaults d = settings::FONT_DEFAULTS.get_or_unset_defaults();
  return kind == FontPickerKind::Code ? d.code : d.ui;
}

// Returns a reference into `s`, so the caller has to keep that `Settings` alive while it uses the
// result.
const std::optional<gui::SharedString>& setting_of(const Settings& s, FontPickerKind kind) {
  return kind == FontPickerKind::Code ? s.code_font : s.ui_font;
}

// The popup and `pick_first_font` both read the filter through here, which keeps the list on
// screen and the font that Enter picks in agreement. A filter of blanks counts as empty.
std::string trimmed_filter(const Orvane& o, gui::App& app) {
  return std::string(text::trim(o.font_filter_input.read(app).text().view()));
}

// ---- the card's parts ----

gui::AnyElement header(gui::WeakEntity<Orvane> root) {
  // Header and footer are `flex_none`, so when the card reaches its height limit it is the body
  // between them that gives way and scrolls.
  return gui::div()
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.625f))
      .pt(rems(1))
      .pb(rems(0.875f))
      .px(rems(1.25f))
      .border_b(px(1))
      .border_color(ui::theme::wash)
      .child(ui::icon::icon(ui::icon::IconName::settings, 1,
                            ui::uikit::opaque(ui::theme::text_secondary)))
      .child(gui::div()
                 .flex_grow()
                 .flex_shrink()
                 .flex_basis(px(0))
                 .flex()
                 .flex_col()
                 .gap(rems(0.125f))
                 .child(gui::div()
                            .text_size(rems(0.9375f))
                            .font_weight(ui::theme::weight_medium)
                            .child(gui::text("Settings")))
                 .child(gui::div()
                            .text_size(rems(0.75f))
                            .text_color(rgb(ui::theme::text_dim))
                            .child(gui::text(
                                "Changes apply right away and are saved for next time."))))
      .child(shortcut_hint("esc"))
      .child(
          icon_button("settings-close", ui::icon::IconName::close, 0.75f, ui::theme::text_secondary)
              .on_click(on_root_click(std::move(root), [](Orvane& o, gui::Window& w, Cx& cx) {
                close_settings(o, w, cx);
              })));
}

gui::AnyElement footer(gui::WeakEntity<Orvane> root) {
  // Without a settings path the text is empty, but its element stays, so `justify_between` still
  // holds the button at the right edge.
  const auto path = settings::settings_path();
  const std::string shown = path ? text::to_utf8_lossy(path->native()) : std::string();
  // The path gives way to the button: a long path ends in "…", the label stays whole.
  auto reset = faint_button("settings-reset", "Reset to defaults", ui::theme::text_secondary)
                   .flex_none()
                   .h(rems(1.625f))
                   .on_click(on_root_click(std::move(root), [](Orvane& o, gui::Window& w, Cx& cx) {
                     // The zoom belongs to the session record, not to the settings, so the reset
                     // puts it back to 100 with a call of its own.
                     settings::WindowTarget target(w);
                     settings::reset(target, true);
                     cx.notify();
                     set_zoom(o, 100, w);
                     cx.notify();
                   }));
  return gui::div()
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .justify_between()
      .py(rems(0.75f))
      .px(rems(1.25f))
      .border_t(px(1))
      .border_color(ui::theme::wash)
      .text_size(rems(0.71875f))
      .text_color(rgb(ui::theme::muted))
      .child(gui::div().min_w(px(0)).truncate().child(gui::text(gui::SharedString(shown))))
      .child(std::move(reset));
}

// A slider whose every movement is applied and whose release is also saved.
gui::AnyElement number_slider(std::string id, float value, ui::slider::SliderRange range,
                              ui::slider::FormatFn format, gui::WeakEntity<Orvane> root,
                              settings::NumberSetter setter) {
  // The slider's `persist` flag goes on unchanged to `update_number`: false while the knob moves,
  // true on release. The setter names the field to write, so one function serves the opacity and
  // both font sizes.
  return ui::slider::slider(std::move(id), value, range, std::move(format),
                            [root = std::move(root), setter = std::move(setter)](
                                float v, bool persist, gui::Window& w, gui::App& app) {
                              root.update(app, [&](Orvane&, Cx& cx) {
                                settings::WindowTarget target(w);
                                settings::update_number(target, setter, v, persist);
                                cx.notify();
                              });
                            });
}

gui::AnyElement zoom_slider(const gui::Window& window, gui::WeakEntity<Orvane> root) {
  // The value is worked out from the window's rem size, with 16 as 100%: a rem of 20 gives 20 / 16
  // * 100 = 125. Reading it from the window keeps the knob right when the zoom was changed by
  // other means, such as the shortcuts.
  const float shown = std::round(window.rem_size() / 16 * 100);
  return ui::slider::slider(
      "zoom", shown, {50, 200, 1}, format_percent,
      // Every value applies as the knob moves; the zoom reaches the session
      // file with the next session save, so a drag writes nothing of its own.
      [root = std::move(root)](float v, bool, gui::Window& w, gui::App& app) {
        root.update(app, [&](Orvane& o, Cx& cx) { zoom_slider_changed(o, v, w, cx); });
      });
}

// `s` is the snapshot this render shows. The setters below do not touch it: each gets the
// `Settings` to change as its argument and writes one field there.
gui::AnyElement body(const Orvane& o, const Settings& s, gui::Window& window, Cx& cx) {
  const gui::WeakEntity<Orvane> root = cx.weak_self();
  gui::Div body = gui::div()
                      .id("settings-body")
                      // Sized by its content up to the card's limit, then scrolled: a zero
                      // basis would collapse it inside the content-sized card.
                      .flex_grow()
                      .flex_shrink()
                      .min_h(px(0))
                      .overflow_y_scroll()
                      .flex()
                      .flex_col()
                      .gap(rems(1.125f))
                      .py(rems(1))
                      .px(rems(1.25f));
  // Opacity and blur have rows only under the transparent theme. Choosing a theme asks for a
  // redraw, and that redraw adds or removes them.
  const bool transparent = s.theme == settings::Theme::Transparent;
  body.child(section_heading("Appearance"));
  body.child(setting_row("Theme",
                         transparent ? "Lets the desktop show through. Needs a compositor; on "
                                       "X11 without one the window stays dark"
                                     : "Solid, warm dark surfaces",
                         theme_choice(s.theme, root)));
  if (transparent) {
    body.child(setting_row("Opacity", described<&Settings::opacity>(),
                           number_slider("opacity", s.opacity, {20, 100, 1}, format_percent, root,
                                         [](Settings& t, float v) {
                                           // Converting a float outside 0 to 255 to `uint8_t` is
                                           // undefined, hence the clamp, though the slider's own
                                           // range is 20 to 100. The cast drops a fraction: 55.9
                                           // becomes 55.
                                           t.opacity =
                                               static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
                                         })));
    body.child(setting_row(
        "Blur behind the window", described<&Settings::blur>(),
        segmented_control("blur", s.blur, root, [](Settings& t, bool v) { t.blur = v; })));
  }
  // The description is written out here because `described` needs a `Settings` field and the zoom
  // has none.
  body.child(setting_row("Interface zoom", ui::shortcut_label("Also ⌘+ and ⌘−; ⌘0 resets."),
                         zoom_slider(window, root)));
  body.child(setting_row("Interface font", described<&Settings::ui_font>(),
                         render_font_picker(o, FontPickerKind::Interface, window, cx)));
  body.child(setting_row("File icons", described<&Settings::file_icons>(),
                         segmented_control("file-icons", s.file_icons, root,
                                           [](Settings& t, bool v) { t.file_icons = v; })));
  body.child(setting_row("Folder icons", described<&Settings::folder_icons>(),
                         segmented_control("folder-icons", s.folder_icons, root,
                                           [](Settings& t, bool v) { t.folder_icons = v; })));
  body.child(section_heading("Editor"));
  body.child(setting_row("Code font", described<&Settings::code_font>(),
                         render_font_picker(o, FontPickerKind::Code, window, cx)));
  // Half steps from 8 to 28, so 13.5 can be chosen. The terminal has a row with the same title;
  // the ids "editor-font" and "terminal-font" keep the two sliders apart.
  body.child(
      setting_row("Font size", described<&Settings::editor_font_size>(),
                  number_slider("editor-font", s.editor_font_size, {8, 28, 0.5f}, format_px, root,
                                [](Settings& t, float v) { t.editor_font_size = v; })));
  body.child(setting_row("Blinking cursor", described<&Settings::cursor_blink>(),
                         segmented_control("blink", s.cursor_blink, root,
                                           [](Settings& t, bool v) { t.cursor_blink = v; })));
  body.child(setting_row("Format on save", described<&Settings::format_on_save>(),
                         segmented_control("format-on-save", s.format_on_save, root,
                                           [](Settings& t, bool v) { t.format_on_save = v; })));
  body.child(setting_row(
      "Minimap", described<&Settings::minimap>(),
      segmented_control("minimap", s.minimap, root, [](Settings& t, bool v) { t.minimap = v; })));
  body.child(section_heading("AI"));
  body.child(setting_row("Autocomplete", described<&Settings::ai_completions>(),
                         segmented_control("ai-completions", s.ai_completions, root,
                                           [](Settings& t, bool v) { t.ai_completions = v; })));
  body.child(section_heading("Terminal"));
  body.child(
      setting_row("Font size", described<&Settings::terminal_font_size>(),
                  number_slider("terminal-font", s.terminal_font_size, {8, 28, 0.5f}, format_px,
                                root, [](Settings& t, float v) { t.terminal_font_size = v; })));
  return body;
}

// ---- the font pickers' parts ----

gui::Div check_slot(bool selected) {
  // The slot takes its width even without a check mark, so the text before it ends at the same
  // place in selected and unselected rows.
  gui::Div slot = gui::div().flex_none().w(rems(0.75f));
  if (selected)
    slot.child(
        ui::icon::icon(ui::icon::IconName::check, 0.75f, ui::uikit::opaque(ui::theme::accent)));
  return slot;
}

// `flex_none` keeps a row at full height: the list has a height limit, and its rows would
// otherwise be squeezed instead of scrolled.
gui::Div font_row(gui::ElementId id, bool selected) {
  gui::Div row = menu_item(std::move(id)).flex_none();
  if (selected) row.bg(ui::theme::wash);
  return row;
}

// The name is drawn in its own font as a preview. A zero minimum width lets the label become
// narrower than its text, without which a long name would push out its neighbors instead of being
// truncated.
gui::Div family_label(const gui::SharedString& family) {
  return gui::div()
      .flex_grow()
      .flex_shrink()
      .flex_basis(px(0))
      .min_w(px(0))
      .overflow_hidden()
      .truncate()
      .font_family(family)
      .text_color(rgb(ui::theme::text))
      .child(gui::text(family));
}

// The list is filtered again on each render, so it follows the typed text without a stored result
// that could go stale.
gui::AnyElement font_popup(const Orvane& o, FontPickerKind kind,
                           const std::optional<gui::SharedString>& current, Cx& cx) {
  const gui::WeakEntity<Orvane> root = cx.weak_self();
  const std::string filter = trimmed_filter(o, cx.app());
  const std::vector<gui::SharedString> fonts = matching_fonts(filter, settings::installed_fonts());
  const std::string id = picker_id(kind);
  // Ids under this name are shared out by number: 0 is the list itself, -1 the "System default"
  // row, and families count from 1.
  gui::Div list = gui::div()
                      .id(gui::ElementId(id, 0))
                      .max_h(rems(15))
                      .overflow_y_scroll()
                      .p(rems(0.375f))
                      .flex()
                      .flex_col()
                      .gap(rems(0.0625f));
  // "System default" is not a family name to search for, so it is offered just while the filter is
  // blank. Choosing it passes `nullopt`, which unsets the font.
  if (filter.empty()) {
    list.child(font_row(gui::ElementId(id, static_cast<int64_t>(-1)), !current)
                   .child(gui::div()
                              .flex_grow()
                              .flex_shrink()
                              .flex_basis(px(0))
                              .text_color(rgb(ui::theme::text))
                              .child(gui::text("System default")))
                   .child(gui::div()
                              .flex_none()
                              .text_size(rems(0.6875f))
                              .text_color(rgb(ui::theme::muted))
                              .child(gui::text(default_family(kind))))
                   .child(check_slot(!current))
                   .on_click(on_root_click(root, [kind](Orvane& o, gui::Window& w, Cx& cx) {
                     choose_font(o, kind, std::nullopt, w, cx);
                   })));
  }
  // With a blank filter and no installed fonts this line appears below the "System default" row.
  if (fonts.empty()) {
    list.child(gui::div()
                   .h(rems(2.25f))
                   .px(rems(0.625f))
                   .flex()
                   .flex_row()
                   .items_center()
                   .text_size(rems(0.75f))
                   .text_color(rgb(ui::theme::muted))
                   .child(gui::text("No installed fonts match")));
  }
  for (size_t n = 0; n < fonts.size(); ++n) {
    const gui::SharedString& family = fonts[n];
    // No row is marked when the chosen family is not installed, is filtered out or lies past the
    // cap. The comparison is exact, unlike the search, which ignores case.
    const bool selected = current && current->view() == family.view();
    list.child(font_row(gui::ElementId(id, static_cast<int64_t>(n + 1)), selected)
                   .child(family_label(family))
                   .child(check_slot(selected))
                   .on_click(on_root_click(root, [kind, family](Orvane& o, gui::Window& w, Cx& cx) {
                     choose_font(o, kind, family, w, cx);
                   })));
  }
  return ui::popup::surface(10)
      .flex()
      .flex_col()
      .text_size(rems(0.78125f))
      .child(ui::popup::search_header(
          2.375f, 0.75f,
          gui::div().flex_grow().flex_shrink().flex_basis(px(0)).min_w(px(0)).child(
              o.font_filter_input)))
      .child(std::move(list));
}

// The filter input leaves the screen with the popup, so the focus moves to the modal, whose
// backdrop tracks `settings_focus` and handles `CloseSettings`.
void fold_picker(Orvane& o, gui::Window& window, Cx&) {
  font_picker(o).reset();
  o.settings_focus.focus(window);
  // The picker is the modal's own: the window under it is not drawn again.
  window.refresh();
}

}  // namespace

// Rounds to the nearest whole number, halves away from zero: 124.6 gives "125%".
std::string format_percent(float value) {
  return std::to_string(std::lround(value)) + "%";
}

// `to_chars` writes the shortest exact form, regardless of locale: 13 gives "13 px" and 13.5 gives
// "13.5 px". It adds no terminating null, so the string's end is taken from `result.ptr`.
std::string format_px(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr) + " px";
}

gui::Div section_heading(std::string_view text) {
  return gui::div()
      .flex_shrink_0()
      .text_size(rems(0.6875f))
      .font_weight(ui::theme::weight_medium)
      .text_color(rgb(ui::theme::placeholder))
      .child(gui::text(gui::SharedString(std::string(text))));
}

// Both states have a 1 px border, so a pill keeps its size when the selection moves. The selected
// one gets no hover style, which would cover its accent tint.
gui::Div choice_pill(gui::ElementId id, std::string_view label, bool selected, uint32_t accent) {
  gui::Div pill = child_button(std::move(id), label).h(rems(1.625f)).px(rems(0.625f)).border(px(1));
  if (selected) {
    return std::move(pill)
        .bg(with_alpha(accent, 0.16f))
        .border_color(with_alpha(accent, 0.45f))
        .text_color(rgb(ui::theme::text));
  }
  return std::move(pill)
      .border_color(ui::theme::wash)
      .text_color(rgb(ui::theme::text_dim))
      .hover(
          [](gui::StyleRefinement& s) { s.bg(ui::theme::wash).text_color(rgb(ui::theme::text)); });
}

gui::AnyElement theme_choice(settings::Theme current, gui::WeakEntity<Orvane> root) {
  gui::Div row = pill_row();
  const std::pair<const char*, settings::Theme> themes[] = {
      {"Dark", settings::Theme::Dark}, {"Transparent", settings::Theme::Transparent}};
  // The bound must match the number of entries in `themes`. The index is also the pill's id, while
  // the handler captures the theme itself.
  for (int64_t i = 0; i < 2; ++i) {
    const settings::Theme theme = themes[i].second;
    row.child(choice_pill(gui::ElementId("theme", i), themes[i].first, current == theme,
                          ui::theme::accent)
                  .on_click(on_root_click(root, [theme](Orvane&, gui::Window& w, Cx& cx) {
                    settings::WindowTarget target(w);
                    settings::set_theme(target, theme, true);
                    cx.notify();
                  })));
  }
  return row;
}

// A click sets the pill's own value instead of flipping the current one, so clicking the selected
// pill leaves the setting as it is. `row_id` must be unique in the card, since the pills' ids are
// made from it with 1 for On and 0 for Off.
gui::AnyElement segmented_control(std::string row_id, bool current, gui::WeakEntity<Orvane> root,
                                  settings::FlagSetter setter) {
  gui::Div row = pill_row();
  for (const bool value : {true, false}) {
    row.child(choice_pill(gui::ElementId(row_id, value ? 1 : 0), value ? "On" : "Off",
                          current == value, ui::theme::success)
                  .on_click(on_root_click(root, [value, setter](Orvane&, gui::Window& w, Cx& cx) {
                    settings::WindowTarget target(w);
                    settings::update_flag(target, setter, value, true);
                    cx.notify();
                  })));
  }
  return row;
}

// The settings close in three ways, all through `close_settings`: the header's button, the
// `CloseSettings` action and a left press on the backdrop.
gui::AnyElement render(Orvane& o, gui::Window& window, Cx& cx) {
  const Settings s = settings::current();
  const gui::WeakEntity<Orvane> root = cx.weak_self();
  // The card lies inside the backdrop, whose left press closes the settings. Stopping the press
  // here keeps a click on the card from reaching that handler.
  gui::Div card =
      ui::popup::surface(14)
          .id("settings-card")
          .w(rems(32.5f))
          .max_h(gui::relative(0.82f))
          .flex()
          .flex_col()
          .occlude()
          .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                    gui::App&) { w.stop_propagation(); })
          .child(header(root))
          .child(body(o, s, window, cx))
          .child(footer(root));
  // The animation wraps the card alone, so the scrim behind it does not slide.
  auto entering = ui::motion::slide_in("settings-open", std::move(card), ui::motion::kSettingsOpen);
  return gui::div()
      .id("settings-backdrop")
      .key_context("Settings")
      .track_focus(o.settings_focus)
      .on_action<orvane::CloseSettings>(
          [root](const orvane::CloseSettings&, gui::Window& w, gui::App& app) {
            root.update(app, [&](Orvane& o, Cx& cx) { close_settings(o, w, cx); });
          })
      .absolute()
      .inset(px(0))
      .flex()
      .items_center()
      .justify_center()
      .bg(ui::theme::scrim)
      .occlude()
      .on_mouse_down(gui::MouseButton::Left,
                     [root](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                       // The focus goes back to the editor, not to the closing backdrop.
                       w.prevent_default();
                       root.update(app, [&](Orvane& o, Cx& cx) { close_settings(o, w, cx); });
                     })
      .child(std::move(entering));
}

// ---- the font pickers ----

std::vector<gui::SharedString> matching_fonts(std::string_view filter,
                                              const std::vector<gui::SharedString>& installed) {
  // Query and family are both lowercased and compared as substrings: " SANS " becomes "sans" and
  // matches "Example Sans".
  const std::string query = text::to_lower(text::trim(filter));
  std::vector<gui::SharedString> out;
  for (const gui::SharedString& family : installed) {
    // Checked before adding, so the result never exceeds the cap. Matches keep the order of
    // `installed`, and an empty query gives its first 200 families.
    if (out.size() >= kMaxListedFonts) break;
    if (query.empty() || text::to_lower(family.view()).find(query) != std::string::npos)
      out.push_back(family);
  }
  return out;
}

gui::AnyElement render_font_picker(const Orvane& o, FontPickerKind kind, gui::Window&, Cx& cx) {
  // `current` below refers into this copy, so it has to be a named local that lives until the
  // popup is built.
  const Settings s = settings::current();
  const std::optional<gui::SharedString>& current = setting_of(s, kind);
  // False for both pickers while the optional is empty, and true for at most one of them
  // otherwise.
  const bool unfolded = font_picker(o) == kind;
  const gui::SharedString shown = current ? *current : default_family(kind);
  gui::Div button = gui::div()
                        .id(picker_id(kind))
                        .h(rems(2))
                        .px(rems(0.625f))
                        .flex()
                        .flex_row()
                        .items_center()
                        .gap(rems(0.5f))
                        .rounded(rems(0.5f))
                        .border(px(1))
                        .border_color(unfolded ? ui::theme::wash_bright : ui::theme::wash)
                        .cursor_pointer()
                        .hover([](gui::StyleRefinement& r) { r.bg(ui::theme::wash_faint); })
                        .on_click(on_root_click(cx.weak_self(),
                                                [kind](Orvane& o, gui::Window& w, Cx& cx) {
                                                  toggle_font_picker(o, kind, w, cx);
                                                }))
                        .child(family_label(shown).text_size(rems(0.78125f)));
  if (!current)
    button.child(gui::div()
                     .flex_none()
                     .text_size(rems(0.6875f))
                     .text_color(rgb(ui::theme::muted))
                     .child(gui::text("System default")));
  button.child(
      ui::icon::icon(unfolded ? ui::icon::IconName::chevron_up : ui::icon::IconName::chevron_down,
                     0.6875f, ui::uikit::opaque(ui::theme::muted)));
  gui::Div picker = gui::div().flex().flex_col().gap(rems(0.375f)).child(std::move(button));
  // The popup is a further child of the column, below the button, so unfolding it pushes the
  // following rows down within the scrolling body.
  if (unfolded) picker.child(font_popup(o, kind, current, cx));
  return picker;
}

// Clicking the open picker's button folds it. Clicking the other one's button switches over
// directly, because the single state is simply overwritten.
void toggle_font_picker(Orvane& o, FontPickerKind kind, gui::Window& window, Cx& cx) {
  if (font_picker(o) == kind) {
    fold_picker(o, window, cx);
    return;
  }
  // Done on unfolding and not in `font_popup`, which runs on each render while the picker is open
  // and just reads the list.
  settings::refresh_installed_fonts();
  font_picker(o) = kind;
  // The input is shared by both pickers, so text left from an earlier search would otherwise
  // filter this list too.
  o.font_filter_input.update(cx.app(), [](auto& input, auto& icx) { input.clear(icx); });
  // With the focus in the filter, typing narrows the list without a further click.
  o.font_filter_input.read(cx.app()).focus_handle().focus(window);
  window.refresh();
}

// `nullopt` as the family stands for the system default. The popup's clicks and `pick_first_font`
// both end here, so a choice always folds the picker.
void choose_font(Orvane& o, FontPickerKind kind, std::optional<gui::SharedString> family,
                 gui::Window& window, Cx& cx) {
  settings::WindowTarget target(window);
  const settings::FontRole role =
      kind == FontPickerKind::Code ? settings::FontRole::Code : settings::FontRole::Interface;
  settings::set_font(target, settings::FontChoice{std::move(family), role}, true);
  // `fold_picker` just refreshes the window; this tells the view's observers that the font
  // changed.
  cx.notify();
  fold_picker(o, window, cx);
}

// Runs on Enter in the filter and takes the top family of the list as shown. With a blank filter
// that is the first installed family, not the "System default" row above it.
void pick_first_font(Orvane& o, gui::Window& window, Cx& cx) {
  // The state is dereferenced below, so a submit with no picker open has to stop here.
  if (!font_picker(o)) return;
  const auto fonts = matching_fonts(trimmed_filter(o, cx.app()), settings::installed_fonts());
  // Nothing matches, so the picker stays open and the filter can be corrected.
  if (fonts.empty()) return;
  choose_font(o, *font_picker(o), fonts.front(), window, cx);
}

// Meant to run once per view: another call would add a second pair of subscriptions, and each
// event would then be handled twice. They are stored on the root view so that they last as long as
// it does.
void watch_font_search(Orvane& o, gui::Window& window, Cx& cx) {
  using ui::text_input::CancelEvent;
  using ui::text_input::SubmitEvent;
  // The handlers keep the window's id, not the reference, and look it up when an event comes. If
  // the window is gone by then, the lookup gives null and the event is dropped.
  const gui::WindowId id = window.id();
  o.subscriptions.push_back(cx.subscribe<SubmitEvent>(
      o.font_filter_input, [id](Orvane& self, auto, const SubmitEvent&, Cx& cx) {
        if (gui::Window* w = cx.app().window(id)) pick_first_font(self, *w, cx);
      }));
  // Cancel in the filter folds the picker without choosing a font; this handler does not close the
  // settings.
  o.subscriptions.push_back(cx.subscribe<CancelEvent>(
      o.font_filter_input, [id](Orvane& self, auto, const CancelEvent&, Cx& cx) {
        if (gui::Window* w = cx.app().window(id)) fold_picker(self, *w, cx);
      }));
}

}  // namespace workspace::settings_modal
