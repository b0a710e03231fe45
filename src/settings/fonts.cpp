/*
 * Settles which font families code and interface are drawn in. init_fonts() fills a process-wide
 * list of installed families, then picks the two defaults from it, once. code_font() and ui_font()
 * answer with the user's setting when that list holds it and with the default otherwise, so a
 * later refresh can change their answers while the defaults stay.
 */
#include "settings/fonts.h"

#include <algorithm>
#include <span>
#include <utility>

#include "core/shared_store.h"
#include "platform/fonts.h"
#include "settings/settings.h"
#include "text/unicode.h"

namespace settings {

constinit FontDefaultsCell FONT_DEFAULTS;

namespace {

constinit core::SharedStore<std::vector<gui::SharedString>> INSTALLED_FONTS;

// In order of preference: with Consolas and DejaVu Sans Mono both installed, Consolas is taken.
// Names must match exactly, case included.
constexpr std::string_view kCodeCandidates[] = {
    "Cascadia Mono",    "Cascadia Code",   "Consolas",      "JetBrains Mono",
    "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"};
constexpr std::string_view kUiCandidates[] = {"Segoe UI", "Inter", "Noto Sans", "DejaVu Sans"};

class SystemFonts final : public FontSource {
 public:
  std::vector<std::string> families() const override { return platform::installed_font_families(); }
  std::string generic_family(std::string_view generic) const override {
    return platform::generic_font_family(generic);
  }
};

bool contains_exactly(const std::vector<gui::SharedString>& families, std::string_view name) {
  return std::any_of(families.begin(), families.end(),
                     [&](const gui::SharedString& f) { return f.view() == name; });
}

// The first candidate installed, else the family the system gives for `generic` (or
// the generic name itself, which the text system resolves when it draws).
gui::SharedString first_installed(const std::vector<gui::SharedString>& installed,
                                  std::span<const std::string_view> candidates,
                                  const FontSource& source, std::string_view generic) {
  for (std::string_view candidate : candidates) {
    if (contains_exactly(installed, candidate)) return gui::SharedString(candidate);
  }
  std::string resolved = source.generic_family(generic);
  return gui::SharedString(resolved.empty() ? std::string(generic) : std::move(resolved));
}

// The family to draw with: the setting when it is installed, else `fallback`.
gui::SharedString effective_family(const std::optional<gui::SharedString>& setting,
                                   gui::SharedString fallback) {
  // A setting that is not installed is passed over, not erased, so it takes effect again once a
  // refresh lists the family.
  if (setting && INSTALLED_FONTS.read(
                     [&](const auto& list) { return contains_exactly(list, setting->view()); })) {
    return *setting;
  }
  return fallback;
}

}  // namespace

const FontSource& system_fonts() {
  static const SystemFonts fonts;
  return fonts;
}

bool FontDefaultsCell::set(FontDefaults defaults) {
  auto* fresh = new FontDefaults(std::move(defaults));
  const FontDefaults* expected = nullptr;
  // The first caller publishes its value; a later one fails the exchange, deletes its own copy and
  // gets false. The ordering pairs with the acquire load in get(), so a reader that sees the
  // pointer sees the finished object.
  if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
  delete fresh;
  return false;
}

std::optional<FontDefaults> FontDefaultsCell::get() const {
  const FontDefaults* value = value_.load(std::memory_order_acquire);
  if (!value) return std::nullopt;
  return *value;
}

FontDefaults FontDefaultsCell::get_or_unset_defaults() const {
  return get().value_or(
      FontDefaults{gui::SharedString(kUnsetCodeDefault), gui::SharedString(kUnsetUiDefault)});
}

std::vector<gui::SharedString> sorted_families(const std::vector<std::string>& reported) {
  std::vector<std::pair<std::string, const std::string*>> keyed;
  for (const std::string& name : reported) {
    // The lower-case key serves the sorting alone. The pointer refers to the caller's string,
    // which outlives this list and keeps the spelling to return.
    if (!name.starts_with('.')) keyed.emplace_back(text::to_lower(name), &name);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<gui::SharedString> families;
  for (const auto& [key, name] : keyed) {
    // Compares with the last name kept: {"Inter", "arial", "Inter"} gives arial, Inter, while
    // names that differ in case both stay.
    if (families.empty() || families.back().view() != *name) families.emplace_back(*name);
  }
  return families;
}

FontDefaults choose_font_defaults(const std::vector<gui::SharedString>& installed,
                                  const FontSource& source) {
  return FontDefaults{first_installed(installed, kCodeCandidates, source, "monospace"),
                      first_installed(installed, kUiCandidates, source, "sans-serif")};
}

void refresh_installed_fonts(const FontSource& source) {
  INSTALLED_FONTS.replace(sorted_families(source.families()));
}

void init_fonts(const FontSource& source) {
  // The list comes first, since the defaults are chosen from it. A repeated call still refreshes
  // it but leaves the defaults alone.
  refresh_installed_fonts(source);
  if (FONT_DEFAULTS.get()) return;
  FONT_DEFAULTS.set(choose_font_defaults(installed_fonts(), source));
}

std::vector<gui::SharedString> installed_fonts() {
  return INSTALLED_FONTS.get();
}

gui::SharedString code_font() {
  // The setting is read at each call, so nothing needs to be told when it changes. Before
  // init_fonts() has run, the fallback is the unset default.
  return effective_family(current().code_font, FONT_DEFAULTS.get_or_unset_defaults().code);
}

gui::SharedString ui_font() {
  return effective_family(current().ui_font, FONT_DEFAULTS.get_or_unset_defaults().ui);
}

}  // namespace settings
