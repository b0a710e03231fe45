// The git panel's operations over the root view: starting one at a time, applying its
// outcome, the confirmations before destructive or public ones, the pull-request button,
// the AI commit message and the application of each git data load. What the other views
// of the repository do meanwhile is the root's (orvane_refresh.h).
#include <algorithm>

#include "ai/client/stream.h"
#include "ai/config.h"
#include "core/percent_encoding.h"
#include "editor/file_path.h"
#include "git/github.h"
#include "text/unicode.h"
#include "ui/shortcut_label.h"
#include "workspace/bottom_area.h"
#include "workspace/confirm.h"
#include "workspace/git_panel/commit_message.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/git_panel/root.h"
#include "workspace/git_panel/runners.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/orvane_refresh.h"
#include "workspace/path_moves.h"

namespace workspace {

namespace fs = std::filesystem;
namespace gp = git_panel;
using Cx = gui::Context<Orvane>;
using Flag = std::shared_ptr<std::atomic<bool>>;
using ai::client::StreamEvent;

namespace git_panel {

// For example, an error is set when three loads have been started. Load 3 may have read the
// repository before the error, so it settles nothing. Load 4 binds the error to the current count
// of changes, say 7. Load 5 finds nothing new and keeps it; a load that raises the count to 8
// removes it.
bool settle_error(PanelState& panel, uint64_t number) {
  std::optional<GitNotice>& notice = panel.notice;
  if (!notice || notice->kind != GitNotice::Kind::Error || number <= notice->loads_before)
    return false;
  if (!notice->state) {
    notice->state = panel.state_changes;
    return false;
  }
  if (*notice->state == panel.state_changes) return false;
  notice.reset();
  return true;
}

GitBusy busy_kind(const GitOp& op) {
  return std::visit(
      [](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, GitOp::Commit>) return GitBusy::Commit;
        if constexpr (std::is_same_v<K, GitOp::Fetch>) return GitBusy::Fetch;
        if constexpr (std::is_same_v<K, GitOp::Pull>) return GitBusy::Pull;
        if constexpr (std::is_same_v<K, GitOp::Push>) return GitBusy::Push;
        if constexpr (std::is_same_v<K, GitOp::Publish>) return GitBusy::Publish;
        if constexpr (std::is_same_v<K, GitOp::Stash>) return GitBusy::Stash;
        // Switch, Discard, StashPop and the other kinds not named above end here. So does a kind
        // added to the variant later: it compiles without a branch of its own and leaves the
        // previous notice standing.
        return GitBusy::Other;
      },
      op.kind);
}

// Judges by what is on disk now, so it gives a useful answer only after the discard has been
// executed. For an operation other than a discard the list is empty.
std::vector<fs::path> trashed_files(const GitOp& op) {
  std::vector<fs::path> gone;
  const auto* discard = std::get_if<GitOp::Discard>(&op.kind);
  if (!discard) return gone;
  for (const git::ChangedFile& file : discard->files) {
    // Discarding a tracked file restores its content, so a file of another kind is not reported
    // even when it is missing from the disk.
    const bool new_file =
        file.kind == git::FileChangeKind::Untracked || file.kind == git::FileChangeKind::Added;
    std::error_code ec;
    // symlink_status looks at the link itself, so a symlink whose target is missing still counts
    // as present. The error_code form keeps a failing lookup from throwing in the background job.
    if (new_file && !fs::exists(fs::symlink_status(file.path, ec))) gone.push_back(file.path);
  }
  return gone;
}

// Also false when there is no status or no head branch, so false alone does not mean that a
// feature branch is checked out; pull_request_clicked tests for the head first.
bool on_default_branch(const git::RepoInfo& repo) {
  if (!repo.status || !repo.status->head) return false;
  const std::string& head = *repo.status->head;
  if (repo.default_branch) return head == *repo.default_branch;
  return head == "main" || head == "master";
}

namespace {

// Declared ahead of the tasks that hand their results to them.
void finish_git_op(Orvane& ws, GitOutcome outcome, GitBusy kind, Cx& cx);
bool apply_commit_message_progress(Orvane& ws, const Flag& job, std::string text,
                                   std::optional<std::string> error, Cx& cx);
void finish_commit_message(Orvane& ws, const Flag& job, std::string_view reply, Cx& cx);
void apply_git_data(Orvane& ws, GitDataLoad load, Cx& cx);

// Runs in the background, so it hands back the page's address for finish_git_op to open rather
// than opening it here. The push comes first because GitHub can compare only a branch it has; when
// the push fails, its error is returned without a page.
GitOutcome create_pull_request_job(const fs::path& folder, const std::string& branch,
                                   bool push_first) {
  if (push_first) {
    Result<std::string> pushed = GitOp(GitOp::Push{}).execute(folder);
    if (!pushed.ok()) return {pushed.error(), std::nullopt};
  }
  std::optional<std::string> page = git::github_compare_url(folder, branch);
  if (!page) return {err("The remote isn't on GitHub, so there's no pull request page."), {}};
  return {std::string("Opened a new pull request on GitHub"), std::move(page)};
}

// Runs `job` in the background and hands its outcome to the root view.
template <class F>
gui::Task<> outcome_task(F job, GitBusy kind, gui::WeakEntity<Orvane> weak, gui::App& app) {
  GitOutcome outcome = co_await app.background(std::move(job));
  // The view is held weakly during the wait: if it has closed by now, the update does not run and
  // the outcome is dropped.
  weak.update(app,
              [&](Orvane& self, Cx& cx) { finish_git_op(self, std::move(outcome), kind, cx); });
}

gui::Task<> pull_request_lookup(fs::path root, std::optional<std::string> branch,
                                gui::WeakEntity<Orvane> weak, gui::App& app) {
  std::optional<PullRequest> found =
      co_await app.background([root] { return pull_request_job(root); });
  weak.update(app, [&](Orvane& self, Cx& cx) {
    PanelState& panel = state(self);
    const auto& status = panel.repo.status;
    // The head is read here, after the wait, while `branch` was fixed when the lookup started. If
    // the user went from "a" to "b" in between, the two differ and the answer for "a" is
    // discarded.
    panel.pull_request.apply_lookup(branch, status ? status->head : std::nullopt, std::move(found));
    cx.notify();
  });
}

// Reads the diff in the background, builds the prompt from it and streams the reply into the
// commit box. `cancel` is both the stop signal and the job's identity: each call into the view
// compares this pointer with the one in commit_job, so a task left over from a stopped job cannot
// write over the text of a newer one.
gui::Task<> commit_message_task(fs::path root, bool staged, ai::AiConfig config, Flag cancel,
                                gui::WeakEntity<Orvane> weak, gui::App& app) {
  ChangesContext context = co_await app.background(
      [root, staged] { return changes_diff_text(root, staged, kCommitDiffLimit); });
  ai::client::ChatRequest request;
  request.model = config.chat_model_id();
  request.messages = commit_message_prompt(context);
  request.temperature = 0.2f;
  request.max_tokens = 400;
  ai::client::ChatStream stream = ai::client::stream_chat(config, std::move(request));
  // The request has a flag of its own only once the stream exists, so it is handed to the job
  // here; until then toggle_commit_message finds it null. If the job was stopped or replaced while
  // the diff was read, the comparison fails and the newer job's flag is left alone.
  const bool alive = weak.update(app, [&](Orvane& self, Cx&) {
    auto& job = state(self).commit_job;
    if (job && job->cancel == cancel) job->stream_cancel = stream.cancel;
  });
  if (!alive) {
    // With the view gone, nobody could stop the request later through the job, so it ends here.
    stream.stop();
    co_return;
  }
  std::string reply;
  for (;;) {
    std::optional<StreamEvent> event = co_await stream.events.recv();
    // A stream that closes without a done event still goes on to finish_commit_message with
    // whatever text has arrived.
    if (!event) break;
    // The break also leads to finish_commit_message, but stopping has already removed the job from
    // the panel, so the identity check there fails and nothing is written.
    if (cancel->load()) {
      stream.stop();
      break;
    }
    std::optional<std::string> error;
    if (auto* text = std::get_if<StreamEvent::Text>(&event->kind)) reply += text->text;
    if (auto* failed = std::get_if<StreamEvent::Error>(&event->kind)) error = failed->message;
    if (std::holds_alternative<ai::client::StreamDone>(event->kind)) break;
    // Stays false when the view is gone, because the lambda then never runs, and the loop ends. It
    // is also false after an error, whose notice is already set, so finish_commit_message is
    // skipped.
    bool go_on = false;
    weak.update(app, [&](Orvane& self, Cx& cx) {
      // The whole reply so far is cleaned and replaces the text in the box. Appending single
      // chunks would not do, since cleaning has to see the message as a whole.
      go_on = apply_commit_message_progress(self, cancel, clean_commit_message(reply),
                                            std::move(error), cx);
    });
    if (!go_on) co_return;
  }
  weak.update(app, [&](Orvane& self, Cx& cx) { finish_commit_message(self, cancel, reply, cx); });
}

void set_commit_text(Orvane& o, std::string_view text, Cx& cx) {
  state(o).commit_input.update(
      cx.app(), [&](ui::text_input::TextInput& input, auto& icx) { input.set_text(text, icx); });
}

}  // namespace
}  // namespace git_panel

