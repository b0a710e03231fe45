// The layers of src/: each top-level folder or loose file pair of src/ includes only its
// own layer and the layers below it (however the include is spelled), and only gui and
// platform include Qt. The README's
// "Layout" section lists the same order. Inside the workspace layer, each feature folder
// includes only the feature folders its row of the feature table names. These tests read
// the tree the build was configured from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest layer first: a folder of src/ or a loose file at its top (main.cpp is "main").
constexpr std::string_view kLayers[] = {
    "core",       "text",   "platform",  "syntax",  "gui",     "actions", "settings",
    "extensions", "git",    "lsp",       "format",  "browser", "ai",      "ui",
    "terminal",   "editor", "workspace", "startup", "main",
};

// The layers whose code may include Qt.
constexpr std::string_view kQtLayers[] = {"gui", "platform"};

// The feature folders of src/workspace/ and the other feature folders each may include,
// lowest first: a folder names only folders above it in this list, so no two features
// include each other, however many steps apart. The files directly in workspace/ (the
// root view, the kit) are no feature: every feature may include them, and they any
// feature; a feature that includes one of them reaches what it includes, so the features
// a root header reaches count as the includer's own includes.
struct Feature {
  std::string_view folder;
  std::vector<std::string_view> may_include;
};

const std::vector<Feature>& features() {
  static const std::vector<Feature> table = {
      {"project_menu", {}},
      {"servers", {}},
      {"git_panel", {}},
      {"terminal_panel", {}},
      {"project_search", {"servers"}},
      {"agent_host", {"servers", "terminal_panel"}},
      {"assistant", {"agent_host"}},
      {"browser_page", {"assistant"}},
      {"dock", {"assistant"}},
      {"explorer", {"project_menu", "servers"}},
      {"saved_panel", {"explorer", "project_menu", "servers"}},
      {"extensions_page", {"servers"}},
      {"tabs", {"browser_page", "extensions_page", "servers"}},
      {"palette", {"git_panel"}},
      {"launcher", {"assistant", "browser_page", "extensions_page", "palette", "terminal_panel"}},
      {"history_panel", {"git_panel", "palette"}},
      {"problems", {"assistant", "servers"}},
      {"bottom_panel",
       {"dock", "git_panel", "history_panel", "launcher", "palette", "problems", "servers",
        "terminal_panel"}},
  };
  return table;
}

const fs::path& source_root() {
  static const fs::path root = fs::path(ORVANE_SOURCE_DIR) / "src";
  return root;
}

std::optional<size_t> layer_index(std::string_view name) {
  auto it = std::find(std::begin(kLayers), std::end(kLayers), name);
  if (it == std::end(kLayers)) return std::nullopt;
  return static_cast<size_t>(it - std::begin(kLayers));
}

// The layer a path under src/ belongs to: its first folder, or the stem of a top-level
// file.
std::string layer_of(const fs::path& relative) {
  auto first = relative.begin();
  if (std::next(first) == relative.end()) return relative.stem().string();
  return first->string();
}

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".inc";
}

// One `#include` line: the name between its quotes or angle brackets.
struct Include {
  bool quoted = false;
  std::string name;
  size_t line = 0;
};

std::vector<Include> includes_of(const fs::path& file) {
  std::vector<Include> found;
  std::ifstream in(file);
  std::string text;
  for (size_t number = 1; std::getline(in, text); ++number) {
    std::string_view line = text;
    auto skip_blanks = [&] {
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skip_blanks();
    if (!line.starts_with('#')) continue;
    line.remove_prefix(1);
    skip_blanks();
    if (!line.starts_with("include")) continue;
    line.remove_prefix(7);
    skip_blanks();
    if (line.empty() || (line.front() != '"' && line.front() != '<')) continue;
    const char close = line.front() == '"' ? '"' : '>';
    size_t end = line.find(close, 1);
    if (end == std::string_view::npos) continue;
    found.push_back({close == '"', std::string(line.substr(1, end - 1)), number});
  }
  return found;
}

// Every source file of src/, as a path relative to src/.
std::vector<fs::path> source_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(source_root()))
    if (entry.is_regular_file() && is_source(entry.path()))
      files.push_back(fs::relative(entry.path(), source_root()));
  std::sort(files.begin(), files.end());
  return files;
}

// The layer an include of the project names, or none for a header from elsewhere. A
// quoted name is the project's: its first folder, or, for a bare file name, the including
// file's own folder when the file is there and a top-level file otherwise. A name in
// angle brackets is the project's when it names a file under src/ (the include path the
// build gives every file), since the compiler finds it there just the same.
std::optional<std::string> included_layer(const fs::path& includer, const Include& inc) {
  const fs::path included(inc.name);
  if (!inc.quoted) {
    if (!fs::is_regular_file(source_root() / included)) return std::nullopt;
    return layer_of(included);
  }
  if (std::next(included.begin()) != included.end()) return included.begin()->string();
  if (fs::exists(source_root() / includer.parent_path() / included)) return layer_of(includer);
  return included.stem().string();
}

