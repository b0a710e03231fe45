/*
 * Asks the user a question and acts on the answer later, without blocking the UI. The public
 * functions build a request, show it and spawn a detached coroutine that awaits the reply. When it
 * resumes, the coroutine finds things anew: the window by its id, the workspace through a weak
 * handle and, where one is involved, the project by its root, because each may have gone in the
 * meantime. Answers arrive as button indices, so the order of a request's buttons and the checks
 * in its task must be changed together.
 */
#include "workspace/dialogs.h"

#include <algorithm>

#include "editor/file_path.h"
#include "editor/operations.h"
#include "workspace/confirm.h"
#include "workspace/facts.h"
#include "workspace/helpers.h"
#include "workspace/opening.h"
#include "workspace/orvane_closing.h"
#include "workspace/orvane_projects.h"
#include "workspace/project.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

// The reply, the weak handle and the id are taken by value, so they live in the coroutine's frame
// across the wait. A reference to a local of the caller would dangle by then.
gui::Task<> folder_task(gui::Reply<std::vector<fs::path>> answer, gui::WeakEntity<Orvane> weak,
                        gui::WindowId id, gui::App& app) {
  std::optional<std::vector<fs::path>> chosen = co_await answer;
  // No answer and an empty selection both end here without adding a project.
  if (!chosen || chosen->empty()) co_return;
  // The window may have closed during the wait, so it is looked up by id and not kept as a
  // pointer.
  gui::Window* w = app.window(id);
  if (!w) co_return;
  const fs::path folder = chosen->front();
  weak.update(app,
              [&](Orvane& self, gui::Context<Orvane>& cx) { add_project(self, folder, *w, cx); });
}

gui::Task<> save_tab_task(gui::Reply<size_t> answer, Tab tab, gui::WeakEntity<Orvane> weak,
                          gui::WindowId id, gui::App& app) {
  std::optional<size_t> choice = co_await answer;
  // Index 2 is "Cancel"; like a missing answer, it leaves the tab open and unsaved.
  if (!choice || *choice > 1) co_return;
  gui::Window* w = app.window(id);
  if (!w) co_return;
  bool close = *choice == 1;
  if (*choice == 0) {
    // After "Save" the tab closes only if save_or_prompt returns true; on false it stays open with
    // its changes.
    close = tab.update(app, [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      return editor::save_or_prompt(e, *w, ecx);
    });
  }
  if (!close) co_return;
  weak.update(app,
              [&](Orvane& self, gui::Context<Orvane>& cx) { close_editor(self, tab, *w, cx); });
}

gui::Task<> remove_task(gui::Reply<size_t> answer, fs::path root, gui::WeakEntity<Orvane> weak,
                        gui::WindowId id, gui::App& app) {
  std::optional<size_t> choice = co_await answer;
  // An empty optional compares unequal to 0u, so this one test covers both "Cancel" and no answer.
  if (choice != 0u) co_return;
  gui::Window* w = app.window(id);
  if (!w) co_return;
  weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
    // Other projects may have been added or removed while the dialog stood open, so the index is
    // worked out now from the root. An index taken when the question was asked could name a
    // different project.
    if (std::optional<size_t> index = project_index(self, root))
      remove_project(self, *index, *w, cx);
  });
}

gui::Task<> confirmed_task(gui::Reply<size_t> answer, fs::path root, Confirmed then,
                           gui::WeakEntity<Orvane> weak, gui::App& app) {
  std::optional<size_t> choice = co_await answer;
  if (!choice) co_return;
  weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
    // The index found here serves only as proof that the project still exists; `then` gets the
    // root and must look up the position itself if it needs one.
    if (project_index(self, root)) then(*choice, root, self, cx);
  });
}

