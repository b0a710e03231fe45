// Opening paths into editor tabs, adding and closing editors, and the focus of the
// active one.
#include "workspace/opening.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "editor/event.h"
#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/operations.h"
#include "editor/preload.h"
#include "lsp/navigation.h"
#include "text/utf8.h"
#include "workspace/dialogs.h"
#include "workspace/editor_pages.h"
#include "workspace/files.h"
#include "workspace/helpers.h"
#include "workspace/orvane.h"
#include "workspace/orvane_closing.h"
#include "workspace/orvane_editor_events.h"
#include "workspace/orvane_overlays.h"
#include "workspace/servers/root.h"
#include "workspace/tabs/root.h"
#include "workspace/tabs/state.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

// A path that ends in a separator, such as "/tmp/", has an empty filename, so the whole path is
// shown instead of nothing.
std::string shown_name(const fs::path& path) {
  return path.filename().empty() ? text::to_utf8_lossy(path.native())
                                 : text::to_utf8_lossy(path.filename().native());
}

// Adds two subscriptions for the editor, both stored under its id; close_editor drops them by that
// id.
void watch_editor(Orvane& ws, const Tab& editor, gui::Window& window, gui::Context<Orvane>& cx) {
  // Editors' events are answered in one place.
  auto subscription = cx.subscribe<editor::EditorEvent>(
      editor, [id = window.id()](Orvane& self, Tab from, const editor::EditorEvent& event,
                                 gui::Context<Orvane>& cx) {
        // The window is looked up by id at each event, since the subscription can't rely on the
        // reference passed in here still being valid later.
        on_editor_event(self, from, event, cx.app().window(id), cx);
      });
  ws.editor_subscriptions.emplace_back(editor.id(), std::move(subscription));
  // What a fatal error keeps follows the editor's text and whether it is saved; a notify
  // that leaves both as they were (the caret's blink, a move) changes nothing it keeps.
  using Kept = std::pair<std::uint64_t, bool>;
  // Shared so that the value outlives this call and persists from one notify to the next. It
  // starts empty, so the first notify always differs and queues a keep.
  auto last = std::make_shared<std::optional<Kept>>();
  ws.editor_subscriptions.emplace_back(
      editor.id(),
      cx.observe(editor, [last](Orvane& self, const Tab& from, gui::Context<Orvane>& cx) {
        const editor::Editor& e = from.read(cx.app());
        const Kept now{editor::revision_of(e), editor::is_modified(e)};
        // Stores the new pair and compares the previous one in a single step: revision 7 unsaved
        // followed by revision 7 unsaved returns here, while saving that same revision goes on.
        if (std::exchange(*last, now) == now) return;
        queue_fatal_keep(self, cx);
      }));
}

}  // namespace

// Works on the active project and tries three ways in order: a tab that already shows the file,
// the image view, then a new editor. The result is empty when there is no project, when the path
// is an image, or when the file can't be read, so callers must check it before they move the
// cursor.
std::optional<Tab> open_path(Orvane& ws, fs::path path, gui::Window& window,
                             gui::Context<Orvane>& cx) {
  Project* p = active(ws);
  if (!p) return std::nullopt;
  for (size_t i = 0; i < p->tabs.size(); ++i) {
    const auto& open = editor::path_of(p->tabs[i].read(cx.app()));
    if (open && editor::same_file_path(*open, path)) {
      Tab tab = p->tabs[i];
      tabs::activate_tab(ws, i, window, cx);
      return tab;
    }
  }
  if (is_image_path(path)) {
    show_image(ws, load_image(path), cx);
    return std::nullopt;
  }
  auto editor = create_file_editor(path, p->root, cx);
  if (!editor) {
    gui::PromptRequest request;
    request.level = gui::PromptLevel::Warning;
    request.message = "Can't open \u201c" + shown_name(path) + "\u201d";
    request.detail = editor.message();
    request.buttons = {"OK"};
    // OK is the only button, so the answer carries no choice and is dropped.
    auto answer = window.prompt(request);
    (void)answer;
    return std::nullopt;
  }
  add_item(ws, *editor, window, cx);
  return *editor;
}

// An editor preloaded for this path is used first, which spares reading the file here. Otherwise a
// failed read comes back as its message, which open_path shows in its warning.
Result<Tab> create_file_editor(const fs::path& path, const fs::path& root,
                               gui::Context<Orvane>& cx) {
  if (auto ready = editor::take_preloaded(path)) {
    return editor::new_editor(cx.app(), std::move(*ready), root);
  }
  // A file the memory left can't hold is not opened, with the sentence that says why;
  // the window goes on.
  try {
    auto text = read_text_file(path);
    if (!text) return err(text.message());
    return editor::new_editor(cx.app(), path, *text, root);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

std::optional<Tab> open_path_at_line(Orvane& ws, fs::path path, std::optional<size_t> line,
                                     gui::Window& window, gui::Context<Orvane>& cx) {
  auto tab = open_path(ws, std::move(path), window, cx);
  if (tab && line) {
    const size_t row = *line > 0 ? *line - 1 : 0;
    tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::select_in_line(e, row, 0, 0, ecx);
    });
  }
  return tab;
}

