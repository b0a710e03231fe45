// The saved groups a project holds: named groups of files and line ranges of its root.
// Reading and writing saved.json, and the rules around the groups, are the saved
// panel's (workspace/saved_panel/store.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workspace {

// One saved entry: a file relative to the project root, or a range of its lines.
struct SavedItem {
  std::filesystem::path path;
  // Zero-based first and last line, first <= last; none for the whole file.
  std::optional<std::pair<uint64_t, uint64_t>> lines{};
  // The first saved line, trimmed; empty for whole files.
  std::string anchor{};
  std::optional<std::string> label{};

  // The same file and the same range (anchor and label do not count).
  bool same_entry(const SavedItem& other) const;
  // The label, else the file name.
  std::string display_name() const;
  // "12–20" for lines 11 to 19, "5" for line 4; none for a whole file.
  std::optional<std::string> range_label() const;
  static SavedItem for_lines(std::filesystem::path relative, uint64_t a, uint64_t b,
                             std::string_view first_line);
};

// A named group of entries, shown open or folded.
struct SavedGroup {
  std::string name;
  std::vector<SavedItem> items{};
  bool open = true;
};

}  // namespace workspace
