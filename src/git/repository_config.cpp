#include "git/repository_config.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include "core/split.h"
#include "git/runner.h"
#include "platform/dirs.h"
#include "platform/fs.h"

namespace git {
namespace {

namespace fs = std::filesystem;

// What stands in for a repository's value of a key.
enum class Off {
  Value,        // the user's last value, else `off`
  List,         // "" (which empties the list), then each of the user's values again
  Proxy,        // the user's value, else the user's http.proxy, else the environment's proxy
  ExtNever,     // protocol.ext.allow: the user's value, else "never", whatever protocol.allow says
  ProxyEnv,     // GIT_PROXY_COMMAND: the first matching entry wins, so no later one can
  FetchOption,  // git takes the first of these: the command line's option instead
  PushOption,
};

// A key of git's documentation (git-config(1)) whose value is a command git runs, or a
// place its connections go. "*" stands for a subsection, or in the last place for a name.
struct CommandKey {
  std::string_view pattern;  // lower case, as git lists keys
  std::string_view off;      // what git runs nothing with (or its own default)
  Off how = Off::Value;
  const char* env_default = nullptr;  // a variable git would take without the key
  bool bang_only = false;             // counts only as "!command"
};

// Left out as git already never runs them: diff.external and diff.*.command (every read
// passes --no-ext-diff), diff.*.textconv (--no-textconv), core.fsmonitor (always off);
// alias.* (git takes no alias for a command of its own, and the program runs only those)
// and uploadpack.packObjectsHook (git ignores it in a repository's configuration).
constexpr CommandKey kCommandKeys[] = {
    // Filters: run on every look at a file whose attributes name them.
    {"filter.*.clean", ""},
    {"filter.*.smudge", ""},
    {"filter.*.process", ""},
    // Merge drivers: git's own text merge stands in.
    {"merge.*.driver", "git merge-file --marker-size=%L %A %O %B"},
    // How git reaches a remote, and what answers its questions there.
    {"core.sshcommand", "ssh", Off::Value, "GIT_SSH"},
    {"core.gitproxy", "", Off::ProxyEnv},
    {"core.askpass", "", Off::Value, "SSH_ASKPASS"},
    {"credential.helper", "", Off::List},
    {"credential.*.helper", "", Off::List},
    {"remote.*.uploadpack", "git-upload-pack", Off::FetchOption},
    {"remote.*.receivepack", "git-receive-pack", Off::PushOption},
    {"core.alternaterefscommand", ""},
    {"protocol.allow", "never", Off::ExtNever},
    {"protocol.ext.allow", "never", Off::ExtNever},
    {"http.proxy", "", Off::Proxy},
    {"http.*.proxy", "", Off::Proxy},
    {"remote.*.proxy", "", Off::Proxy},
    // Signing and checking signatures.
    {"gpg.program", "gpg"},
    {"gpg.openpgp.program", "gpg"},
    {"gpg.x509.program", "gpgsm"},
    {"gpg.ssh.program", "ssh-keygen"},
    {"gpg.ssh.defaultkeycommand", ""},
    // Editors and pagers: the program gives every message and has no terminal.
    {"core.editor", ":"},
    {"sequence.editor", ":"},
    {"core.pager", "cat"},
    {"pager.*", "false"},
    {"interactive.difffilter", "cat"},
    // git's other tools, which the program never starts.
    {"difftool.*.cmd", ""},
    {"difftool.*.path", ""},
    {"mergetool.*.cmd", ""},
    {"mergetool.*.path", ""},
    {"browser.*.cmd", ""},
    {"browser.*.path", ""},
    {"man.*.cmd", ""},
    {"man.*.path", ""},
    {"guitool.*.cmd", ""},
    {"instaweb.httpd", ""},
    {"instaweb.browser", ""},
    {"imap.tunnel", ""},
    {"sendemail.smtpserver", ""},
    {"sendemail.*.smtpserver", ""},
    {"sendemail.tocmd", ""},
    {"sendemail.*.tocmd", ""},
    {"sendemail.cccmd", ""},
    {"sendemail.*.cccmd", ""},
    {"submodule.*.update", "none", Off::Value, nullptr, true},
};

// Where curl, and so git, takes a proxy from when the configuration names none.
constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy",
                                           "ALL_PROXY"};

// A key split as git reads it: the subsection is what lies between the first and the last
// dot, and may hold dots itself.
struct KeyParts {
  std::string_view section, subsection, name;
  bool has_subsection = false;
};

KeyParts parts_of(std::string_view key) {
  KeyParts parts;
  size_t first = key.find('.');
  size_t last = key.rfind('.');
  if (first == std::string_view::npos) return {key, {}, {}, false};
  parts.section = key.substr(0, first);
  parts.name = key.substr(last + 1);
  if (last != first) {
    parts.subsection = key.substr(first + 1, last - first - 1);
    parts.has_subsection = true;
  }
  return parts;
}

bool matches(const CommandKey& row, std::string_view key) {
  const KeyParts want = parts_of(row.pattern);
  const KeyParts have = parts_of(key);
  if (want.section != have.section || want.has_subsection != have.has_subsection) return false;
  return want.name == "*" || want.name == have.name;
}

const CommandKey* row_of(std::string_view key, std::string_view value) {
  for (const CommandKey& row : kCommandKeys) {
    if (!matches(row, key)) continue;
    if (row.bang_only && !value.starts_with('!')) return nullptr;
    return &row;
  }
  return nullptr;
}

bool repository_scope(std::string_view scope) {
  return scope == "local" || scope == "worktree";
}
bool user_scope(std::string_view scope) {
  return scope == "system" || scope == "global" || scope == "command";
}

std::optional<fs::path> origin_file(std::string_view origin) {
  if (!origin.starts_with("file:")) return std::nullopt;
  origin.remove_prefix(5);
  if (origin.empty()) return std::nullopt;
  return fs::path(std::string(origin)).lexically_normal();
}

// Where an include entry points, as git resolves it: "~/" from the home folder, a
// relative path from the folder of the file that includes.
std::optional<fs::path> include_target(const ListedEntry& entry) {
  const bool include = entry.key == "include.path" ||
                       (entry.key.starts_with("includeif.") && entry.key.ends_with(".path"));
  if (!include || !entry.value || entry.value->empty()) return std::nullopt;
  const std::string& value = *entry.value;
  if (value.starts_with("~/")) {
    std::optional<fs::path> home = platform::home_dir();
    if (!home) return std::nullopt;
    return (*home / value.substr(2)).lexically_normal();
  }
  fs::path target(value);
  if (target.is_absolute()) return target.lexically_normal();
  std::optional<fs::path> from = origin_file(entry.origin);
  if (!from) return std::nullopt;
  return (from->parent_path() / target).lexically_normal();
}

std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The user's values of one key, in git's order.
std::vector<std::string> user_values(const std::vector<ListedEntry>& entries,
                                     std::string_view key) {
  std::vector<std::string> values;
  for (const ListedEntry& e : entries) {
    if (user_scope(e.scope) && e.key == key) values.push_back(e.value.value_or(""));
  }
  return values;
}

template <typename Names>
std::string first_variable(const EnvReader& env, const Names& names) {
  for (const char* name : names) {
    if (std::optional<std::string> value = env(name)) return *value;
  }
  return "";
}

void add_entry(EnvEntries& to, std::string key, std::string value) {
  for (const auto& [k, v] : to) {
    if (k == key && v == value) return;
  }
  to.emplace_back(std::move(key), std::move(value));
}

bool already_off(const RepositoryConfig& config, std::string_view key) {
  return std::any_of(config.off_config.begin(), config.off_config.end(),
                     [&](const auto& entry) { return entry.first == key; });
}

void turn_off(RepositoryConfig& config, const std::vector<ListedEntry>& entries,
              const CommandKey& row, const std::string& key, const EnvReader& env) {
  const std::vector<std::string> own = user_values(entries, key);
  switch (row.how) {
    case Off::Value: {
      if (!own.empty()) return add_entry(config.off_config, key, own.back());
      std::string off(row.off);
      if (row.env_default) {
        if (std::optional<std::string> given = env(row.env_default)) {
          off = std::string_view(row.env_default) == "GIT_SSH" ? single_quoted(*given) : *given;
        }
      }
      return add_entry(config.off_config, key, off);
    }
    case Off::List:
      if (already_off(config, key)) return;
      config.off_config.emplace_back(key, "");
      for (const std::string& value : own) config.off_config.emplace_back(key, value);
      return;
    case Off::Proxy: {
      if (!own.empty()) return add_entry(config.off_config, key, own.back());
      const std::vector<std::string> general = user_values(entries, "http.proxy");
      if (!general.empty()) return add_entry(config.off_config, key, general.back());
      return add_entry(config.off_config, key, first_variable(env, kProxyVariables));
    }
    case Off::ExtNever: {
      const std::vector<std::string> ext = user_values(entries, "protocol.ext.allow");
      return add_entry(config.off_config, "protocol.ext.allow",
                       ext.empty() ? std::string(row.off) : ext.back());
    }
    case Off::FetchOption:
    case Off::PushOption: {
      std::vector<std::string>& options =
          row.how == Off::FetchOption ? config.off_fetch_options : config.off_push_options;
      const std::string option =
          (row.how == Off::FetchOption ? "--upload-pack=" : "--receive-pack=") +
          (own.empty() ? std::string(row.off) : own.front());
      if (options.empty()) options.push_back(option);
      return;
    }
    case Off::ProxyEnv: {
      if (env("GIT_PROXY_COMMAND")) return;  // it wins over every entry already
      std::string universal;
      for (const std::string& value : own) {
        if (value.find(" for ") == std::string::npos) universal = value;
      }
      return add_entry(config.off_env, "GIT_PROXY_COMMAND", universal);
    }
  }
}

// A filter whose commands are all off would fail every file it is required for: it is
// not required then, and the file reads as git has it.
void unrequire_emptied_filters(RepositoryConfig& config) {
  std::vector<std::string> drivers;
  for (const ConfigCommand& c : config.commands) {
    KeyParts parts = parts_of(c.key);
    if (parts.section == "filter") drivers.emplace_back(parts.subsection);
  }
  for (const std::string& driver : drivers) {
    const std::string prefix = "filter." + driver + ".";
    bool runs = false;
    for (const auto& [key, value] : config.off_config) {
      if (key.starts_with(prefix) && !value.empty()) runs = true;
    }
    if (!runs) add_entry(config.off_config, prefix + "required", "false");
  }
}

}  // namespace

