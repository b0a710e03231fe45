// The file URI the MCP client names a project root with.
#pragma once

#include <filesystem>
#include <string>

namespace ai::mcp {

// "file://" and the path, every byte other than letters, digits and "-._~/:" written
// as %XX ("/home/me/my project" gives "file:///home/me/my%20project").
std::string file_uri(const std::filesystem::path& path);

}  // namespace ai::mcp
