/*
 * Turns the sidebar's projects into lines of text and back. load reads and checks the text and
 * hands it to parse, which lets parse_line sort each line into an existing root, an absent root or
 * nothing; one set of folder keys, shared by the lines of a parse, catches repeats. On the way
 * out, to_text merges the projects with the absent lines at their recorded places, and save writes
 * the result. Absent entries must stay in rising order of `after`, as parse makes them, because
 * to_text walks them once.
 */
#include "workspace/project_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <system_error>

#include "platform/dirs.h"
#include "platform/fs.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "workspace/folders.h"
#include "workspace/project.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

// Names without their prefix, as name_in_list needs them. The size must equal the number of names:
// a larger one would leave empty names at the end, and a bare "glyph:" would then pass. The
// project menu takes its choices from ui::icon's lists, so a name added here doesn't appear there
// by itself.
constexpr std::array<std::string_view, 23> kGlyphIcons = {
    "folder", "terminal",  "bot",      "brain",  "sparkles", "spark",   "zap",    "git-branch",
    "notes",  "file-text", "bookmark", "inbox",  "message",  "image",   "puzzle", "shield",
    "key",    "wrench",    "settings", "search", "history",  "at-sign", "pencil"};
constexpr std::array<std::string_view, 24> kLogoIcons = {
    "rust",   "python", "typescript", "javascript", "go",  "c",      "cpp", "csharp",
    "java",   "kotlin", "swift",      "ruby",       "php", "lua",    "zig", "haskell",
    "elixir", "dart",   "html",       "svelte",     "vue", "docker", "nix", "database"};

bool prefixed_name_in(const std::vector<std::string_view>& names, std::string_view prefix,
                      std::string_view icon) {
  if (!icon.starts_with(prefix)) return false;
  // The rest must equal a whole name, case included: "glyph:bot" passes, "glyph:bots" and
  // "glyph:Bot" don't.
  std::string_view rest = icon.substr(prefix.size());
  return std::find(names.begin(), names.end(), rest) != names.end();
}

// A path holding a NUL names no folder, though the system, reading only up to the NUL,
// would find one.
bool is_folder(const fs::path& path) {
  // With an error_code a failed lookup gives false instead of throwing.
  std::error_code ec;
  return path.native().find('\0') == std::string::npos && fs::is_directory(path, ec);
}

// One line of the file into the list; `kept` holds the roots kept so far, as folder keys.
void parse_line(std::string_view line, ProjectList& list, std::set<fs::path>& kept) {
  bool marked = false;
  // A mark on a line that turns out dropped or absent has no effect, since `active` is set only
  // once the root is in the list.
  if (line.size() >= 2 && line.starts_with("* ")) {
    marked = true;
    line.remove_prefix(2);
  }
  const size_t tab = line.find('\t');
  fs::path root(std::string(line.substr(0, tab)));
  // Looked up before the disk is asked: a list naming one folder on every line checks it
  // once.
  fs::path key = folder_key(root);
  if (kept.contains(key)) return;
  if (!is_folder(root)) {
    // An unmounted disk's project comes back with its name and icon once it is there.
    if (!root.is_absolute() || root.native().find('\0') != std::string::npos) return;
    kept.insert(std::move(key));
    // `line` has lost its "* " by now, so an absent project comes back without the mark. The
    // position is the number of roots so far: 2 means after the second project.
    list.absent.push_back({list.roots.size(), std::move(root), std::string(line)});
    return;
  }
  kept.insert(std::move(key));
  ProjectCustom custom;
  bool any = false;
  std::string_view rest = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  // Runs only when a tab followed the root. Unknown fields are skipped, a repeated one overwrites
  // the earlier, and "name=" with nothing after it sets an empty name rather than none.
  while (tab != std::string_view::npos) {
    const size_t next = rest.find('\t');
    std::string_view field = rest.substr(0, next);
    if (field.size() >= 5 && field.starts_with("name=")) {
      custom.name = std::string(field.substr(5));
      any = true;
    } else if (field.size() >= 5 && field.starts_with("icon=")) {
      custom.icon = std::string(field.substr(5));
      any = true;
    }
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  // Must come before `root` is moved into the list.
  if (any) list.custom[root] = std::move(custom);
  list.roots.push_back(std::move(root));
  if (marked) list.active = list.roots.size() - 1;
}

}  // namespace

std::optional<fs::path> ProjectList::path() {
  auto dir = platform::config_dir();
  if (!dir) return std::nullopt;
  return *dir / "projects.txt";
}

