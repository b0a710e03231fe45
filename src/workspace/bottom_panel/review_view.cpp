// The AI review's run (diff read in the background, one streamed request, the reply
// read into findings), its Stop, and the AI Review tab: the start screen, the spinner,
// the failure with "Try again", and the findings with their summary, each row opening
// its file at its line and handing its fix to the AI.
#include "workspace/bottom_panel/review_view.h"

#include <algorithm>

#include "ai/client/stream.h"
#include "ai/config.h"
#include "core/ascii.h"
#include "editor/operations.h"
#include "git/review_diff.h"
#include "gui/elements/div.h"
#include "ui/motion.h"
#include "ui/shortcut_label.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/bottom_panel/changes_view.h"
#include "workspace/bottom_panel/findings.h"
#include "workspace/bottom_panel/review.h"
#include "workspace/facts.h"
#include "workspace/kit.h"
#include "workspace/opening.h"
#include "workspace/problems/list.h"
#include "workspace/project.h"

namespace workspace::bottom_panel {

using problems::ai_button;
using problems::problem_groups;
using problems::ProblemGroup;
using problems::review_problem_line;
using problems::send_to_assistant;

namespace fs = std::filesystem;
using ai::client::StreamEvent;
using gui::rems;
using gui::rgb;
using ui::icon::IconName;
using Cx = gui::Context<Orvane>;
using Weak = gui::WeakEntity<Orvane>;

namespace {

// What a review run takes with it when it starts.
struct ReviewInputs {
  // All four are values copied at the start, since the active project and the settings may change
  // while the run waits.
  fs::path root;
  ai::AiConfig config;
  std::string project;
  std::string problems;
};

// Collects lines in group order up to the cap. The `break` leaves only the inner loop; the groups
// after it stop at their first diagnostic, so nothing is added past the cap.
std::string problems_text(const Orvane& ws, const gui::App& app) {
  std::vector<std::string> lines;
  for (const ProblemGroup& group : problem_groups(ws, app)) {
    for (const lsp::Diagnostic& d : group.diagnostics) {
      if (lines.size() == kReviewProblemLines) break;
      lines.push_back(review_problem_line(group.display_path, d));
    }
  }
  return review_problems_text(lines);
}

// Ends a run that has nothing to send, before any request is made. If the root view is gone, there
// is no state left to set.
void set_review(const Weak& weak, gui::App& app, ReviewState::Failed failed) {
  weak.update(app, [&](Orvane& o, Cx& cx) {
    state(o).review = ReviewState{std::move(failed)};
    cx.notify();
  });
}

// The reply's text, or the failure that ended it.
struct Reply {
  std::string text;
  std::optional<std::string> failure;
};

// Gathers the reply until the stream finishes, fails or closes. The stream is taken by reference,
// so the caller must keep it alive until this task is done.
gui::Task<Reply> read_reply(ai::client::ChatStream& stream) {
  Reply reply;
  for (;;) {
    std::optional<StreamEvent> event = co_await stream.events.recv();
    // The channel ended with neither a done nor an error event. The reply counts as failed even
    // when some text has come, because a partial JSON array can't be relied on.
    if (!event) {
      reply.failure = std::string(kClosedEarlyMessage);
      co_return reply;
    }
    if (auto* text = std::get_if<StreamEvent::Text>(&event->kind)) reply.text += text->text;
    if (auto* done = std::get_if<ai::client::StreamDone>(&event->kind)) {
      // The final content is used only when no text came in pieces; adding it to the pieces would
      // double the reply.
      if (reply.text.empty()) reply.text = done->content;
      co_return reply;
    }
    if (auto* error = std::get_if<StreamEvent::Error>(&event->kind)) {
      reply.failure = error->message;
      co_return reply;
    }
  }
}

// One run from start to end: read the diff in the background, start the request, publish the
// running state, wait for the reply, then store findings or a failure. The state is reached only
// through the weak handle, as the root view may go away during either wait.
gui::Task<> review_task(Weak weak, ReviewInputs in, gui::App& app) {
  // The digest and the fingerprint read every row: both are made beside the diff.
  struct Read {
    std::optional<std::vector<git::FileDiff>> diff;
    ReviewDigest digest;
    uint64_t fingerprint = 0;
  };
  Read read = co_await app.background([root = in.root] {
    Read r{git::review_diff(root), {}, 0};
    // The digest and fingerprint stay at their defaults for a missing or empty diff; the task
    // returns before using them in both cases.
    if (r.diff && !r.diff->empty()) {
      r.digest = review_digest(*r.diff);
      r.fingerprint = changes_fingerprint(*r.diff);
    }
    return r;
  });
  std::optional<std::vector<git::FileDiff>>& diff = read.diff;
  // No diff at all means the folder isn't a repository, while an empty one means there is nothing
  // to review. Each gets its own message.
  if (!diff || diff->empty()) {
    set_review(weak, app, {std::string(diff ? kNoChangesMessage : kNotRepositoryMessage)});
    co_return;
  }
  const ReviewDigest& digest = read.digest;
  const uint64_t fingerprint = read.fingerprint;
  // Counted here because the diff is moved into the panel's state below, and the count is needed
  // again for the result.
  const auto files = static_cast<uint32_t>(diff->size());
  ai::client::ChatStream stream = ai::client::stream_chat(
      in.config, review_request(in.config, review_messages(in.project, digest.text, in.problems)));
  // The request is started first so that its cancel flag can be stored together with the running
  // state, which lets Stop reach it. The file count now comes from the diff just read and replaces
  // the one `start_review` guessed from the loaded changes.
  const bool alive = weak.update(app, [&](Orvane& o, Cx& cx) {
    BottomPanelState& s = state(o);
    s.review = ReviewState{ReviewState::Running{files}};
    s.review_cancel = stream.cancel;
    // The Changes tab shows exactly the diff under review.
    s.changes = ChangesState{ChangesState::Kind::Loaded, std::move(*diff)};
    // Stored along with the list it belongs to. It equals the fingerprint saved in the result, so
    // the summary reports changed files only after a later load brings a different diff.
    s.changes_fingerprint = fingerprint;
    reread_deferred_rows(o, cx);
    cx.notify();
  });
  // The root view is gone, so nobody could show the reply or stop it; the request is ended here.
  if (!alive) {
    stream.stop();
    co_return;
  }
  Reply reply = co_await read_reply(stream);
  weak.update(app, [&](Orvane& o, Cx& cx) {
    BottomPanelState& s = state(o);
    // The stream has ended, so its flag is dropped before the outcome is stored.
    s.review_cancel.reset();
    if (reply.failure) {
      // A failed stream is handled before any parsing. A complete reply that doesn't parse also
      // ends as a failure, with the parser's message; an empty list of findings is a normal
      // result.
      s.review = ReviewState{ReviewState::Failed{std::move(*reply.failure)}};
    } else if (auto findings = ai::prompts::parse_findings(reply.text); !findings.ok()) {
      s.review = ReviewState{ReviewState::Failed{findings.message()}};
    } else {
      s.review = ReviewState{
          ReviewState::Done{std::move(findings).value(), files, fingerprint, digest.truncated}};
    }
    cx.notify();
  });
}

// The configuration is read anew on each call, so a model connected in the meantime counts at the
// next drawing.
bool model_ready(const gui::App& app) {
  return ai::AiConfig::current(app).is_ready();
}

// An icon over a centred message, with room for elements below it.
gui::Div icon_state(IconName glyph, std::string message, uint32_t color) {
  return gui::div()
      .flex()
      .flex_col()
      .items_center()
      .pt(rems(2))
      .px(rems(1.875))
      .child(ui::icon::icon(glyph, 1.125, ui::uikit::opaque(ui::theme::muted)))
      .child(gui::div()
                 .mt(rems(0.625))
                 .max_w(rems(26.25))
                 .text_center()
                 .text_size(rems(0.8125))
                 .line_height(rems(1.3125))
                 .text_color(rgb(color))
                 .child(std::move(message)));
}

gui::AnyElement connect_model() {
  return empty_state(ui::shortcut_label(
      "Connect a model in the assistant's settings (\u2318L) to review changes with AI."));
}

// Shared by the start button and "Try again". The handler holds the root weakly, so an element
// that is still around doesn't keep the root alive.
gui::Div::ClickFn start_click(const Weak& weak) {
  return [weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
    weak.update(app, [&](Orvane& o, Cx& cx) { start_review(o, w, cx); });
  };
}

// The missing model is reported first, ahead of the state of the changes, because no review can
// start without one.
gui::AnyElement idle_tab(const Orvane& ws, Cx& cx) {
  if (!model_ready(cx.app())) return connect_model();
  const ChangesState& changes = state(ws).changes;
  switch (changes.kind) {
    case ChangesState::Kind::Loading:
      return muted_text("Checking for changes\u2026");
    case ChangesState::Kind::NotRepository:
      return empty_state("This folder isn't a git repository, so there's nothing to review.");
    case ChangesState::Kind::Loaded:
      break;
  }
  if (changes.files.empty()) return empty_state("No uncommitted changes to review.");
  const ai::AiConfig config = ai::AiConfig::current(cx.app());
  return icon_state(IconName::shield,
                    "Check your uncommitted changes for security holes, slow code and bugs before "
                    "you commit.",
                    ui::theme::empty_text)
      .child(filled_button("review-start", review_label(changes.files.size()), ui::theme::primary,
                           ui::theme::primary_hover)
                 .mt(rems(1))
                 .h(rems(1.75))
                 .px(rems(0.75))
                 .gap(rems(0.375))
                 .on_click(start_click(cx.weak_self())))
      .child(gui::div()
                 .mt(rems(0.5))
                 .text_size(rems(0.6875))
                 .text_color(rgb(ui::theme::faint))
                 .child("Uses " + config.chat_model_id()));
}

// A count of 0 means the changes weren't loaded when the run began, so the text leaves the number
// out.
gui::AnyElement running_tab(uint32_t files) {
  std::string text = files > 0 ? "Reviewing " + count_label(files, "changed file") + "\u2026"
                               : std::string("Reviewing your changes\u2026");
  return gui::div()
      .flex()
      .flex_col()
      .items_center()
      .pt(rems(2.5))
      .gap(rems(0.625))
      .child(ui::icon::spinner("review-spinner", 14))
      .child(gui::div()
                 .text_size(rems(0.8125))
                 .text_color(rgb(ui::theme::empty_text))
                 .child(std::move(text)));
}

// Without a ready model the connect hint replaces the error, since `start_review` would return at
// once and "Try again" would do nothing.
gui::AnyElement failed_tab(const ReviewState::Failed& failed, Cx& cx) {
  if (!model_ready(cx.app())) return connect_model();
  return icon_state(IconName::alert_circle, failed.message, ui::theme::error_text)
      .child(text_button("review-retry", "Try again", ui::theme::text_secondary)
                 .mt(rems(0.875))
                 .on_click(start_click(cx.weak_self())));
}

}  // namespace

// Puts the total first, then the counts per category, then the notes. The file count is the number
// of files reviewed, not of files with findings.
std::string review_summary(const ReviewState::Done& done, const ChangesState& changes,
                           uint64_t changes_fingerprint) {
  std::string text =
      done.findings.empty()
          ? "Nothing to flag in " + count_label(done.files, "changed file")
          : count_label(done.findings.size(), "finding") + " in " + count_label(done.files, "file");
  // Maintainability isn't listed, so such findings count only in the total: with 1 security
  // finding and 2 on maintainability, the line gives a total of 3 and then only the 1 for
  // security.
  for (ReviewCategory category :
       {ReviewCategory::Security, ReviewCategory::Performance, ReviewCategory::Correctness}) {
    const auto k = std::count_if(done.findings.begin(), done.findings.end(),
                                 [&](const ReviewFinding& f) { return f.category == category; });
    if (k > 0)
      text += " \u00b7 " + std::to_string(k) + " " + core::ascii_lower(category_label(category));
  }
  if (done.truncated) text += " \u00b7 only part of the diff fit";
  // The fingerprint describes the changes only while they are loaded, so it isn't compared during
  // a reload.
  if (changes.loaded() && changes_fingerprint != done.fingerprint)
    text += " \u00b7 files changed since";
  return text;
}

// Resolves the model's file name against the root of the project active now; without a project
// there is no path.
std::optional<fs::path> finding_path(const Orvane& ws, std::string_view file) {
  const Project* p = active(ws);
  if (!p) return std::nullopt;
  return finding_path(p->root, file);
}

gui::AnyElement render_findings(const Orvane& ws, size_t i, const ReviewFinding& finding, Cx& cx) {
  const std::optional<fs::path> path = finding_path(ws, finding.file);
  const std::string group = "finding-" + std::to_string(i);
  // The click handlers below hold this weak handle and their own copies of the path, line and
  // finding, because a click comes after this call, when a new run may have replaced the findings.
  const Weak weak = cx.weak_self();
  gui::Div row = gui::div()
                     .id(gui::ElementId(gui::SharedString("finding"), static_cast<int64_t>(i)))
                     .group(group)
                     .flex()
                     .mx(rems(0.375))
                     .py(rems(0.375))
                     .px(rems(0.5))
                     .gap(rems(0.625))
                     .rounded(rems(0.375));
  // A finding whose file gives no path stays a plain row that can't be clicked. Its Fix button
  // still works, through the assistant.
  if (path) {
    row = style::hover_ground(std::move(row).cursor_pointer());
    row.on_click([weak, path = *path, line = finding.line](const gui::ClickEvent&, gui::Window& w,
                                                           gui::App& app) {
      weak.update(app, [&](Orvane& o, Cx& cx) { open_path_at_line(o, path, line, w, cx); });
    });
  }
  row.child(gui::div()
                .pt(rems(0.1875))
                .flex_none()
                .child(ui::icon::icon(category_icon(finding.category), 0.8125,
                                      ui::uikit::opaque(severity_color(finding.severity)))));
  // The Fix button is made transparent rather than left out, so it keeps its room and the title
  // doesn't shift when the pointer enters the row. The group name ties its appearance to the whole
  // row.
  gui::Div title_line =
      gui::div()
          .flex()
          .items_center()
          .gap(rems(0.5))
          .child(gui::div()
                     .flex_1()
                     .min_w(rems(0))
                     .text_size(rems(0.78125))
                     .font_weight(ui::theme::weight_medium)
                     .line_height(rems(1.1875))
                     .text_color(rgb(ui::theme::text_secondary))
                     .child(finding.title))
          .child(
              ai_button("finding-fix-" + std::to_string(i), "Fix")
                  .opacity(0)
                  .group_hover(group, [](gui::StyleRefinement& s) { s.opacity(1); })
                  .on_click([weak, finding](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                    // The button lies inside the clickable row; without this the same click would
                    // also run the row's handler and open the file.
                    w.stop_propagation();
                    weak.update(app, [&](Orvane& o, Cx& cx) { fix_finding(o, finding, w, cx); });
                  }))
          .child(gui::div()
                     .flex_none()
                     .text_size(rems(0.6875))
                     .text_color(rgb(ui::theme::muted))
                     .child(std::string(category_label(finding.category)) + " \u00b7 " +
                            std::string(severity_label(finding.severity))))
          .child(gui::div()
                     .flex_none()
                     .max_w(rems(15))
                     .truncate()
                     .text_size(rems(0.6875))
                     .text_color(rgb(ui::theme::faint))
                     .child(finding_location(finding)));
  // The zero minimum width lets the column shrink below the width of its text, so a long title
  // wraps instead of pushing the row wider.
  gui::Div text = gui::div()
                      .flex_1()
                      .min_w(rems(0))
                      .flex()
                      .flex_col()
                      .gap(rems(0.125))
                      .child(std::move(title_line));
  if (!finding.detail.empty())
    text.child(gui::div()
                   .text_size(rems(0.75))
                   .line_height(rems(1.125))
                   .text_color(rgb(ui::theme::text_dim))
                   .child(finding.detail));
  return std::move(row).child(std::move(text));
}

gui::AnyElement render_review_tab(const Orvane& ws, gui::Window&, Cx& cx) {
  if (!active(ws)) return empty_state("Open a folder to review its changes");
  const BottomPanelState& s = state(ws);
  if (s.review.idle()) return idle_tab(ws, cx);
  if (const auto* running = s.review.running()) return running_tab(running->files);
  if (const auto* failed = s.review.failed()) return failed_tab(*failed, cx);
  // The idle, running and failed states have returned above, so the pointer is set here.
  const ReviewState::Done& done = *s.review.done();
  std::string summary = review_summary(done, s.changes, s.changes_fingerprint);
  if (done.findings.empty())
    return icon_state(IconName::check, std::move(summary), ui::theme::empty_text);
  gui::Div list = gui::div()
                      .id("review-findings")
                      .size_full()
                      .flex()
                      .flex_col()
                      .overflow_y_scroll()
                      .pb(rems(0.375))
                      .child(muted_label(std::move(summary)));
  // The run number is part of the animation key, so each run's rows fade in anew: the first
  // finding of run 3 has the key "finding-3-0". With the index alone, it would share its key with
  // the first row of the run before.
  for (size_t i = 0; i < done.findings.size(); ++i)
    list.child(
        ui::motion::animate_in("finding-" + std::to_string(s.review_runs) + "-" + std::to_string(i),
                               3, render_findings(ws, i, done.findings[i], cx)));
  return std::move(list);
}

// Starts a run, or replaces the one in progress. Without an active project or a ready model it
// returns before touching any state, so an earlier result stays.
void start_review(Orvane& ws, gui::Window&, Cx& cx) {
  const ai::AiConfig config = ai::AiConfig::current(cx.app());
  const Project* p = active(ws);
  if (!p || !config.is_ready()) return;
  ReviewInputs inputs{p->root, config, p->name, problems_text(ws, cx.app())};
  BottomPanelState& s = state(ws);
  // A first guess for the spinner, 0 while the changes aren't loaded; the task sets the real count
  // once it has read the diff.
  const uint32_t files = s.changes.loaded() ? static_cast<uint32_t>(s.changes.files.size()) : 0;
  // The old run is cancelled before the new one starts, because the new task will store its own
  // flag in the same field, and the old stream could then no longer be reached.
  s.cancel_review_stream();
  s.review_task = {};
  s.review = ReviewState{ReviewState::Running{files}};
  ++s.review_runs;
  // The inputs are moved into the parameters of `review_task`, which takes them by value, so they
  // live in the coroutine itself and not in this lambda. That is why the lambda must be `mutable`.
  s.review_task = cx.spawn([inputs = std::move(inputs)](Weak weak, gui::App& app) mutable {
    return review_task(std::move(weak), std::move(inputs), app);
  });
  cx.notify();
}

void stop_review(Orvane& ws, Cx& cx) {
  BottomPanelState& s = state(ws);
  s.cancel_review_stream();
  s.review_task = {};
  // A default state is `Idle`, the first alternative of the variant, so the tab goes back to its
  // start screen and keeps no findings.
  s.review = ReviewState{};
  cx.notify();
}

// Has two ways to ask for a fix: in the editor at the finding's line when both path and line are
// known, else as a message to the assistant.
void fix_finding(Orvane& ws, const ReviewFinding& finding, gui::Window& window, Cx& cx) {
  const std::optional<fs::path> path = finding_path(ws, finding.file);
  if (path && finding.line) {
    auto tab = open_path(ws, *path, window, cx);
    // When the file can't be opened the request ends here; it doesn't fall back to the assistant.
    if (!tab) return;
    // Findings count lines from 1 and the editor from 0, so 12 becomes 11. A line of 0 or less
    // gives 0 instead of wrapping round to a huge unsigned number.
    const auto line = static_cast<uint32_t>(*finding.line > 0 ? *finding.line - 1 : 0);
    const std::string request = fix_finding_request(finding);
    tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      // A finding names a line but no column, so start and end are both column 0 of that line.
      editor::fix_problem_with_ai(e, line, 0, line, 0, request, window, ecx);
    });
    return;
  }
  send_to_assistant(ws, fix_finding_message(finding), window, cx);
}

void fix_all_findings(Orvane& ws, gui::Window& window, Cx& cx) {
  const auto* done = state(ws).review.done();
  // Only a finished review has findings to send; in the other states the call does nothing.
  if (!done) return;
  std::string message = fix_all_message(done->findings);
  // The message can come back empty, and then nothing is sent.
  if (!message.empty()) send_to_assistant(ws, std::move(message), window, cx);
}

}  // namespace workspace::bottom_panel
