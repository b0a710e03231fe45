// Small text helpers of the MCP client: the nesting check of incoming JSON and the file
// URI of a project root.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ai::mcp {

// True when the arrays and objects of the JSON text `text` nest at most `limit` deep
// (brackets inside strings do not count). Deeper values are refused before parsing:
// copying or writing one would recurse once per level.
bool json_depth_within(std::string_view text, size_t limit);

// "file://" and the path, every byte other than letters, digits and "-._~/:" written
// as %XX ("/home/me/my project" gives "file:///home/me/my%20project").
std::string file_uri(const std::filesystem::path& path);

}  // namespace ai::mcp
