/*
 * Reads the global server list and a project's own, and gives back the servers to run plus the
 * problems to show. read_servers turns one text into entries; load_with merges the global ones
 * first and the project's second, and the latter only if its callback agrees. load_configs and
 * configs_without_asking differ just in that callback. launch_of and command_line build the
 * display form of a server that the callback is given, not what is executed.
 */
#include "ai/mcp/config.h"

#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ai/json.h"
#include "core/json.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::mcp {
namespace {

using core::Json;
namespace fs = std::filesystem;

constexpr size_t kMaxConfigBytes = size_t{16} << 20;

// Needs an entry that passed has_command, since the const lookup of "command" has no fallback for
// a missing key. Arguments and variables that aren't strings are left out without a problem:
// ["-p", 80] gives just "-p".
McpServerConfig config_from(const std::string& name, const Json& entry) {
  McpServerConfig config{name, entry["command"].get<std::string>(), {}, {}, false};
  if (entry.contains("args") && entry["args"].is_array())
    for (const Json& arg : entry["args"])
      if (arg.is_string()) config.args.push_back(arg.get<std::string>());
  if (entry.contains("env") && entry["env"].is_object())
    for (const auto& [key, value] : entry["env"].items())
      if (value.is_string()) config.env[key] = value.get<std::string>();
  return config;
}

// Trimming serves only this test: a command of nothing but spaces counts as missing, while
// config_from keeps the text as written.
bool has_command(const Json& entry) {
  return entry.contains("command") && entry["command"].is_string() &&
         !::text::trim(entry["command"].get_ref<const std::string&>()).empty();
}

// Reads one file; none when it is missing, unreadable or not UTF-8.
std::optional<std::string> read_config_text(const fs::path& file) {
  auto text = platform::read_file(file, kMaxConfigBytes);
  if (!text || !::text::is_valid_utf8(*text)) return std::nullopt;
  return std::move(text).value();
}

// A later call replaces an earlier server of the same name as a whole, with no mixing of args or
// env. Problems only pile up, in call order.
void merge(FileEntries entries, std::map<std::string, McpServerConfig>& configs,
           std::vector<ConfigProblem>& problems) {
  for (McpServerConfig& config : entries.configs) configs[config.name] = std::move(config);
  for (ConfigProblem& problem : entries.problems) problems.push_back(std::move(problem));
}

// A word as a prompt shows it: in JSON quotes when it is empty or holds white space,
// quotes or a control character, so no value can pass for another line of the prompt.
std::string shell_word(const std::string& word) {
  // The unsigned type matters: as signed chars, the bytes of "é" would compare below the space and
  // force quotes on an ordinary word.
  bool plain = !word.empty() && std::none_of(word.begin(), word.end(), [](unsigned char c) {
    return c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '\\';
  });
  return plain ? word : Json(word).dump();
}

}  // namespace

FileEntries read_servers(const fs::path& file, std::string_view text) {
  FileEntries out;
  Result<Json> read = parse_json(text);
  if (!read.ok()) {
    out.problems.push_back({file.string(), "isn't valid JSON: " + read.message()});
    return out;
  }
  Json& parsed = *read;
  // Valid JSON without an "mcpServers" object counts as an empty list, not as a problem.
  if (!parsed.is_object() || !parsed.contains("mcpServers") || !parsed["mcpServers"].is_object())
    return out;
  for (const auto& [name, entry] : parsed["mcpServers"].items()) {
    bool is_object = entry.is_object();
    // Tested first, so a disabled entry without a command raises no problem. Only the literal true
    // disables; the string "true" does not.
    if (is_object && entry.contains("disabled") && entry["disabled"] == true) continue;
    // Comes before the "url" test, so an entry with both runs as a command.
    if (is_object && has_command(entry)) {
      out.configs.push_back(config_from(name, entry));
    } else if (is_object && entry.contains("url") && entry["url"].is_string()) {
      out.problems.push_back(
          {name, "remote (URL) servers aren't supported yet; use one that runs as a command"});
    } else {
      out.problems.push_back({name, "has no command"});
    }
  }
  return out;
}

// The example is disabled, so read_servers passes over it and a fresh file yields neither servers
// nor problems.
const std::string_view kConfigTemplate =
    "{\n"
    "  \"mcpServers\": {\n"
    "    \"_example\": {\n"
    "      \"disabled\": true,\n"
    "      \"command\": \"npx\",\n"
    "      \"args\": [\"-y\", \"@modelcontextprotocol/server-filesystem\", \"/path/to/folder\"],\n"
    "      \"env\": {}\n"
    "    }\n"
    "  }\n"
    "}\n";

