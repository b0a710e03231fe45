// The static description of one language server: how it is named, started and
// installed, and which project files it runs code from. The table of servers is in
// `server_table.h`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lsp {

// One way of starting a server: a program name for the tool lookup and its arguments.
struct ServerCommand {
  std::string command;
  std::vector<std::string> args;
  bool operator==(const ServerCommand&) const = default;
};

// A language server: its stable id, display name, install advice, start commands
// tried in order, the command line that installs it, if there is one, and the project
// files whose content it (or a tool it starts) runs. An entry of `executes` is a file
// name, matched at any depth, with at most one "*" standing for any text, or a folder
// name ending in "/", which covers everything under a folder of that name.
struct ServerSpec {
  std::string id;
  std::string name;
  std::string install_hint;
  std::vector<ServerCommand> commands;
  std::optional<std::string> install_command;
  std::vector<std::string> executes = {};
  bool operator==(const ServerSpec&) const = default;
};

}  // namespace lsp
