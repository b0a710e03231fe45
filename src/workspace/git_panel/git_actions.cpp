#include "workspace/git_panel/git_actions.h"

#include <functional>

#include "actions/git_commands.h"
#include "gui/entity_actions.h"
#include "gui/window.h"
#include "workspace/facts.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/git_panel/root.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"

namespace workspace::git_panel {

namespace {

using Cx = gui::Context<Orvane>;
using Handler = std::function<void(Orvane&, gui::Window&, Cx&)>;

void show_changes(Orvane& o, Cx& cx) {
  if (!workspace_open(o)) toggle_workspace(o, cx);
  set_side_view(o, SideView::Changes, cx);
}

// Run from the palette or a key, an operation brings the Changes view forward: its
// spinner and its outcome show there, wherever the user was.
Handler run_in_view(GitOp op) {
  return [op = std::move(op)](Orvane& o, gui::Window&, Cx& cx) {
    show_changes(o, cx);
    run_git_op(o, op, cx);
  };
}

// Shows the side panel on its Changes view and starts a message unless one is written.
void write_commit_message(Orvane& o, gui::Window&, Cx& cx) {
  show_changes(o, cx);
  if (!state(o).commit_job) toggle_commit_message(o, cx);
}

}  // namespace

void on_git_actions(gui::DispatchTree& t, const gui::WeakEntity<Orvane>& ws) {
  using gui::on;
  on<::git::Fetch>(t, ws, run_in_view(GitOp::Fetch{}));
  on<::git::Pull>(t, ws, run_in_view(GitOp::Pull{}));
  on<::git::Push>(t, ws, run_in_view(GitOp::Push{}));
  on<::git::StashChanges>(t, ws, run_in_view(GitOp::Stash{}));
  on<::git::PublishToGitHub>(t, ws,
                             [](Orvane& o, gui::Window& w, Cx& cx) { confirm_publish(o, w, cx); });
  on<::git::CreatePullRequest>(
      t, ws, [](Orvane& o, gui::Window&, Cx& cx) { pull_request_clicked(o, cx); });
  on<::git::OpenOnGitHub>(t, ws, [](Orvane& o, gui::Window&, Cx& cx) { open_on_github(o, cx); });
  on<::git::WriteCommitMessage>(t, ws, write_commit_message);
}

}  // namespace workspace::git_panel