std::optional<Tab> open_path_event(Orvane& ws, fs::path path, size_t line, size_t column,
                                   size_t length, gui::Window& window, gui::Context<Orvane>& cx) {
  auto tab = open_path(ws, std::move(path), window, cx);
  if (tab) {
    // Unlike in open_path_at_line, the line is already 0-based and is passed on as it is.
    tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::select_in_line(e, line, column, length, ecx);
    });
  }
  return tab;
}

std::optional<Tab> open_location(Orvane& ws, const lsp::Location& location, gui::Window& window,
                                 gui::Context<Orvane>& cx) {
  auto tab = open_path(ws, location.path, window, cx);
  if (tab) {
    tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::select_lsp_range(e, location.range, ecx);
    });
  }
  return tab;
}

// The counter makes each request distinct: revealing the same tab twice gives the same id with,
// say, 4 and then 5, so the second can be told from the first.
void reveal(Orvane& ws, const Tab& tab) {
  ws.reveal_item = {tab.id(), ++ws.reveal_counter};
}

// Gives the editor its subscriptions, puts it at the end of the active project's tabs and makes it
// the active tab. Focus comes last because focus_active_item looks up the active editor, which
// must already be this one.
void add_item(Orvane& ws, Tab editor, gui::Window& window, gui::Context<Orvane>& cx) {
  hide_pages(ws);
  watch_editor(ws, editor, window, cx);
  Project* p = active(ws);
  if (!p) return;
  if (const auto& path = editor::path_of(editor.read(cx.app())))
    ws.kept_copies.notice(*path, cx.now());
  p->tabs.push_back(editor);
  // With a layout the tab is listed twice, in the project and in its active pane; close_editor has
  // to take it out of both.
  if (p->layout) {
    if (Pane* pane = p->layout->pane(p->layout->active_pane)) pane->tabs.push_back(editor);
  }
  p->activate_tab(p->tabs.size() - 1);
  ++tabs::state(ws).tab_activations;
  reveal(ws, editor);
  // While an inactive project is being restored, its tabs are added without starting a language
  // server for them.
  if (!ws.restoring_inactive) servers::ensure_language_server(ws, editor, window, cx, true);
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

// Without a project this only asks for a folder and makes no file; otherwise the editor starts
// with no path and empty text.
void new_file(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  Project* p = active(ws);
  if (!p) {
    pick_folder(window, cx);
    return;
  }
  const fs::path root = p->root;
  Tab editor = editor::new_editor(cx.app(), std::nullopt, "", root);
  add_item(ws, std::move(editor), window, cx);
}

// Nothing here asks about unsaved text, so a caller that cares must have asked before. All
// projects are searched, not just the active one, and the first that holds the tab ends the
// search.
void close_editor(Orvane& ws, const Tab& handle, gui::Window& window, gui::Context<Orvane>& cx) {
  // A copy: the caller's handle may be the list entry that is erased below.
  const Tab tab = handle;
  tab.update(cx.app(), [](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
    editor::detach_language_server(e, ecx);
  });
  for (Project& p : ws.projects) {
    auto i = p.index_of(tab);
    if (!i) continue;
    // Taken before the erase, but turned into an index only after it, so that the index fits the
    // shortened list.
    const std::optional<Tab> next = p.detach_tab(tab);
    p.tabs.erase(p.tabs.begin() + static_cast<std::ptrdiff_t>(*i));
    p.unstack_tab(tab);
    const std::optional<size_t> u = p.active_tab;
    // Keeps active_tab on the same tab once later entries have moved down. With three tabs and
    // index 2 active, closing index 0 makes it 1. Closing the active index 2 gives min(2, 1) = 1,
    // the new last tab, while closing an active index 0 leaves 0, now the tab that followed.
    if (p.tabs.empty() || !u) {
      p.active_tab.reset();
    } else if (*i < *u) {
      p.active_tab = *u - 1;
    } else if (*i == *u) {
      p.active_tab = std::min(*i, p.tabs.size() - 1);
    }
    // A tab named by detach_tab takes precedence over the index worked out above.
    if (next) p.active_tab = p.index_of(*next);
    std::erase_if(ws.editor_subscriptions,
                  [&](const auto& entry) { return entry.first == tab.id(); });
    focus_active_item(ws, window, cx.app());
    cx.notify();
    return;
  }
  // No project held the tab, yet its subscriptions are still dropped and the focus is set again.
  std::erase_if(ws.editor_subscriptions,
                [&](const auto& entry) { return entry.first == tab.id(); });
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

// Follows whatever is active at the time of the call, so it must run after the active tab has
// changed. With no active editor the root view takes the focus.
void focus_active_item(Orvane& ws, gui::Window& window, gui::App& app) {
  if (auto tab = active_editor(ws)) {
    editor::focus_handle_of(tab->read(app)).focus(window);
  } else {
    ws.focus.focus(window);
  }
}

}  // namespace workspace
