// Which project paths hold what a program the editor itself runs will execute: git's
// repository folder, the files the formatter and language-server tables list for their
// programs, and the files the MCP servers' command lines name. Under the ask access a change of
// such a path waits for the user, as a command does, since writing it is as good as running a
// command.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ai::tools {

namespace fs = std::filesystem;

// The programs that would run what `path` (resolved, inside the project at `root`)
// holds, joined with " and ": "git", "the Prettier formatter", "the TypeScript language
// server", "the MCP server helper"; none for any other path.
std::optional<std::string> runners_of(const fs::path& root, const fs::path& path);

// Whether `rel_path` ("/"-separated, relative to the project) is covered by `entry`: a
// file name with at most one "*", matched against the last name, or a folder name ending
// in "/", matched against every name. Letter case does not count.
bool matches_executed(std::string_view rel_path, std::string_view entry);

}  // namespace ai::tools
