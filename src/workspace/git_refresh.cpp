#include "workspace/git_refresh.h"

#include "ai/tools/project_paths.h"
#include "editor/editor.h"
#include "workspace/orvane.h"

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
  std::optional<std::vector<git::ChangedFile>> files = git::changed_files(root);
  result.read = read_kind(files.has_value(), root);
  result.status =
      std::make_shared<const GitFileStatus>(files ? change_index(root, *files) : GitFileStatus{});
  result.branch = git::current_branch(root);
  // A git that failed on the status fails on the totals too; it is not asked again.
  if (files) result.totals = git::change_totals(root);
  return result;
}

GitDataLoad read_git_data(const fs::path& root) {
  GitDataLoad load{root, git::repo_info(root), git::changed_files(root)};
  load.read = read_kind(load.files.has_value(), root);
  return load;
}

}  // namespace project

void Orvane::start_git_refresh(const fs::path& root, gui::Context<Orvane>& cx) {
  GitGenerations& generations = git_generations[root];
  // One at a time per root: a refresh asked for meanwhile runs once, after it.
  if (generations.running) {
    generations.again = true;
    return;
  }
  generations.running = true;
  const uint64_t generation = ++generations.started;
  cx.spawn([root, generation](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
      auto job =
          app.background([root, generation] { return project::read_git_state(root, generation); });
      GitRefresh result = co_await job;
      weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
        self.apply_git_refresh(std::move(result), cx);
      });
    }).detach();
}

void Orvane::apply_git_refresh(GitRefresh result, gui::Context<Orvane>& cx) {
  GitGenerations& generations = git_generations[result.root];
  if (result.generation == generations.started) generations.running = false;
  auto it = std::find_if(projects.begin(), projects.end(), [&](const Project& p) {
    return editor::same_file_path(p.root, result.root);
  });
  if (it == projects.end()) return;
  if (!generations.running && generations.again) {
    generations.again = false;
    start_git_refresh(result.root, cx);
  }
  if (result.generation <= generations.applied) return;
  generations.applied = result.generation;
  const std::shared_ptr<const GitFileStatus>& old_status = git_file_status[result.root];
  const bool same = it->branch == result.branch && it->change_totals == result.totals &&
                    it->git_read == result.read && old_status && result.status &&
                    *old_status == *result.status;
  if (same) return;  // nothing to redraw
  it->branch = std::move(result.branch);
  it->change_totals = result.totals;
  it->git_read = result.read;
  git_file_status[result.root] = std::move(result.status);
  cx.notify();
}

void Orvane::refresh_history(gui::Context<Orvane>& cx) {
  refresh_changes(cx);
  const Project* p = active();
  if (!p) {
    git_changes = GitChanges{GitChanges::State::NoProject, {}};
    git_view.repo = {};
    git_panel_task = {};
    git_panel_load = {};
    return;
  }
  // A load of this root under way is followed by one more rather than replaced: the
  // git it waits for keeps running whether or not anyone waits for its answer.
  if (git_panel_load.root && editor::same_file_path(*git_panel_load.root, p->root)) {
    git_panel_load.again = true;
    return;
  }
  git_panel_load = GitPanelLoad{p->root, false};
  git_panel_task =
      cx.spawn([root = p->root](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
        GitDataLoad load = co_await app.background([root] { return project::read_git_data(root); });
        weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
          self.apply_git_data(std::move(load), cx);
        });
      });
}

}  // namespace workspace
