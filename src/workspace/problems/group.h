// One file's problems as the Problems tab, the bottom bar and the fix requests see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lsp/diagnostic.h"

namespace workspace::problems {

// The problems of one file, never empty.
struct ProblemGroup {
  std::filesystem::path path;
  std::string display_path;  // `path` below the project root
  std::vector<lsp::Diagnostic> diagnostics;
  size_t error_count = 0;
  size_t warning_count = 0;
  // Which build of the group this is, new each time the kept groups rebuild it; 0 for
  // groups gathered afresh.
  uint64_t revision = 0;
};

}  // namespace workspace::problems