// "Save All" saves every modified editor and stops at the first that is not written
// (an untitled one gets its save dialog); "Don't Save" closes with the changes dropped.
gui::Task<> quit_task(gui::Reply<size_t> answer, gui::WeakEntity<Orvane> weak, gui::WindowId id,
                      gui::App& app) {
  std::optional<size_t> choice = co_await answer;
  gui::Window* w = app.window(id);
  auto allowed = weak.update(app, [&](Orvane& self, gui::Context<Orvane>& cx) {
    // Comes before the early returns so that the workspace hears that the question is over even
    // after "Cancel", no answer or a closed window. It gets true only for "Don't Save".
    close_question_answered(self, choice == 1u);
    if (!w || !choice || *choice > 1) return false;
    if (*choice == 0) {
      // The list is collected now, not when the question was shown, so an editor modified in
      // between is saved as well.
      for (const Tab& tab : modified_editors(self, cx.app())) {
        const bool saved =
            tab.update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
              return editor::save_or_prompt(e, *w, ecx);
            });
        // Editors saved earlier in the loop stay saved; only the closing is called off.
        if (!saved) return false;
      }
    }
    return true;
  });
  // `allowed` has no value when the workspace is gone, which counts as a no.
  if (allowed.value_or(false) && w) w->request_close();
}

gui::Task<> unwritten_task(gui::Reply<size_t> answer, gui::WeakEntity<Orvane> weak,
                           gui::WindowId id, gui::App& app) {
  std::optional<size_t> choice = co_await answer;
  gui::Window* w = app.window(id);
  auto allowed = weak.update(app, [&](Orvane& self, gui::Context<Orvane>&) {
    // Reported for each answer, also for none, and before the window is touched; the flag is true
    // only for "Quit anyway".
    unwritten_question_answered(self, choice == 0u);
    return choice == 0u;
  });
  if (allowed.value_or(false) && w) w->request_close();
}

}  // namespace

void pick_folder(gui::Window& window, gui::Context<Orvane>& cx) {
  gui::PathPromptOptions options;
  options.files = false;
  options.directories = true;
  options.multiple = false;
  options.prompt = "Open";
  auto answer = cx.app().prompt_for_paths(options);
  // The lambda is mutable because it moves the reply on into the task, so it can run only once.
  // Detaching lets the task go on waiting after this function has returned.
  cx.spawn([answer = std::move(answer), id = window.id()](gui::WeakEntity<Orvane> weak,
                                                          gui::App& app) mutable {
      return folder_task(std::move(answer), std::move(weak), id, app);
    }).detach();
}

void ask_to_save_tab(const Tab& tab, const std::string& title, gui::Window& window,
                     gui::Context<Orvane>& cx) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = "Save changes to \u201c" + title + "\u201d?";
  request.detail = "Your changes will be lost if you don't save them.";
  // save_tab_task reads these by position: 0 saves and then closes, 1 closes at once, 2 does
  // nothing.
  request.buttons = {"Save", "Don't Save", "Cancel"};
  auto answer = window.prompt(request);
  cx.spawn([answer = std::move(answer), tab, id = window.id()](gui::WeakEntity<Orvane> weak,
                                                               gui::App& app) mutable {
      return save_tab_task(std::move(answer), tab, std::move(weak), id, app);
    }).detach();
}

gui::PromptRequest quit_question(const std::vector<std::string>& titles) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  // One title is named in the message, other counts are given as a number: three titles give "Save
  // changes to 3 files before closing?".
  request.message =
      titles.size() == 1
          ? "Save changes to \u201c" + titles.front() + "\u201d before closing?"
          : "Save changes to " + std::to_string(titles.size()) + " files before closing?";
  request.detail = "Your changes will be lost if you don't save them.";
  // quit_task relies on this order: 0 saves, 1 drops the changes, and anything above 1 keeps the
  // window open.
  request.buttons = {"Save All", "Don't Save", "Cancel"};
  return request;
}

