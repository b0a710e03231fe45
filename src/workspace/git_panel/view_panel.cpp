/*
 * Draws the frame of the git panel and chooses what it shows for the state of the loaded changes.
 * render_git_panel answers the states without a readable repository with a message or the create
 * button, and otherwise stacks the branch bar, the GitHub row, the commit box and the change
 * lists. The parts read the panel's state and the changed files anew in each render and keep
 * nothing themselves. The one `busy` value ties them together: it picks which button spins and
 * whether commit and stash can be clicked. Clicks go through weak handles to the panel's
 * operations.
 */
#include <algorithm>

#include "actions/git_commands.h"
#include "gui/elements/div.h"
#include "text/unicode.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/facts.h"
#include "workspace/git_panel/key_bindings.h"
#include "workspace/git_panel/root.h"
#include "workspace/git_panel/view.h"
#include "workspace/git_refresh.h"
#include "workspace/kit.h"

namespace workspace::git_panel {

using gui::rems;
using gui::rgb;
using ui::icon::IconName;

namespace {

gui::Svg glyph(IconName name, float size, uint32_t color) {
  return ui::icon::icon(name, size, ui::uikit::opaque(color));
}

// Gives an element the hover background and a text colour of its own while hovered; the caller
// sets the colour it has at rest.
gui::Div hover_bg_fg(gui::Div el, uint32_t fg) {
  return std::move(el).hover([fg](gui::StyleRefinement& s) {
    s.bg(rgb(ui::theme::hover));
    s.text_color(rgb(fg));
  });
}

// Shape and text shared by the filled and the quiet button, which add the colours. It sets the
// pointer cursor, so a button that does nothing has to set the cursor back afterwards.
gui::Div button_frame(gui::ElementId id, std::string label) {
  return gui::div()
      .id(std::move(id))
      .h(rems(1.375))
      .px(rems(0.5))
      .flex()
      .items_center()
      .justify_center()
      .rounded(rems(0.375))
      .cursor_pointer()
      .text_size(rems(0.71875))
      .font_weight(ui::theme::weight_medium)
      .child(std::move(label));
}

gui::Div filled_button(gui::ElementId id, std::string label) {
  return button_frame(std::move(id), std::move(label))
      .bg(rgb(ui::theme::primary))
      .text_color(rgb(ui::theme::text))
      .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::primary_hover)); });
}

// A button that does nothing: the default cursor over a faint surface.
gui::Div quiet_button(gui::ElementId id, std::string label) {
  return button_frame(std::move(id), std::move(label))
      .bg(ui::theme::wash)
      .text_color(rgb(ui::theme::muted))
      .cursor(gui::CursorStyle::Arrow);
}

// False also while no status is known, so the remote buttons are dim until one has been read.
bool has_remote(const git::RepoInfo& repo) {
  return repo.status && repo.status->has_remote;
}

// Builds fetch, pull or push without a click handler. `enabled` affects only the looks, and a
// count above zero brightens the text and is shown after the label.
gui::Div op_button(std::optional<GitBusy> busy, const char* id, GitBusy kind, IconName icon,
                   std::optional<std::string> label, uint32_t count, bool enabled) {
  gui::Div b = gui::div()
                   .id(id)
                   .h(rems(1.375))
                   .min_w(rems(1.375))
                   .flex()
                   .items_center()
                   .justify_center()
                   .gap(rems(0.25))
                   .rounded(rems(0.375))
                   .text_size(rems(0.71875))
                   .font_weight(ui::theme::weight_medium)
                   .text_color(rgb(count > 0 ? ui::theme::text : ui::theme::label));
  // A button without a label keeps to its minimum width and stays square at 1.375 rem.
  if (label) b.px(rems(0.375));
  // Only an enabled button gets the pointer and the hover colours; a disabled one is faded and has
  // neither.
  b = enabled ? hover_bg_fg(std::move(b).cursor_pointer(), ui::theme::text)
              : std::move(b).opacity(0.4f);
  // An empty `busy` equals no kind. While a pull runs, only the pull button swaps its icon for the
  // spinner, and the others keep theirs.
  if (busy == kind) {
    b.child(ui::icon::spinner(std::string(id) + "-spinner", 12));
  } else {
    b.child(glyph(icon, 0.75, ui::theme::icon));
  }
  if (label) b.child(std::move(*label));
  // Nothing to pull or push shows as no number, not as 0.
  if (count > 0)
    b.child(gui::div().text_color(rgb(ui::theme::label)).child(format_thousands(count)));
  return b;
}

