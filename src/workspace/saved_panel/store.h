// Saved groups: per project, named groups of saved files and line ranges, kept for all
// projects in saved.json (one map from root text to groups, written whole and atomically
// after each change; a file that does not parse is set aside as saved.json.invalid
// first). Also the rules around them: a free group name, the text of an entry and of its
// range, finding a range again by its anchor line, and following moves and renames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "workspace/saved_groups.h"

namespace workspace::saved_panel {

// The entries and groups a project holds (workspace/saved_groups.h), by their names here.
using Item = SavedItem;
using Group = SavedGroup;

// Root texts to their groups, in byte order of the texts.
using SavedMap = std::map<std::string, std::vector<Group>>;

// An entry is a path, its anchor line and a label: five thousand entries fit. A larger
// file is refused unread, and one at the cap parses in well under half a second.
inline constexpr size_t kMaxFileBytes = size_t{1} << 20;

// saved.json in the program's config folder; none without one.
std::optional<std::filesystem::path> saved_path();
// Every root's groups; empty when the file is missing, unreadable or does not parse.
SavedMap load_all();
std::vector<Group> load_groups(const std::filesystem::path& root);
// This root's groups, taken out of a map `load_all` gave: a start with many projects
// reads the file once.
std::vector<Group> take_groups(SavedMap& map, const std::filesystem::path& root);
// Writes this root's groups (none removes its key), keeping the other roots' entries;
// the writer's error when the file could not be written (nothing to do without a
// settings folder is no error).
Result<void> save_groups(const std::filesystem::path& root, const std::vector<Group>& groups);

// saved.json's text for `map`; none when a path is not valid text.
std::optional<std::string> to_text(const SavedMap& map);
// The map read from saved.json's text; none when it does not parse.
std::optional<SavedMap> parse(std::string_view text);

// `wanted`, else "wanted 2", "wanted 3"… whichever no group has.
std::string unique_group_name(const std::vector<Group>& groups, std::string_view wanted);

// The item's range found again in `text` by its anchor (searching outwards, the line
// above first at equal distance), clamped to the text; none for a whole file.
std::optional<std::pair<uint64_t, uint64_t>> relocate_lines(const Item& item,
                                                            std::string_view text);

// After `from` became `to` (both relative to the root): entries at or under `from`
// follow. True when one changed.
bool retarget(std::vector<Group>& groups, const std::filesystem::path& from,
              const std::filesystem::path& to);

}  // namespace workspace::saved_panel
