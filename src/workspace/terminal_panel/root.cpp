// The workspace's terminals: one list per project (and one for no project), the panel
// that shows the current list's active terminal, and the agent's way to a project's
// terminal.
#include <cmath>

#include "editor/file_path.h"
#include "platform/dirs.h"
#include "terminal/terminal.h"
#include "workspace/bottom_area.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/terminal_panel/root.h"
#include "workspace/terminal_panel/state.h"

namespace workspace {
namespace fs = std::filesystem;

namespace {

// Length of a full open or close transition, in seconds.
constexpr double kPanelSeconds = 0.23;

// The home folder, else the current one, else "/"; the error code keeps an unreadable current
// folder from throwing.
fs::path fallback_folder() {
  if (auto home = platform::home_dir()) return *home;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path("/") : cwd;
}

}  // namespace

// Puts the terminal in the active slot, keeping its place in the list; when `active` points past
// the end, as in an empty list, it appends and selects the new entry.
void replace_active_terminal(TerminalList& list, size_t& active,
                             gui::Entity<terminal::Terminal> t) {
  if (active < list.size()) {
    list[active] = std::move(t);
    return;
  }
  list.push_back(std::move(t));
  active = list.size() - 1;
}

// Keeps `active` on the same terminal where it can. With 2 active, removing 0 makes it 1, still
// the same terminal. Removing the active one selects its successor, or the one before it if it was
// last. An emptied list leaves 0, which is out of range, so callers must compare with the size.
void remove_terminal(TerminalList& list, size_t& active, size_t i) {
  if (i < list.size()) list.erase(list.begin() + std::ptrdiff_t(i));
  if ((i < active || active >= list.size()) && active > 0) --active;
}

namespace terminal_panel {

namespace {

gui::Entity<terminal::Terminal> new_terminal_entity(Orvane& ws, const fs::path& cwd,
                                                    gui::Context<Orvane>& cx) {
  terminal::ShellCommand command = state(ws).terminal_shell(cwd);
  return cx.create<terminal::Terminal>([&](gui::Context<terminal::Terminal>& tcx) {
    return terminal::Terminal(std::move(command), tcx);
  });
}

// A new terminal in the active project's root (else the home folder), in no list yet.
gui::Entity<terminal::Terminal> spawn_terminal(Orvane& ws, gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  return new_terminal_entity(ws, p ? p->root : fallback_folder(), cx);
}

}  // namespace

// The shell command comes from a replaceable callable in the state, which starts out as the real
// lookup.
TerminalsState::TerminalsState() : terminal_shell(terminal::shell_command) {}

TerminalList& current_terminals(Orvane& ws) {
  Project* p = active(ws);
  return p ? p->terminals : state(ws).orphan_terminals;
}

// Picks its owner by the same test as `current_terminals`, so the index and the list belong
// together as long as the active project doesn't change between the two calls.
size_t& current_terminal_index(Orvane& ws) {
  Project* p = active(ws);
  return p ? p->active_terminal : state(ws).orphan_terminal;
}

// Starts a terminal on demand when the index points at none, so merely asking for the active
// terminal can launch a shell.
gui::Entity<terminal::Terminal> active_terminal(Orvane& ws, gui::Context<Orvane>& cx) {
  TerminalList& list = current_terminals(ws);
  size_t& index = current_terminal_index(ws);
  if (index < list.size()) return list[index];
  list.push_back(spawn_terminal(ws, cx));
  index = list.size() - 1;
  return list.back();
}

void new_terminal(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  auto t = spawn_terminal(ws, cx);
  TerminalList& list = current_terminals(ws);
  list.push_back(t);
  current_terminal_index(ws) = list.size() - 1;
  // The new terminal is already selected, so opening the panel focuses it through
  // `active_terminal` rather than starting another.
  if (!ws.terminal_open) return toggle_terminal(ws, window, cx);
  t.read(cx.app()).focus_handle.focus(window);
  cx.notify();
}

// The new terminal takes the old one's slot, so the tab order and the selection stay as they were.
void restart_terminal(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  auto t = spawn_terminal(ws, cx);
  replace_active_terminal(current_terminals(ws), current_terminal_index(ws), t);
  t.read(cx.app()).focus_handle.focus(window);
  cx.notify();
}

void close_terminal(Orvane& ws, size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  TerminalList& list = current_terminals(ws);
  size_t& active_index = current_terminal_index(ws);
  remove_terminal(list, active_index, index);
  if (active_index < list.size()) {
    list[active_index].read(cx.app()).focus_handle.focus(window);
    cx.notify();
  } else if (ws.terminal_open) {
    // The last terminal is gone, so the panel closes. This branch of the toggle never asks for the
    // active terminal, so no new shell starts.
    toggle_terminal(ws, window, cx);
  } else {
    cx.notify();
  }
}

void activate_terminal(Orvane& ws, size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  TerminalList& list = current_terminals(ws);
  if (index >= list.size()) return;
  current_terminal_index(ws) = index;
  list[index].read(cx.app()).focus_handle.focus(window);
  cx.notify();
}

// How far the panel is open, from 0 to 1, on a cubic ease-out. Opening from 0, halfway through the
// time gives 1 - 0.5³ = 0.875. Progress is capped at 1, so a finished transition left in place
// keeps returning its end value.
float terminal_open_amount(const Orvane& ws, gui::Instant now) {
  const auto& a = ws.panel_transitions.terminal;
  if (!a) return ws.terminal_open ? 1.f : 0.f;
  double p = std::min(std::chrono::duration<double>(now - a->start).count() / kPanelSeconds, 1.0);
  return a->from + (a->to - a->from) * float(1 - std::pow(1 - p, 3));
}

void toggle_terminal(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  gui::Instant now = cx.now();
  // Sampled before the flag and the transition change, so a toggle in mid-movement carries on from
  // the present height instead of jumping.
  float current = terminal_open_amount(ws, now);
  if (ws.terminal_open) {
    ws.terminal_open = false;
    ws.panel_transitions.terminal = PanelTransitions::Terminal{now, current, 0};
    focus_active_item(ws, window, cx.app());
  } else {
    open_terminal_side(ws, current, now);
    ws.inbox_open = false;
    active_terminal(ws, cx).read(cx.app()).focus_handle.focus(window);
  }
  cx.notify();
}

// Finds the project by path, whether or not it is the active one. Without `ensure_running` it only
// looks, and may return a terminal whose shell has exited; with it, a missing or exited one is
// replaced in its slot. Keyboard focus is left alone either way.
std::optional<gui::Entity<terminal::Terminal>> project_terminal(Orvane& ws, const fs::path& root,
                                                                bool ensure_running,
                                                                gui::Context<Orvane>& cx) {
  auto found = std::find_if(ws.projects.begin(), ws.projects.end(),
                            [&](const Project& p) { return editor::same_file_path(p.root, root); });
  if (found == ws.projects.end()) return std::nullopt;
  Project& p = *found;
  std::optional<gui::Entity<terminal::Terminal>> t;
  if (p.active_terminal < p.terminals.size()) t = p.terminals[p.active_terminal];
  if (!ensure_running) return t;
  if (!t || t->read(cx.app()).exited()) {
    t = new_terminal_entity(ws, p.root, cx);
    replace_active_terminal(p.terminals, p.active_terminal, *t);
  }
  // The panel shows the active project's list, so a terminal started for another project doesn't
  // open it.
  if (&p == active(ws) && !ws.terminal_open)
    open_terminal_side(ws, terminal_open_amount(ws, cx.now()), cx.now());
  cx.notify();
  return t;
}

std::optional<std::string> terminal_recent_text(Orvane& ws, const fs::path& root, size_t lines,
                                                gui::Context<Orvane>& cx) {
  // Passing false means that reading the text never starts a shell; an unknown project and one
  // without an active terminal both give none.
  auto t = project_terminal(ws, root, false, cx);
  if (!t) return std::nullopt;
  return t->update(cx.app(), [&](terminal::Terminal& term, gui::Context<terminal::Terminal>&) {
    return term.recent_text(lines);
  });
}

}  // namespace terminal_panel

}  // namespace workspace