// The include as written: "name" or <name>.
std::string spelled(const Include& inc) {
  return inc.quoted ? '"' + inc.name + '"' : '<' + inc.name + '>';
}

bool is_qt_header(std::string_view name) {
  // <QString>, <QtCore/QObject>, <QtWidgets>, and the lower-case forms such as <qglobal.h>.
  if (name.size() > 1 && name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z') return true;
  if (name.starts_with("Qt") &&
      (name.size() == 2 || std::isalpha(static_cast<unsigned char>(name[2]))))
    return true;
  return name.starts_with('q') && name.ends_with(".h") &&
         name.find('/') == std::string_view::npos && name != "quadmath.h";
}

TEST(Layers, EveryFolderAndLooseFileOfSrcHasALayer) {
  for (const auto& entry : fs::directory_iterator(source_root())) {
    if (!entry.is_directory() && !is_source(entry.path())) continue;
    const std::string name = layer_of(fs::relative(entry.path(), source_root()));
    EXPECT_TRUE(layer_index(name))
        << "src/" << fs::relative(entry.path(), source_root()).string()
        << " has no place in the layer order: add \"" << name
        << "\" to kLayers in tests/layers_test.cpp and to the README's Layout";
  }
}

TEST(Layers, NoIncludeRunsUpALayer) {
  for (const fs::path& file : source_files()) {
    const std::string from = layer_of(file);
    std::optional<size_t> from_index = layer_index(from);
    if (!from_index) continue;  // reported by the test above
    for (const Include& inc : includes_of(source_root() / file)) {
      const std::optional<std::string> to = included_layer(file, inc);
      if (!to) continue;
      std::optional<size_t> to_index = layer_index(*to);
      EXPECT_TRUE(to_index) << "src/" << file.string() << ":" << inc.line << ": #include "
                            << spelled(inc) << " names \"" << *to << "\", which is no layer";
      EXPECT_TRUE(!to_index || *to_index <= *from_index)
          << "src/" << file.string() << ":" << inc.line << ": #include " << spelled(inc)
          << " runs up a layer, from " << from << " to " << *to
          << " (the order is kLayers in tests/layers_test.cpp and the README's Layout): move "
             "what it needs down to "
          << from << " or below";
    }
  }
}

TEST(Layers, OnlyGuiAndPlatformIncludeQt) {
  for (const fs::path& file : source_files()) {
    const std::string layer = layer_of(file);
    if (std::find(std::begin(kQtLayers), std::end(kQtLayers), layer) != std::end(kQtLayers))
      continue;
    for (const Include& inc : includes_of(source_root() / file))
      EXPECT_FALSE(is_qt_header(inc.name))
          << "src/" << file.string() << ":" << inc.line << ": #include " << spelled(inc)
          << " brings Qt into " << layer << "; only gui and platform include Qt";
  }
}

// The numbered list of the README's "## Layout" section: "1. `core/` …", "2. `text/` …".
std::vector<std::string> readme_layers() {
  std::ifstream in(fs::path(ORVANE_SOURCE_DIR) / "README.md");
  std::vector<std::string> names;
  bool in_layout = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) in_layout = line == "## Layout";
    if (!in_layout) continue;
    size_t digits = line.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || line.compare(digits, 3, ". `") != 0) continue;
    size_t start = digits + 3;
    size_t end = line.find_first_of("/.`", start);
    names.push_back(line.substr(start, end - start));
  }
  return names;
}

TEST(Layers, ReadmeLayoutListsTheSameOrder) {
  const std::vector<std::string> expected(std::begin(kLayers), std::end(kLayers));
  EXPECT_EQ(readme_layers(), expected)
      << "the README's Layout section and kLayers in tests/layers_test.cpp disagree";
}

// The feature folder of src/workspace/ that a path relative to src/ lies in, if any.
std::optional<std::string> feature_of(const fs::path& relative) {
  auto part = relative.begin();
  if (part == relative.end() || *part != "workspace") return std::nullopt;
  if (++part == relative.end() || std::next(part) == relative.end()) return std::nullopt;
  return part->string();
}

// The feature folder an include names: "workspace/<folder>/…" (in quotes or angle
// brackets), or the including file's own folder for a bare name found beside it.
std::optional<std::string> included_feature(const fs::path& includer, const Include& inc) {
  const fs::path included(inc.name);
  if (inc.quoted && std::next(included.begin()) == included.end() &&
      fs::exists(source_root() / includer.parent_path() / included))
    return feature_of(includer);
  return feature_of(included);
}

const Feature* feature_entry(std::string_view folder) {
  for (const Feature& f : features())
    if (f.folder == folder) return &f;
  return nullptr;
}

TEST(Layers, EveryWorkspaceFeatureFolderHasARowInTheFeatureTable) {
  for (const auto& entry : fs::directory_iterator(source_root() / "workspace")) {
    if (!entry.is_directory()) continue;
    const std::string folder = entry.path().filename().string();
    EXPECT_TRUE(feature_entry(folder))
        << "src/workspace/" << folder
        << "/ has no row in the feature table: add it to features() in tests/layers_test.cpp, "
           "with the feature folders it may include";
  }
}

