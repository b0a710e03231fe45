/*
 * Fills the global action registry from commands(), one record per command; the once flag makes
 * repeated register_all() calls harmless.
 */
#include "actions/register.h"

#include <mutex>

#include "actions/commands.h"

namespace actions {

void register_all() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& registry = gui::ActionRegistry::global();
    for (const Command& c : commands()) {
      // Captured by value below, so the builder shares ownership of the instance it clones.
      std::shared_ptr<const gui::Action> action = c.action;
      registry.add_record(
          gui::ActionRecord{std::string(action->name()),
                            action->type_id(),
                            [action](const nlohmann::json&) { return action->boxed_clone(); },
                            std::nullopt,
                            {},
                            std::nullopt,
                            std::nullopt});
    }
  });
}

}  // namespace actions
