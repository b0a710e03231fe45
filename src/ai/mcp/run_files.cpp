#include "ai/mcp/run_files.h"

#include <algorithm>
#include <system_error>

#include "ai/tools/project_paths.h"
#include "core/split.h"

namespace ai::mcp {
namespace {

namespace fs = std::filesystem;

// The paths one word of a command line may name, relative to `base`: the word itself,
// and for "--opt=value" the value.
void add_word(std::vector<fs::path>& out, const fs::path& base, std::string_view word) {
  if (word.empty()) return;
  out.push_back(base / fs::path(std::string(word)));
  if (word.starts_with('-'))
    if (size_t eq = word.find('='); eq != std::string_view::npos && eq + 1 < word.size())
      out.push_back(base / fs::path(std::string(word.substr(eq + 1))));
}

// What "-m a.b" runs from `base`: a/b.py or a/b/__main__.py, with the packages' own
// a/__init__.py and a/b/__init__.py, whether or not they exist yet.
void add_module(std::vector<fs::path>& out, const fs::path& base, std::string_view module) {
  fs::path rel = base;
  for (std::string_view part : core::split(module, ".")) {
    if (part.empty()) return;
    rel /= std::string(part);
    out.push_back(rel / "__init__.py");
  }
  out.push_back(rel);
  out.push_back(rel / "__main__.py");
  fs::path file = rel;
  file += ".py";
  out.push_back(file);
}

std::vector<fs::path> named_paths(const McpServerConfig& config, const fs::path& project_root) {
  const fs::path base = start_folder(config, project_root);
  std::vector<fs::path> out;
  if (config.command.find('/') != std::string::npos) {
    // The program is found from the editor's own folder, as the start-up finds it.
    std::error_code ec;
    out.push_back(fs::absolute(config.command, ec));
  }
  add_word(out, base, config.command);
  for (size_t i = 0; i < config.args.size(); ++i) {
    add_word(out, base, config.args[i]);
    if (config.args[i] == "-m" && i + 1 < config.args.size())
      add_module(out, base, config.args[i + 1]);
  }
  return out;
}

// Whether `named` covers `path`: the same file, or a folder of the project (not the
// project itself nor a folder above it, which name the work space, not a program) that
// holds it.
bool covers(const fs::path& named, const fs::path& path, const fs::path& root) {
  std::optional<fs::path> resolved = tools::resolve_links(tools::lexically_normal(named));
  for (const fs::path& candidate : {tools::lexically_normal(named), resolved.value_or(named)}) {
    if (candidate == path) return true;
    std::error_code ec;
    if (!fs::is_directory(candidate, ec)) continue;
    if (tools::path_within(root, candidate) ||
        tools::path_within(tools::canonical_root(root), candidate))
      continue;
    if (tools::path_within(path, candidate)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> servers_running(const std::vector<McpServerConfig>& configs,
                                         const fs::path& project_root, const fs::path& path) {
  std::vector<std::string> names;
  for (const McpServerConfig& config : configs) {
    const std::vector<fs::path> named = named_paths(config, project_root);
    if (std::any_of(named.begin(), named.end(),
                    [&](const fs::path& n) { return covers(n, path, project_root); }))
      names.push_back(config.name);
  }
  return names;
}

std::vector<std::string> servers_running(const fs::path& project_root, const fs::path& path) {
  std::shared_ptr<TrustBook> trust = installed_trust_book();
  LoadedConfigs loaded = configs_without_asking(config_path(), project_root, trust.get());
  return servers_running(loaded.configs, project_root, path);
}

}  // namespace ai::mcp
