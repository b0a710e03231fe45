// projects.txt, the sidebar's list of project folders: one line per project in sidebar
// order, "* " marking the active one, the root path, then TAB-separated "name=" and
// "icon=" fields. Read once when the workspace is built, rewritten whole (atomically)
// after every change to the list. A line naming a folder that is absent now (an unmounted
// disk, a network share) is not a project of this run but stays in the file as it was.
// Also the small text rules of project names and icons.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace workspace {

class Project;

// The name and icon a line of projects.txt gave a root.
struct ProjectCustom {
  std::optional<std::string> name;
  std::optional<std::string> icon;
  bool operator==(const ProjectCustom&) const = default;
};

// A line of projects.txt whose folder is not there: written back as read, after the
// first `after` projects of the list, until the folder is a project again.
struct AbsentProject {
  size_t after = 0;
  std::filesystem::path root;
  std::string line;
  bool operator==(const AbsentProject&) const = default;
};

// What projects.txt holds.
struct ProjectList {
  // A line per project: a thousand projects take a few hundred kilobytes. Larger files
  // are refused unread, so reading one at its cap stays within a start-up's budget.
  static constexpr size_t kMaxFileBytes = size_t{1} << 20;

  std::optional<size_t> active;
  std::vector<std::filesystem::path> roots;
  std::map<std::filesystem::path, ProjectCustom> custom;
  // Absolute roots that name no folder now; lines that name none in any other way
  // (relative, holding a NUL) are dropped.
  std::vector<AbsentProject> absent;

  // The file in the config folder; none when there is no config folder.
  static std::optional<std::filesystem::path> path();
  // None when there is no usable file (missing, unreadable, not UTF-8). Repeated folders
  // are dropped.
  static std::optional<ProjectList> load();
  static ProjectList parse(std::string_view text);
  // Whether a file's text is one to replace: UTF-8 without a byte-order mark, and empty
  // or naming at least one existing or absent folder. One that is not is set aside
  // before a write.
  static bool usable(std::string_view text);
  // Writes the list unless the file holds this text already; the writer's error on
  // failure. A file that exists but is not usable (or over 4 MiB) is first set aside as
  // "projects.txt.invalid".
  static Result<void> save(const std::vector<Project>& projects, std::optional<size_t> active,
                           const std::vector<AbsentProject>& absent = {});
  // The lines of `projects`, with those of `absent` in their places unless their folder
  // is one of the projects.
  static std::string to_text(const std::vector<Project>& projects, std::optional<size_t> active,
                             const std::vector<AbsentProject>& absent = {});
  static std::string line(const Project& project, bool active);
};

// The last component of a path as text (U+FFFD for invalid bytes), or the whole path
// when there is none ("/").
std::string path_label(const std::filesystem::path& path);

// Every control character (U+0000–U+001F, U+007F–U+009F) replaced by a space.
std::string controls_to_spaces(std::string_view text);

// "glyph:" or "logo:" followed by a name of the respective list, exactly.
bool is_glyph_icon(const std::vector<std::string_view>& names, std::string_view icon);
bool is_logo_icon(const std::vector<std::string_view>& names, std::string_view icon);
// True for the 47 icon values a project may carry.
bool name_in_list(std::string_view icon);

}  // namespace workspace
