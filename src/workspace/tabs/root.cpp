// The root view's tabs and panes: opening paths, adding, activating and closing tabs,
// splitting and joining panes, the focus, zoom and the side panel's flag.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "editor/event.h"
#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/operations.h"
#include "editor/preload.h"
#include "text/utf8.h"
#include "workspace/dialogs.h"
#include "workspace/files.h"
#include "workspace/helpers.h"
#include "workspace/orvane.h"
#include "workspace/orvane_closing.h"
#include "workspace/orvane_overlays.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

std::string shown_name(const fs::path& path) {
  return path.filename().empty() ? text::to_utf8_lossy(path.native())
                                 : text::to_utf8_lossy(path.filename().native());
}

}  // namespace

std::optional<Tab> Orvane::open_path(fs::path path, gui::Window& window, gui::Context<Orvane>& cx) {
  Project* p = active();
  if (!p) return std::nullopt;
  for (size_t i = 0; i < p->tabs.size(); ++i) {
    const auto& open = editor::path_of(p->tabs[i].read(cx.app()));
    if (open && editor::same_file_path(*open, path)) {
      Tab tab = p->tabs[i];
      activate_tab(i, window, cx);
      return tab;
    }
  }
  if (is_image_path(path)) {
    show_image(*this, load_image(path), cx);
    return std::nullopt;
  }
  auto editor = create_file_editor(path, p->root, cx);
  if (!editor) {
    gui::PromptRequest request;
    request.level = gui::PromptLevel::Warning;
    request.message = "Can't open \u201c" + shown_name(path) + "\u201d";
    request.detail = editor.message();
    request.buttons = {"OK"};
    auto answer = window.prompt(request);
    (void)answer;
    return std::nullopt;
  }
  add_item(*editor, window, cx);
  return *editor;
}

Result<Tab> Orvane::create_file_editor(const fs::path& path, const fs::path& root,
                                       gui::Context<Orvane>& cx) {
  if (auto ready = editor::take_preloaded(path)) {
    return editor::new_editor(cx.app(), std::move(*ready), root);
  }
  auto text = read_text_file(path);
  if (!text) return err(text.message());
  return editor::new_editor(cx.app(), path, *text, root);
}

std::optional<Tab> Orvane::open_path_at_line(fs::path path, std::optional<size_t> line,
                                             gui::Window& window, gui::Context<Orvane>& cx) {
  auto tab = open_path(std::move(path), window, cx);
  if (tab && line) {
    const size_t row = *line > 0 ? *line - 1 : 0;
    tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::select_in_line(e, row, 0, 0, ecx);
    });
  }
  return tab;
}

std::optional<Tab> Orvane::open_path_event(fs::path path, size_t line, size_t column, size_t length,
                                           gui::Window& window, gui::Context<Orvane>& cx) {
  auto tab = open_path(std::move(path), window, cx);
  if (tab) {
    tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::select_in_line(e, line, column, length, ecx);
    });
  }
  return tab;
}

std::optional<Tab> Orvane::open_location(const lsp::Location& location, gui::Window& window,
                                         gui::Context<Orvane>& cx) {
  auto tab = open_path(location.path, window, cx);
  if (tab) {
    tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::select_lsp_range(e, location.range, ecx);
    });
  }
  return tab;
}

void Orvane::watch_editor(const Tab& editor, gui::Window& window, gui::Context<Orvane>& cx) {
  // Editors' events are answered in one place.
  auto subscription = cx.subscribe<editor::EditorEvent>(
      editor, [id = window.id()](Orvane& self, Tab from, const editor::EditorEvent& event,
                                 gui::Context<Orvane>& cx) {
        self.on_editor_event(from, event, cx.app().window(id), cx);
      });
  editor_subscriptions.emplace_back(editor.id(), std::move(subscription));
  // What a fatal error keeps follows the editor's text and whether it is saved; a notify
  // that leaves both as they were (the caret's blink, a move) changes nothing it keeps.
  using Kept = std::pair<std::uint64_t, bool>;
  auto last = std::make_shared<std::optional<Kept>>();
  editor_subscriptions.emplace_back(
      editor.id(),
      cx.observe(editor, [last](Orvane& self, const Tab& from, gui::Context<Orvane>& cx) {
        const editor::Editor& e = from.read(cx.app());
        const Kept now{editor::revision_of(e), editor::is_modified(e)};
        if (std::exchange(*last, now) == now) return;
        queue_fatal_keep(self, cx);
      }));
}

