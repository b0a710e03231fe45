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

GitRefresh read_git_state(const fs::path& root, uint64_t generation) {
  GitRefresh result{root, generation, std::nullopt, std::nullopt, nullptr};
  std::optional<std::vector<git::ChangedFile>> files = git::changed_files(root);
  result.status =
      std::make_shared<const GitFileStatus>(files ? change_index(root, *files) : GitFileStatus{});
  result.branch = git::current_branch(root);
  result.totals = git::change_totals(root);
  return result;
}

}  // namespace project

void Orvane::start_git_refresh(const fs::path& root, gui::Context<Orvane>& cx) {
  const uint64_t generation = ++git_generations[root].started;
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
  auto it = std::find_if(projects.begin(), projects.end(), [&](const Project& p) {
    return editor::same_file_path(p.root, result.root);
  });
  if (it == projects.end()) return;
  GitGenerations& generations = git_generations[result.root];
  if (result.generation <= generations.applied) return;
  generations.applied = result.generation;
  it->branch = std::move(result.branch);
  it->change_totals = result.totals;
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
    return;
  }
  git_panel_task =
      cx.spawn([root = p->root](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
        auto job = app.background(
            [root] { return GitDataLoad{git::repo_info(root), git::changed_files(root)}; });
        GitDataLoad load = co_await job;
        weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
          self.apply_git_data(std::move(load), cx);
        });
      });
}

}  // namespace workspace
