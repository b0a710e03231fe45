#include "settings/settings.h"

#include "core/shared_store.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "settings/settings_file.h"

namespace settings {
namespace {

// The process's one settings value; the defaults until `load` runs.
constinit core::SharedStore<Settings> SETTINGS;

float clamp_size(float size) {
  // A NaN fails both comparisons with the bounds and would slip past std::clamp.
  if (!(size >= kMinFontSize)) return kMinFontSize;
  return size > kMaxFontSize ? kMaxFontSize : size;
}

std::optional<Settings> read_settings_file(const std::filesystem::path& path) {
  auto text = platform::read_file(path, kMaxFileBytes);
  if (!text) return std::nullopt;
  return parse_settings(*text);
}

// A settings.json that exists but cannot be used would be lost to the next write, so it
// is moved aside first; the user can get their values back from it.
void set_aside_if_unusable(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  if (!read_settings_file(path)) platform::set_aside_invalid(path);
}

}  // namespace

Settings clamped(Settings s) {
  if (s.opacity < kMinOpacity) s.opacity = kMinOpacity;
  if (s.opacity > kMaxOpacity) s.opacity = kMaxOpacity;
  s.editor_font_size = clamp_size(s.editor_font_size);
  s.terminal_font_size = clamp_size(s.terminal_font_size);
  return s;
}

std::optional<std::filesystem::path> settings_path() {
  auto dir = platform::config_dir();
  if (!dir) return std::nullopt;
  return *dir / "settings.json";
}

void load() {
  const auto path = settings_path();
  std::optional<Settings> from_file = path ? read_settings_file(*path) : std::nullopt;
  SETTINGS.replace(clamped(from_file.value_or(Settings{})));
}

Settings current() {
  return SETTINGS.get();
}

void save(const Settings& s) {
  const auto path = settings_path();
  if (!path) return;
  // A folder that cannot be made shows up as a failed write, which is silent too.
  (void)platform::ensure_private_dir(path->parent_path());
  set_aside_if_unusable(*path);
  (void)platform::write_file_atomic(*path, render_settings(s));
}

void replace_current(Settings s) {
  SETTINGS.replace(std::move(s));
}

}  // namespace settings
