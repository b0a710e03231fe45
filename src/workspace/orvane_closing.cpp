// The root view's side of closing the window: the question about unsaved editors
// first, and the session written last.
#include <algorithm>
#include <new>
#include <utility>

#include "editor/facts.h"
#include "text/utf8.h"
#include "workspace/dialogs.h"
#include "workspace/helpers.h"
#include "workspace/orvane.h"
#include "workspace/orvane_closing.h"
#include "workspace/orvane_session.h"
#include "workspace/recovery.h"

namespace workspace {

namespace fs = std::filesystem;

bool should_close(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  if (!ws.close_confirmed) {
    const std::vector<Tab> modified = modified_editors(ws, cx.app());
    if (!modified.empty() && !cx.app().platform().can_prompt()) {
      // Nobody can be asked: the text is kept as a signal's quit keeps it, and the next
      // start says where.
      keep_unsaved_for_recovery(ws, cx.app());
      ws.close_confirmed = true;
    } else if (!modified.empty()) {
      if (ws.close_question_open) return false;
      ws.close_question_open = true;
      std::vector<std::string> titles;
      for (const Tab& t : modified) titles.push_back(tab_title(t.read(cx.app())));
      ask_before_quit(titles, window, cx);
      return false;
    }
  }
  // What the settings folder could not take is asked about, not dropped without a word:
  // the recovery folder lies on the same disk, so setting it aside there would fail too.
  if (!ws.unwritten_confirmed && cx.app().platform().can_prompt()) {
    if (ws.unwritten_question_open) return false;
    const std::vector<std::string> unwritten = unwritten_state(ws, cx);
    if (!unwritten.empty()) {
      ws.unwritten_question_open = true;
      ask_before_dropping(unwritten, window, cx);
      return false;
    }
  }
  save_session(ws, cx.app());
  return true;
}

void keep_unsaved_for_recovery(const Orvane& ws, const gui::App& app) {
  std::vector<UnsavedText> texts;
  bool all_kept = true;
  for (const Tab& t : modified_editors(ws, app)) {
    const editor::Editor& e = t.read(app);
    try {
      texts.push_back({editor::path_of(e), editor::buffer_of(e).text()});
    } catch (const std::bad_alloc&) {
      all_kept = false;
    }
  }
  const std::optional<fs::path> recovery = recovery_dir();
  // Nobody is there to be told of a failure; the next start finds what was written.
  try {
    if (recovery && !texts.empty()) all_kept = keep_unsaved(*recovery, texts).ok() && all_kept;
  } catch (const std::bad_alloc&) {
    all_kept = false;
  }
  // Short of memory for a copy of each text: the writer that copies nothing keeps them
  // all, in a folder of its own.
  if (!all_kept) {
    set_fatal_keep(ws, app);
    keep_unsaved_after_fatal_error();
  }
}

void set_fatal_keep(const Orvane& ws, const gui::App& app) {
  std::vector<UnsavedBuffer> texts;
  try {
    for (const Tab& t : modified_editors(ws, app)) {
      const editor::Editor& e = t.read(app);
      texts.push_back({editor::path_of(e), editor::buffer_of(e)});
    }
  } catch (const std::bad_alloc&) {
    return;  // the texts set before stay set
  }
  keep_on_fatal_error(recovery_dir(), std::move(texts));
}

namespace {

// Typing sets the texts aside at most this often: each time, the editor's next write
// copies the chunk it touches (a long line whole), since the set-aside buffer shares it.
constexpr gui::Duration kFatalKeepPace = gui::milliseconds(200);
// How much later than its pace a set-aside may come, on a wake something else causes: a
// text is set aside at most 300 ms after it was typed.
constexpr gui::Duration kFatalKeepLeeway = gui::milliseconds(100);

gui::Task<> set_fatal_keep_later(gui::WeakEntity<Orvane> weak, gui::App& app, gui::Duration wait) {
  if (wait > gui::Duration{0}) {
    co_await app.timer(wait, gui::Leeway{kFatalKeepLeeway});
  } else {
    co_await app.timer(wait);
  }
  weak.update(app, [](Orvane& self, gui::Context<Orvane>& cx) {
    self.fatal_keep_queued = false;
    self.fatal_keep_set_at = cx.now();
    set_fatal_keep(self, cx.app());
  });
}

}  // namespace

void queue_fatal_keep(Orvane& ws, gui::Context<Orvane>& cx) {
  // At once after a pause, else a pace after the last time.
  const gui::Duration since =
      ws.fatal_keep_set_at ? cx.now() - *ws.fatal_keep_set_at : kFatalKeepPace;
  const gui::Duration wait = since >= kFatalKeepPace ? gui::Duration{0} : kFatalKeepPace - since;
  // Queued already, the set-aside stands, unless it waits for a pace a key has now passed:
  // that key's own wake then sets the texts aside, and the wait is cancelled before it
  // wakes the thread for it. While typing, the keys' wakes carry it.
  const bool waiting = ws.fatal_keep_wait.is_pending();
  if (std::exchange(ws.fatal_keep_queued, true) && !(waiting && wait == gui::Duration{0})) return;
  auto task = cx.app().spawn([weak = cx.weak_self(), wait](gui::App& app) {
    return set_fatal_keep_later(weak, app, wait);
  });
  if (wait > gui::Duration{0}) {
    ws.fatal_keep_wait = std::move(task);
  } else {
    ws.fatal_keep_wait = {};
    std::move(task).detach();
  }
}

void report_kept_unsaved(const Orvane&, gui::Context<Orvane>& cx) {
  const std::optional<fs::path> recovery = recovery_dir();
  if (!recovery) return;
  // Off the UI thread: the window paints and takes keys whatever the folder holds.
  cx.spawn([recovery = *recovery](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
      // A look that runs out of memory names nothing yet: it says so, and the next start
      // names what the folder holds.
      auto looking = app.background([recovery]() -> Result<std::optional<std::string>> {
        return take_recovery_report(recovery);
      });
      const Result<std::optional<std::string>> report = co_await looking;
      if (report.ok() && !*report) co_return;
      weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
        gui::Window* window = cx.app().window(self.window_id);
        if (!window) return;
        gui::PromptRequest request;
        request.level = report.ok() ? gui::PromptLevel::Info : gui::PromptLevel::Warning;
        request.message = report.ok() ? "Unsaved changes were kept when the program was ended"
                                      : "Unsaved changes may have been kept when the program "
                                        "was ended";
        request.detail = report.ok()
                             ? **report
                             : "Couldn't look in \u201c" + text::to_utf8_lossy(recovery.native()) +
                                   "\u201d: there isn't enough memory left. The next "
                                   "start looks again.";
        request.buttons = {"OK"};
        (void)window->prompt(request);
      });
    }).detach();
}

void close_question_answered(Orvane& ws, bool drop_changes) {
  ws.close_question_open = false;
  if (drop_changes) ws.close_confirmed = true;
}

void unwritten_question_answered(Orvane& ws, bool quit) {
  ws.unwritten_question_open = false;
  if (quit) {
    ws.unwritten_confirmed = true;
  } else {
    // The window stays: the editors' changes dropped by "Don't Save" are still there, and
    // the next close asks about them again.
    ws.close_confirmed = false;
  }
}

}  // namespace workspace