// Takes the project by its root, not as the active one, so that the answer to a prompt acts on the
// project it was asked about. Nothing happens when that project is no longer open. A call made
// while another operation runs is dropped, not queued.
void run_git_op_in(Orvane& self, const fs::path& root, gp::GitOp op, Cx& cx) {
  const gp::GitBusy kind = gp::busy_kind(op);
  const std::optional<size_t> index = project_index(self, root);
  gp::PanelState& panel = gp::state(self);
  if (!index || panel.busy) return;
  const Project* p = &self.projects[*index];
  // Set before the task starts, so that a second call is turned away at the check above; assigning
  // panel.task again would replace the running task.
  panel.busy = kind;
  if (kind != gp::GitBusy::Other) panel.notice.reset();
  cx.notify();
  panel.task = cx.spawn(
      [folder = p->root, op = std::move(op), kind](gui::WeakEntity<Orvane> weak, gui::App& app) {
        return gp::outcome_task(
            [folder, op] {
              gp::GitOutcome outcome{op.execute(folder), {}};
              // Must follow execute, since before it the files are still there. It also runs when
              // the operation failed, so files that were trashed before the error are reported
              // too.
              outcome.removed = gp::trashed_files(op);
              return outcome;
            },
            kind, std::move(weak), app);
      });
}

