/*
 * Turns the subfolders of the extensions folder into shared, immutable records and answers icon
 * questions from what the scan noted. `reload` builds a complete new list without holding the lock
 * and then swaps it in, so readers see either the old list or the new one. `installed` and
 * `active_icon_theme` take the lock shared and hand out shared pointers, which stay valid after a
 * later `reload` drops the entries from the list. Until the first `reload` the list is empty and
 * no theme is active. The icon lookups work on one theme's own tables and take no lock.
 */
#include "extensions/installed.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "core/ascii.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "settings/settings.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace extensions {

namespace fs = std::filesystem;

namespace {

// Guards the list returned by `installed_list`: shared for reading, exclusive for the swap in
// `reload`.
std::shared_mutex& installed_lock() {
  static std::shared_mutex lock;
  return lock;
}

InstalledList& installed_list() {
  static InstalledList list;
  return list;
}

// Lookups lower-case the name they search for, so the manifest's keys must be lowered too or a key
// such as "Makefile" would never match. Keys that differ only in case collapse into one, and which
// icon remains is unspecified.
std::unordered_map<std::string, std::string> lower_keys(
    const std::unordered_map<std::string, std::string>& table) {
  std::unordered_map<std::string, std::string> out;
  for (const auto& [key, icon] : table) out[core::ascii_lower(key)] = icon;
  return out;
}

// True when `inner` lies inside `outer` once links and ".." are resolved.
bool stays_inside(const fs::path& inner, const fs::path& outer) {
  // The comparison goes component by component, so "/x/ab" doesn't count as inside "/x/a", as a
  // plain string prefix test would have it. A path that can't be resolved counts as outside.
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  // Reaching the end of `b` means that all of its components open `a`; equal paths pass as well.
  auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end == b.end();
}

// A folder that is missing or can't be read gives an empty set, and an error midway keeps the
// names found so far. The ending is matched in lower case only: "rust.svg" gives "rust", while
// "rust.SVG" is skipped.
std::unordered_set<std::string> icons_in(const fs::path& dir) {
  std::unordered_set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = text::to_utf8_lossy(it->path().filename().string());
    if (name.ends_with(".svg")) names.insert(name.substr(0, name.size() - 4));
  }
  return names;
}

IconTheme build_theme(const IconsManifest& m, const fs::path& dir) {
  // The values are matched to the fields of `IconTheme` by position. Several neighbours share a
  // type, so reordering the fields there without doing the same here would still compile and mix
  // them up.
  IconTheme theme{m.directory,
                  m.open_suffix,
                  m.file,
                  m.folder,
                  lower_keys(m.file_names),
                  lower_keys(m.file_extensions),
                  lower_keys(m.folder_names),
                  dir / m.directory,
                  {}};
  // An icon folder that leads out of the extension (absolute, "..", a link) shows
  // nothing, so a theme can't make the editor read files elsewhere.
  if (stays_inside(theme.icon_dir, dir)) theme.available = icons_in(theme.icon_dir);
  return theme;
}

}  // namespace

// The gate for the lookups below: an icon has a path only if the scan saw its file. Names in
// `available` are bare file names, so a manifest icon containing "/" finds nothing.
std::optional<fs::path> IconTheme::path_of(const std::string& icon) const {
  if (!available.contains(icon)) return std::nullopt;
  return icon_dir / (icon + ".svg");
}

// Tries the icon mapped from the full name or an ending, then the built-in icon's name, then the
// theme's general file icon. A full-name match wins over endings: with "package.json" and "json"
// both mapped, "app/package.json" takes the first.
std::optional<fs::path> IconTheme::file_icon(std::string_view name,
                                             std::string_view builtin) const {
  const size_t slash = name.rfind('/');
  const std::string lookup =
      core::ascii_lower(slash == std::string_view::npos ? name : name.substr(slash + 1));
  std::optional<std::string> mapped;
  if (auto it = file_names.find(lookup); it != file_names.end()) {
    mapped = it->second;
  } else {
    // The longest ending first: "index.d.ts" tries "d.ts" before "ts".
    for (size_t dot = lookup.find('.'); dot != std::string::npos && !mapped;
         dot = lookup.find('.', dot + 1))
      if (auto hit = file_extensions.find(lookup.substr(dot + 1)); hit != file_extensions.end())
        mapped = hit->second;
  }
  // A mapped icon without a file on disk doesn't end the search; the fallbacks still get their
  // turn.
  if (mapped)
    if (auto p = path_of(*mapped)) return p;
  if (auto p = path_of(std::string(builtin))) return p;
  return path_of(file);
}

