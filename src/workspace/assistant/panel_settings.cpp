// What the settings screen and the composer menu change: the provider, the key and the
// local server address, thinking and permissions, the chat model, and which menu and
// submenu are open; and the recall of sent messages with Up. Every setting is written
// to ai.json at once.
#include "ai/agent/tool_tasks.h"
#include "ai/mcp/config.h"
#include "ai/mcp/registry.h"
#include "text/unicode.h"
#include "workspace/assistant/panel.h"

namespace workspace::assistant {

using ui::text_input::TextInput;

namespace {

void set_input_text(const gui::Entity<TextInput>& input, const std::string& text, gui::App& app) {
  input.update(app, [&](TextInput& t, auto& icx) { t.set_text(text, icx); });
}

}  // namespace

void AssistantPanel::set_provider(ai::Provider provider, Cx& cx) {
  // Picking the same provider again must not throw away the loaded model list.
  if (ai::AiConfig::current(cx.app()).provider == provider) return;
  save_config([provider](ai::AiConfig& c) { c.provider = provider; }, cx);
  // The list belongs to the former provider. Only the local one is asked at once; for others
  // `toggle_model_menu` loads it when the menu opens.
  models.state = ModelList::NotLoaded{};
  if (provider == ai::Provider::Local) {
    models.state = ModelList::Loading{};
    load_models(cx);
  }
  cx.notify();
}

void AssistantPanel::set_thinking(ai::ThinkingLevel level, Cx& cx) {
  save_config([level](ai::AiConfig& c) { c.thinking = level; }, cx);
  // Also requests the redraw, so none is needed here.
  close_menu(cx);
}

void AssistantPanel::set_access(ai::ToolAccess access, Cx& cx) {
  save_config([access](ai::AiConfig& c) { c.access = access; }, cx);
  close_menu(cx);
}

void AssistantPanel::retry_mcp_server(std::string name, Cx& cx) {
  if (!project) return;
  // Copied, because the task below outlives this call and the project may change meanwhile.
  const std::filesystem::path root = project->first;
  ai::mcp::retry_now(root, name);
  cx.notify();
  // The task holds the panel weakly: if the panel goes before the servers have started, the
  // closing redraw is skipped.
  cx.spawn([root](gui::WeakEntity<AssistantPanel> weak, gui::App& app) -> gui::Task<> {
      co_await ai::agent::mcp_start_task(app, root, ai::mcp::config_path(), 0);
      weak.update(app, [](AssistantPanel&, Cx& cx) { cx.notify(); });
    }).detach();
}

void AssistantPanel::save_api_key(Cx& cx) {
  std::string key(text::trim(api_key_input.read(cx.app()).text().view()));
  // A blank field leaves the stored key alone; clearing it is the work of `remove_api_key`.
  if (key.empty()) return;
  save_config([key = std::move(key)](ai::AiConfig& c) { c.api_key = key; }, cx);
  api_key_input.update(cx.app(), [](TextInput& t, auto& icx) { t.clear(icx); });
  // A list fetched with the former key is dropped, and the next opening of the model menu loads it
  // anew.
  models.state = ModelList::NotLoaded{};
  view = PanelView::Chat;
  cx.notify();
}

void AssistantPanel::remove_api_key(Cx& cx) {
  save_config([](ai::AiConfig& c) { c.api_key.reset(); }, cx);
  models.state = ModelList::NotLoaded{};
  cx.notify();
}

void AssistantPanel::save_server_url(Cx& cx) {
  std::string url(text::trim(server_url_input.read(cx.app()).text().view()));
  // An empty field means the default address, which is then written back so that the user sees
  // what is in use.
  if (url.empty()) url = std::string(ai::kDefaultLocalUrl);
  // Must come before the save, which moves `url` away.
  set_input_text(server_url_input, url, cx.app());
  save_config([url = std::move(url)](ai::AiConfig& c) { c.local_url = url; }, cx);
  // Set before the request, so that opening the model menu meanwhile doesn't send a second one.
  models.state = ModelList::Loading{};
  load_models(cx);
  cx.notify();
}

void AssistantPanel::toggle_model_menu(Cx& cx) {
  // Closes whichever menu is open, not just the model menu.
  if (open_menu) {
    open_menu.reset();
  } else {
    reread_config(cx);
    open_menu = ComposerMenu::Model;
    // A list that is loaded or on its way isn't asked for again.
    if (std::holds_alternative<ModelList::NotLoaded>(models.state)) {
      models.state = ModelList::Loading{};
      load_models(cx);
    }
  }
  open_submenu.reset();
  cx.notify();
}

void AssistantPanel::set_submenu(std::optional<uint8_t> submenu, Cx& cx) {
  // Repeated calls with the same submenu cost no redraw.
  if (submenu == open_submenu) return;
  open_submenu = submenu;
  cx.notify();
}

void AssistantPanel::close_menu(Cx& cx) {
  open_menu.reset();
  open_submenu.reset();
  cx.notify();
}

void AssistantPanel::new_chat(Cx& cx) {
  // No chat is created here; `send` does that with the first message, so an unused new chat leaves
  // nothing behind.
  active_chat.reset();
  view = PanelView::Chat;
  follow_bottom = true;
  close_menu(cx);
}

void AssistantPanel::toggle_view(PanelView screen, Cx& cx) {
  // Asking for the screen already shown goes back to the chat. Settings are read again on entry,
  // as ai.json may have changed.
  view = view == screen ? PanelView::Chat : screen;
  if (view == PanelView::Settings) reread_config(cx);
  close_menu(cx);
}

// Matches the search text, ignoring case, anywhere in a model's id or name. The list's order is
// kept, and the result is empty until the models are loaded.
std::vector<ai::client::ModelInfo> AssistantPanel::filtered_models(const gui::App& app) const {
  std::vector<ai::client::ModelInfo> out;
  const auto* loaded = std::get_if<ModelList::Loaded>(&models.state);
  if (!loaded) return out;
  const std::string query = text::to_lower(text::trim(model_search.read(app).text().view()));
  for (const ai::client::ModelInfo& model : loaded->models) {
    // Checked before each push, so at most 60 models come out, however many match.
    if (out.size() == 60) break;
    if (query.empty() || text::to_lower(model.id).find(query) != std::string::npos ||
        text::to_lower(model.name).find(query) != std::string::npos) {
      out.push_back(model);
    }
  }
  return out;
}

void AssistantPanel::pick_model(Cx& cx) {
  // Takes the first match, the same one that heads the filtered list.
  std::vector<ai::client::ModelInfo> matches = filtered_models(cx.app());
  if (matches.empty()) return;
  choose_model(matches.front().id, cx);
}

// With three prompts sent, repeated calls show index 2, 1 and 0, then stay at 0. `send` resets
// `recall`, so the next call starts from the newest again.
void AssistantPanel::recall_previous(Cx& cx) {
  if (sent_prompts.empty()) return;
  if (!recall) {
    // The unsent draft is kept beside the index before the composer's text is replaced.
    recall = std::pair(sent_prompts.size() - 1, composer.read(cx.app()).text().str());
  } else if (recall->first == 0) {
    return;
  } else {
    --recall->first;
  }
  set_input_text(composer, sent_prompts[recall->first], cx.app());
}

}  // namespace workspace::assistant
