// What a repository's own configuration makes git run. A repository that came with the
// project (unpacked, copied, planted) brings its .git/config, and the files that config
// includes, with it: commands git runs as filters, merge drivers, ssh and credential
// helpers, signing programs, proxies for its connections. Those are not the user's
// choice until the user trusts them, so every git the program starts turns them off for
// that call (the runner does it, `runner.h`) and keeps the user's own values of the
// same keys, from the global and system configuration.
//
// git itself says what its configuration is ("git config --list --show-origin
// --show-scope"): the entries of the repository's scopes whose keys the table below
// covers are the repository's commands, and the files it names are the ones git reads
// as the repository's configuration.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/repository.h"

namespace git {

// One entry of a repository's own configuration that names a program git runs, or where
// its connections go.
struct ConfigCommand {
  std::string key;  // as git lists it: section and name in lower case ("filter.x.clean")
  std::string value;
  std::filesystem::path origin;  // the file that sets it
  bool operator==(const ConfigCommand&) const = default;
};

using EnvEntries = std::vector<std::pair<std::string, std::string>>;

// What a repository's own configuration brings, its submodules' own among it: git runs
// in each submodule on a status of the repository above.
struct RepositoryConfig {
  std::filesystem::path config_file;  // the repository's own "config"
  std::vector<ConfigCommand> commands;
  // What turns the commands off for one call while the user's own values of the same keys
  // stay: configuration entries, given after every file's, and variables.
  EnvEntries off_config;
  EnvEntries off_env;
  // What a fetch (pull, ls-remote) and a push take as options instead, for the keys git
  // takes the first of rather than the last.
  std::vector<std::string> off_fetch_options;
  std::vector<std::string> off_push_options;
  // The files git reads as the configuration of the repository (and of its submodules),
  // with those an include names that are not there yet.
  std::vector<std::filesystem::path> files;
  bool operator==(const RepositoryConfig&) const = default;
};

// One line of "git config --list --show-origin --show-scope -z".
struct ListedEntry {
  std::string scope;   // "system", "global", "local", "worktree", "command"
  std::string origin;  // "file:/path", "command line:", …
  std::string key;
  std::optional<std::string> value;  // none for a key written without "="
  bool operator==(const ListedEntry&) const = default;
};
std::vector<ListedEntry> parse_config_listing(std::string_view out);

// Whether git runs something the entry names, or sends its connections where it says.
bool names_a_command(std::string_view key, std::string_view value);

// The repository's commands among `entries` and what turns them off. `env` reads the
// program's environment (the proxies, GIT_SSH) for what git would use without them.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;
RepositoryConfig commands_of(const std::vector<ListedEntry>& entries,
                             const std::filesystem::path& config_file, const EnvReader& env);

// The repository's own configuration as git lists it, kept until one of its files
// changes (its submodules' too); none when git gives no answer. Starts git when nothing
// is kept: never on the UI thread for a repository not yet read.
std::optional<RepositoryConfig> repository_config(const Repository& repository);
// The same for the repository holding `folder`; none when it is in none.
std::optional<RepositoryConfig> repository_config(const std::filesystem::path& folder);

// The user's answer for a repository's commands, bound to what they are: a change asks
// again. Installed by the workspace; with none installed nothing of a repository's own
// configuration runs.
class ConfigTrust {
 public:
  virtual ~ConfigTrust() = default;
  // Whether the user trusted these commands as they stand; never asks.
  virtual bool trusted(const RepositoryConfig& config) = 0;
  // The same, asking when this run has no yes for them; blocks until answered, so never
  // on the UI thread. Before git reaches a remote.
  virtual bool ask(const RepositoryConfig& config) = 0;
};
void install_config_trust(std::shared_ptr<ConfigTrust> trust);
std::shared_ptr<ConfigTrust> installed_config_trust();

// Whether the repository at `folder` brings commands of its own the user has not
// trusted; none when it brings none (or is in no repository). Never asks.
std::optional<RepositoryConfig> untrusted_commands(const std::filesystem::path& folder);

}  // namespace git