ProjectList ProjectList::parse(std::string_view text) {
  ProjectList list;
  std::set<fs::path> kept;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // A line ending in "\r\n" loses both characters; a last line without a newline keeps its "\r".
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    parse_line(line, list, kept);
  }
  return list;
}

std::optional<ProjectList> ProjectList::load() {
  auto file = path();
  if (!file) return std::nullopt;
  auto text = platform::read_file(*file, ProjectList::kMaxFileBytes);
  if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
  return parse(*text);
}

bool ProjectList::usable(std::string_view text) {
  // A byte-order mark would become part of the first root, which parse would then drop as
  // relative.
  if (!text::is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF")) return false;
  if (text.empty()) return true;
  ProjectList list = parse(text);
  return !list.roots.empty() || !list.absent.empty();
}

std::string ProjectList::line(const Project& project, bool active) {
  // An active project with both fields gives "* /src/api\tname=Api\ticon=logo:go" and a newline.
  std::string out = active ? "* " : "";
  out += text::to_utf8_lossy(project.root.native());
  if (project.custom_name) out += "\tname=" + *project.custom_name;
  if (project.icon) out += "\ticon=" + *project.icon;
  out += '\n';
  return out;
}

std::string ProjectList::to_text(const std::vector<Project>& projects, std::optional<size_t> active,
                                 const std::vector<AbsentProject>& absent) {
  std::set<fs::path> present;
  for (const Project& p : projects) present.insert(folder_key(p.root));
  std::string out;
  size_t next_absent = 0;
  // Writes the absent lines due before project `count`. With two projects and one absent entry
  // whose `after` is 1, nothing is due at 0, and at 1 the line goes between the two.
  auto absent_until = [&](size_t count) {
    for (; next_absent < absent.size() && absent[next_absent].after <= count; ++next_absent) {
      const AbsentProject& a = absent[next_absent];
      if (!present.contains(folder_key(a.root))) out += a.line + '\n';
    }
  };
  for (size_t i = 0; i < projects.size(); ++i) {
    absent_until(i);
    out += line(projects[i], active == i);
  }
  // Takes what is left, including entries whose `after` exceeds a list that has since shrunk.
  absent_until(SIZE_MAX);
  return out;
}

Result<void> ProjectList::save(const std::vector<Project>& projects, std::optional<size_t> active,
                               const std::vector<AbsentProject>& absent) {
  auto file = path();
  // Having no config folder counts as success, with nothing written.
  if (!file) return {};
  if (!platform::ensure_private_dir(file->parent_path()))
    return err("Can't write “projects.txt”: its folder can't be made.");
  const std::string text = to_text(projects, active, absent);
  // Each start saves the list; a flushed write of what is already there would only
  // cost the start-up its time.
  auto current = platform::read_file(*file, ProjectList::kMaxFileBytes);
  if (current && *current == text) return {};
  // The list the user had is kept beside the new one rather than lost to it.
  platform::set_aside_if_unusable(*file, ProjectList::kMaxFileBytes, usable);
  return platform::write_file_atomic(*file, text);
}

std::string path_label(const fs::path& path) {
  // "/a/b/" has an empty filename because of its trailing slash, so the parent "/a/b" gives "b".
  fs::path name = path.filename();
  if (name.empty()) name = path.parent_path().filename();
  if (name.empty()) return text::to_utf8_lossy(path.native());
  return text::to_utf8_lossy(name.native());
}

std::string controls_to_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const text::Decoded d = text::decode_at(text, i);
    const char32_t c = d.code_point;
    // One space per character, not per byte: U+0085 takes two bytes in UTF-8 and becomes a single
    // space.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      out += ' ';
    } else {
      out.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

bool is_glyph_icon(const std::vector<std::string_view>& names, std::string_view icon) {
  return prefixed_name_in(names, "glyph:", icon);
}

bool is_logo_icon(const std::vector<std::string_view>& names, std::string_view icon) {
  return prefixed_name_in(names, "logo:", icon);
}

bool name_in_list(std::string_view icon) {
  static const std::vector<std::string_view> glyphs(kGlyphIcons.begin(), kGlyphIcons.end());
  static const std::vector<std::string_view> logos(kLogoIcons.begin(), kLogoIcons.end());
  return is_glyph_icon(glyphs, icon) || is_logo_icon(logos, icon);
}

}  // namespace workspace