void Orvane::reveal(const Tab& tab) {
  reveal_item = {tab.id(), ++reveal_counter};
}

void Orvane::add_item(Tab editor, gui::Window& window, gui::Context<Orvane>& cx) {
  extensions_page.shown = false;
  browser_page.shown = false;
  watch_editor(editor, window, cx);
  Project* p = active();
  if (!p) return;
  if (const auto& path = editor::path_of(editor.read(cx.app())))
    kept_copies.notice(*path, cx.now());
  p->tabs.push_back(editor);
  if (p->layout) {
    if (Pane* pane = p->layout->pane(p->layout->active_pane)) pane->tabs.push_back(editor);
  }
  p->activate_tab(p->tabs.size() - 1);
  ++tab_activations;
  reveal(editor);
  if (!restoring_inactive) ensure_language_server(editor, window, cx, true);
  focus_active_item(window, cx.app());
  cx.notify();
}

void Orvane::new_file(gui::Window& window, gui::Context<Orvane>& cx) {
  Project* p = active();
  if (!p) {
    pick_folder(window, cx);
    return;
  }
  const fs::path root = p->root;
  Tab editor = editor::new_editor(cx.app(), std::nullopt, "", root);
  add_item(std::move(editor), window, cx);
}

void Orvane::activate_tab_clicked(gui::EntityId editor, gui::Window& window,
                                  gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (!p) return;
  for (size_t i = 0; i < p->tabs.size(); ++i) {
    if (p->tabs[i].id() != editor) continue;
    activate_tab(i, window, cx);
    return;
  }
}

void Orvane::close_active_item(gui::Window& window, gui::Context<Orvane>& cx) {
  if (browser_page.shown) {
    close_browser_page(cx);
    focus_active_item(window, cx.app());
    return;
  }
  if (extensions_page.shown || browser_page.shown) {
    auto& page_open = extensions_page.shown ? extensions_page.open : browser_page.open;
    auto& page_shown = extensions_page.shown ? extensions_page.shown : browser_page.shown;
    page_open = false;
    page_shown = false;
    focus_active_item(window, cx.app());
    cx.notify();
    return;
  }
  if (auto tab = active_editor()) close_tab(*tab, window, cx);
}

void Orvane::close_tab(const Tab& tab, gui::Window& window, gui::Context<Orvane>& cx) {
  const editor::Editor& e = tab.read(cx.app());
  if (!editor::is_modified(e)) {
    close_editor(tab, window, cx);
    return;
  }
  ask_to_save_tab(tab, tab_title(e), window, cx);
}

void Orvane::close_editor(const Tab& handle, gui::Window& window, gui::Context<Orvane>& cx) {
  // A copy: the caller's handle may be the list entry that is erased below.
  const Tab tab = handle;
  tab.update(cx.app(), [](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
    editor::detach_language_server(e, ecx);
  });
  for (Project& p : projects) {
    auto i = p.index_of(tab);
    if (!i) continue;
    const std::optional<Tab> next = p.detach_tab(tab);
    p.tabs.erase(p.tabs.begin() + static_cast<std::ptrdiff_t>(*i));
    p.unstack_tab(tab);
    const std::optional<size_t> u = p.active_tab;
    if (p.tabs.empty() || !u) {
      p.active_tab.reset();
    } else if (*i < *u) {
      p.active_tab = *u - 1;
    } else if (*i == *u) {
      p.active_tab = std::min(*i, p.tabs.size() - 1);
    }
    if (next) p.active_tab = p.index_of(*next);
    std::erase_if(editor_subscriptions, [&](const auto& entry) { return entry.first == tab.id(); });
    focus_active_item(window, cx.app());
    cx.notify();
    return;
  }
  std::erase_if(editor_subscriptions, [&](const auto& entry) { return entry.first == tab.id(); });
  focus_active_item(window, cx.app());
  cx.notify();
}

