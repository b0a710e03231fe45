// Small text helpers of the MCP client: Unicode white-space trimming and the file URI
// of a project root.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ai::mcp {

// `text` without Unicode White_Space characters at either end; `text` must be UTF-8.
std::string_view trim_unicode_space(std::string_view text);

// `text` without Unicode White_Space characters at its end.
std::string_view trim_unicode_space_end(std::string_view text);

// True when the arrays and objects of the JSON text `text` nest at most `limit` deep
// (brackets inside strings do not count). Deeper values are refused before parsing:
// copying or writing one would recurse once per level.
bool json_depth_within(std::string_view text, size_t limit);

// "file://" and the path, every byte other than letters, digits and "-._~/:" written
// as %XX ("/home/me/my project" gives "file:///home/me/my%20project").
std::string file_uri(const std::filesystem::path& path);

}  // namespace ai::mcp
