// Which language server serves a language: the fixed table of servers with their start
// commands, install commands and advice, and the root folder a server is started for
// (the project root, or for rust-analyzer the outermost Cargo workspace inside it).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "lsp/server_spec.h"

namespace workspace::lsp_host {

// The server of a language, by the language's exact display name ("C++", "Python").
const lsp::ServerSpec* server_for_language(std::string_view language_name);

// The folder the server of `spec` is started for when it serves `file` in the project
// at `project_root`.
std::filesystem::path server_root(const lsp::ServerSpec& spec, const std::filesystem::path& file,
                                  const std::filesystem::path& project_root);

// `folder` when its Cargo.toml has a line that reads "[workspace]" once trimmed, else
// `best`. A missing or unreadable manifest counts as having no such line.
std::optional<std::filesystem::path> has_workspace_table(std::optional<std::filesystem::path> best,
                                                         const std::filesystem::path& folder);

// True when the server of the language (by display name) is the server `server_id`.
bool editor_uses_server(std::string_view language_name, std::string_view server_id);

// True when `path` is `folder` or lies inside it, compared component by component.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The busy dot's opacity `seconds` after it appeared: a pulse between 0.35 and 1.0
// with a period of 1.1 s.
double busy_dot_opacity(double seconds);

}  // namespace workspace::lsp_host