void Orvane::activate_tab(size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  extensions_page.shown = false;
  browser_page.shown = false;
  if (Project* p = active(); p && index < p->tabs.size()) {
    const Tab tab = p->tabs[index];
    const bool visible = p->is_tab_visible(tab);
    const std::optional<Tab> before = p->active();
    p->activate_tab(index);
    ++tab_activations;
    if (!visible && before != std::optional<Tab>(tab)) reveal(tab);
  }
  focus_active_item(window, cx.app());
  // The child views hear this notify knowing that only the tab shown changed; the
  // effects run in order, so no other notify is taken for it.
  const auto mark = [weak = cx.weak_self()](bool on) {
    return [weak, on](gui::App& app) {
      weak.update(app, [on](Orvane& o, gui::Context<Orvane>&) { o.tab_switch_notify = on; });
    };
  };
  cx.app().defer(mark(true));
  cx.notify();
  cx.app().defer(mark(false));
}

void Orvane::cycle_tab(int delta, gui::Window& window, gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (!p || p->tabs.size() < 2 || !p->active()) return;
  const auto n = static_cast<std::ptrdiff_t>(p->tabs.size());
  const std::ptrdiff_t next = ((static_cast<std::ptrdiff_t>(*p->active_tab) + delta) % n + n) % n;
  activate_tab(static_cast<size_t>(next), window, cx);
}

void Orvane::focus_active_item(gui::Window& window, gui::App& app) {
  if (auto tab = active_editor()) {
    editor::focus_handle_of(tab->read(app)).focus(window);
  } else {
    focus.focus(window);
  }
}

void Orvane::split_active(SplitDirection direction, gui::Window& window, gui::Context<Orvane>& cx) {
  Project* p = active();
  if (!p) return;
  p->split_active(direction);
  if (auto tab = p->active()) reveal(*tab);
  focus_active_item(window, cx.app());
  cx.notify();
}

void Orvane::join_panes(gui::Window& window, gui::Context<Orvane>& cx) {
  if (Project* p = active()) p->layout.reset();
  focus_active_item(window, cx.app());
  cx.notify();
}

void Orvane::focus_pane(PaneId pane, gui::Window& window, gui::Context<Orvane>& cx) {
  Project* p = active();
  if (!p || !p->layout || p->layout->active_pane == pane) return;
  const Pane* target = p->layout->pane(pane);
  if (!target || !target->active) return;
  auto index = p->index_of(*target->active);
  if (!index) return;
  p->activate_tab(*index);
  focus_active_item(window, cx.app());
  cx.notify();
}

// ---- the root view's drops ----

namespace {

// The checks `Project::split_tab` makes, so a refused split neither focuses nor redraws.
bool can_split(const Project& p, const Tab& tab, std::optional<PaneId> pane) {
  if (!p.layout) return p.tabs.size() >= 2 && p.index_of(tab).has_value();
  const Pane* holder = p.layout->pane_holding(tab);
  if (!holder || !pane || !p.layout->pane(*pane)) return false;
  return *pane != holder->id || holder->tabs.size() >= 2;
}

}  // namespace

