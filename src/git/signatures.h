// Cheap readings of a repository that tell whether something a view shows has changed,
// so the periodic pass reads the repository in full only when one of them moved. Each
// is one number; equal numbers mean no change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace git {

// New files whose stamps the change signature takes in; beyond them, a new file edited
// in place goes unseen until something else changes (its creation is always seen).
inline constexpr size_t kStampedNewFiles = 256;

// The status of every changed and new file (each file of a new folder), HEAD's commit
// and branch, and the stamp (size, time, inode) of each changed tracked file and of the
// first `kStampedNewFiles` new ones. Runs "status --porcelain=v2" and reads stamps; none
// when git gives no answer.
std::optional<uint64_t> change_signature(const std::filesystem::path& folder);

// HEAD's commit, the branch it points at and the commit of every ref; a folder git
// gives no answer for has one value of its own.
uint64_t head_signature(const std::filesystem::path& folder);

// The paths of porcelain v2 "-z" status output whose stamps are taken, relative to the
// repository's top: tracked files whose working copy differs from the index, in order,
// and the first `max_new` new files.
std::vector<std::string_view> stamped_paths(std::string_view status, size_t max_new);

}  // namespace git
