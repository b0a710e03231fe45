// The git panel's operations over the root view: one git operation at a time for the
// window, the confirmations before destructive or public ones, the GitHub buttons, the AI
// commit message and the loads of the panel's data (defined in git_panel/root.cpp).
#pragma once

#include <string>

#include "gui/forward.h"

namespace git {
struct ChangedFile;
}  // namespace git

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::git_panel {

struct GitOp;

// Reloads the git panel's changed files of the active project, in place of a load
// still running.
void refresh_history(Orvane& ws, gui::Context<Orvane>& cx);
// Starts `op` in the active project; ignored while another one runs.
void run_git_op(Orvane& ws, GitOp op, gui::Context<Orvane>& cx);
// Commits the commit box's message: the staged files, or everything when none is; while
// a merge, cherry-pick or revert is under way, concludes it with what is staged.
void commit_changes(Orvane& ws, gui::Context<Orvane>& cx);
// Enter in the commit box: what the commit button shows, unless a message is being
// written.
void commit_on_confirm(Orvane& ws, gui::Context<Orvane>& cx);
void confirm_discard(Orvane& ws, git::ChangedFile file, gui::Window& window,
                     gui::Context<Orvane>& cx);
void confirm_drop_stash(Orvane& ws, std::string reference, gui::Window& window,
                        gui::Context<Orvane>& cx);
void confirm_publish(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void open_on_github(Orvane& ws, gui::Context<Orvane>& cx);
void pull_request_clicked(Orvane& ws, gui::Context<Orvane>& cx);
// Starts writing the commit message with the model, or stops the job writing it.
void toggle_commit_message(Orvane& ws, gui::Context<Orvane>& cx);
// Another project became active: nothing of the old one's git state stays, and its
// own is loaded.
void reset_git_view(Orvane& ws, gui::Context<Orvane>& cx);

}  // namespace workspace::git_panel
