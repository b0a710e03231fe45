// Small helpers every tool shares: which tools change nothing (their calls may run
// together), and shortening a long text to a byte budget around a marker that counts
// what was left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ai::tools {

// True exactly for the built-in tools that change nothing: list_dir, read_file, search,
// find_files, read_terminal, web_search, fetch_url, task and get_diagnostics.
bool is_read_only(std::string_view tool_name);

// `text` without trailing white space when it fits `budget` bytes; else its head (two
// thirds of the budget) and tail around "\n… N bytes omitted …\n", never splitting a
// character.
std::string elide_middle(std::string_view text, size_t budget);

}  // namespace ai::tools
