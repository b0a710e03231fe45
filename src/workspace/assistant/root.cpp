// The workspace's side of the assistant panel: making it, telling it the active project,
// and doing what it asks (opening paths, refreshing after agent changes, trashing,
// focusing the editor).
#include "workspace/assistant/root.h"
#include "ai/agent/run.h"
#include "ai/tools/project_paths.h"
#include "editor/editor_context.h"
#include "editor/facts.h"
#include "workspace/agent_host/link.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/state.h"
#include "workspace/assistant/view.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/orvane_refresh.h"
#include "workspace/orvane_session.h"
#include "workspace/path_moves.h"
#include "workspace/trash.h"

namespace workspace::assistant {

namespace {

// Joins the root view to the assistant panel through the one panel entity kept in `state(ws)`.
// Creation fills that entity, gives it callbacks that hold the root view weakly, subscribes to its
// events and hands it the active project. After that the panel's requests arrive as events and are
// carried out by `handle_assistant_event`, while the dock's header and the toggle update the panel
// directly. Code that can run before the panel exists tests the handle first. The lookups at the
// end find a project by its root through a weak handle, so they give an empty result once the
// workspace is gone.
void handle_assistant_event(Orvane& ws, const AssistantEvent& event, gui::Context<Orvane>& cx);

}  // namespace

void new_assistant_panel(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  // Set before anything is subscribed: event handling and the toggle get no window of their own
  // and look it up by this id.
  ws.window_id = window.id();
  ws.mcp_trust = McpTrustInstall(cx.app(), window.id());
  ws.git_trust = GitTrustInstall(cx.app(), window.id());
  ws.server_trust = ServerTrustInstall(cx.app(), window.id());
  // A reference into the root state, so the assignment below fills the very handle that
  // `sync_assistant_project` and the other functions read.
  gui::Entity<AssistantPanel>& assistant = state(ws).panel;
  assistant = cx.create<assistant::AssistantPanel>(
      [weak = cx.weak_self()](gui::Context<assistant::AssistantPanel>& pcx) {
        return assistant::AssistantPanel(weak, pcx);
      });
  assistant.update(cx.app(), [&](assistant::AssistantPanel& panel, auto&) {
    panel.run_starter = [](ai::agent::RunInputs inputs, gui::App& app) {
      return ai::agent::run_agent(app, std::move(inputs));
    };
    panel.workspace_link = agent_host::workspace_link(cx.app(), cx.weak_self());
    // An empty result means the workspace is gone, no project has this root, or that project has
    // no active tab. The root view is held weakly, but the app is held by reference, so this must
    // not be called after the app has ended.
    panel.editor_context_source = [weak = cx.weak_self(),
                                   &app = cx.app()](const std::filesystem::path& root) {
      std::optional<assistant::OpenEditorContext> out;
      std::optional<gui::Entity<Orvane>> ws = weak.upgrade();
      if (!ws) return out;
      for (const Project& p : ws->read(app).projects) {
        if (p.root != root) continue;
        std::optional<Tab> tab = p.active();
        if (!tab) return out;
        out.emplace();
        out->context = editor::editor_context(tab->read(app), root);
        out->key = assistant::context_key(editor::path_of(tab->read(app)), out->context.path);
        // The open files the model may ask for: tabs without a file have no path to give.
        for (const Tab& t : p.tabs) {
          if (const auto& file = editor::path_of(t.read(app)))
            out->open_files.push_back(ai::tools::display_path(root, *file));
        }
        return out;
      }
      return out;
    };
  });
  // The root view keeps the subscription, so the panel's events are handled for as long as that
  // list holds it.
  ws.subscriptions.push_back(cx.subscribe<assistant::AssistantEvent>(
      assistant, [](Orvane& self, auto, const assistant::AssistantEvent& event,
                    gui::Context<Orvane>& cx) { handle_assistant_event(self, event, cx); }));
  // Comes last, because the sync returns without doing anything while the panel handle is empty.
  sync_assistant_project(ws, cx.app());
}

// Passes the panel copies of the active project's root and name, so it holds no pointer into the
// project list. With no active project an empty value is still passed on, so the panel is told
// about that as well.
void sync_assistant_project(Orvane& ws, gui::App& app) {
  const gui::Entity<AssistantPanel>& assistant = state(ws).panel;
  if (!assistant) return;
  std::optional<std::pair<std::filesystem::path, std::string>> project;
  if (const Project* p = active(ws)) project = std::pair(p->root, p->name);
  assistant.update(app, [&](assistant::AssistantPanel& panel, auto& pcx) {
    panel.set_project(std::move(project), pcx);
  });
}

namespace {

// The image panel's record of a picture the assistant shows: its name and pixel size;
// it has no file.
ImageViewState chat_image_view(const assistant::ChatImage& image) {
  ImageViewState state;
  state.name = image.name;
  state.pixels = image.image;
  // A picture without decoded pixels keeps its name but gets no size; one of 640 by 480 gets the
  // pair (640, 480).
  if (image.image) {
    state.pixel_size = std::pair(static_cast<uint32_t>(image.image->width),
                                 static_cast<uint32_t>(image.image->height));
  }
  return state;
}

// Runs the one branch that matches the event's kind and ignores kinds not listed. The window is
// looked up afresh and may be null: opening a path and focusing the editor are then skipped, while
// refreshing, showing an image and reporting a failed save do not need it. The workspace forgets a
// trashed path only after the move has succeeded.
void handle_assistant_event(Orvane& ws, const AssistantEvent& event, gui::Context<Orvane>& cx) {
  using E = assistant::AssistantEvent;
  gui::Window* window = cx.app().window(ws.window_id);
  if (const auto* open = std::get_if<E::OpenPath>(&event.kind)) {
    if (window) open_path_at_line(ws, open->path, open->line, *window, cx);
  } else if (std::holds_alternative<E::FilesChanged>(event.kind)) {
    refresh_projects(ws, cx);
  } else if (const auto* trash = std::get_if<E::TrashPath>(&event.kind)) {
    // A failure is dropped: the agent's own tool result already says so.
    if (move_to_trash(trash->path).ok() && window)
      forget_removed_path(ws, trash->path, *window, cx);
  } else if (std::holds_alternative<E::FocusEditor>(event.kind)) {
    if (window) focus_active_item(ws, *window, cx.app());
  } else if (const auto* shown = std::get_if<E::ShowImage>(&event.kind)) {
    show_image(ws, chat_image_view(shown->image), cx);
  } else if (const auto* failed = std::get_if<E::SaveFailed>(&event.kind)) {
    report_state_failure(ws, failed->sentence, cx);
  }
}

}  // namespace

gui::AnyElement panel_body(const Orvane& ws) {
  // The zero basis and zero minimum height give the body the space left over instead of its
  // content's height, so long content scrolls inside the panel and does not stretch the dock.
  gui::Div body = gui::div().flex_grow().flex_shrink().flex_basis(gui::px(0)).min_h(gui::px(0));
  const gui::Entity<AssistantPanel>& assistant = state(ws).panel;
  if (assistant) body.child(gui::ViewElement(gui::AnyView(assistant).cached()));
  return std::move(body);
}

// The panel is looked up at the click and not when the handler is made, so a handler that outlives
// the workspace or precedes the panel does nothing.
gui::Div::ClickFn header_click(gui::Context<Orvane>& cx, int which) {
  return [weak = cx.weak_self(), which](const gui::ClickEvent&, gui::Window&, gui::App& app) {
    std::optional<gui::Entity<Orvane>> ws = weak.upgrade();
    if (!ws || !state(ws->read(app)).panel) return;
    state(ws->read(app)).panel.update(app, [which](AssistantPanel& panel, auto& pcx) {
      if (which == 0) {
        panel.new_chat(pcx);
      } else {
        // Any value other than 0 and 1 ends up at the settings.
        panel.toggle_view(which == 1 ? PanelView::History : PanelView::Settings, pcx);
      }
    });
  };
}

void toggle_assistant(Orvane& ws, gui::Context<Orvane>& cx) {
  gui::App& app = cx.app();
  ws.assistant_open = !ws.assistant_open;
  ws.panel_transitions.assistant = cx.now();
  // Done before the focus is moved, so the panel already has the current project when its input
  // takes the keyboard.
  if (ws.assistant_open) sync_assistant_project(ws, app);
  if (gui::Window* window = app.window(ws.window_id)) {
    const gui::Entity<AssistantPanel>& assistant = state(ws).panel;
    // Closing hands the keyboard back to the active item; otherwise it could stay in an input that
    // is no longer shown.
    if (!ws.assistant_open) {
      focus_active_item(ws, *window, app);
    } else if (assistant) {
      assistant.read(app).focus_input(*window, app);
    }
  }
  cx.notify();
}

bool assistant_has_focus(const Orvane& ws, const gui::Window& window, const gui::App& app) {
  const gui::Entity<AssistantPanel>& assistant = state(ws).panel;
  if (!assistant) return false;
  const assistant::AssistantPanel& panel = assistant.read(app);
  // Only these four text inputs count. The message list can hold the focus too, for copying
  // selected text, and this then returns false. Each handle may be empty, hence the test before
  // reading it.
  for (const auto& input :
       {panel.composer, panel.model_search, panel.api_key_input, panel.server_url_input}) {
    if (input && input.read(app).focus_handle().is_focused(window)) return true;
  }
  return false;
}

std::optional<Tab> active_tab_in_workspace(const gui::WeakEntity<Orvane>& workspace,
                                           const std::filesystem::path& root, const gui::App& app) {
  std::optional<gui::Entity<Orvane>> ws = workspace.upgrade();
  if (!ws) return std::nullopt;
  // Roots are compared as paths exactly as stored, without resolving links or relative parts.
  for (const Project& p : ws->read(app).projects)
    if (p.root == root) return p.active();
  return std::nullopt;
}

std::optional<std::string> branch_in_workspace(const gui::WeakEntity<Orvane>& workspace,
                                               const std::filesystem::path& root,
                                               const gui::App& app) {
  // Stays empty when the workspace is gone or no project has this root. The answer is what the
  // project has recorded; git is not asked here.
  std::optional<std::string> branch;
  if (std::optional<gui::Entity<Orvane>> ws = workspace.upgrade())
    for (const Project& project : ws->read(app).projects)
      if (project.root == root) branch = project.branch;
  return branch;
}

}  // namespace workspace::assistant
