// Where a picked element's code is in the project: the page's source hints first
// (cleaned of dev-server prefixes, joined to the project root or matched by their last
// path segments), then a scored search of the project's web source files for the line
// that best matches the element's text, id, classes, attributes and tag. Reads files
// only, and only inside the project root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "browser/pick.h"

namespace browser::locate {

// A place in a file; line and column are 1-based.
struct ElementLocation {
  std::filesystem::path path;
  uint64_t line = 1;
  uint64_t column = 1;
  friend bool operator==(const ElementLocation&, const ElementLocation&) = default;
};

// The best line of a text for an element.
struct LineMatch {
  uint64_t line = 0;
  uint64_t column = 0;
  int32_t score = 0;
};

std::optional<ElementLocation> locate_element(const std::filesystem::path& root,
                                              const Picked& picked);

// Calls `visit` with each web source file under `root`, depth first, names in byte
// order; stops when `visit` answers false.
void walk_web_sources(const std::filesystem::path& root,
                      const std::function<bool(const std::filesystem::path&)>& visit);

// The line of `text` that matches `picked` best (score 5 or more), or none.
std::optional<LineMatch> best_line(std::string_view text, const Picked& picked, bool prefer_near,
                                   uint64_t near);

}  // namespace browser::locate
