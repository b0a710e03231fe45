#include "workspace/git_refresh.h"

#include "ai/tools/project_paths.h"
#include "editor/file_path.h"
#include "git/reads.h"
#include "git/repository.h"
#include "git/signatures.h"
#include "platform/process_memory.h"

namespace workspace {

namespace fs = std::filesystem;

namespace project {

GitFileStatus change_index(const fs::path& root, const std::vector<git::ChangedFile>& files) {
  GitFileStatus status;
  for (const git::ChangedFile& file : files) {
    status.kinds[file.path] = file.kind;
    for (fs::path folder = file.path.parent_path();; folder = folder.parent_path()) {
      if (editor::same_file_path(folder, root) || !ai::tools::path_within(folder, root)) break;
      // Its ancestors came in with it.
      if (!status.changed_folders.insert(folder).second) break;
      if (folder == folder.parent_path()) break;
    }
  }
  return status;
}

GitRead read_kind(bool answered, const fs::path& root) {
  if (answered) return GitRead::Repository;
  return git::repository_on_disk(root) ? GitRead::Failed : GitRead::NotRepository;
}

GitRefresh read_git_state(const fs::path& root, uint64_t generation) {
  GitRefresh result{root, generation, std::nullopt, std::nullopt, nullptr};
  // git's folders are asked again when the agent next changes a file.
  git::forget_git_folders(root);
  std::optional<std::vector<git::ChangedFile>> files = git::changed_files(root);
  result.read = read_kind(files.has_value(), root);
  result.status =
      std::make_shared<const GitFileStatus>(files ? change_index(root, *files) : GitFileStatus{});
  result.branch = git::current_branch(root);
  // A git that failed on the status fails on the totals too; it is not asked again.
  if (files) result.totals = git::change_totals(root);
  if (files) result.untrusted = git::untrusted_commands(root);
  // The totals read every new file: what they held goes back to the system.
  platform::return_free_memory();
  return result;
}

GitDataLoad read_git_data(const fs::path& root) {
  GitDataLoad load{root, git::repo_info(root), git::changed_files(root)};
  load.read = read_kind(load.files.has_value(), root);
  if (load.files) load.stage_all_files = git::files_to_stage_all(root, *load.files);
  return load;
}

}  // namespace project

bool RepositoryProbe::read() {
  bool moved = false;
  if (changes) {
    // No answer is a state too: it is read in full once, not on every pass.
    found_changes = git::change_signature(root).value_or(0);
    moved = found_changes != known_changes;
  }
  if (head) {
    found_head = git::head_signature(root);
    moved = moved || found_head != known_head;
  }
  return moved;
}

}  // namespace workspace