std::optional<fs::path> config_path() {
  auto dir = platform::config_dir();
  if (!dir) return std::nullopt;
  return *dir / "mcp.json";
}

fs::path user_server_folder() {
  auto dir = platform::config_dir();
  if (!dir) return "/";
  return *dir / "mcp-servers";
}

fs::path start_folder(const McpServerConfig& config, const fs::path& project_root) {
  return config.from_project ? project_root : user_server_folder();
}

// The command npx with the arguments -y and "my dir" gives: npx -y "my dir". shell_word never
// returns an empty string, so the line is empty only before the first word.
std::string command_line(const McpServerConfig& config) {
  std::string line;
  auto add = [&](const std::string& word) {
    if (!line.empty()) line += ' ';
    line += shell_word(word);
  };
  add(config.command);
  for (const std::string& arg : config.args) add(arg);
  return line;
}

ServerLaunch launch_of(const McpServerConfig& config, const fs::path& folder) {
  ServerLaunch launch{config.name, command_line(config), {}, folder};
  for (const auto& [name, value] : config.env) {
    // Cut before quoting, so the closing quote is never lost. A value of 60 letters shows 48 and
    // the ellipsis; config.env keeps the full value.
    std::string shown(::text::take_chars(value, kShownValueChars));
    if (shown.size() < value.size()) shown += "\u2026";
    launch.env.push_back(shell_word(name) + "=" + shell_word(shown));
  }
  return launch;
}

namespace {

// The loading itself; `trusts` says whether the project file's servers count.
LoadedConfigs load_with(const std::optional<fs::path>& global_file, const fs::path& project_root,
                        const std::function<bool(const fs::path&, const std::string&,
                                                 const std::vector<ServerLaunch>&)>& trusts) {
  // Keyed by name, which both lets a project entry replace a global one and puts the result in
  // name order.
  std::map<std::string, McpServerConfig> configs;
  std::vector<ConfigProblem> problems;
  // A file that can't be read adds no problem, so having no mcp.json is an ordinary state.
  if (global_file)
    if (auto text = read_config_text(*global_file))
      merge(read_servers(*global_file, *text), configs, problems);

  const fs::path project_file = project_root / ".mcp.json";
  if (auto text = read_config_text(project_file)) {
    FileEntries entries = read_servers(project_file, *text);
    // Must be set before the merge: start_folder reads the flag later, when the origin can no
    // longer be told from the entry.
    for (McpServerConfig& config : entries.configs) config.from_project = true;
    std::vector<ServerLaunch> launches;
    for (const McpServerConfig& config : entries.configs)
      launches.push_back(launch_of(config, project_root));
    // With nothing to launch there is nothing to ask, and the file's problems are still merged.
    // After a no, its entry problems are dropped too, and one problem named after the file stands
    // for all of them.
    if (!launches.empty() && !trusts(project_file, *text, launches)) {
      problems.push_back({project_file.string(), "isn't trusted, so its servers don't start"});
    } else {
      merge(std::move(entries), configs, problems);
    }
  }

  LoadedConfigs out;
  out.problems = std::move(problems);
  for (auto& [name, config] : configs) out.configs.push_back(std::move(config));
  return out;
}

}  // namespace

LoadedConfigs load_configs(const std::optional<fs::path>& global_file, const fs::path& project_root,
                           TrustBook* trust) {
  return load_with(global_file, project_root,
                   [trust](const fs::path& file, const std::string& text,
                           const std::vector<ServerLaunch>& launches) {
                     return trust && trust->trusted(file, text, launches);
                   });
}

LoadedConfigs configs_without_asking(const std::optional<fs::path>& global_file,
                                     const fs::path& project_root, TrustBook* trust) {
  return load_with(
      global_file, project_root,
      [trust](const fs::path& file, const std::string& text, const std::vector<ServerLaunch>&) {
        return trust && trust->trusted_already(file, text);
      });
}

void default_config(const std::function<void(const fs::path&)>& open_path) {
  auto file = config_path();
  if (!file) return;
  struct stat st;
  if (::stat(file->c_str(), &st) != 0) {
    if (platform::ensure_private_dir(file->parent_path()))
      (void)platform::write_file_atomic(*file, kConfigTemplate);
  }
  // Runs even when the file could not be created, so open_path may be given a path with nothing
  // behind it.
  open_path(*file);
}

}  // namespace ai::mcp
