// The walk of a project folder that find_files and search run: depth first, each
// folder's entries in ascending byte order of their names, skipping hidden folders and
// build or dependency folders. It never follows a link out of the project, never enters
// a folder it is already inside, and passes over FIFOs, sockets and devices.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ai::tools {

// One candidate file of the walk.
struct WalkEntry {
  std::string path;     // as reached from the start
  std::string display;  // relative to the project root with "/", else the whole path
};

// A walk from one start path; `next` yields its candidates one by one.
class ProjectWalk {
 public:
  ProjectWalk(const std::filesystem::path& root, const std::filesystem::path& start);

  // The next candidate file, or none when the walk is over.
  std::optional<WalkEntry> next();

 private:
  enum class Kind : uint8_t { Unknown, Directory, File, Link };
  struct Item {
    std::string path;
    Kind kind;
    bool canonical;  // no link on the way from the root: the path is its own canonical form
    int32_t parent;  // the folder it was found in (index into `folders_`), or -1
  };
  struct Folder {
    dev_t dev;
    ino_t ino;
    int32_t parent;
  };

  void enter(const Item& item, const struct stat& st, bool canonical);
  bool inside_itself(const struct stat& st, int32_t parent) const;
  std::string display_of(const Item& item) const;

  std::string root_;  // canonical project root
  std::vector<Item> stack_;
  std::vector<Folder> folders_;
};

}  // namespace ai::tools
