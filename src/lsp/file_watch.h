// Files changed on disk behind a server's back. A server reads the files no editor has
// open from the disk and keeps what it read; when the program itself rewrites one (a
// rename's edits, a project replace, an agent's write, a git operation), the server must
// hear of it or it goes on reporting errors against the old text. Servers say which
// files they want to hear of by registering watchers ("workspace/didChangeWatchedFiles"
// through "client/registerCapability"): glob patterns, each with the kinds of change it
// asks for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/json.h"

namespace re2 {
class RE2;
}

namespace lsp {

// The protocol's FileChangeType.
enum class FileChangeType : uint8_t { Created = 1, Changed = 2, Deleted = 3 };

// One file the program created, changed or deleted on disk.
struct FileChange {
  std::filesystem::path path;
  FileChangeType type = FileChangeType::Changed;
  bool operator==(const FileChange&) const = default;
};

// A glob as servers write them: "*" and "?" within a path segment, "**" across segments,
// "{a,b}" alternatives and "[a-z]" or "[!a]" classes. None when it doesn't compile.
class GlobPattern {
 public:
  static std::optional<GlobPattern> compile(std::string_view pattern);
  // `path` with "/" between its segments.
  bool matches(std::string_view path) const;

 private:
  std::shared_ptr<const re2::RE2> expression_;
};

// The watchers the server registered, by registration id.
class FileWatchers {
 public:
  // Takes the "workspace/didChangeWatchedFiles" registrations of a
  // "client/registerCapability" request; others are passed over.
  void register_from(const Json& params);
  // Drops the registrations an "client/unregisterCapability" request names.
  void unregister_from(const Json& params);
  bool empty() const { return registrations_.empty(); }
  // Whether a registered watcher asks for this change. A pattern that is a plain string
  // is matched against the absolute path, and when it is relative, also against the
  // path below `root`; a relative pattern against the path below its base folder.
  bool wants(const FileChange& change, const std::filesystem::path& root) const;

 private:
  struct Watcher {
    GlobPattern glob;
    std::optional<std::filesystem::path> base;
    bool relative = false;  // a plain pattern that doesn't start at the root
    uint8_t kinds = 7;      // WatchKind: 1 create, 2 change, 4 delete
  };
  static std::optional<Watcher> read_watcher(const Json& value);
  std::map<std::string, std::vector<Watcher>> registrations_;
};

// The params of "workspace/didChangeWatchedFiles": {"changes": [{"uri", "type"}, …]}.
Json did_change_watched_files_params(const std::vector<FileChange>& changes);

}  // namespace lsp
