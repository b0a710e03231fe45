// What a server could have read of the disk, as the program last saw it: the files under
// its root with their size, modification time and inode. A git operation (a pull, a
// switch, a discard, a stash) rewrites files without naming them; comparing the folder
// with this record afterwards finds what changed, appeared or went, so the server hears
// of those files as of the ones the program writes itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "lsp/file_watch.h"
#include "lsp/server.h"

namespace workspace::servers {

struct FileStamp {
  int64_t modified_ns = 0;
  uint64_t size = 0;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};
using FileStamps = std::map<std::string, FileStamp>;

// A walk stops after this many files: a server's root beyond it is not followed.
inline constexpr size_t kMaxStampedFiles = 20'000;

// The files under `root` that the project walk visits (hidden, build and dependency
// folders are passed over, as are links out of the root). Blocking: the background pool.
FileStamps stamp_files(const std::filesystem::path& root);

// What happened between two records, in path order.
std::vector<lsp::FileChange> changes_between(const FileStamps& before, const FileStamps& after);

// One server's record and the walk that renews it.
struct DiskView {
  std::optional<FileStamps> stamps;  // none until the first walk is back
  bool walking = false;
  bool again = false;  // asked for while walking
};

// Walks `root` on the background pool; once back, tells the server what changed since the
// last walk (nothing after the first) and keeps the new record.
void renew_disk_view(const std::shared_ptr<DiskView>& view,
                     gui::WeakEntity<lsp::LanguageServer> server, std::filesystem::path root,
                     gui::App& app);

}  // namespace workspace::servers
