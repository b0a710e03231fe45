// How the editor tells whether two paths name the same file, for the files that compare
// paths without using an editor (the explorer's rows, the tabs, the project lists).
#pragma once

#include <filesystem>

namespace editor {

// Paths compared component by component: repeated or trailing separators do not count,
// nor "." past the first component.
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace editor