// Ties an op_button to the operation that `start` launches. Its look comes from the panel's state:
// the spinner from `busy`, the dimming from whether there is a remote.
template <class F>
gui::AnyElement op(const Orvane& ws, Cx& cx, const char* id, GitBusy kind, IconName icon,
                   std::optional<std::string> label, uint32_t count, F start) {
  // A dim button still starts its operation: git's own error then explains.
  const PanelState& panel = state(ws);
  return op_button(panel.busy, id, kind, icon, std::move(label), count, has_remote(panel.repo))
      .on_click(on_root(cx.weak_self(), start));
}

gui::AnyElement branch_bar(const Orvane& ws, Cx& cx) {
  const auto& status = state(ws).repo.status;
  std::string name = status && status->head ? *status->head : "Detached HEAD";
  // Without a status both counts are 0, which leaves the pull and push buttons without a number.
  const uint32_t behind = status ? status->behind : 0;
  const uint32_t ahead = status ? status->ahead : 0;
  // The branch part takes the width that the operation buttons leave, and its zero minimum width
  // lets a long name be cut short instead of pushing them out.
  gui::Div branch = style::hover_ground(gui::div()
                                            .id("git-branch")
                                            .flex_1()
                                            .min_w(gui::px(0))
                                            .h(rems(1.5))
                                            .px(rems(0.375))
                                            .gap(rems(0.375))
                                            .flex()
                                            .items_center()
                                            .rounded(rems(0.375))
                                            .cursor_pointer())
                        .on_click([](const gui::ClickEvent&, gui::Window& w, gui::App&) {
                          // Sent out as an action through the window, unlike the other buttons
                          // here, which call the panel's operations on the root view.
                          w.dispatch_action(git::SwitchBranch{});
                        })
                        .child(glyph(IconName::git_branch, 0.8125, ui::theme::muted))
                        .child(truncated_text(std::move(name), 1.125)
                                   .text_color(rgb(ui::theme::text_secondary))
                                   .font_weight(ui::theme::weight_medium)
                                   .text_size(rems(0.75)))
                        .child(glyph(IconName::chevron_down, 0.625, ui::theme::muted));
  // Makes a click handler out of an operation. The handler keeps its own copy and passes on a
  // fresh one each time, so the button can be clicked again.
  auto run = [](GitOp what) {
    return [what](Orvane& o, gui::Window&, Cx& cx) { run_git_op(o, what, cx); };
  };
  // Pull carries the commits the branch is behind and push those it is ahead: with 0 behind and 2
  // ahead, only push shows a number. Fetch has neither label nor count.
  gui::Div ops = gui::div()
                     .flex_none()
                     .flex()
                     .items_center()
                     .gap(rems(0.1875))
                     .child(op(ws, cx, "git-fetch", GitBusy::Fetch, IconName::refresh, std::nullopt,
                               0, run(GitOp::Fetch{})))
                     .child(op(ws, cx, "git-pull", GitBusy::Pull, IconName::arrow_down,
                               std::string("Pull"), behind, run(GitOp::Pull{})))
                     .child(op(ws, cx, "git-push", GitBusy::Push, IconName::arrow_up,
                               std::string("Push"), ahead, run(GitOp::Push{})));
  return gui::div()
      .h(rems(2.25))
      .flex_none()
      .flex()
      .items_center()
      .gap(rems(0.25))
      .px(rems(0.5))
      .border_b(gui::px(1))
      .border_color(rgb(ui::theme::border))
      .child(std::move(branch))
      .child(std::move(ops));
}

