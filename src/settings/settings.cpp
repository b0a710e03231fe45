#include "settings/settings.h"

#include <mutex>
#include <string>
#include <type_traits>

#include "core/shared_store.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "settings/settings_file.h"

namespace settings {
namespace {

// The process's one settings value; the defaults until `load` runs.
constinit core::SharedStore<Settings> SETTINGS;

// settings.json as this process last read or wrote it (text none: there was no file),
// so that a write can tell a hand edit made since from its own last state.
struct KnownFile {
  std::filesystem::path path;
  std::optional<std::string> text;
};
std::mutex known_mutex;
std::optional<KnownFile> known;

void remember(const std::filesystem::path& path, std::optional<std::string> text) {
  std::lock_guard lock(known_mutex);
  known = KnownFile{path, std::move(text)};
}

// The file's text now; none when there is no readable file.
std::optional<std::string> text_on_disk(const std::filesystem::path& path) {
  auto text = platform::read_file(path, kMaxFileBytes);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

template <Ranged T>
T clamp_to(T value, Range range) {
  // A NaN fails both comparisons with the bounds and would slip past std::clamp.
  if (!(value >= range.min)) return static_cast<T>(range.min);
  return value > range.max ? static_cast<T>(range.max) : value;
}

}  // namespace

Settings clamped(Settings s) {
  for_each_record([&s](const auto& record) {
    auto& value = s.*record.field;
    if constexpr (Ranged<std::remove_reference_t<decltype(value)>>) {
      if (record.range) value = clamp_to(value, *record.range);
    }
  });
  return s;
}

std::optional<std::filesystem::path> settings_path() {
  auto dir = platform::config_dir();
  if (!dir) return std::nullopt;
  return *dir / "settings.json";
}

void load() {
  const auto path = settings_path();
  std::optional<Settings> from_file;
  if (path) {
    std::optional<std::string> text = text_on_disk(*path);
    if (text) from_file = parse_settings(*text);
    remember(*path, std::move(text));
  }
  SETTINGS.replace(clamped(from_file.value_or(Settings{})));
}

std::optional<Settings> changed_on_disk() {
  const auto path = settings_path();
  if (!path) return std::nullopt;
  std::optional<std::string> text = text_on_disk(*path);
  if (!text) return std::nullopt;
  {
    std::lock_guard lock(known_mutex);
    if (known && known->path == *path && known->text == text) return std::nullopt;
  }
  std::optional<Settings> from_file = parse_settings(*text);
  if (!from_file) return std::nullopt;
  return clamped(std::move(*from_file));
}

Settings current() {
  return SETTINGS.get();
}

Result<void> save(const Settings& s) {
  const auto path = settings_path();
  if (!path) return {};
  // A folder that cannot be made shows up as the failed write that follows.
  (void)platform::ensure_private_dir(path->parent_path());
  // A settings.json that exists but cannot be used would be lost to this write, so it is
  // moved aside first; the user can get their values back from it.
  platform::set_aside_if_unusable(
      *path, kMaxFileBytes, [](std::string_view text) { return parse_settings(text).has_value(); });
  // Keys this version does not own (a newer version's option, a note) stay in the file.
  std::string text = render_settings(s, text_on_disk(*path).value_or(""));
  ORV_TRY(platform::write_file_atomic(*path, text));
  remember(*path, std::move(text));
  return {};
}

void replace_current(Settings s) {
  SETTINGS.replace(std::move(s));
}

}  // namespace settings
