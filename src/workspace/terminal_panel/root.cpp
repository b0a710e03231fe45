// The workspace's terminals: one list per project (and one for no project), the panel
// that shows the current list's active terminal, and the agent's way to a project's
// terminal.
#include <cmath>

#include "editor/file_path.h"
#include "platform/dirs.h"
#include "terminal/terminal.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"

namespace workspace {
namespace fs = std::filesystem;

namespace {

constexpr double kPanelSeconds = 0.23;

fs::path fallback_folder() {
  if (auto home = platform::home_dir()) return *home;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path("/") : cwd;
}

}  // namespace

void replace_active_terminal(TerminalList& list, size_t& active,
                             gui::Entity<terminal::Terminal> t) {
  if (active < list.size()) {
    list[active] = std::move(t);
    return;
  }
  list.push_back(std::move(t));
  active = list.size() - 1;
}

void remove_terminal(TerminalList& list, size_t& active, size_t i) {
  if (i < list.size()) list.erase(list.begin() + std::ptrdiff_t(i));
  if ((i < active || active >= list.size()) && active > 0) --active;
}

TerminalList& Orvane::current_terminals() {
  Project* p = active();
  return p ? p->terminals : orphan_terminals;
}

size_t& Orvane::current_terminal_index() {
  Project* p = active();
  return p ? p->active_terminal : orphan_terminal;
}

gui::Entity<terminal::Terminal> Orvane::new_terminal_entity(const fs::path& cwd,
                                                            gui::Context<Orvane>& cx) {
  terminal::ShellCommand command = terminal_shell(cwd);
  return cx.create<terminal::Terminal>([&](gui::Context<terminal::Terminal>& tcx) {
    return terminal::Terminal(std::move(command), tcx);
  });
}

gui::Entity<terminal::Terminal> Orvane::spawn_terminal(gui::Context<Orvane>& cx) {
  const Project* p = active();
  return new_terminal_entity(p ? p->root : fallback_folder(), cx);
}

gui::Entity<terminal::Terminal> Orvane::active_terminal(gui::Context<Orvane>& cx) {
  TerminalList& list = current_terminals();
  size_t& index = current_terminal_index();
  if (index < list.size()) return list[index];
  list.push_back(spawn_terminal(cx));
  index = list.size() - 1;
  return list.back();
}

void Orvane::new_terminal(gui::Window& window, gui::Context<Orvane>& cx) {
  auto t = spawn_terminal(cx);
  TerminalList& list = current_terminals();
  list.push_back(t);
  current_terminal_index() = list.size() - 1;
  if (!terminal_open) return toggle_terminal(window, cx);
  t.read(cx.app()).focus_handle.focus(window);
  cx.notify();
}

void Orvane::restart_terminal(gui::Window& window, gui::Context<Orvane>& cx) {
  auto t = spawn_terminal(cx);
  replace_active_terminal(current_terminals(), current_terminal_index(), t);
  t.read(cx.app()).focus_handle.focus(window);
  cx.notify();
}

void Orvane::close_terminal(size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  TerminalList& list = current_terminals();
  size_t& active_index = current_terminal_index();
  remove_terminal(list, active_index, index);
  if (active_index < list.size()) {
    list[active_index].read(cx.app()).focus_handle.focus(window);
    cx.notify();
  } else if (terminal_open) {
    toggle_terminal(window, cx);
  } else {
    cx.notify();
  }
}

void Orvane::activate_terminal(size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  TerminalList& list = current_terminals();
  if (index >= list.size()) return;
  current_terminal_index() = index;
  list[index].read(cx.app()).focus_handle.focus(window);
  cx.notify();
}

float Orvane::terminal_open_amount(gui::Instant now) const {
  const auto& a = panel_transitions.terminal;
  if (!a) return terminal_open ? 1.f : 0.f;
  double p = std::min(std::chrono::duration<double>(now - a->start).count() / kPanelSeconds, 1.0);
  return a->from + (a->to - a->from) * float(1 - std::pow(1 - p, 3));
}

void Orvane::toggle_terminal(gui::Window& window, gui::Context<Orvane>& cx) {
  gui::Instant now = cx.now();
  float current = terminal_open_amount(now);
  if (terminal_open) {
    terminal_open = false;
    panel_transitions.terminal = PanelTransitions::Terminal{now, current, 0};
    focus_active_item(*this, window, cx.app());
  } else {
    open_terminal_side(current, now);
    inbox_open = false;
    active_terminal(cx).read(cx.app()).focus_handle.focus(window);
  }
  cx.notify();
}

std::optional<gui::Entity<terminal::Terminal>> Orvane::project_terminal(const fs::path& root,
                                                                        bool ensure_running,
                                                                        gui::Context<Orvane>& cx) {
  auto found = std::find_if(projects.begin(), projects.end(),
                            [&](const Project& p) { return editor::same_file_path(p.root, root); });
  if (found == projects.end()) return std::nullopt;
  Project& p = *found;
  std::optional<gui::Entity<terminal::Terminal>> t;
  if (p.active_terminal < p.terminals.size()) t = p.terminals[p.active_terminal];
  if (!ensure_running) return t;
  if (!t || t->read(cx.app()).exited()) {
    t = new_terminal_entity(p.root, cx);
    replace_active_terminal(p.terminals, p.active_terminal, *t);
  }
  if (&p == active() && !terminal_open)
    open_terminal_side(terminal_open_amount(cx.now()), cx.now());
  cx.notify();
  return t;
}

std::optional<std::string> Orvane::terminal_recent_text(const fs::path& root, size_t lines,
                                                        gui::Context<Orvane>& cx) {
  auto t = project_terminal(root, false, cx);
  if (!t) return std::nullopt;
  return t->update(cx.app(), [&](terminal::Terminal& term, gui::Context<terminal::Terminal>&) {
    return term.recent_text(lines);
  });
}

}  // namespace workspace