// Stretches over the free width of the row; the zero minimum width lets a long title shrink, so
// the icon button beside it stays in view.
gui::Div github_button(gui::ElementId id) {
  return hover_bg_fg(gui::div()
                         .id(std::move(id))
                         .h(rems(1.625))
                         .flex_1()
                         .min_w(gui::px(0))
                         .flex()
                         .items_center()
                         .gap(rems(0.4375))
                         .px(rems(0.5))
                         .rounded(rems(0.3125))
                         .cursor_pointer()
                         .text_size(rems(0.75))
                         .text_color(rgb(ui::theme::text_dim)),
                     ui::theme::text_secondary);
}

// The word and colour for a pull request. The draft flag counts only while it is open: a merged
// one reads "merged" even if the flag is set. Any state other than OPEN and MERGED reads "closed".
std::pair<const char*, uint32_t> pull_request_state(const PullRequest& pr) {
  if (pr.state == "OPEN")
    return pr.is_draft ? std::pair{"draft", ui::theme::muted} : std::pair{"open", 0x6AA585u};
  if (pr.state == "MERGED") return {"merged", ui::theme::merged};
  return {"closed", ui::theme::muted};
}

// Picks one of five outcomes, and the order of the tests matters: no remote offers publishing, a
// remote without a GitHub entry gives no row, a known pull request is shown, a branch off the
// default one offers to create one, and the rest links to the repository. The later branches rely
// on the earlier ones having ruled out a missing remote or GitHub entry.
std::optional<gui::AnyElement> github_row(const Orvane& ws, Cx& cx) {
  const PanelState& g = state(ws);
  const auto& status = g.repo.status;
  // Without a status it can't be told whether there is a remote, so publishing isn't offered.
  if (!status) return std::nullopt;
  const auto weak = cx.weak_self();
  gui::Div row = gui::div().flex().items_center().gap(rems(0.125)).px(rems(0.375)).pt(rems(0.3125));
  const auto open_github =
      on_root(weak, [](Orvane& o, gui::Window&, Cx& cx) { open_on_github(o, cx); });
  // Used both for showing an existing pull request and for creating one; pull_request_clicked gets
  // no hint which button it was.
  const auto pull_request =
      on_root(weak, [](Orvane& o, gui::Window&, Cx& cx) { pull_request_clicked(o, cx); });
  if (!status->has_remote) {
    // Publishing asks first, so the handler needs the window, which the other handlers in this row
    // ignore.
    gui::Div b =
        github_button("git-publish").on_click(on_root(weak, [](Orvane& o, gui::Window& w, Cx& cx) {
          confirm_publish(o, w, cx);
        }));
    if (g.busy == GitBusy::Publish) {
      b.child(ui::icon::spinner("git-publish-spinner", 12)).child("Publishing…");
    } else {
      b.child(glyph(IconName::github, 0.75, ui::theme::muted)).child("Publish to GitHub");
    }
    row.child(std::move(b));
  } else if (!g.repo.github) {
    return std::nullopt;
  } else if (const auto& pr = g.pull_request.pull_request) {
    // One colour serves both the icon at the start and the word at the end.
    const auto [word, color] = pull_request_state(*pr);
    row.child(
        github_button("git-pr")
            .on_click(pull_request)
            .child(glyph(IconName::git_pull_request, 0.75, color))
            .child(gui::div()
                       .text_color(rgb(ui::theme::text_secondary))
                       .child("#" + std::to_string(pr->number)))
            .child(truncated_text(pr->title, 1.125))
            .child(
                gui::div().flex_none().text_size(rems(0.6875)).text_color(rgb(color)).child(word)));
    // Here the main button belongs to the pull request, so the repository gets a small button of
    // its own.
    row.child(icon_button("git-open-github", IconName::github).on_click(open_github));
  } else if (status->head && !on_default_branch(g.repo)) {
    // Reached only with a branch checked out that isn't the default one and no pull request known
    // for it. The label stays the same while the request is under way; only the icon becomes a
    // spinner.
    gui::Div b = github_button("git-pr").on_click(pull_request);
    if (g.busy == GitBusy::PullRequest) {
      b.child(ui::icon::spinner("git-pr-spinner", 12));
    } else {
      b.child(glyph(IconName::git_pull_request, 0.75, ui::theme::muted));
    }
    row.child(std::move(b).child("Create pull request"));
    row.child(icon_button("git-open-github", IconName::github).on_click(open_github));
  } else {
    // What remains is the default branch or no branch at all. `github` can be read here because
    // its absence has already returned above.
    row.child(github_button("git-github")
                  .on_click(open_github)
                  .child(glyph(IconName::github, 0.75, ui::theme::muted))
                  .child(truncated_text(*g.repo.github, 1.125)));
  }
  return ui::motion::animate_in("git-github-row", 3, std::move(row));
}

