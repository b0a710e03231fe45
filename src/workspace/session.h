// session.json: which projects had which files open with their cursors, the active tab,
// the expanded explorer folders, the interface zoom and the two panel flags. The reader
// is strict (any wrong type, duplicated key or missing required key makes the whole
// file unusable, which reads as the empty session); the writer writes pretty JSON in
// the object form through the atomic writer, setting an unusable old file aside first.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "workspace/folders.h"

namespace gui {
class App;
}

namespace workspace {

class Project;

// How often the window looks whether its session changed, and writes it when it did.
inline constexpr std::chrono::nanoseconds kSessionSaveInterval = std::chrono::milliseconds(2000);

// One open tab: its file and the cursor's line and byte column.
struct OpenFile {
  std::filesystem::path path;
  uint64_t row = 0;
  uint64_t col = 0;
};

// One project's record.
struct ProjectSession {
  std::filesystem::path root;
  std::vector<OpenFile> files;
  std::optional<std::filesystem::path> active_file;
  std::vector<std::filesystem::path> expanded;  // sorted by components

  // Same length and, pair by pair, equal paths (by components) and cursors.
  static bool list_eq(const std::vector<ProjectSession>& a, const std::vector<ProjectSession>& b);
};

// The whole file.
struct Session {
  // Paths of open tabs and expanded folders: a thousand of each take about 300 KB. A
  // larger file is refused unread, and one at the cap parses in well under half a second.
  static constexpr size_t kMaxFileBytes = size_t{1} << 20;

  std::optional<int32_t> zoom;
  std::optional<bool> panel_open;
  std::optional<bool> assistant_open;
  std::vector<ProjectSession> projects;

  static std::optional<std::filesystem::path> path();
  // The empty session when the file is missing or unusable.
  static Session load();
  static Result<Session> parse(std::string_view text);
  std::optional<std::string> to_json() const;
  // Writes the file; false when nothing was written.
  static bool save(const Session& session);
  // The same, with the writer's error.
  static Result<void> write(const Session& session);
  // Writes one window's session into the file that every window of the account shares:
  // under the file's lock, the file is read again and only the records of projects whose
  // state this window changed since `base` (what it restored, or last wrote) are taken
  // from `mine`; the other windows' records stay as the file holds them, and a project
  // `base` has that `mine` no longer shows is dropped. False when nothing was written.
  static Result<void> save_merged(const Session& mine, const Session& base);
  // The records `save_merged` writes over `on_disk`.
  static Session merged(const Session& on_disk, const Session& mine, const Session& base);
  // The first record whose root equals `root` by components.
  const ProjectSession* project(const std::filesystem::path& root) const;
  // Same zoom, flags and project lists; the basis for skipping unchanged writes.
  bool same_as(const Session& other) const;
};

// A project's record: its tabs with a path, in tab order, the active tab's path and
// the expanded folders sorted.
ProjectSession to_session(const Project& project, const gui::App& app);

// Inserts into `expanded` each listed folder that exists as a directory now.
void restore_expanded(FolderSet& expanded, std::vector<std::filesystem::path> folders);

}  // namespace workspace
