#include "settings/update.h"

#include <vector>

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

// The changes whose write to `file` failed, in order, and the sentence of the last
// failure. The next write (a change or a retry) puts them on top of settings.json again
// when another window or a hand edit changed it meanwhile. UI thread only.
struct Unwritten {
  std::optional<std::filesystem::path> file;
  std::vector<std::function<void(Settings&)>> changes;
  std::string failure;
};
std::optional<Unwritten> unwritten;

// The changes not yet written to the settings file in use; those of another file (the
// settings folder moved) are let go.
std::optional<Unwritten>& pending() {
  if (unwritten && unwritten->file != settings_path()) unwritten.reset();
  return unwritten;
}

// What the next write starts from: the values in use, or the file's when it was edited
// since, with the unwritten changes on top.
Settings write_base() {
  std::optional<Settings> edited = changed_on_disk();
  if (!edited) return current();
  if (pending())
    for (const auto& change : unwritten->changes) change(*edited);
  return std::move(*edited);
}

// Writes `next`: a failure is kept with `change` (none for a retry) and said only when
// nothing was unwritten before; none is given back when it need not be said.
std::optional<std::string> write(const Settings& next,
                                 const std::function<void(Settings&)>* change) {
  Result<void> saved = save(next);
  if (saved) {
    unwritten.reset();
    return std::nullopt;
  }
  const bool said = pending().has_value();
  if (!unwritten) unwritten = Unwritten{settings_path(), {}, {}};
  if (change) unwritten->changes.push_back(*change);
  unwritten->failure = save_failure(saved.message());
  if (said) return std::nullopt;
  return unwritten->failure;
}

// The window takes `next` as the settings in use.
void apply(SettingsWindow& window, Settings next) {
  window.set_background_appearance(window_background(next));
  replace_current(std::move(next));
  window.refresh();
}

}  // namespace

WindowBackground window_background(const Settings& s) {
  if (s.theme == Theme::Dark) return WindowBackground::Opaque;
  return s.blur ? WindowBackground::Blurred : WindowBackground::Transparent;
}

void update(SettingsWindow& window, bool persist, const std::function<void(Settings&)>& change) {
  // A hand edit of the file since the program last read or wrote it is kept: the change
  // goes on top of the file's values.
  Settings next = persist ? write_base() : current();
  change(next);
  next = clamped(std::move(next));
  // The file first, then the store, then the redraw: a redraw always sees the new value.
  std::optional<std::string> failure;
  if (persist) failure = write(next, &change);
  apply(window, std::move(next));
  if (failure) window.report_failure(*failure);
}

void write_unwritten(SettingsWindow& window) {
  if (!pending()) return;
  Settings next = clamped(write_base());
  (void)write(next, nullptr);
  if (!unwritten && !(next == current())) apply(window, std::move(next));
}

std::optional<std::string> unwritten_failure() {
  if (!pending()) return std::nullopt;
  return unwritten->failure;
}

void set_theme(SettingsWindow& window, Theme theme, bool persist) {
  update(window, persist, [theme](Settings& s) { s.theme = theme; });
}

// The changes below are kept by value: an unwritten one is applied again later.
void update_flag(SettingsWindow& window, const FlagSetter& setter, bool value, bool persist) {
  update(window, persist, [setter, value](Settings& s) { setter(s, value); });
}

void update_number(SettingsWindow& window, const NumberSetter& setter, float value, bool persist) {
  update(window, persist, [setter, value](Settings& s) { setter(s, value); });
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
  update(window, persist, [choice = std::move(choice)](Settings& s) {
    (choice.role == FontRole::Code ? s.code_font : s.ui_font) = choice.family;
  });
}

void set_icon_theme(SettingsWindow& window, std::optional<gui::SharedString> id, bool persist) {
  update(window, persist, [id = std::move(id)](Settings& s) { s.icon_theme = id; });
}

void clear_icon_theme(SettingsWindow& window) {
  update(window, true, [](Settings& s) { s.icon_theme = std::nullopt; });
}

}  // namespace settings