// Nothing when there is no notice. Errors get the alert icon and the error colour, and any other
// kind the check mark with muted text.
std::optional<gui::AnyElement> notice_line(const PanelState& g) {
  if (!g.notice) return std::nullopt;
  const bool error = g.notice->kind == GitNotice::Kind::Error;
  gui::Div row =
      gui::div()
          .flex()
          .gap(rems(0.375))
          .px(rems(0.125))
          .text_size(rems(0.71875))
          .line_height(rems(1))
          .text_color(rgb(error ? ui::theme::error_text : ui::theme::muted))
          .child(gui::div().h(rems(1)).flex().items_center().flex_none().child(
              error ? glyph(IconName::alert_circle, 0.75, ui::theme::error_text)
                    : glyph(IconName::check, 0.75, ui::theme::success)))
          .child(gui::div().id("git-notice").flex_1().min_w(gui::px(0)).child(g.notice->text));
  // The notice's sequence number is part of the id, so a later notice counts as a new element and
  // comes in with its own animation even when its text is the same as before.
  return ui::motion::animate_in(
      gui::ElementId("git-notice", static_cast<int64_t>(g.notice->sequence)), 3, std::move(row));
}

// The operation that the next commit concludes, with what git says of it.
gui::AnyElement in_progress_line(const git::InProgress& under_way) {
  gui::Div text = gui::div()
                      .id("git-in-progress")
                      .flex_1()
                      .min_w(gui::px(0))
                      .child(gui::div()
                                 .text_color(rgb(ui::theme::text_secondary))
                                 .font_weight(ui::theme::weight_medium)
                                 .child(std::string(git::in_progress_title(under_way.kind))));
  // The title always stands; git's message follows only when there is one, so no empty line is
  // left.
  if (!under_way.message.empty()) text.child(under_way.message);
  return gui::div()
      .flex()
      .gap(rems(0.375))
      .px(rems(0.125))
      .text_size(rems(0.71875))
      .line_height(rems(1))
      .text_color(rgb(ui::theme::muted))
      .child(gui::div().h(rems(1)).flex().items_center().flex_none().child(
          glyph(IconName::git_commit, 0.75, ui::theme::icon)))
      .child(std::move(text));
}

// `all` counts the files that staging everything takes in, `total` the rows.
std::string commit_label(const PanelState& g, size_t staged, size_t total, size_t all) {
  // The cases go from the most pressing down: a running commit, then an operation to conclude,
  // then staged files, then everything. With 2 of 5 files staged the label counts 2, since only
  // those would be committed.
  if (g.busy == GitBusy::Commit) return "Committing…";
  if (g.repo.in_progress) return std::string(git::conclude_label(g.repo.in_progress->kind));
  if (staged > 0) return "Commit " + count_label(staged, "file", true);
  // "All" of one file would read as more than there is.
  const size_t files = all > 0 ? all : total;
  // Tested on the rows, so a clean tree gets the bare word "Commit".
  if (total > 0)
    return std::string(files == 1 ? "Commit " : "Commit all ") + count_label(files, "file", true);
  return "Commit";
}

