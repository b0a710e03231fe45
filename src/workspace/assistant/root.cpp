// The workspace's side of the assistant panel: making it, telling it the active project,
// and doing what it asks (opening paths, refreshing after agent changes, trashing,
// focusing the editor).
#include "ai/agent/run.h"
#include "ai/tools/project_paths.h"
#include "editor/editor_context.h"
#include "editor/facts.h"
#include "workspace/agent_host/link.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/view.h"
#include "workspace/orvane.h"
#include "workspace/orvane_refresh.h"
#include "workspace/path_moves.h"
#include "workspace/trash.h"

namespace workspace {

void Orvane::new_assistant_panel(gui::Window& window, gui::Context<Orvane>& cx) {
  window_id = window.id();
  mcp_trust_ = McpTrustInstall(cx.app(), window.id());
  git_trust = GitTrustInstall(cx.app(), window.id());
  server_trust_ = ServerTrustInstall(cx.app(), window.id());
  assistant = cx.create<assistant::AssistantPanel>(
      [weak = cx.weak_self()](gui::Context<assistant::AssistantPanel>& pcx) {
        return assistant::AssistantPanel(weak, pcx);
      });
  assistant.update(cx.app(), [&](assistant::AssistantPanel& panel, auto&) {
    panel.run_starter = [](ai::agent::RunInputs inputs, gui::App& app) {
      return ai::agent::run_agent(app, std::move(inputs));
    };
    panel.workspace_link = agent_host::workspace_link(cx.app(), cx.weak_self());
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
  subscriptions.push_back(cx.subscribe<assistant::AssistantEvent>(
      assistant, [](Orvane& self, auto, const assistant::AssistantEvent& event,
                    gui::Context<Orvane>& cx) { self.handle_assistant_event(event, cx); }));
  sync_assistant_project(cx.app());
}

void Orvane::sync_assistant_project(gui::App& app) {
  if (!assistant) return;
  std::optional<std::pair<std::filesystem::path, std::string>> project;
  if (const Project* p = active()) project = std::pair(p->root, p->name);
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
  if (image.image) {
    state.pixel_size = std::pair(static_cast<uint32_t>(image.image->width),
                                 static_cast<uint32_t>(image.image->height));
  }
  return state;
}

}  // namespace

void Orvane::handle_assistant_event(const assistant::AssistantEvent& event,
                                    gui::Context<Orvane>& cx) {
  using E = assistant::AssistantEvent;
  gui::Window* window = cx.app().window(window_id);
  if (const auto* open = std::get_if<E::OpenPath>(&event.kind)) {
    if (window) open_path_at_line(open->path, open->line, *window, cx);
  } else if (std::holds_alternative<E::FilesChanged>(event.kind)) {
    refresh_projects(*this, cx);
  } else if (const auto* trash = std::get_if<E::TrashPath>(&event.kind)) {
    // A failure is dropped: the agent's own tool result already says so.
    if (move_to_trash(trash->path).ok() && window)
      forget_removed_path(*this, trash->path, *window, cx);
  } else if (std::holds_alternative<E::FocusEditor>(event.kind)) {
    if (window) focus_active_item(*window, cx.app());
  } else if (const auto* shown = std::get_if<E::ShowImage>(&event.kind)) {
    show_image(chat_image_view(shown->image), cx);
  } else if (const auto* failed = std::get_if<E::SaveFailed>(&event.kind)) {
    report_state_failure(failed->sentence, cx);
  }
}

namespace assistant {

gui::AnyElement panel_body(const Orvane& ws) {
  gui::Div body = gui::div().flex_grow().flex_shrink().flex_basis(gui::px(0)).min_h(gui::px(0));
  if (ws.assistant) body.child(gui::ViewElement(gui::AnyView(ws.assistant).cached()));
  return std::move(body);
}

gui::Div::ClickFn header_click(gui::Context<Orvane>& cx, int which) {
  return [weak = cx.weak_self(), which](const gui::ClickEvent&, gui::Window&, gui::App& app) {
    std::optional<gui::Entity<Orvane>> ws = weak.upgrade();
    if (!ws || !ws->read(app).assistant) return;
    ws->read(app).assistant.update(app, [which](AssistantPanel& panel, auto& pcx) {
      if (which == 0) {
        panel.new_chat(pcx);
      } else {
        panel.toggle_view(which == 1 ? PanelView::History : PanelView::Settings, pcx);
      }
    });
  };
}

}  // namespace assistant

void Orvane::toggle_assistant(gui::Context<Orvane>& cx) {
  gui::App& app = cx.app();
  assistant_open = !assistant_open;
  panel_transitions.assistant = cx.now();
  if (assistant_open) sync_assistant_project(app);
  if (gui::Window* window = app.window(window_id)) {
    if (!assistant_open) {
      focus_active_item(*window, app);
    } else if (assistant) {
      assistant.read(app).focus_input(*window, app);
    }
  }
  cx.notify();
}

bool Orvane::assistant_has_focus(const gui::Window& window, const gui::App& app) const {
  if (!assistant) return false;
  const assistant::AssistantPanel& panel = assistant.read(app);
  for (const auto& input :
       {panel.composer, panel.model_search, panel.api_key_input, panel.server_url_input}) {
    if (input && input.read(app).focus_handle().is_focused(window)) return true;
  }
  return false;
}

namespace assistant {

std::optional<Tab> active_tab_in_workspace(const gui::WeakEntity<Orvane>& workspace,
                                           const std::filesystem::path& root, const gui::App& app) {
  std::optional<gui::Entity<Orvane>> ws = workspace.upgrade();
  if (!ws) return std::nullopt;
  for (const Project& p : ws->read(app).projects)
    if (p.root == root) return p.active();
  return std::nullopt;
}

std::optional<std::string> branch_in_workspace(const gui::WeakEntity<Orvane>& workspace,
                                               const std::filesystem::path& root,
                                               const gui::App& app) {
  std::optional<std::string> branch;
  if (std::optional<gui::Entity<Orvane>> ws = workspace.upgrade())
    for (const Project& project : ws->read(app).projects)
      if (project.root == root) branch = project.branch;
  return branch;
}

}  // namespace assistant

}  // namespace workspace