std::vector<ListedEntry> parse_config_listing(std::string_view out) {
  // Each entry is scope, origin and "key\nvalue", each ended by a NUL.
  std::vector<ListedEntry> entries;
  std::vector<std::string_view> fields = core::split(out, std::string_view("\0", 1));
  for (size_t i = 0; i + 2 < fields.size(); i += 3) {
    ListedEntry entry{std::string(fields[i]), std::string(fields[i + 1]), {}, std::nullopt};
    std::string_view pair = fields[i + 2];
    size_t newline = pair.find('\n');
    entry.key = std::string(pair.substr(0, newline));
    if (newline != std::string_view::npos) entry.value = std::string(pair.substr(newline + 1));
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool names_a_command(std::string_view key, std::string_view value) {
  return row_of(key, value) != nullptr;
}

RepositoryConfig commands_of(const std::vector<ListedEntry>& entries, const fs::path& config_file,
                             const EnvReader& env) {
  RepositoryConfig config;
  config.config_file = config_file;
  auto add_file = [&](const fs::path& file) {
    if (std::find(config.files.begin(), config.files.end(), file) == config.files.end())
      config.files.push_back(file);
  };
  for (const ListedEntry& e : entries) {
    if (!repository_scope(e.scope)) continue;
    std::optional<fs::path> origin = origin_file(e.origin);
    if (origin) add_file(*origin);
    if (std::optional<fs::path> target = include_target(e)) add_file(*target);
    const std::string value = e.value.value_or("");
    const CommandKey* row = row_of(e.key, value);
    if (!row) continue;
    config.commands.push_back({e.key, value, origin.value_or(fs::path())});
    turn_off(config, entries, *row, e.key, env);
  }
  unrequire_emptied_filters(config);
  return config;
}

namespace {

using Stamps = std::vector<std::pair<fs::path, std::optional<platform::FileStamp>>>;

// One repository's own part: its configuration and the submodules its index holds.
struct Own {
  RepositoryConfig config;
  std::vector<fs::path> gitlinks;  // relative to the work tree
  Stamps stamps;
  bool keep = true;  // an include that depends on the branch is read again every time
};

std::mutex own_mutex;
std::map<fs::path, Own>& own_parts() {
  static std::map<fs::path, Own> parts;
  return parts;
}

Stamps stamps_of(const std::vector<fs::path>& paths) {
  Stamps stamps;
  for (const fs::path& p : paths) stamps.emplace_back(p, platform::file_stamp(p));
  return stamps;
}

bool still_current(const Stamps& stamps) {
  return std::all_of(stamps.begin(), stamps.end(),
                     [](const auto& s) { return platform::file_stamp(s.first) == s.second; });
}

std::optional<std::string> program_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::vector<fs::path> gitlinks_of(std::string_view listed) {
  std::vector<fs::path> links;
  for (std::string_view record : core::split(listed, std::string_view("\0", 1))) {
    // "<mode> <object> <stage>\t<path>"
    size_t tab = record.find('\t');
    if (!record.starts_with("160000 ") || tab == std::string_view::npos) continue;
    links.emplace_back(std::string(record.substr(tab + 1)));
  }
  return links;
}

std::optional<Own> read_own(const Repository& repository) {
  auto listed = detail::run_unguarded(repository,
                                      {"config", "--list", "--show-origin", "--show-scope", "-z"});
  auto git_dir = detail::run_unguarded(repository, {"rev-parse", "--absolute-git-dir"});
  auto index = detail::run_unguarded(repository, {"ls-files", "-z", "--stage"});
  if (!listed || !git_dir) return std::nullopt;
  std::string dir(*git_dir);
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
  const fs::path folder(dir);
  const std::vector<ListedEntry> entries = parse_config_listing(*listed);
  fs::path config_file = folder / "config";
  for (const ListedEntry& e : entries) {
    if (e.scope == "local") {
      if (std::optional<fs::path> origin = origin_file(e.origin)) config_file = *origin;
      break;
    }
  }
  Own own;
  own.config = commands_of(entries, config_file, &program_env);
  own.gitlinks = gitlinks_of(index.value_or(""));
  std::vector<fs::path> watched = own.config.files;
  watched.push_back(repository.git_entry);
  watched.push_back(config_file);
  watched.push_back(folder / "index");
  own.stamps = stamps_of(watched);
  for (const ListedEntry& e : entries) {
    if (e.key.starts_with("includeif.onbranch:")) own.keep = false;
  }
  return own;
}

std::optional<Own> own_part(const Repository& repository) {
  const fs::path key = repository.git_entry.lexically_normal();
  {
    std::lock_guard<std::mutex> hold(own_mutex);
    auto& parts = own_parts();
    if (auto it = parts.find(key); it != parts.end() && still_current(it->second.stamps))
      return it->second;
  }
  std::optional<Own> own = read_own(repository);
  if (!own) return std::nullopt;
  std::lock_guard<std::mutex> hold(own_mutex);
  if (own->keep) {
    own_parts()[key] = *own;
  } else {
    own_parts().erase(key);
  }
  return own;
}

void merge_into(RepositoryConfig& into, const RepositoryConfig& from) {
  into.commands.insert(into.commands.end(), from.commands.begin(), from.commands.end());
  for (const auto& [key, value] : from.off_config) add_entry(into.off_config, key, value);
  for (const auto& [key, value] : from.off_env) add_entry(into.off_env, key, value);
  if (into.off_fetch_options.empty()) into.off_fetch_options = from.off_fetch_options;
  if (into.off_push_options.empty()) into.off_push_options = from.off_push_options;
  for (const fs::path& file : from.files) {
    if (std::find(into.files.begin(), into.files.end(), file) == into.files.end())
      into.files.push_back(file);
  }
}

// Submodules inside submodules stop somewhere.
constexpr int kSubmoduleDepth = 8;

std::optional<RepositoryConfig> config_at_depth(const Repository& repository, int depth) {
  std::optional<Own> own = own_part(repository);
  if (!own) return std::nullopt;
  RepositoryConfig config = std::move(own->config);
  if (depth >= kSubmoduleDepth) return config;
  for (const fs::path& link : own->gitlinks) {
    const fs::path folder = (repository.work_tree / link).lexically_normal();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder / ".git", ec))) continue;  // not checked out
    std::optional<Repository> inner = find_repository(folder);
    if (!inner || inner->work_tree != folder) continue;
    std::optional<RepositoryConfig> inner_config = config_at_depth(*inner, depth + 1);
    // git would run in it with a configuration nobody could read first.
    if (!inner_config) return std::nullopt;
    merge_into(config, *inner_config);
  }
  return config;
}

std::mutex trust_mutex;
std::shared_ptr<ConfigTrust>& trust_slot() {
  static std::shared_ptr<ConfigTrust> trust;
  return trust;
}

}  // namespace

std::optional<RepositoryConfig> repository_config(const Repository& repository) {
  return config_at_depth(repository, 0);
}

std::optional<RepositoryConfig> repository_config(const fs::path& folder) {
  std::optional<Repository> repository = find_repository(folder);
  if (!repository) return std::nullopt;
  return repository_config(*repository);
}

void install_config_trust(std::shared_ptr<ConfigTrust> trust) {
  std::lock_guard<std::mutex> hold(trust_mutex);
  trust_slot() = std::move(trust);
}

std::shared_ptr<ConfigTrust> installed_config_trust() {
  std::lock_guard<std::mutex> hold(trust_mutex);
  return trust_slot();
}

std::optional<RepositoryConfig> untrusted_commands(const fs::path& folder) {
  std::optional<RepositoryConfig> config = repository_config(folder);
  if (!config || config->commands.empty()) return std::nullopt;
  std::shared_ptr<ConfigTrust> trust = installed_config_trust();
  if (trust && trust->trusted(*config)) return std::nullopt;
  return config;
}

}  // namespace git
