#include "ai/mcp/run_files.h"

#include <algorithm>
#include <system_error>

#include "ai/tools/project_paths.h"
#include "core/ascii.h"
#include "core/split.h"

namespace ai::mcp {
namespace {

namespace fs = std::filesystem;

// The interpreters that load more of the project than the script the command line names:
// Python puts the script's folder first on its module path, node resolves the script's
// relative imports from it. A script is known by its name's ending, and what the
// interpreter loads from that folder down by theirs.
struct Loader {
  std::vector<std::string_view> scripts;
  std::vector<std::string_view> loads;
};

const std::vector<Loader>& loaders() {
  static const std::vector<Loader> rows = {
      {{".py", ".pyw"}, {".py", ".pyw", ".pyc", ".so"}},
      {{".js", ".mjs", ".cjs", ".ts", ".mts", ".cts"},
       {".js", ".mjs", ".cjs", ".ts", ".mts", ".cts", ".json", ".node"}},
  };
  return rows;
}

const Loader& python_loader() {
  return loaders().front();
}

bool has_ending(const fs::path& path, const std::vector<std::string_view>& endings) {
  const std::string ext = core::ascii_lower(path.extension().string());
  return std::find(endings.begin(), endings.end(), ext) != endings.end();
}

// A path as written and where its links lead.
std::vector<fs::path> both_forms(const fs::path& named) {
  const fs::path written = tools::lexically_normal(named);
  std::optional<fs::path> resolved = tools::resolve_links(written);
  if (!resolved || *resolved == written) return {written};
  return {written, *resolved};
}

// A folder the interpreter loads files of the project from.
struct LoadFolder {
  fs::path folder;
  const Loader* loader;
};

// What a server's command line names: files and folders it runs, and the folders its
// interpreter loads more from.
struct Named {
  std::vector<fs::path> paths;
  std::vector<LoadFolder> load_folders;
};

// A path the command line names, and when it is a script, the folder its interpreter
// loads from: a link's own, and its target's, where the interpreters look.
void add_path(Named& out, fs::path path) {
  for (const fs::path& form : both_forms(path)) {
    for (const Loader& loader : loaders()) {
      if (has_ending(form, loader.scripts))
        out.load_folders.push_back({form.parent_path(), &loader});
    }
  }
  out.paths.push_back(std::move(path));
}

// The paths one word of a command line may name, relative to `base`: the word itself,
// and for "--opt=value" the value.
void add_word(Named& out, const fs::path& base, std::string_view word) {
  if (word.empty()) return;
  add_path(out, base / fs::path(std::string(word)));
  if (word.starts_with('-'))
    if (size_t eq = word.find('='); eq != std::string_view::npos && eq + 1 < word.size())
      add_path(out, base / fs::path(std::string(word.substr(eq + 1))));
}

// What "-m a.b" runs from `base`: a/b.py or a/b/__main__.py, with the packages' own
// a/__init__.py and a/b/__init__.py, whether or not they exist yet; and the modules of
// its package a/, which it may import.
void add_module(Named& out, const fs::path& base, std::string_view module) {
  std::vector<std::string_view> parts = core::split(module, ".");
  fs::path rel = base;
  for (std::string_view part : parts) {
    if (part.empty()) return;
    rel /= std::string(part);
    out.paths.push_back(rel / "__init__.py");
  }
  out.paths.push_back(rel);
  out.paths.push_back(rel / "__main__.py");
  fs::path file = rel;
  file += ".py";
  out.paths.push_back(file);
  if (parts.size() > 1)
    out.load_folders.push_back({base / std::string(parts[0]), &python_loader()});
}

Named named_paths(const McpServerConfig& config, const fs::path& project_root) {
  const fs::path base = start_folder(config, project_root);
  Named out;
  if (config.command.find('/') != std::string::npos) {
    // The program is found from the editor's own folder, as the start-up finds it.
    std::error_code ec;
    add_path(out, fs::absolute(config.command, ec));
  }
  add_word(out, base, config.command);
  for (size_t i = 0; i < config.args.size(); ++i) {
    add_word(out, base, config.args[i]);
    if (config.args[i] == "-m" && i + 1 < config.args.size())
      add_module(out, base, config.args[i + 1]);
  }
  return out;
}

// Whether `project` is `folder` or lies within it, by either form of the root.
bool holds_project(const fs::path& folder, const fs::path& root) {
  return tools::path_within(root, folder) ||
         tools::path_within(tools::canonical_root(root), folder);
}

// Whether `named` covers `path`: the same file, or a folder of the project (not the
// project itself nor a folder above it, which name the work space, not a program) that
// holds it.
bool covers(const fs::path& named, const fs::path& path, const fs::path& root) {
  for (const fs::path& candidate : both_forms(named)) {
    if (candidate == path) return true;
    std::error_code ec;
    if (!fs::is_directory(candidate, ec)) continue;
    if (holds_project(candidate, root)) continue;
    if (tools::path_within(path, candidate)) return true;
  }
  return false;
}

// Whether the interpreter may load `path` from `load`: a file of its kinds in that folder
// or below. The project's own folder counts (a script at its top loads from all of it),
// a folder above it does not.
bool loads(const LoadFolder& load, const fs::path& path, const fs::path& root) {
  if (!has_ending(path, load.loader->loads)) return false;
  for (const fs::path& folder : both_forms(load.folder)) {
    const bool above = holds_project(folder, root) && folder != tools::lexically_normal(root) &&
                       folder != tools::canonical_root(root);
    if (!above && tools::path_within(path, folder)) return true;
  }
  return false;
}

bool runs(const Named& named, const fs::path& path, const fs::path& root) {
  return std::any_of(named.paths.begin(), named.paths.end(),
                     [&](const fs::path& n) { return covers(n, path, root); }) ||
         std::any_of(named.load_folders.begin(), named.load_folders.end(),
                     [&](const LoadFolder& l) { return loads(l, path, root); });
}

}  // namespace

std::vector<std::string> servers_running(const std::vector<McpServerConfig>& configs,
                                         const fs::path& project_root, const fs::path& path) {
  std::vector<std::string> names;
  for (const McpServerConfig& config : configs) {
    if (runs(named_paths(config, project_root), path, project_root)) names.push_back(config.name);
  }
  return names;
}

std::vector<std::string> servers_running(const fs::path& project_root, const fs::path& path) {
  std::shared_ptr<TrustBook> trust = installed_trust_book();
  LoadedConfigs loaded = configs_without_asking(config_path(), project_root, trust.get());
  return servers_running(loaded.configs, project_root, path);
}

}  // namespace ai::mcp
