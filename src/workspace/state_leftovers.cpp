#include "workspace/state_leftovers.h"

#include "platform/copies.h"
#include "platform/temporaries.h"

namespace workspace {

void remove_state_leftovers(const std::filesystem::path& config_dir) {
  for (const char* folder : {"", "chats", "memory", "memory/projects"})
    platform::remove_dead_writers_temporaries_in(config_dir / folder);
  // Copies and moves go to any folder; their notes name where a kill left something.
  platform::remove_killed_copies_leftovers(config_dir);
}

}  // namespace workspace
