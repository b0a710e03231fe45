/*
 * Compares saved items, gives the texts they are shown by and builds the ones that cover lines;
 * lines are held zero-based and counted from one just in the shown text.
 */
#include "workspace/saved_groups.h"

#include <algorithm>

#include "platform/paths.h"
#include "text/unicode.h"

namespace workspace {

namespace fs = std::filesystem;

bool SavedItem::same_entry(const SavedItem& other) const {
  return path == other.path && lines == other.lines;
}

std::string SavedItem::display_name() const {
  if (label) return *label;
  if (path.has_filename()) return platform::to_slash(path.filename());
  // A path that ends in a separator has no file name, so the path itself is shown.
  return platform::to_slash(path);
}

std::optional<std::string> SavedItem::range_label() const {
  if (!lines) return std::nullopt;
  if (lines->first == lines->second) return std::to_string(lines->first + 1);
  return std::to_string(lines->first + 1) + "\u2013" + std::to_string(lines->second + 1);
}

SavedItem SavedItem::for_lines(fs::path relative, uint64_t a, uint64_t b,
                               std::string_view first_line) {
  // The ends may come in either order: 9 and 4 are stored as {4, 9}.
  return SavedItem{std::move(relative), std::pair{std::min(a, b), std::max(a, b)},
                   std::string(text::trim(first_line)), std::nullopt};
}

}  // namespace workspace
