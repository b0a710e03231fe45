// Finding outside programs. Every child the editor starts (language servers,
// formatters, installers, MCP servers, the agent's commands) is looked up on the user's
// PATH widened with the folders where developer tools are commonly installed, and gets
// that widened list as its PATH. All functions may be called from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace platform {

// The extra tool folders: ~/.local/bin, ~/.cargo/bin, ~/go/bin, ~/.npm-global/bin,
// /usr/local/bin and the PATH the user's login shell prints. Computed once per process,
// by whichever thread asks first (the start-up warm-up thread does).
const std::vector<std::filesystem::path>& extra_search_folders();

// The user's shell: $SHELL, else the passwd entry's shell, else empty.
std::string user_shell();

// The PATH that `shell` prints as a login shell (profile files may add tool folders that
// an editor started from a desktop launcher never saw). At most 3 s; profile output
// before it is ignored; nothing on failure.
std::vector<std::filesystem::path> login_shell_path(const std::string& shell);

// PATH entries, then the extra folders, the per-user tool folders under the home folder
// and a few fixed folders, each added only when not listed yet. Recomputed every call.
std::vector<std::filesystem::path> extended_search_path();

// For tests: while set, the folders searched after PATH are `folders` alone rather than
// the extra, per-user and fixed tool folders, so a lookup finds only the programs the
// test put there, whatever the machine has installed. None puts the usual folders back.
void set_tool_folders(std::optional<std::vector<std::filesystem::path>> folders);

// The files to probe for `name` in `folder`.
std::vector<std::filesystem::path> executable_candidates(const std::filesystem::path& folder,
                                                         std::string_view name);

// The first executable regular file named `name` on the widened search path.
std::optional<std::filesystem::path> find_executable(std::string_view name);

// The widened search path as one PATH value.
std::string extended_path_env();

// Gives a child the widened search path as its PATH.
void use_tool_path(SpawnOptions& options);

// The shell that runs one-line commands: start `program` with `args`, then the command
// line as one last argument.
struct CommandShell {
  std::filesystem::path program;
  std::vector<std::string> args;
};
const CommandShell& command_shell();

// True when two folders name the same path: separators doubled or trailing and "."
// components make no difference.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform
