// What a language server of the table runs of the project by default, and what it is
// told instead until the user trusts the project for it. typescript-language-server
// runs the project's own TypeScript (node_modules/typescript/lib/tsserver.js) when there
// is one, so it is given the TypeScript installed for the user; rust-analyzer has Cargo
// build and run the packages' build scripts and proc macros (and "cargo check" after a
// save), which it is told to leave off. The other servers of the table run no code of the
// project by default: clangd runs a compiler only where --query-driver names it, pyright
// reads a virtual environment's packages without running its python, and the rest only
// read their configuration.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lsp/json.h"
#include "lsp/server_spec.h"

namespace lsp {

// What a server is told: its initialization options, and the section of its settings it
// asks for with workspace/configuration. Null options are not sent.
struct ServerSettings {
  Json initialization_options;
  std::string section;  // "rust-analyzer"; empty: every section is answered null
  Json configuration;
  // Why the server can't start without the project's code (no TypeScript of the user's).
  std::optional<std::string> failure;
  bool operator==(const ServerSettings&) const = default;
};

// What of the project a server would run at `root` if trusted, as the question names it:
// nothing for most servers and projects.
struct ProjectCode {
  std::vector<std::string> runs;  // one line each
  std::string without;            // what the server does until trusted
  std::filesystem::path file;     // what the answer is kept for
  std::string content;            // what it is bound to: a change asks again
};
std::optional<ProjectCode> project_code(const ServerSpec& spec, const std::filesystem::path& root);

// What the server is told while the project is not trusted.
ServerSettings untrusted_settings(const ServerSpec& spec);

// The user's own TypeScript server: the "lib/tsserver.js" of the package whose program
// "tsserver" (else "tsc") the tool lookup finds, as it finds the language server.
std::optional<std::filesystem::path> users_tsserver();

// The user's answer for a project's code in a server; asked on the thread that starts the
// server, never the UI's. Installed by the workspace; with none, no project is trusted.
class ServerTrust {
 public:
  virtual ~ServerTrust() = default;
  virtual bool trusted(const ServerSpec& spec, const std::filesystem::path& root,
                       const ProjectCode& code) = 0;
};
void install_server_trust(std::shared_ptr<ServerTrust> trust);
std::shared_ptr<ServerTrust> installed_server_trust();

// The settings a server starts with at `root`: the defaults when the project has nothing
// for it to run or the user trusts it there (asking when not yet answered), else the
// untrusted ones.
ServerSettings settings_for(const ServerSpec& spec, const std::filesystem::path& root);

// The answer to one item of a workspace/configuration request.
Json configuration_item(const ServerSettings& settings, const Json& item);

}  // namespace lsp