void Orvane::drop_tab(const Tab& dragged, const Tab& target, gui::Window& window,
                      gui::Context<Orvane>& cx) {
  extensions_page.shown = false;
  browser_page.shown = false;
  pane_drop_target = {};
  const TabDropTarget marker = std::exchange(tab_drop_target, {});
  Project* p = active();
  if (!p) return;
  const TabDropSide side = marker.tab == target.id() && marker.side != TabDropSide::None
                               ? marker.side
                               : TabDropSide::Middle;
  if (side == TabDropSide::Middle) {
    if (p->layout) {
      if (const Pane* holder = p->layout->pane_holding(target))
        p->move_tab_to_pane(dragged, holder->id);
    }
    p->stack_tab_with(dragged, target);
  } else {
    p->move_tab_beside(dragged, target, side == TabDropSide::After);
  }
  if (auto i = p->index_of(dragged)) p->activate_tab(*i);
  focus_active_item(window, cx.app());
  cx.notify();
}

void Orvane::move_tab_to_pane(const Tab& tab, PaneId pane, gui::Window& window,
                              gui::Context<Orvane>& cx) {
  pane_drop_target = {};
  Project* p = active();
  if (!p) return;
  const Pane* holder = p->layout ? p->layout->pane_holding(tab) : nullptr;
  const bool moves = !holder || holder->id != pane;
  p->move_tab_to_pane(tab, pane);
  if (moves) reveal(tab);
  focus_active_item(window, cx.app());
  cx.notify();
}

void Orvane::split_tab_to_pane(const Tab& tab, std::optional<PaneId> pane, SplitDirection direction,
                               gui::Window& window, gui::Context<Orvane>& cx) {
  Project* p = active();
  if (!p || !can_split(*p, tab, pane)) return;
  p->split_tab(tab, pane, direction);
  reveal(tab);
  focus_active_item(window, cx.app());
  cx.notify();
}

void Orvane::drop_tab_on_strip(const Tab& tab, std::optional<PaneId> pane, gui::Window& window,
                               gui::Context<Orvane>& cx) {
  tab_drop_target.side = TabDropSide::None;
  if (pane && active() && active()->layout) move_tab_to_pane(tab, *pane, window, cx);
  if (Project* p = active()) p->move_tab_to_end(tab);
  focus_active_item(window, cx.app());
  cx.notify();
}

void Orvane::drag_over_tab(gui::EntityId dragged, gui::EntityId over, gui::Point pointer,
                           gui::Bounds b, gui::Context<Orvane>& cx) {
  const bool inside = pointer.x >= b.left() && pointer.x <= b.right() && pointer.y >= b.top() &&
                      pointer.y <= b.bottom() && b.size.width > 0;
  if (inside && dragged != over) {
    const float f = (pointer.x - b.left()) / b.size.width;
    const TabDropSide side = f < 0.3f   ? TabDropSide::Before
                             : f > 0.7f ? TabDropSide::After
                                        : TabDropSide::Middle;
    if (tab_drop_target.tab == over && tab_drop_target.side == side) return;
    tab_drop_target = {over, side};
    redraw_window_content(cx);
    return;
  }
  if (tab_drop_target.tab == over && tab_drop_target.side != TabDropSide::None) {
    tab_drop_target.side = TabDropSide::None;
    redraw_window_content(cx);
  }
}

void Orvane::record_press(std::string key, gui::Point position) {
  pressed_item = PressedItem{std::move(key), position.x, position.y};
}

bool Orvane::tab_press_released(const std::string& key, gui::EntityId tab, gui::Point position,
                                gui::Window& window, gui::Context<Orvane>& cx) {
  const std::optional<PressedItem> pressed = std::exchange(pressed_item, std::nullopt);
  if (!pressed || pressed->key != key || !cx.app().has_active_drag()) return false;
  if (std::hypot(position.x - pressed->x, position.y - pressed->y) >= 8) return false;
  if (cx.app().stop_active_drag()) window.refresh();
  activate_tab_clicked(tab, window, cx);
  return true;
}

}  // namespace workspace
