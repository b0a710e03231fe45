// The root view's side of closing the window: the question about unsaved editors
// first, and the session written last.
#include <algorithm>

#include "editor/editor.h"
#include "workspace/dialogs.h"
#include "workspace/helpers.h"
#include "workspace/orvane.h"

namespace workspace {

namespace fs = std::filesystem;

bool Orvane::should_close(gui::Window& window, gui::Context<Orvane>& cx) {
  if (!close_confirmed_) {
    const std::vector<Tab> modified = modified_editors(cx.app());
    if (!modified.empty()) {
      if (close_question_open_) return false;
      close_question_open_ = true;
      std::vector<std::string> titles;
      for (const Tab& t : modified) titles.push_back(tab_title(t.read(cx.app())));
      ask_before_quit(titles, window, cx);
      return false;
    }
  }
  save_session(cx.app());
  return true;
}

void Orvane::close_question_answered(bool drop_changes) {
  close_question_open_ = false;
  if (drop_changes) close_confirmed_ = true;
}

std::vector<Tab> Orvane::modified_editors(const gui::App& app) const {
  std::vector<Tab> out;
  for (const Project& p : projects)
    for (const Tab& t : p.tabs)
      if (t.read(app).is_modified()) out.push_back(t);
  return out;
}

}  // namespace workspace