gui::PromptRequest remove_question(const std::string& name, size_t unsaved, bool terminals_run) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = "Remove \u201c" + name + "\u201d from the sidebar?";
  // With unsaved = 2 and terminals running, the text warns about "2 open file(s)", says that the
  // folder stays on disk and ends with the sentence on terminal sessions.
  std::string detail =
      unsaved > 0 ? std::to_string(unsaved) +
                        " open file(s) have unsaved changes that will be lost. The folder itself "
                        "stays on disk."
                  : "The folder and its files stay on disk.";
  if (terminals_run) detail += " Its terminal sessions will also close.";
  request.detail = std::move(detail);
  request.buttons = {"Remove", "Cancel"};
  return request;
}

void ask_before_removing(const gui::PromptRequest& request, const fs::path& root,
                         gui::Window& window, gui::Context<Orvane>& cx) {
  auto answer = window.prompt(request);
  cx.spawn([answer = std::move(answer), root, id = window.id()](gui::WeakEntity<Orvane> weak,
                                                                gui::App& app) mutable {
      return remove_task(std::move(answer), root, std::move(weak), id, app);
    }).detach();
}

std::optional<size_t> project_index(const Orvane& self, const fs::path& root) {
  const std::vector<Project>& projects = workspace::projects(self);
  // same_file_path decides equality, so roots must not be compared with == elsewhere if the
  // results are to agree with this lookup.
  auto it = std::find_if(projects.begin(), projects.end(),
                         [&](const Project& p) { return editor::same_file_path(p.root, root); });
  if (it == projects.end()) return std::nullopt;
  return static_cast<size_t>(it - projects.begin());
}

void confirm_for_active_project(Orvane& self, gui::PromptRequest request, gui::Window& window,
                                gui::Context<Orvane>& cx, Confirmed then) {
  const Project* p = active(self);
  if (!p) return;
  auto answer = window.prompt(request);
  // The root is copied into the capture because `p` points into the project list, which may change
  // before the answer comes.
  cx.spawn([answer = std::move(answer), root = p->root, then = std::move(then)](
               gui::WeakEntity<Orvane> weak, gui::App& app) mutable {
      return confirmed_task(std::move(answer), std::move(root), std::move(then), std::move(weak),
                            app);
    }).detach();
}

gui::PromptRequest unwritten_question(const std::vector<std::string>& sentences) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = "Quit without what couldn\u2019t be saved?";
  std::string detail;
  // Each sentence ends its own line; the line feed that opens the closing text then leaves one
  // blank line between them.
  for (const std::string& sentence : sentences) detail += sentence + "\n";
  request.detail = detail +
                   "\nThese changes are lost if you quit now. Left open, the program writes "
                   "them as soon as it can.";
  request.buttons = {"Quit anyway", "Cancel"};
  // Both point at "Cancel" (index 1), so losing data takes a deliberate choice of button 0, the
  // only one unwritten_task acts on.
  request.default_button = 1;
  request.cancel_button = 1;
  return request;
}

namespace {

using CloseTask = gui::Task<> (*)(gui::Reply<size_t>, gui::WeakEntity<Orvane>, gui::WindowId,
                                  gui::App&);

// Shows one of the questions before the window closes; `then` acts on its answer.
void ask_before_closing(const gui::PromptRequest& request, CloseTask then, gui::Window& window,
                        gui::Context<Orvane>& cx) {
  auto answer = window.prompt(request);
  // `then` is a plain function pointer, so copying it into the capture leaves no lifetime to look
  // after.
  cx.spawn([answer = std::move(answer), then, id = window.id()](gui::WeakEntity<Orvane> weak,
                                                                gui::App& app) mutable {
      return then(std::move(answer), std::move(weak), id, app);
    }).detach();
}

}  // namespace

void ask_before_dropping(const std::vector<std::string>& sentences, gui::Window& window,
                         gui::Context<Orvane>& cx) {
  // The question and its task go together as a pair: quit_task would read button 0 of this request
  // as "Save All".
  ask_before_closing(unwritten_question(sentences), unwritten_task, window, cx);
}

void ask_before_quit(const std::vector<std::string>& titles, gui::Window& window,
                     gui::Context<Orvane>& cx) {
  ask_before_closing(quit_question(titles), quit_task, window, cx);
}

}  // namespace workspace