// Puts together the message field, the commit and stash buttons and the lines around them. Whether
// a button can be clicked is worked out afresh from the files, the text and the running work in
// each render.
gui::AnyElement commit_box(const Orvane& ws, Cx& cx) {
  const PanelState& g = state(ws);
  const auto& files = git_changes(ws).files;
  const size_t total = files.size();
  // Counts files with something staged, including those that have unstaged changes as well.
  const size_t staged = static_cast<size_t>(std::count_if(
      files.begin(), files.end(), [](const git::ChangedFile& f) { return f.staged; }));
  const auto weak = cx.weak_self();
  // Its key context gives the input Ctrl+Enter as a second way to commit.
  gui::Div message = gui::div()
                         .id("git-message")
                         .key_context(kCommitBoxContext)
                         .relative()
                         .pl(rems(0.625))
                         .pr(rems(1.75))
                         .py(rems(0.4375))
                         .rounded(rems(0.5))
                         .border(gui::px(1))
                         .border_color(rgb(ui::theme::input_border))
                         .text_size(rems(0.78125))
                         .line_height(rems(1.125))
                         .child(g.commit_input);
  // The button that writes the message appears only when there are changes to write about.
  if (total > 0) {
    gui::Div write = icon_button("git-write-message", IconName::sparkles)
                         .relative()
                         .on_click(on_root(weak, [](Orvane& o, gui::Window&, Cx& cx) {
                           toggle_commit_message(o, cx);
                         }));
    // The spinner lies over the icon on the panel's background and hides it, but it is a child of
    // the button. A click on it still reaches the handler above, which then stops the job.
    if (g.commit_job)
      write.child(gui::div()
                      .absolute()
                      .inset(rems(0))
                      .bg(rgb(ui::theme::panel_bg))
                      .rounded(rems(0.3125))
                      .flex()
                      .items_center()
                      .justify_center()
                      .child(ui::icon::spinner("git-writing", 11)));
    // Pinned to the top right corner of the field, where the wider right padding keeps the text
    // clear of it however many lines the message has.
    message.child(gui::div().absolute().top(rems(0.25)).right(rems(0.25)).child(std::move(write)));
  }
  // A message of nothing but blanks counts as empty.
  const bool has_text = !text::trim(g.commit_input.read(cx.app()).text().view()).empty();
  // Concluding an operation under way needs neither changed files nor a text, while an ordinary
  // commit needs both. A running git operation or a message being written rules out either: with 3
  // files and a text, the button turns quiet for as long as the job runs.
  const bool can_commit =
      (g.repo.in_progress || (total > 0 && has_text)) && !g.busy && !g.commit_job;
  std::string label = commit_label(g, staged, total, git_changes(ws).stage_all_files);
  // Both variants have the same id and label, but only the filled one gets a click handler.
  gui::Div commit = can_commit ? filled_button("git-commit", std::move(label))
                                     .on_click(on_root(weak, [](Orvane& o, gui::Window&,
                                                                Cx& cx) { commit_changes(o, cx); }))
                               : quiet_button("git-commit", std::move(label));
  // Stashing needs changes and no running operation; unlike committing, it asks for no text and
  // isn't held up by a message being written.
  const bool can_stash = total > 0 && !g.busy;
  gui::Div stash = gui::div()
                       .id("git-stash")
                       .size(rems(1.75))
                       .flex_none()
                       .flex()
                       .items_center()
                       .justify_center()
                       .rounded(rems(0.375))
                       .bg(ui::theme::wash);
  if (can_stash) {
    stash.cursor_pointer()
        .hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash_bright); })
        .on_click(on_root(
            weak, [](Orvane& o, gui::Window&, Cx& cx) { run_git_op(o, GitOp::Stash{}, cx); }));
  } else {
    stash.opacity(0.5f);
  }
  // While the stash is running `busy` is set, so the spinner appears on the faded button, which
  // has no handler then.
  if (g.busy == GitBusy::Stash) {
    stash.child(ui::icon::spinner("git-stash-spinner", 12));
  } else {
    stash.child(glyph(IconName::inbox, 0.75, ui::theme::icon));
  }
  gui::Div box = gui::div()
                     .flex_none()
                     .flex()
                     .flex_col()
                     .gap(rems(0.5))
                     .px(rems(0.625))
                     .pt(rems(0.5))
                     .pb(rems(0.375));
  // Stands above the message field, so that what the commit button is going to conclude is read
  // first.
  if (g.repo.in_progress) box.child(in_progress_line(*g.repo.in_progress));
  box.child(std::move(message))
      .child(gui::div()
                 .flex()
                 .items_center()
                 .gap(rems(0.375))
                 .child(std::move(commit).flex_1().h(rems(1.75)))
                 .child(std::move(stash)));
  // The outcome of the last operation goes under the buttons, at the end of the box.
  if (auto notice = notice_line(g)) box.child(std::move(*notice));
  return std::move(box);
}