TEST(Layers, EachFeatureRowNamesOnlyRowsBeforeIt) {
  for (size_t row = 0; row < features().size(); ++row) {
    const Feature& f = features()[row];
    EXPECT_TRUE(fs::is_directory(source_root() / "workspace" / std::string(f.folder)))
        << "the feature table names src/workspace/" << f.folder << "/, which is no folder";
    for (std::string_view to : f.may_include) {
      auto below = std::find_if(features().begin(), features().begin() + static_cast<long>(row),
                                [&](const Feature& g) { return g.folder == to; });
      EXPECT_TRUE(below != features().begin() + static_cast<long>(row))
          << "the feature table lets " << f.folder << " include " << to
          << ", which is not above it in the table: two features could include each other";
    }
  }
}

TEST(Layers, AFeatureIncludesOnlyTheFeaturesItsRowNames) {
  for (const fs::path& file : source_files()) {
    const std::optional<std::string> from = feature_of(file);
    if (!from) continue;
    const Feature* row = feature_entry(*from);
    if (!row) continue;  // reported by the test above
    for (const Include& inc : includes_of(source_root() / file)) {
      const std::optional<std::string> to = included_feature(file, inc);
      if (!to || *to == *from) continue;
      const bool allowed = std::find(row->may_include.begin(), row->may_include.end(), *to) !=
                           row->may_include.end();
      EXPECT_TRUE(allowed) << "src/" << file.string() << ":" << inc.line << ": #include "
                           << spelled(inc) << " reaches the feature " << *to << " from " << *from
                           << ", which its row of the feature table in tests/layers_test.cpp "
                              "does not name: move what it needs into "
                           << *from << ", into a lower feature, or into the files of workspace/";
    }
  }
}

// The header directly in workspace/ that an include names ("workspace/x.h", or a bare
// name beside an includer there), as a path relative to src/; none for any other.
std::optional<fs::path> included_root_header(const fs::path& includer, const Include& inc) {
  fs::path included(inc.name);
  if (inc.quoted && std::next(included.begin()) == included.end() &&
      fs::exists(source_root() / includer.parent_path() / included))
    included = includer.parent_path() / included;
  auto part = included.begin();
  if (part == included.end() || *part != "workspace") return std::nullopt;
  if (++part == included.end() || std::next(part) != included.end()) return std::nullopt;
  if (!fs::is_regular_file(source_root() / included)) return std::nullopt;
  return included;
}

// The feature folders a header directly in workspace/ reaches: those its includes name and
// those the root headers it includes reach, however many steps down, each with the chain
// of includes that first reaches it ("workspace/status_bar.h → workspace/problems/group.h").
const std::map<std::string, std::string>& features_reached(const fs::path& root_header) {
  static std::map<fs::path, std::map<std::string, std::string>> known;
  if (auto found = known.find(root_header); found != known.end()) return found->second;
  std::map<std::string, std::string> reached;
  std::vector<std::pair<fs::path, std::string>> pending = {{root_header, root_header.string()}};
  std::vector<fs::path> seen = {root_header};
  while (!pending.empty()) {
    auto [header, chain] = pending.front();
    pending.erase(pending.begin());
    for (const Include& inc : includes_of(source_root() / header)) {
      if (auto feature = included_feature(header, inc)) {
        reached.emplace(*feature, chain + " \u2192 " + inc.name);
      } else if (auto next = included_root_header(header, inc);
                 next && std::find(seen.begin(), seen.end(), *next) == seen.end()) {
        seen.push_back(*next);
        pending.emplace_back(*next, chain + " \u2192 " + next->string());
      }
    }
  }
  return known.emplace(root_header, std::move(reached)).first->second;
}

TEST(Layers, AFeatureReachesThroughTheRootOnlyTheFeaturesItsRowNames) {
  for (const fs::path& file : source_files()) {
    const std::optional<std::string> from = feature_of(file);
    if (!from) continue;
    const Feature* row = feature_entry(*from);
    if (!row) continue;  // reported by the test of the table's rows
    for (const Include& inc : includes_of(source_root() / file)) {
      const std::optional<fs::path> header = included_root_header(file, inc);
      if (!header) continue;
      for (const auto& [to, chain] : features_reached(*header)) {
        if (to == *from) continue;
        const bool allowed = std::find(row->may_include.begin(), row->may_include.end(), to) !=
                             row->may_include.end();
        EXPECT_TRUE(allowed) << "src/" << file.string() << ":" << inc.line << ": #include "
                             << spelled(inc) << " reaches the feature " << to << " from " << *from
                             << " (" << chain
                             << "), which its row of the feature table in tests/layers_test.cpp "
                                "does not name: move what the root header needs of "
                             << to << " into workspace/, or include what " << *from
                             << " needs without it";
      }
    }
  }
}

}  // namespace
