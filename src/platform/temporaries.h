// The names writers give what they make before it is whole: ".<name>.<pid>.<n>.tmp"
// beside the file or folder `name` while it is written, ".<name>.<pid>.<n>.old" for the
// whole old content of a file written in place. The pid tells a live writer's
// temporaries from what a killed one left, which is removed when its folder is listed
// or a sibling of the same name is written; a temporary is never shown or copied.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/listing.h"

namespace platform {

inline constexpr std::string_view kTempSuffix = ".tmp";
inline constexpr std::string_view kKeptSuffix = ".old";

// A fresh name beside `file` for this process: ".<name>.<pid>.<n><suffix>".
std::filesystem::path temp_sibling(const std::filesystem::path& file,
                                   std::string_view suffix = kTempSuffix);

// The pid in `entry` when it is a temporary name that a writer of the file named
// `prefix` without its leading "." would give, ending in `suffix`.
std::optional<pid_t> temp_owner(std::string_view entry, std::string_view prefix,
                                std::string_view suffix);

// The pid in `entry` when it is a ".tmp" name of any writer.
std::optional<pid_t> temporary_writer(std::string_view entry);

// True while a process with that pid runs.
bool process_exists(pid_t pid);

// Removes what a writer left at `path`: a file, or a folder with everything in it.
void remove_temporary(const std::filesystem::path& path);

// Removes the temporaries of `entry` (beside it) of writers that no longer run.
void remove_dead_writers_temporaries(const std::filesystem::path& entry);

// Removes the ".tmp" temporaries directly in `folder` of writers that no longer run; kept
// copies (".old") stay, since one may be all that is left of its file.
void remove_dead_writers_temporaries_in(const std::filesystem::path& folder);

// Takes the writers' temporaries out of a listing of `folder`, removing those of writers
// that no longer run: they are never whole, and nothing else removes a killed copy's.
void drop_writer_temporaries(const std::filesystem::path& folder,
                             std::vector<ListedEntry>& entries);

// `list_folder` for a view of the folder: without writers' temporaries (above).
std::vector<ListedEntry> list_folder_shown(const std::filesystem::path& folder);

// Flushes the folder `folder`, so that the entries made or renamed in it last.
bool sync_dir(const std::filesystem::path& folder);
// `sync_dir` of the folder holding `entry`.
bool sync_folder(const std::filesystem::path& entry);

}  // namespace platform
