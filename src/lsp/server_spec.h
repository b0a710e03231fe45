// The static description of one language server: how it is named, started and
// installed. The table of servers by language lives in `workspace::servers`.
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
// tried in order, and the command line that installs it, if there is one.
struct ServerSpec {
  std::string id;
  std::string name;
  std::string install_hint;
  std::vector<ServerCommand> commands;
  std::optional<std::string> install_command;
  bool operator==(const ServerSpec&) const = default;
};

}  // namespace lsp