// Offers to create a repository in the folder. It replaces the whole panel, so it has to show the
// notices itself.
gui::AnyElement not_repository(const Orvane& ws, Cx& cx) {
  const PanelState& panel = state(ws);
  // Any running operation counts, whichever it is. The button is then relabelled and faded but
  // keeps its handler; a second click does no harm, as run_git_op ignores it while another
  // operation runs.
  const bool busy = panel.busy.has_value();
  gui::Div init = filled_button("git-init", busy ? "Creating…" : "Create repository")
                      .h(rems(1.75))
                      .px(rems(0.75))
                      .mt(rems(1))
                      .on_click(on_root(cx.weak_self(), [](Orvane& o, gui::Window&, Cx& cx) {
                        run_git_op(o, GitOp::Init{}, cx);
                      }));
  if (busy) init.opacity(0.6f);
  gui::Div column = gui::div()
                        .flex()
                        .flex_col()
                        .items_center()
                        .child(empty_state("This folder isn't a git repository"))
                        .child(std::move(init));
  // The commit box, where notices otherwise appear, isn't drawn in this state. Without this line
  // an error from creating the repository would stay unseen.
  if (auto notice = notice_line(panel))
    column.child(gui::div().mt(rems(0.625)).px(rems(0.875)).child(std::move(*notice)));
  return std::move(column);
}

}  // namespace

// The entry point of the panel. Only the Loaded state gets past the switch, so the parts below can
// count on a finished load of the changes.
gui::AnyElement render_git_panel(const Orvane& ws, Cx& cx) {
  // Tested before the state of the changes: without an active project there is no folder to create
  // a repository in.
  if (!active(ws)) return empty_state("Open a folder to see its changes");
  switch (git_changes(ws).state) {
    case GitChanges::State::Loading:
      return muted_text("Checking for changes…");
    case GitChanges::State::NoProject:
    case GitChanges::State::NotRepository:
      return not_repository(ws, cx);
    case GitChanges::State::Failed:
      // Not "no repository": offering to create one over a repository git failed on
      // would be wrong.
      return empty_state("Git couldn\u2019t read this folder\u2019s repository");
    // Kept apart from the failure above, so that a lack of memory isn't blamed on the repository.
    case GitChanges::State::OutOfMemory:
      return empty_state("There wasn\u2019t enough memory to read this folder\u2019s repository");
    case GitChanges::State::Loaded:
      break;
  }
  gui::Div column = gui::div().size_full().flex().flex_col().child(branch_bar(ws, cx));
  // When there is no GitHub row, the commit box moves up directly under the branch bar.
  if (auto row = github_row(ws, cx)) column.child(std::move(*row));
  // The lists come last and take the height that is left. The parts above keep their size while
  // the rows scroll.
  return std::move(column).child(commit_box(ws, cx)).child(change_lists(ws, cx));
}

}  // namespace workspace::git_panel