namespace git_panel {

void run_git_op(Orvane& ws, GitOp op, Cx& cx) {
  if (const Project* p = active(ws)) run_git_op_in(ws, p->root, std::move(op), cx);
}

namespace {

// Applies an operation's outcome on the view. Closing editors and reloading are not limited to
// success, because a git command that fails can already have changed part of the folder.
void finish_git_op(Orvane& ws, GitOutcome outcome, GitBusy kind, Cx& cx) {
  PanelState& panel = state(ws);
  // Cleared for success and error alike; otherwise run_git_op_in would refuse every later
  // operation until the view is reset.
  panel.busy.reset();
  if (!outcome.result.ok()) {
    panel.set_notice(GitNotice::Kind::Error, outcome.result.message());
  } else {
    // Only a successful commit empties the box, so after a failed one the user still has the
    // message to try again.
    if (kind == GitBusy::Commit)
      panel.commit_input.update(cx.app(),
                                [](ui::text_input::TextInput& t, auto& icx) { t.clear(icx); });
    if (outcome.url) cx.app().open_url(*outcome.url);
    if (!outcome.result.value().empty())
      panel.set_notice(GitNotice::Kind::Info, outcome.result.value());
    // These operations can change which pull request belongs to the branch while its name stays
    // the same. With an empty key, the next summary given to on_repo_info no longer matches and
    // can ask gh again.
    if (kind == GitBusy::Push || kind == GitBusy::Publish || kind == GitBusy::PullRequest)
      panel.pull_request.key = {};
  }
  // A discarded new file is gone: its tabs close, as when the explorer trashes it.
  if (gui::Window* window = cx.app().window(ws.window_id))
    for (const fs::path& path : outcome.removed) close_editors_under(ws, path, *window, cx);
  // The reload also refreshes the projects, which loads the panel's data again.
  reload_editors_from_disk(ws, cx);
  cx.notify();
}

}  // namespace

void commit_changes(Orvane& ws, Cx& cx) {
  const PanelState& panel = state(ws);
  const GitChanges& changes = ws.git_changes;
  // Trimmed, so a message of nothing but spaces or line breaks counts as empty in the check below.
  std::string message(text::trim(panel.commit_input.read(cx.app()).text().view()));
  // Both the check for an empty list and the choice of what to stage rest on the file list, which
  // means something only once it is loaded.
  if (changes.state != GitChanges::State::Loaded) return;
  // A merge, cherry-pick or revert under way is concluded even with nothing left to
  // commit, under git's own message when none is typed.
  const auto& under_way = panel.repo.in_progress;
  if (!under_way && (message.empty() || changes.files.empty())) return;
  // What concludes it is what the user staged: staging everything would sweep unrelated
  // changes, and conflicts not yet resolved, into it.
  const bool stage_all =
      !under_way && std::none_of(changes.files.begin(), changes.files.end(),
                                 [](const git::ChangedFile& f) { return f.staged; });
  std::optional<git::InProgress::Kind> concludes;
  if (under_way) concludes = under_way->kind;
  // With three changed files and none staged, stage_all is true and all three are committed; with
  // one staged, only that one is. During a merge it is false in both cases.
  run_git_op(ws, GitOp::Commit{std::move(message), stage_all, concludes}, cx);
}

void commit_on_confirm(Orvane& ws, Cx& cx) {
  // A message still being written is not the one to commit.
  // Otherwise Enter commits what the button shows: the staged files, else all of them.
  if (state(ws).commit_job || ws.git_changes.state != GitChanges::State::Loaded) return;
  commit_changes(ws, cx);
}

// The file is taken by value and copied into the callback: the answer comes later, and by then a
// load may have replaced the list it came from.
void confirm_discard(Orvane& ws, git::ChangedFile file, gui::Window& window, Cx& cx) {
  gui::PromptRequest request{
      gui::PromptLevel::Warning,
      "Discard changes to \u201c" + file.rel_path.str() + "\u201d?",
      file.kind == git::FileChangeKind::Untracked
          ? "The file is new, so it goes to the Trash."
          : "The file goes back to how it was at the last commit. This can't be undone.",
      {"Discard", "Cancel"}};
  confirm_for_active_project(ws, std::move(request), window, cx,
                             [file](size_t choice, const fs::path& root, Orvane& o, Cx& cx) {
                               // The choice is the button's position in the list above, so 0 is
                               // "Discard"; reordering the buttons means changing this test too.
                               if (choice == 0) run_git_op_in(o, root, GitOp::Discard{{file}}, cx);
                             });
}

void confirm_drop_stash(Orvane& ws, std::string reference, gui::Window& window, Cx& cx) {
  gui::PromptRequest request{gui::PromptLevel::Warning,
                             "Drop this stash?",
                             "Its changes are thrown away. This can't be undone.",
                             {"Drop", "Cancel"}};
  confirm_for_active_project(ws, std::move(request), window, cx,
                             [reference](size_t choice, const fs::path& root, Orvane& o, Cx& cx) {
                               if (choice == 0)
                                 run_git_op_in(o, root, GitOp::StashDrop{reference}, cx);
                             });
}

void confirm_publish(Orvane& ws, gui::Window& window, Cx& cx) {
  const Project* p = active(ws);
  if (!p) return;
  gui::PromptRequest request{
      gui::PromptLevel::Info,
      "Publish \u201c" + p->name + "\u201d to GitHub?",
      "This creates a repository on your GitHub account with the GitHub CLI, adds it as origin "
      "and pushes your commits.",
      {"Private", "Public", "Cancel"}};
  confirm_for_active_project(ws, std::move(request), window, cx,
                             [](size_t choice, const fs::path& root, Orvane& o, Cx& cx) {
                               // Choice 0 is "Private" and gives is_private = true, choice 1 is
                               // "Public" and gives false, and choice 2 cancels. The order of the
                               // buttons therefore decides who can see the repository.
                               if (choice <= 1)
                                 run_git_op_in(o, root, GitOp::Publish{choice == 0}, cx);
                             });
}

void open_on_github(Orvane& ws, Cx& cx) {
  PanelState& panel = state(ws);
  const git::RepoInfo& repo = panel.repo;
  if (!repo.github) {
    panel.set_notice(GitNotice::Kind::Error, "This repository isn't on GitHub yet.");
    cx.notify();
    return;
  }
  std::string url = std::string(git::kGithubWeb) + "/" + *repo.github;
  // The branch is added only when it has an upstream; a branch that was never pushed has no page,
  // so the repository's front page opens instead. The name is encoded because git allows
  // characters such as "#", which would otherwise start the URL's fragment.
  if (repo.status && repo.status->head && repo.status->upstream)
    url += "/tree/" + core::percent_encode(*repo.status->head, "/");
  cx.app().open_url(url);
}

// The checks run from cheapest to most far-reaching: a known pull request just opens, even during
// another operation; a missing branch or the default branch gives a notice; only then does a job
// start that may push.
void pull_request_clicked(Orvane& ws, Cx& cx) {
  PanelState& panel = state(ws);
  const git::RepoInfo& repo = panel.repo;
  if (const auto& pr = panel.pull_request.pull_request) {
    cx.app().open_url(pr->url);
    return;
  }
  if (!repo.status || !repo.status->head) {
    panel.set_notice(GitNotice::Kind::Error, "Check out a branch to open a pull request.");
    cx.notify();
    return;
  }
  // Copied because `repo` refers to the panel's summary, which a load can replace while the job
  // runs.
  const std::string branch = *repo.status->head;
  if (on_default_branch(repo)) {
    panel.set_notice(GitNotice::Kind::Error,
                     branch + " is the main branch. Make a branch for your changes first.");
    cx.notify();
    return;
  }
  const Project* p = active(ws);
  if (!p || panel.busy) return;
  // Without an upstream the branch has never been pushed, and with ahead = 2 GitHub lacks two
  // commits; both push first. With an upstream and ahead = 0 the page opens without a push.
  const bool push_first = !repo.status->upstream || repo.status->ahead > 0;
  // There is no GitOp for this, so the steps of run_git_op_in are repeated by hand: busy is set,
  // the notice cleared and the same task slot used. That keeps it under the rule of one operation
  // at a time.
  panel.busy = GitBusy::PullRequest;
  panel.notice.reset();
  cx.notify();
  panel.task =
      cx.spawn([folder = p->root, branch, push_first](gui::WeakEntity<Orvane> weak, gui::App& app) {
        return outcome_task(
            [folder, branch, push_first] {
              return create_pull_request_job(folder, branch, push_first);
            },
            GitBusy::PullRequest, std::move(weak), app);
      });
}

void toggle_commit_message(Orvane& ws, Cx& cx) {
  PanelState& panel = state(ws);
  if (panel.commit_job) {
    // The job is moved out and commit_job cleared before the flags are set, so any late progress
    // call finds no matching job. The task itself is dropped when this block ends; text already
    // written stays in the box.
    CommitMessageJob job = std::move(*panel.commit_job);
    panel.commit_job.reset();
    job.cancel->store(true);
    // Dropping the task alone would leave the request streaming until its next line.
    if (job.stream_cancel) job.stream_cancel->store(true);
    cx.notify();
    return;
  }
  const ai::AiConfig config = ai::AiConfig::current(cx.app());
  if (!config.is_ready()) {
    panel.set_notice(
        GitNotice::Kind::Error,
        ui::shortcut_label("Connect a model first: open the assistant with \u2318L and "
                           "add a key or a local server."));
    cx.notify();
    return;
  }
  const Project* p = active(ws);
  const GitChanges& changes = ws.git_changes;
  if (!p || changes.state != GitChanges::State::Loaded || changes.files.empty()) return;
  // Follows the same rule as commit_changes outside a merge: if anything is staged, only that is
  // described, otherwise all changes, so that the message fits what the commit will contain.
  const bool staged = std::any_of(changes.files.begin(), changes.files.end(),
                                  [](const git::ChangedFile& f) { return f.staged; });
  CommitMessageJob job;
  // The task gets a copy of the shared pointer, so it and the job hold the same flag. Moving the
  // job into the panel afterwards keeps that pointer, which the identity checks depend on.
  job.task = cx.spawn([root = p->root, staged, config, cancel = job.cancel](
                          gui::WeakEntity<Orvane> weak, gui::App& app) {
    return commit_message_task(root, staged, config, cancel, std::move(weak), app);
  });
  panel.commit_job = std::move(job);
  cx.notify();
}

namespace {

// A reply so far of the job with this flag: false when the job should end.
bool apply_commit_message_progress(Orvane& ws, const Flag& job, std::string text,
                                   std::optional<std::string> error, Cx& cx) {
  PanelState& panel = state(ws);
  // Compares the pointers, not the values: two jobs whose flags are both false are still different
  // jobs.
  if (!panel.commit_job || panel.commit_job->cancel != job) return false;
  if (error) {
    panel.set_notice(GitNotice::Kind::Error, std::move(*error));
    panel.commit_job.reset();
    cx.notify();
    return false;
  }
  set_commit_text(ws, text, cx);
  return true;
}

void finish_commit_message(Orvane& ws, const Flag& job, std::string_view reply, Cx& cx) {
  PanelState& panel = state(ws);
  if (!panel.commit_job || panel.commit_job->cancel != job) return;
  const std::string message = clean_commit_message(reply);
  // A reply that cleans down to nothing is not written here, but the job still ends below, so the
  // button can start a new one.
  if (!message.empty()) {
    set_commit_text(ws, message, cx);
    // A finished message is read from its subject on: the box shows its top, not its end.
    panel.commit_input.update(cx.app(),
                              [](ui::text_input::TextInput& t, auto& icx) { t.doc_start(icx); });
  }
  panel.commit_job.reset();
  cx.notify();
}

void apply_repo_info(Orvane& ws, git::RepoInfo info, Cx& cx) {
  PanelState& panel = state(ws);
  // Stored before anything else: on_repo_info reads it here, and pull_request_lookup later
  // compares its branch with the head found in it.
  panel.repo = std::move(info);
  const Project* p = active(ws);
  switch (panel.pull_request.on_repo_info(panel.repo, p != nullptr)) {
    case PullRequestState::Next::Nothing:
      break;
    case PullRequestState::Next::Drop:
      // Assigning an empty task drops a lookup still running for the earlier branch.
      panel.pull_request_task = {};
      break;
    case PullRequestState::Next::Lookup:
      // `p` is not null here, because on_repo_info returns Lookup only when told there is a
      // project. The assignment also replaces a lookup still running for another branch.
      panel.pull_request_task = cx.spawn([root = p->root, branch = panel.pull_request.key.branch](
                                             gui::WeakEntity<Orvane> weak, gui::App& app) {
        return pull_request_lookup(root, branch, std::move(weak), app);
      });
      break;
  }
  follow_repository_head(ws, cx);
}

void apply_git_data(Orvane& ws, GitDataLoad load, Cx& cx) {
  PanelState& panel = state(ws);
  // Turns away a result whose load is no longer the current one: after a switch to another project
  // the roots differ, and with no project open the root is empty.
  if (!panel.load.root || !editor::same_file_path(*panel.load.root, load.root)) return;
  // Both values are copied out before the record is cleared, and it has to be cleared before
  // refresh_history runs below; otherwise that would see a load still under way and only set
  // `again` once more.
  const bool again = panel.load.again;
  const uint64_t number = panel.load.number;
  panel.load = {};
  // A file list means Loaded whatever `read` says. Without one, `read` tells a failure from lack
  // of memory, and any other value is taken as a folder that is not a repository.
  GitChanges changes =
      load.files
          ? GitChanges{GitChanges::State::Loaded, std::move(*load.files), load.stage_all_files}
      : load.read == GitRead::Failed      ? GitChanges{GitChanges::State::Failed, {}}
      : load.read == GitRead::OutOfMemory ? GitChanges{GitChanges::State::OutOfMemory, {}}
                                          : GitChanges{GitChanges::State::NotRepository, {}};
  // An unchanged repository draws nothing.
  if (changes != ws.git_changes || load.info != panel.repo) {
    ws.git_changes = std::move(changes);
    apply_repo_info(ws, std::move(load.info), cx);
    // Counted before settle_error runs, so that an error bound by this load gets the new count.
    // Counting afterwards would make the next load see a difference and drop the error too early.
    ++panel.state_changes;
    cx.notify();
  }
  // Called for an unchanged repository as well, since the first load after an error must bind it
  // even when it found nothing new.
  if (settle_error(panel, number)) cx.notify();
  if (again) refresh_history(ws, cx);
}

}  // namespace

// Clears what belongs to the project shown before and starts a load for the active one. Dropping
// the tasks together with their state keeps an old operation's outcome from being shown for the
// new project.
void reset_git_view(Orvane& ws, Cx& cx) {
  PanelState& panel = state(ws);
  panel.busy.reset();
  panel.task = {};
  panel.notice.reset();
  // An empty summary differs from that of a loaded repository, so the next load applies its info
  // even if the list of changed files happens to be the same.
  panel.repo = {};
  panel.pull_request = {};
  panel.pull_request_task = {};
  ws.changes_signature.reset();
  refresh_history(ws, cx);
}

void refresh_history(Orvane& ws, gui::Context<Orvane>& cx) {
  follow_repository_files(ws, cx);
  PanelState& panel = state(ws);
  const Project* p = active(ws);
  if (!p) {
    // Clearing the load record along with the task means that apply_git_data would refuse a late
    // result, as there is no root left to match.
    ws.git_changes = GitChanges{GitChanges::State::NoProject, {}};
    panel.repo = {};
    panel.load_task = {};
    panel.load = {};
    return;
  }
  // A load of this root under way is followed by one more rather than replaced: the
  // git it waits for keeps running whether or not anyone waits for its answer.
  if (panel.load.root && editor::same_file_path(*panel.load.root, p->root)) {
    // A flag and not a count: five requests during one load lead to a single further load, which
    // starts after the current one is applied and so reads the newest state.
    panel.load.again = true;
    return;
  }
  // Reached with no load under way or with one for another root, whose task is replaced below.
  // Numbers start at 1 and only grow, which lets settle_error tell loads started before an error
  // from those after it.
  panel.load = PanelLoad{p->root, false, ++panel.loads_started};
  panel.load_task =
      cx.spawn([root = p->root](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
        GitDataLoad load = co_await app.background(
            [root]() mutable { return project::read_git_data(std::move(root)); });
        weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
          apply_git_data(self, std::move(load), cx);
        });
      });
}

}  // namespace git_panel

}  // namespace workspace