// Settles on a closed icon name first and only then looks for its open form. Unlike `file_icon`,
// it doesn't cut `name` at a "/", so callers pass the bare folder name.
std::optional<fs::path> IconTheme::folder_icon(std::string_view name, bool open,
                                               std::string_view builtin) const {
  const std::string lookup = core::ascii_lower(name);
  std::string chosen = folder;
  if (auto it = folder_names.find(lookup);
      it != folder_names.end() && available.contains(it->second))
    chosen = it->second;
  else if (available.contains(std::string(builtin)))
    chosen = std::string(builtin);
  // With the suffix "_open", an open folder mapped to "src" tries "src_open" and falls back to
  // "src" when the theme has no open picture.
  if (open)
    if (auto p = path_of(chosen + open_suffix)) return p;
  return path_of(chosen);
}

// Prefers a dedicated icon, "root_open" under the default suffix, and otherwise shows the root
// like an ordinary open folder.
std::optional<fs::path> IconTheme::root_icon() const {
  if (auto p = path_of("root" + open_suffix)) return p;
  return folder_icon("", true, "folder");
}

std::optional<fs::path> extensions_dir() {
  auto data = platform::data_dir();
  if (!data) return std::nullopt;
  return *data / "extensions";
}

std::optional<InstalledExtension> load_extension(const fs::path& dir) {
  auto manifest = read_manifest(dir);
  if (!manifest) return std::nullopt;
  InstalledExtension ext{std::move(*manifest), dir, std::nullopt, std::nullopt};
  // The source note is optional: a missing or non-UTF-8 file leaves `source` empty and the
  // extension still loads.
  if (auto source = platform::read_file(dir / ".source"); source && text::is_valid_utf8(*source))
    ext.source = std::string(text::trim(*source));
  if (ext.manifest.icons) ext.icons = build_theme(*ext.manifest.icons, dir);
  return ext;
}

void reload() {
  InstalledList list;
  if (auto dir = extensions_dir()) {
    std::error_code ec;
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = text::to_utf8_lossy(it->path().filename().string());
      // Dot entries are skipped before anything in them is read.
      if (name.starts_with(".")) continue;
      if (auto ext = load_extension(it->path()))
        list.push_back(std::make_shared<const InstalledExtension>(std::move(*ext)));
    }
  }
  // Each lower-cased name is computed once and carried as the sort key, so "Alpha" and "alpha"
  // sort together. Equal names keep the order in which the folder listed them.
  std::vector<std::pair<std::string, std::shared_ptr<const InstalledExtension>>> keyed;
  for (auto& ext : list) keyed.emplace_back(text::to_lower(ext->manifest.name), ext);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  list.clear();
  for (auto& [key, ext] : keyed) list.push_back(std::move(ext));
  // Taken only after the disk work, so readers wait just for the swap. `lock` is declared after
  // `list` and so is released first; the old entries are let go outside the lock.
  std::unique_lock lock(installed_lock());
  installed_list().swap(list);
}

InstalledList installed() {
  std::shared_lock lock(installed_lock());
  return installed_list();
}

std::shared_ptr<const InstalledExtension> active_icon_theme() {
  // The setting is copied out before the list lock is taken, so the two accesses don't nest.
  const auto id = settings::current().icon_theme;
  if (!id) return nullptr;
  std::shared_lock lock(installed_lock());
  for (const auto& ext : installed_list())
    if (ext->icons && ext->manifest.id == std::string_view(*id)) return ext;
  return nullptr;
}

}  // namespace extensions
