// Copies of files, links and whole folders that are never seen cut: a folder is built
// under a temporary name beside its target and renamed into place when whole, as a file
// is, so a copy stopped at any moment (a kill, a full disk) leaves its target whole or
// absent, and what a killed copy left is a hidden temporary that the next listing of the
// folder removes. Each copy under way is noted in the state folder ("copies/<pid>.<n>",
// the paths whose temporaries it makes), so that the next start removes what a kill
// left in a folder that no one lists.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace platform {

// Copies a file, a link (as a link) or a folder with everything in it but writers'
// temporaries to `to`, which must not exist; nothing is ever replaced. A copy that fails
// leaves nothing behind; the error is the system's text.
Result<void> copy_new(const std::filesystem::path& from, const std::filesystem::path& to);

// The move of `from` to `to` on another file system: the source goes only once the whole
// copy stands at `to`, and a folder is first renamed out of sight, so that no one sees it
// part removed.
Result<void> move_by_copy(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes what the copies and moves that no longer run left: the temporaries their
// writer made of each path its note in `config_dir`'s "copies" folder names, and the
// note. A note of a writer that still runs stays, and so does any other name.
void remove_killed_copies_leftovers(const std::filesystem::path& config_dir);

}  // namespace platform
