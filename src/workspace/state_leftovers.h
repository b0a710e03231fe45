// What killed writers of the program's state files left behind: their temporaries would
// otherwise stay until the same file is written again, which may be never.
#pragma once

#include <filesystem>

namespace workspace {

// Removes, in the settings folder and its chat and memory folders, the temporaries of
// writers that no longer run, and what killed copies and moves left where their notes
// say (platform/copies.h). The recovery folder is left alone: what it holds is read by
// the start's own recovery step.
void remove_state_leftovers(const std::filesystem::path& config_dir);

}  // namespace workspace
