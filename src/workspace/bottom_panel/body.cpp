// The bottom panel's body: the active terminal, or the other tab in front with the
// state text that fits, faded in whenever the body changes.
#include "terminal/terminal.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/uikit.h"
#include "workspace/bottom_panel/changes_view.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/parts.h"
#include "workspace/bottom_panel/review_view.h"
#include "workspace/facts.h"
#include "workspace/history_panel/history_view.h"
#include "workspace/history_panel/state.h"
#include "workspace/kit.h"
#include "workspace/problems/list.h"
#include "workspace/problems/state.h"
#include "workspace/project.h"
#include "workspace/servers/root.h"
#include "workspace/terminal_panel/root.h"
#include "workspace/terminal_panel/state.h"

namespace workspace {

namespace {

using bottom_panel::BottomTab;
using bottom_panel::ChangesState;
using gui::px;
using gui::rems;
using Cx = gui::Context<Orvane>;

// The body's key: the tab in front, or the terminal shown.
std::string body_key(const Orvane& ws, uint32_t position) {
  // Positions above 0 are tabs, each one more than its BottomTab value. Terminal keys carry their
  // own prefix, so a terminal with id 2 gets "bottom-body-terminal-2" and never shares a key with
  // the tab at position 2.
  if (position > 0) return "bottom-body-" + std::to_string(position);
  const auto& terminals = terminal_panel::state(ws);
  const TerminalList& list = active(ws) ? active(ws)->terminals : terminals.orphan_terminals;
  const size_t index = active(ws) ? active(ws)->active_terminal : terminals.orphan_terminal;
  // An empty list or an index past its end means there is no terminal to name, so the plain key
  // for position 0 stands in.
  if (index >= list.size()) return "bottom-body-0";
  return "bottom-body-terminal-" + std::to_string(list[index].id());
}

// True while the body of `key` is younger than its fade.
bool body_switching(const Orvane& ws, const std::string& key, gui::Instant now) {
  // The stored key is written here during drawing even though `ws` is const. A first or changed
  // key is stamped with `now`, so the elapsed time in that same call is 0. Later calls with the
  // same key leave the stamp alone and let the fade run out.
  auto& stored = bottom_panel::state(ws).body_key;
  if (!stored || stored->key != key) stored = bottom_panel::BodyKey{key, now};
  return now - stored->since < gui::milliseconds(ui::motion::kFade.duration_ms);
}

// The 0.25 rem top padding is part of the scrolled content. render_changes_list subtracts the same
// 0.25 rem from the scroll offset, so change both together.
gui::Div scrolling_list(const char* id) {
  return gui::div()
      .id(id)
      .size_full()
      .flex()
      .flex_col()
      .overflow_y_scroll()
      .pt(rems(0.25))
      .pb(rems(0.25));
}

gui::AnyElement terminal_body(Orvane& ws, bool switching) {
  TerminalList& list = terminal_panel::current_terminals(ws);
  const size_t index = terminal_panel::current_terminal_index(ws);
  // Matches the "bottom-body-0" case of body_key: no terminal at the index gives an empty body
  // that still fills the space.
  if (index >= list.size()) return gui::div().size_full();
  // During the fade the terminal is a plain child. Once body_switching turns false it is wrapped
  // as a cached view with an explicit full width and height.
  if (switching) return gui::div().size_full().child(list[index]);
  gui::LayoutStyle fill;
  fill.width = gui::relative(1);
  fill.height = gui::relative(1);
  return gui::AnyElement(gui::ViewElement(gui::AnyView(list[index]).cached(fill)));
}

// True when a running server's root lies in the project (or is it).
bool server_runs_for(const Orvane& ws, const Project& p, const gui::App& app) {
  // The server's root is tested against the project's, not the other way round: for a project at
  // /a, a server rooted at /a/b counts and one rooted at / does not.
  for (const auto& server : servers::registry(ws).servers())
    if (servers::is_inside(server.read(app).root(), p.root)) return true;
  return false;
}

gui::AnyElement problems_tab(const Orvane& ws, const std::vector<problems::ProblemGroup>& groups,
                             gui::Window& window, Cx& cx) {
  const Project* p = active(ws);
  if (!p) return empty_state("Open a folder to see its problems");
  if (groups.empty()) {
    // An empty list alone doesn't prove that the code was checked, so the good news is shown only
    // when a server runs for this project.
    if (server_runs_for(ws, *p, cx.app()))
      return empty_state("No problems. Everything checks out.");
    return empty_state("No language server is running yet. Open a file to start checking.");
  }
  return scrolling_list("problems-list")
      .track_scroll(problems::state(ws).problems_scroll)
      .children(problems::render_problem_list(ws, groups, window.rem_size(), cx));
}

gui::AnyElement changes_tab(const Orvane& ws, gui::Window& window, Cx& cx) {
  if (!active(ws)) return empty_state("Open a folder to see its changes");
  const ChangesState& changes = bottom_panel::state(ws).changes;
  switch (changes.kind) {
    case ChangesState::Kind::Loading:
      return muted_text("Checking for changes…");
    case ChangesState::Kind::NotRepository:
      return empty_state("This folder isn't a git repository");
    case ChangesState::Kind::Loaded:
      break;
  }
  if (changes.files.empty()) return empty_state("No changes. The working tree is clean.");
  // This must be the handle that render_changes_list reads its offset and viewport from, or the
  // sections it builds would not be those scrolled into view.
  return scrolling_list("problems-changes")
      .track_scroll(bottom_panel::state(ws).changes_scroll)
      .children(bottom_panel::render_changes_list(ws, changes.files, window.rem_size(), cx));
}

gui::AnyElement history_tab(const Orvane& ws, gui::Window& window, Cx& cx) {
  if (!active(ws)) return empty_state("Open a folder to see its history");
  const git::HistoryState& h = history_panel::state(ws).history;
  // The order matters: an unset history means the read has not finished, and it must be ruled out
  // before the dereference below.
  if (!h.history) return muted_text("Reading history…");
  if (h.history_not_repo) return empty_state("This folder isn't a git repository");
  if (h.history->empty()) return empty_state("No commits yet. Your first one shows up here.");
  return history_panel::render_history_tab(ws, window, cx);
}

}  // namespace

gui::AnyElement bottom_panel::render_bottom_panel_body(
    Orvane& ws, uint32_t position, const std::vector<problems::ProblemGroup>& groups,
    gui::Window& window, Cx& cx) {
  // The key is worked out first because it serves twice: body_switching compares it with the
  // stored one, and slide_in takes it as its element id, so a new tab or terminal counts as a new
  // element with its own fade.
  const std::string key = body_key(ws, position);
  const bool switching = body_switching(ws, key, cx.now());
  gui::AnyElement body = gui::div();
  switch (position) {
    case 0:
      body = terminal_body(ws, switching);
      break;
    case 1 + uint32_t(BottomTab::Problems):
      body = problems_tab(ws, groups, window, cx);
      break;
    case 1 + uint32_t(BottomTab::Changes):
      body = changes_tab(ws, window, cx);
      break;
    case 1 + uint32_t(BottomTab::AiReview):
      body = bottom_panel::render_review_tab(ws, window, cx);
      break;
    // History has no case of its own, so a position that matches none of the tabs above also lands
    // here.
    default:
      body = history_tab(ws, window, cx);
      break;
  }
  gui::AnyElement inner = ui::motion::slide_in(
      gui::ElementId(key), gui::div().size_full().child(std::move(body)), ui::motion::kFade);
  // The zero basis and zero minimum height let the body shrink below the height of its content.
  // Without them a long list would stretch the panel instead of scrolling inside it.
  return gui::div().flex_grow().flex_shrink().flex_basis(px(0)).min_h(px(0)).child(
      std::move(inner));
}

}  // namespace workspace
