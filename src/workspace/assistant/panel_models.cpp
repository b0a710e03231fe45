// The provider's model list: asked for off the UI thread, a list from a server the
// settings no longer name dropped, and a local server's first model taken when none is
// chosen yet.
#include "ai/client/models.h"
#include "ai/config.h"
#include "workspace/assistant/panel.h"

namespace workspace::assistant {

void AssistantPanel::load_models(Cx& cx) {
  ai::AiConfig config = ai::AiConfig::current(cx.app());
  auto loader = model_loader ? model_loader
                             : [](const ai::AiConfig& c) { return ai::client::list_models(c); };
  cx.spawn([config = std::move(config), loader = std::move(loader)](
               gui::WeakEntity<AssistantPanel> weak, gui::App& app) -> gui::Task<> {
      Result<std::vector<ai::client::ModelInfo>> list =
          co_await app.background([config, loader] { return loader(config); });
      weak.update(app, [&](AssistantPanel& self, Cx& cx) {
        // A list asked of a server the settings no longer name is stale: the load of the
        // server they name now decides.
        ai::AiConfig now = ai::AiConfig::current(cx.app());
        if (now.provider != config.provider || now.local_url != config.local_url ||
            now.api_key != config.api_key) {
          return;
        }
        self.set_model_list(std::move(list), cx);
      });
    }).detach();
}

void AssistantPanel::set_model_list(Result<std::vector<ai::client::ModelInfo>> list, Cx& cx) {
  ai::AiConfig config = ai::AiConfig::current(cx.app());
  if (!list.ok()) {
    models.state = ModelList::Failed{list.message()};
  } else {
    // A local server with no model chosen yet takes the first one it offers, unless
    // another window chose one meanwhile.
    if (config.provider == ai::Provider::Local && config.local_model.empty() && !list->empty()) {
      save_config(
          [first = list->front().id](ai::AiConfig& c) {
            if (c.provider == ai::Provider::Local && c.local_model.empty()) c.local_model = first;
          },
          cx);
    }
    models.state = ModelList::Loaded{std::move(*list)};
  }
  cx.notify();
}

}  // namespace workspace::assistant
