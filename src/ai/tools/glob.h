// Glob patterns as the agent writes them ("*.rs", "src/**/*.{ts,tsx}") and the
// find_files tool. A pattern with a "/" is matched against a file's whole path relative
// to the project, one without against its name alone; letter case never matters.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "core/result.h"

namespace ai::tools {

// A compiled glob pattern.
struct Glob {
  std::shared_ptr<const re2::RE2> expression;  // anchored at both ends, case-insensitive
  bool has_slash = false;

  // True when the display path (or, without a slash in the pattern, its last name)
  // matches the whole pattern.
  bool matches(std::string_view display_path) const;
};

// Compiles a glob: * within a name, ** across folders, ? one character, {a,b} either.
Result<Glob> glob_regex(std::string_view pattern);

// The project files that match `pattern`, sorted, at most 200; "No files match." when
// none do.
Result<std::string> find_files(const std::filesystem::path& root, std::string_view pattern,
                               std::optional<std::string_view> path);

}  // namespace ai::tools
