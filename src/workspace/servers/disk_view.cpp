/*
 * Stamps the regular files under a root and merges two such records into a list of changes. A
 * renewal walks on the background pool, compares the result with the stored record, tells the
 * server, and then stores the new record. The shared view carries the state between walks, so
 * requests made while one runs fold into a single further walk.
 */
#include "workspace/servers/disk_view.h"

#include <sys/stat.h>

#include "ai/tools/walk.h"
#include "workspace/servers/lsp_host.h"

namespace workspace::servers {

namespace fs = std::filesystem;

FileStamps stamp_files(const fs::path& root) {
  FileStamps stamps;
  ai::tools::ProjectWalk walk(root, root);
  while (stamps.size() < kMaxStampedFiles) {
    std::optional<ai::tools::WalkEntry> entry = walk.next();
    if (!entry) break;
    struct stat st;
    // A file that vanished since the walk listed it fails here and stays out of the record, so the
    // next comparison reports it as deleted.
    if (::stat(entry->path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    stamps.emplace(
        std::move(entry->path),
        FileStamp{static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                  static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_ino)});
  }
  return stamps;
}

std::vector<lsp::FileChange> changes_between(const FileStamps& before, const FileStamps& after) {
  std::vector<lsp::FileChange> changes;
  auto old = before.begin();
  auto now = after.begin();
  while (old != before.end() || now != after.end()) {
    // Both maps are sorted by path, so one pass is enough: with a, c before and b, c after, a is
    // Deleted, b is Created, and c is compared by its stamp.
    if (now == after.end() || (old != before.end() && old->first < now->first)) {
      changes.push_back({old->first, lsp::FileChangeType::Deleted});
      ++old;
    } else if (old == before.end() || now->first < old->first) {
      changes.push_back({now->first, lsp::FileChangeType::Created});
      ++now;
    } else {
      if (old->second != now->second) changes.push_back({now->first, lsp::FileChangeType::Changed});
      ++old;
      ++now;
    }
  }
  return changes;
}

namespace {

// The view is held by value, so it outlives a registry entry removed during the walk.
gui::Task<> walk_and_tell(std::shared_ptr<DiskView> view,
                          gui::WeakEntity<lsp::LanguageServer> server, fs::path root,
                          gui::App& app) {
  // The job gets its own copy of `root`, as a repeated walk needs it afterwards.
  auto job = app.background([root] { return stamp_files(root); });
  FileStamps after = co_await job;
  view->walking = false;
  if (view->stamps) {
    if (auto alive = server.upgrade())
      tell_servers_of_changes({*alive}, changes_between(*view->stamps, after), app);
  }
  view->stamps = std::move(after);
  if (std::exchange(view->again, false)) renew_disk_view(view, std::move(server), root, app);
}

}  // namespace

void renew_disk_view(const std::shared_ptr<DiskView>& view,
                     gui::WeakEntity<lsp::LanguageServer> server, fs::path root, gui::App& app) {
  if (view->walking) {
    view->again = true;
    return;
  }
  view->walking = true;
  auto task = walk_and_tell(view, std::move(server), std::move(root), app);
  task.start();
  std::move(task).detach();
}

}  // namespace workspace::servers
