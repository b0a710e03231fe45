/*
 * Yields the files of a project one at a time from an explicit stack, so a caller can stop at any
 * point. A popped file is returned, and a popped directory is listed by enter, which pushes its
 * children. Links and the start path are examined first to learn what they name. Entered folders
 * stay in a list that only grows, so the parent indices held by items and folders stay valid and
 * give the chain of ancestors used to detect cycles.
 */
#include "ai/tools/walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "ai/tools/project_paths.h"
#include "platform/listing.h"
#include "platform/paths.h"

namespace ai::tools {
namespace {

bool skipped_folder(const std::string& name) {
  return name.front() == '.' || name == "dist" || name == "target" || name == "__pycache__" ||
         name == "node_modules";
}

std::optional<std::string> real_path(const std::string& path) {
  // With a null buffer realpath allocates the result, so it has to be freed here once copied.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// The text of `path` below `base` (both canonical), or none.
std::optional<std::string> below(const std::string& path, const std::string& base) {
  if (path == base) return std::string();
  // The root folder already ends in a slash, so the general test below would look for a second
  // one.
  if (base == "/") return path.substr(1);
  // The slash check keeps /a/proj2 from counting as below /a/proj.
  if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
      path[base.size()] == '/')
    return path.substr(base.size() + 1);
  return std::nullopt;
}

std::string child_path(const std::string& folder, const char* name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

}  // namespace

ProjectWalk::ProjectWalk(const std::filesystem::path& root, const std::filesystem::path& start)
    : root_(canonical_root(root).native()) {
  // When resolving changes nothing, no link lies on the way, and display_of can skip realpath for
  // files reached without a link.
  std::optional<std::string> real = real_path(start.native());
  stack_.push_back(Item{start.native(), Kind::Unknown, real && *real == start.native(), -1});
}

bool ProjectWalk::inside_itself(const struct stat& st, int32_t parent) const {
  for (int32_t i = parent; i >= 0; i = folders_[static_cast<size_t>(i)].parent) {
    const Folder& f = folders_[static_cast<size_t>(i)];
    if (f.dev == st.st_dev && f.ino == st.st_ino) return true;
  }
  return false;
}

std::string ProjectWalk::display_of(const Item& item) const {
  std::optional<std::string> real =
      item.canonical ? std::optional(item.path) : real_path(item.path);
  const std::string& shown = real ? *real : item.path;
  if (auto rest = below(shown, root_)) return platform::to_slash(*rest);
  return platform::to_slash(shown);
}

void ProjectWalk::enter(const Item& item, const struct stat& st, bool canonical) {
  using Listed = platform::ListedEntry::Kind;
  // The index is taken before the push, so it names the folder about to be added; the children
  // carry it as their parent.
  const auto self = static_cast<int32_t>(folders_.size());
  folders_.push_back(Folder{st.st_dev, st.st_ino, item.parent});
  std::vector<std::pair<std::string, Kind>> entries;
  for (platform::ListedEntry& e : platform::list_folder(item.path)) {
    if (e.kind == Listed::Other) continue;  // FIFOs, sockets and devices are never read
    const Kind kind = e.kind == Listed::Directory ? Kind::Directory
                      : e.kind == Listed::File    ? Kind::File
                                                  : Kind::Link;
    if (kind == Kind::Directory && skipped_folder(e.name)) continue;
    entries.emplace_back(std::move(e.name), kind);
  }
  // The stack pops from its end, so names go in descending order: b is pushed before a, and a
  // comes out first.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [name, kind] : entries)
    stack_.push_back(
        Item{child_path(item.path, name.c_str()), kind, canonical && kind != Kind::Link, self});
}

std::optional<WalkEntry> ProjectWalk::next() {
  while (!stack_.empty()) {
    Item item = std::move(stack_.back());
    stack_.pop_back();
    if (item.kind == Kind::File) return WalkEntry{item.path, display_of(item)};
    struct stat st;
    if (item.kind == Kind::Directory) {
      if (::stat(item.path.c_str(), &st) == 0) enter(item, st, item.canonical);
      continue;
    }
    // A link or the start path: look at what it names.
    struct stat lst;
    // A dangling link or a missing start is still yielded, so callers must expect entries they
    // can't open.
    if (::lstat(item.path.c_str(), &lst) != 0 || ::stat(item.path.c_str(), &st) != 0)
      return WalkEntry{item.path, display_of(item)};
    if (S_ISLNK(lst.st_mode)) {
      std::optional<std::string> target = real_path(item.path);
      // Links that lead out of the project are not followed.
      if (!target || !below(*target, root_)) continue;
      item.canonical = false;
    }
    if (S_ISDIR(st.st_mode)) {
      // A link to a folder that encloses it, matched by device and inode, would otherwise be
      // walked without end.
      if (!inside_itself(st, item.parent)) enter(item, st, item.canonical);
    } else if (S_ISREG(st.st_mode)) {
      return WalkEntry{item.path, display_of(item)};
    }
  }
  return std::nullopt;
}

}  // namespace ai::tools
